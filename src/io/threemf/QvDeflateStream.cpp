// QvDeflateStream: an ISA-L stream mapped in a window of a chosen hash bucket.
#include "QvDeflateStream.h"

#include "QvAssert.h"

#include <cstdint>
#include <isa-l/igzip_lib.h>
#include <new>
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

QvDeflateStream::QvDeflateStream(uint32_t bucket)
{
    QV_ASSERT(bucket <= s_bucketMask, "QvDeflateStream: a bucket has 15 bits");
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_bytes = (sizeof(isal_zstream) + page - 1) / page * page;
    void* any = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (any == MAP_FAILED)
        throw std::bad_alloc();
    m_at = any;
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
