// QvDeflateStream: one ISA-L raw deflate state that compresses a piece at a time, each from a
// fresh state and ended by a sync flush on a byte boundary, into the same bytes wherever in memory
// the state lies.
//
// ISA-L's level 1 and 2 bodies (2.30) file the third byte of every stream in the hash bucket of
// the stream's own address (the CRC-32C of its bits 16 to 47) instead of that byte's bucket. Where
// that bucket is one of the first bytes' buckets an early match is lost: valid bytes either way,
// but not the same from one thread or run to the next (about one piece of model text in 8,000).
// Whether the ISA-L at hand does this is found once, on first use, by compressing a text that
// shows it from two addresses of different buckets; only then is each state mapped in a 64 KiB
// window of bucket 0 (the hash is linear over GF(2), so the window's low bits are solved for).
// Where no such window can be mapped the state lies anywhere: its bytes stay valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct isal_zstream;

class QvDeflateStream {
public:
    // Level 2's bucket bits; level 1 uses the low 13 of them.
    static constexpr uint32_t s_bucketMask = 0x7fff;

    // A piece's compressed bytes, in room grown as needed.
    struct Output {
        std::unique_ptr<unsigned char[]> bytes;
        size_t room = 0;
        size_t used = 0;
    };

    // level: 0 to 3; historyBits: the window, 2^historyBits bytes (8 to 15; 0 for 32 KiB).
    QvDeflateStream(int level, int historyBits);
    // Mapped in a window of that bucket when one can be (the probe, and its tests).
    QvDeflateStream(int level, int historyBits, uint32_t bucket);
    ~QvDeflateStream();
    QvDeflateStream(const QvDeflateStream&) = delete;
    QvDeflateStream& operator=(const QvDeflateStream&) = delete;

    // The raw deflate of the n bytes at text into out; false when ISA-L fails (out then holds no
    // piece). Throws only what allocating out's room throws.
    bool compress(const char* text, size_t n, Output& out);
    // The same into room bytes at out, which s_roomFor(n) always suffice for; false when ISA-L
    // fails or the room is short.
    bool compress(const char* text, size_t n, unsigned char* out, size_t room, size_t& used);
    // Stored blocks' overhead for text that does not compress, and room for the flush.
    static constexpr size_t s_roomFor(size_t n) { return n + n / 64 + 1024; }

    // Whether this state lies in a window of the bucket asked for, and the bucket it lies in.
    bool placed() const { return m_placed; }
    uint32_t bucket() const { return bucketOf(m_at); }
    // Whether the ISA-L at hand needs its states placed (found once).
    static bool placementNeeded();
    // The bucket ISA-L files a stream's third byte in when the stream lies at at.
    static uint32_t bucketOf(const void* at);

private:
    void map(bool place, uint32_t bucket);

    int m_level;
    int m_historyBits;
    void* m_at = nullptr;
    size_t m_bytes = 0;
    bool m_placed = false;
    std::unique_ptr<uint8_t[]> m_levelBuffer;
    uint32_t m_levelBufferSize = 0;
};
