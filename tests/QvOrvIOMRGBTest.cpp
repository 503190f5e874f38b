// Tests of the Orv colour block: writing it, reading it back, and the float colours.
#include "QvOrvIO.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "OrvFileBuilder.h"
#include "TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The mask goes in the top byte and blue in the lowest, so word(17, 1, 2, 3) is 0x11010203. Each
// argument must lie in 0 to 255: nothing is masked off here, and a larger value would run into the
// byte above it.
uint32_t word(unsigned mask, unsigned red, unsigned green, unsigned blue)
{
    return (mask << 24) | (red << 16) | (green << 8) | blue;
}

QvVector3f colorOf(uint32_t w)
{
    QvArray<uint32_t> words = {w};
    // No byte divided by 255 can give -1, so a component that the conversion left unwritten would
    // show up in the comparison.
    QvVector3f color(-1, -1, -1);
    QvOrvIO::convertOneMRGBToColor3f(color, words, 0);
    return color;
}

} // namespace

TEST(OrvMRGBConvert, EachByteIsDividedBy255AndTheMaskDropped)
{
    struct Case {
        uint32_t word;
        QvVector3f color;
    };
    // The first two cases differ only in the mask byte and expect the same colour, which is what
    // shows that the mask has no influence.
    const Case cases[] = {
        {word(255, 255, 0, 0), {1, 0, 0}},
        {word(0, 255, 0, 0), {1, 0, 0}},
        {word(0, 0, 128, 255), {0, 128.0f / 255.0f, 1}},
        {word(17, 1, 2, 3), {1.0f / 255.0f, 2.0f / 255.0f, 3.0f / 255.0f}},
        {word(255, 0, 0, 0), {0, 0, 0}},
        {0xFFFFFFFFu, {1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorOf(c.word), c.color) << std::hex << c.word;
}

TEST(OrvMRGBConvert, QuotientIsTheSinglePrecisionDivision)
{
    // Multiplying by 1/255 instead gives a different last bit for some bytes.
    for (unsigned b = 0; b < 256; ++b) {
        const float expected = static_cast<float>(b) / 255.0f;
        // The same byte goes into all three channels, so the loop covers all 256 values for x, y
        // and z alike.
        const QvVector3f c = colorOf(word(0, b, b, b));
        EXPECT_EQ(c.x, expected) << b;
        EXPECT_EQ(c.y, expected) << b;
        EXPECT_EQ(c.z, expected) << b;
    }
}

TEST(OrvMRGBConvert, BlocConversionKeepsLengthAndOrder)
{
    // The output starts with seven colours and the input has three words, so the conversion must
    // shrink the array and not just overwrite its front.
    QvArray<QvVector3f> colors(7, QvVector3f(5, 5, 5));
    const QvArray<uint32_t> words = {word(0, 255, 0, 0), word(0, 0, 255, 0), word(9, 0, 0, 255)};
    QvOrvIO::convertMRGBBlocToColors3f(colors, words);
    EXPECT_EQ(colors, (QvArray<QvVector3f>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));

    // An empty input must also clear the three colours left by the call above.
    QvOrvIO::convertMRGBBlocToColors3f(colors, QvArray<uint32_t>());
    EXPECT_TRUE(colors.empty());
}

// googletest builds a new fixture object for each test, so neither the folder object nor the
// captured lines carry over from one test to the next.
class OrvMRGBFile : public ::testing::Test {
protected:
    TempDir m_dir;
    LogCapture m_log;
};

TEST_F(OrvMRGBFile, OneWordGivesTheDocumentedBytes)
{
    const std::string path = m_dir.file("one.orv");
    QvArray<uint32_t> words = {word(0, 255, 128, 0)};
    ASSERT_TRUE(QvOrvIO().writeMRGBBloc(path.c_str(), words));
    // A bare builder gives just the 32-byte file header; the literal bytes of the two blocks are
    // appended to it.
    Bytes expected = OrvFileBuilder().bytes();
    // Spelling the bytes out pins the format without help from the builder. The size 0x14 is 20, a
    // 16-byte block header plus one 4-byte word, and the word 0x00FF8000 is stored low byte first
    // as 00 80 FF 00.
    const Bytes blocks = {0xB9, 0x88, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), blocks.begin(), blocks.end());
    EXPECT_EQ(TempDir::readBytes(path), expected);
    // The builder has to produce the same bytes, which is what lets the other tests use its output
    // as the reference.
    EXPECT_EQ(OrvFileBuilder().mrgb({word(0, 255, 128, 0)}).end().bytes(), expected);
}

TEST_F(OrvMRGBFile, LengthIs64PlusFourBytesAWord)
{
    for (size_t n : {0u, 1u, 3u, 1000u}) {
        const std::string path = m_dir.file("n" + std::to_string(n) + ".orv");
        QvArray<uint32_t> words(n);
        // The multiplier is odd, so the products stay distinct after the cast to 32 bits, and a
        // lost or swapped word changes the file.
        for (size_t i = 0; i < n; ++i)
            words[i] = static_cast<uint32_t>(i * 2654435761u);
        ASSERT_TRUE(QvOrvIO().writeMRGBBloc(path.c_str(), words)) << n;
        // File header, block header, words and end block: three words give 32 + 16 + 12 + 16 = 76
        // bytes, and no words still give 64.
        EXPECT_EQ(std::filesystem::file_size(path), 32 + 16 + 4 * n + 16) << n;
        EXPECT_EQ(TempDir::readBytes(path), OrvFileBuilder().mrgb(words).end().bytes()) << n;
    }
}

TEST_F(OrvMRGBFile, WrittenWordsReadBackWithTheirCountLogged)
{
    const std::string path = m_dir.file("three.orv");
    QvArray<uint32_t> words = {word(1, 2, 3, 4), word(255, 0, 0, 0), word(0, 0, 0, 255)};
    ASSERT_TRUE(QvOrvIO().writeMRGBBloc(path.c_str(), words));
    // Writing logs nothing, so the single line expected below must come from the read.
    EXPECT_TRUE(m_log.lines().empty());
    // Two stale words wait in the output, so a read that appended would end with five words
    // instead of three.
    QvArray<uint32_t> back = {7, 7};
    ASSERT_TRUE(QvOrvIO().readMRGBBloc(path.c_str(), back));
    EXPECT_EQ(back, words);
    EXPECT_EQ(m_log.lines(), std::vector<std::string>{"  Orv Reading [MRGB] (3)"});
}

TEST_F(OrvMRGBFile, ExistingFileIsReplaced)
{
    const std::string path = m_dir.file("old.orv");
    // The old file is 32 + 16 + 1200 + 16 = 1264 bytes long and the new one 68, so a write that
    // did not cut the old content off would leave a tail behind.
    ASSERT_TRUE(OrvFileBuilder().points(std::vector<QvVector3f>(100, QvVector3f(1, 2, 3))).end().writeTo(path));
    QvArray<uint32_t> words = {word(0, 1, 2, 3)};
    ASSERT_TRUE(QvOrvIO().writeMRGBBloc(path.c_str(), words));
    EXPECT_EQ(TempDir::readBytes(path), OrvFileBuilder().mrgb({word(0, 1, 2, 3)}).end().bytes());
}

TEST_F(OrvMRGBFile, FolderThatDoesNotExistCreatesNothing)
{
    QvArray<uint32_t> words = {1, 2, 3};
    EXPECT_FALSE(QvOrvIO().writeMRGBBloc(m_dir.file("no/such/folder/c.orv").c_str(), words));
    // The check is on the topmost missing folder, so it also catches a writer that created only
    // part of the path.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("no")));
}

TEST_F(OrvMRGBFile, FailedWriteLeavesNoPartialFile)
{
    const std::string path = m_dir.file("limited.orv");
    // Three words make a 76-byte file, of which the limit lets 40 bytes through.
    const int status = runWithFileSizeLimit(40, [&] {
        QvArray<uint32_t> words(3, 0x01020304u);
        // A write that claims success gives 1, so the status 0 expected below stands for a
        // reported failure. The limit of 40 bytes falls inside the block header, behind the
        // complete file header.
        return QvOrvIO().writeMRGBBloc(path.c_str(), words) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OrvMRGBFile, FailedWriteToADeviceLeavesTheDevice)
{
    // Writes to /dev/full fail; the path, a link to it, must stay as it is.
    const std::string link = m_dir.file("full");
    std::filesystem::create_symlink("/dev/full", link);
    QvArray<uint32_t> words = {1, 2, 3};
    EXPECT_FALSE(QvOrvIO().writeMRGBBloc(link.c_str(), words));
    // is_symlink looks at the link itself, while the next check looks at its target. Removing the
    // path after the failure, as is right for a partial regular file, would make this one fail.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(OrvMRGBFile, ReadStopsAtTheFirstMRGBBlock)
{
    const std::string path = m_dir.file("two.orv");
    ASSERT_TRUE(OrvFileBuilder().points({{1, 2, 3}}).mrgb({5, 6}).mrgb({7}).end().writeTo(path));
    QvArray<uint32_t> words;
    ASSERT_TRUE(QvOrvIO().readMRGBBloc(path.c_str(), words));
    // The Points block in front is stepped over, and a reader that went on to the second MRGB
    // block would end with 7 instead.
    EXPECT_EQ(words, (QvArray<uint32_t>{5, 6}));
}
