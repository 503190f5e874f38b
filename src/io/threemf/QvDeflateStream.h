// QvDeflateStream: one ISA-L deflate stream, placed so that the bytes it compresses do not depend
// on where in memory it lies.
//
// ISA-L's level 1 and 2 bodies file the third byte of every stream in the hash bucket of the
// stream's own address (the CRC-32C of its bits 16 to 47) instead of that byte's bucket. Which
// bucket that is decides, about once in 8,000 pieces of model text, whether an early match is
// found: valid bytes either way, but not the same from one thread or run to the next. Each stream
// is therefore mapped in a 64 KiB window whose bucket is the one asked for (the hash is linear
// over GF(2), so the window's low bits are solved for). When no such window can be mapped the
// stream lies anywhere: its bytes stay valid and may differ that rarely.
#pragma once

#include <cstddef>
#include <cstdint>

struct isal_zstream;

class QvDeflateStream {
public:
    // Level 2's bucket bits; level 1 uses the low 13 of them.
    static constexpr uint32_t s_bucketMask = 0x7fff;

    explicit QvDeflateStream(uint32_t bucket = 0);
    ~QvDeflateStream();
    QvDeflateStream(const QvDeflateStream&) = delete;
    QvDeflateStream& operator=(const QvDeflateStream&) = delete;

    isal_zstream& stream() { return *static_cast<isal_zstream*>(m_at); }
    // Whether the stream lies in a window of the bucket asked for.
    bool placed() const { return m_placed; }

    // The bucket ISA-L files a stream's third byte in when the stream lies at at.
    static uint32_t bucketOf(const void* at);

private:
    void* m_at = nullptr;
    size_t m_bytes = 0;
    bool m_placed = false;
};
