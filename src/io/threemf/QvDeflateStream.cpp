// QvDeflateStream: a piece's raw deflate, from a state mapped in a window of a chosen hash bucket
// where ISA-L needs it.
#include "QvDeflateStream.h"

#include "QvAssert.h"

#include <cstdint>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr unsigned s_windowBits = 16;
constexpr unsigned s_bucketBits = 15;
constexpr uintptr_t s_blocksTried = 256;
static_assert(QvDeflateStream::s_bucketMask == (1u << s_bucketBits) - 1);

// ISA-L's hash of a window number: the processor's CRC-32C of the 32-bit word from 0, masked.
uint32_t bucketOfWindow(uint32_t window)
{
    uint32_t c = window;
    for (int k = 0; k < 32; ++k)
        c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
    return c & QvDeflateStream::s_bucketMask;
}

// The buckets of single low bits of a window number, reduced to one per leading bucket bit:
// the bucket of a xor of windows is the xor of their buckets, and the low 15 bits' buckets span
// every bucket.
struct Basis {
    uint32_t bucket[s_bucketBits] = {};
    uint32_t flips[s_bucketBits] = {};

    Basis()
    {
        for (unsigned bit = 0; bit < s_bucketBits; ++bit) {
            uint32_t b = bucketOfWindow(1u << bit);
            uint32_t f = 1u << bit;
            for (int p = s_bucketBits - 1; p >= 0 && b != 0; --p) {
                if ((b >> p & 1u) == 0)
                    continue;
                if (bucket[p] == 0) {
                    bucket[p] = b;
                    flips[p] = f;
                    break;
                }
                b ^= bucket[p];
                f ^= flips[p];
            }
            QV_ASSERT(b != 0, "QvDeflateStream: the low window bits reach every bucket");
        }
    }
};

// The low bits of a window number that, flipped, bring its bucket to bucket.
uint32_t flipsTo(uint32_t window, uint32_t bucket)
{
    static const Basis s_basis;
    uint32_t want = bucketOfWindow(window) ^ bucket;
    uint32_t flips = 0;
    for (int p = s_bucketBits - 1; p >= 0; --p)
        if ((want >> p & 1u) != 0) {
            want ^= s_basis.bucket[p];
            flips ^= s_basis.flips[p];
        }
    return flips;
}

} // namespace

uint32_t QvDeflateStream::bucketOf(const void* at)
{
    return bucketOfWindow(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at) >> s_windowBits));
}

bool QvDeflateStream::placementNeeded()
{
    static const bool s_needed = [] {
        // Bytes 1 to 4 come again later: ISA-L finds that match unless the stream's bucket is
        // theirs, where it files byte 2 over byte 1. The full window, so that the match is in reach.
        std::string text = "xabcdefghijklmnop";
        for (int k = 0; text.size() < 1000; ++k)
            text += std::to_string(k * 7919 % 1000) + ";";
        text += "abcdefghijklmnop";
        uint32_t word;
        std::memcpy(&word, text.data() + 1, 4);
        const uint32_t theirs = bucketOfWindow(word);
        QV_ASSERT((theirs & 0x1fff) != 0, "QvDeflateStream: the probe's bucket is not level 1's bucket 0");
        QvDeflateStream usual(1, 0, 0), overBytes1(1, 0, theirs);
        Output a, b;
        if (!usual.placed() || !overBytes1.placed() || !usual.compress(text.data(), text.size(), a) ||
            !overBytes1.compress(text.data(), text.size(), b))
            return false;
        return a.used != b.used || std::memcmp(a.bytes.get(), b.bytes.get(), a.used) != 0;
    }();
    return s_needed;
}

QvDeflateStream::QvDeflateStream(int level, int historyBits) : m_level(level), m_historyBits(historyBits)
{
    map(placementNeeded(), 0);
}

QvDeflateStream::QvDeflateStream(int level, int historyBits, uint32_t bucket)
    : m_level(level), m_historyBits(historyBits)
{
    map(true, bucket);
}

void QvDeflateStream::map(bool place, uint32_t bucket)
{
    QV_ASSERT(m_level >= 0 && m_level <= 3, "QvDeflateStream: the deflate levels are 0 to 3");
    QV_ASSERT(m_historyBits == 0 || (m_historyBits >= 8 && m_historyBits <= 15),
              "QvDeflateStream: a window of 256 bytes to 32 KiB");
    QV_ASSERT(bucket <= s_bucketMask, "QvDeflateStream: a bucket has 15 bits");
    switch (m_level) {
    case 1: m_levelBufferSize = ISAL_DEF_LVL1_DEFAULT; break;
    case 2: m_levelBufferSize = ISAL_DEF_LVL2_DEFAULT; break;
    case 3: m_levelBufferSize = ISAL_DEF_LVL3_DEFAULT; break;
    default: m_levelBufferSize = 1; break;
    }
    m_levelBuffer.reset(new uint8_t[m_levelBufferSize]);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_bytes = (sizeof(isal_zstream) + page - 1) / page * page;
    void* any = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (any == MAP_FAILED)
        throw std::bad_alloc();
    m_at = any;
    if (!place)
        return;
    if (bucketOf(any) == bucket) {
        m_placed = true;
        return;
    }
    // Each 2 GiB block holds one window of the bucket: the one of the first mapping's block, else
    // of a block below it that is free there (other streams take a block each).
    const uintptr_t first = reinterpret_cast<uintptr_t>(any) >> s_windowBits;
    for (uintptr_t block = 0; block < s_blocksTried && (block << s_bucketBits) < first; ++block) {
        const uintptr_t near = first - (block << s_bucketBits);
        void* want = reinterpret_cast<void*>((near ^ flipsTo(static_cast<uint32_t>(near), bucket)) << s_windowBits);
        void* got =
            mmap(want, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == want) {
            munmap(any, m_bytes);
            m_at = got;
            m_placed = true;
            return;
        }
        // A kernel that takes the address only as a hint maps it elsewhere: no window can be asked for.
        if (got != MAP_FAILED) {
            munmap(got, m_bytes);
            return;
        }
    }
}

QvDeflateStream::~QvDeflateStream()
{
    munmap(m_at, m_bytes);
}

bool QvDeflateStream::compress(const char* text, size_t n, Output& out)
{
    const size_t need = s_roomFor(n);
    if (out.room < need) {
        out.bytes.reset(new unsigned char[need]);
        out.room = need;
    }
    out.used = 0;
    return compress(text, n, out.bytes.get(), out.room, out.used);
}

bool QvDeflateStream::compress(const char* text, size_t n, unsigned char* out, size_t room, size_t& used)
{
    isal_zstream& z = *static_cast<isal_zstream*>(m_at);
    // A fresh state per piece: raw deflate (the zip entry carries no header), ended by a sync
    // flush on a byte boundary, never the final block.
    isal_deflate_init(&z);
    z.level = static_cast<uint32_t>(m_level);
    z.level_buf = m_levelBuffer.get();
    z.level_buf_size = m_levelBufferSize;
    z.flush = SYNC_FLUSH;
    z.end_of_stream = 0;
    z.gzip_flag = IGZIP_DEFLATE;
    z.hist_bits = static_cast<uint32_t>(m_historyBits);
    z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    z.avail_in = static_cast<uint32_t>(n);
    z.next_out = out;
    z.avail_out = static_cast<uint32_t>(room);
    if (isal_deflate(&z) != COMP_OK || z.avail_in != 0 || z.avail_out == 0)
        return false;
    used = room - z.avail_out;
    return true;
}
