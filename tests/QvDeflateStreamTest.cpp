// QvDeflateStream: the bucket model is the processor's CRC-32C, streams land in the bucket asked
// for however many are alive, and a text whose bytes depend on that bucket comes out alike from
// every stream of one bucket.
#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QvDeflateStream.h"
#include "RawInflate.h"

namespace {

__attribute__((target("sse4.2"))) uint32_t processorCrc32c(uint32_t word)
{
    return __builtin_ia32_crc32si(0, word);
}

// The bucket of a 4-byte word, as ISA-L hashes the data at a position.
uint32_t bucketOfWord(uint32_t word)
{
    return QvDeflateStream::bucketOf(reinterpret_cast<const void*>(static_cast<uintptr_t>(word) << 16));
}

std::string deflated(QvDeflateStream& placed, const std::string& text)
{
    std::vector<uint8_t> level(ISAL_DEF_LVL1_DEFAULT);
    std::string out(text.size() * 2 + 1024, '\0');
    isal_zstream& z = placed.stream();
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = level.data();
    z.level_buf_size = static_cast<uint32_t>(level.size());
    z.flush = SYNC_FLUSH;
    z.gzip_flag = IGZIP_DEFLATE;
    z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uint32_t>(text.size());
    z.next_out = reinterpret_cast<uint8_t*>(out.data());
    z.avail_out = static_cast<uint32_t>(out.size());
    EXPECT_EQ(isal_deflate(&z), COMP_OK);
    out.resize(out.size() - z.avail_out);
    return out;
}

} // namespace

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

TEST(QvDeflateStream, StreamsLandInTheBucketAskedForHoweverManyAreAlive)
{
    std::vector<std::unique_ptr<QvDeflateStream>> alive;
    for (uint32_t bucket : {0u, 0u, 1u, 4660u, QvDeflateStream::s_bucketMask})
        for (int k = 0; k < 20; ++k) {
            alive.push_back(std::make_unique<QvDeflateStream>(bucket));
            EXPECT_TRUE(alive.back()->placed());
            EXPECT_EQ(QvDeflateStream::bucketOf(&alive.back()->stream()), bucket);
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

    QvDeflateStream first(0);
    QvDeflateStream second(0);
    QvDeflateStream overBytes1(theirs);
    ASSERT_TRUE(first.placed() && second.placed() && overBytes1.placed());
    const std::string usual = deflated(first, text);
    EXPECT_EQ(deflated(second, text), usual);
    const std::string other = deflated(overBytes1, text);
    EXPECT_NE(other, usual);
    EXPECT_EQ(RawInflate(usual).text, text);
    EXPECT_EQ(RawInflate(other).text, text);
}
