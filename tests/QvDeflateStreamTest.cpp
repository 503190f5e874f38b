// QvDeflateStream: the bucket model is the processor's CRC-32C, streams land in the bucket asked
// for however many are alive, and a text whose bytes depend on that bucket comes out alike from
// every stream of one bucket, streams being placed exactly where this ISA-L needs it.
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QvDeflateStream.h"
#include "RawInflate.h"

namespace {

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t processorCrc32c(uint32_t word)
{
    return __builtin_ia32_crc32si(0, word);
}
#endif

// The bucket of a 4-byte word, as ISA-L hashes the data at a position.
uint32_t bucketOfWord(uint32_t word)
{
    return QvDeflateStream::bucketOf(reinterpret_cast<const void*>(static_cast<uintptr_t>(word) << 16));
}

std::string deflated(QvDeflateStream& placed, const std::string& text)
{
    QvDeflateStream::Output out;
    EXPECT_TRUE(placed.compress(text.data(), text.size(), out));
    return std::string(reinterpret_cast<const char*>(out.bytes.get()), out.used);
}

} // namespace

#if defined(__x86_64__)
TEST(QvDeflateStream, TheBucketIsTheProcessorsCrcOfTheAddressBits16To47)
{
    ASSERT_TRUE(__builtin_cpu_supports("sse4.2"));
    std::mt19937_64 random(7);
    for (int k = 0; k < 100000; ++k) {
        const uintptr_t at = random() & ((uintptr_t(1) << 47) - 1);
        EXPECT_EQ(QvDeflateStream::bucketOf(reinterpret_cast<const void*>(at)),
                  processorCrc32c(static_cast<uint32_t>(at >> 16)) & QvDeflateStream::s_bucketMask)
            << std::hex << at;
    }
}
#endif

TEST(QvDeflateStream, StreamsLandInTheBucketAskedForHoweverManyAreAlive)
{
    std::vector<std::unique_ptr<QvDeflateStream>> alive;
    for (uint32_t bucket : {0u, 0u, 1u, 4660u, QvDeflateStream::s_bucketMask})
        for (int k = 0; k < 20; ++k) {
            alive.push_back(std::make_unique<QvDeflateStream>(1, 8, bucket));
            EXPECT_TRUE(alive.back()->placed());
            EXPECT_EQ(alive.back()->bucket(), bucket);
        }
}

TEST(QvDeflateStream, ATextWhoseBytesDependOnTheBucketComesOutAlikeFromOneBucket)
{
    // Bytes 1 to 4 come again later: ISA-L finds that match unless the stream's bucket is theirs,
    // where it files byte 2 over byte 1.
    std::string text = "xabcdefghijklmnop";
    for (int k = 0; text.size() < 1000; ++k)
        text += std::to_string(k * 7919 % 1000) + ";";
    text += "abcdefghijklmnop";
    uint32_t word = 0;
    text.copy(reinterpret_cast<char*>(&word), 4, 1);
    const uint32_t theirs = bucketOfWord(word);
    ASSERT_NE(theirs & 0x1fff, 0u);

    QvDeflateStream first(1, 0, 0);
    QvDeflateStream second(1, 0, 0);
    QvDeflateStream overBytes1(1, 0, theirs);
    ASSERT_TRUE(first.placed() && second.placed() && overBytes1.placed());
    const std::string usual = deflated(first, text);
    EXPECT_EQ(deflated(second, text), usual);
    const std::string other = deflated(overBytes1, text);
    // Streams are placed exactly where this ISA-L compresses such a text otherwise.
    EXPECT_EQ(other != usual, QvDeflateStream::placementNeeded());
    EXPECT_EQ(RawInflate(usual).text, text);
    EXPECT_EQ(RawInflate(other).text, text);
}
