// QvOutputFile: number texts against the C library, and the all-or-nothing replacement.
#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "QvOutputFile.h"
#include "FileSizeLimit.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string viaG(float f)
{
    char buffer[64];
    return std::string(buffer, QvOutputFile::formatG(f, buffer));
}

std::string viaF(float f)
{
    char buffer[64];
    return std::string(buffer, QvOutputFile::formatF(f, buffer));
}

std::string viaF(double d)
{
    char buffer[64];
    return std::string(buffer, QvOutputFile::formatF(d, buffer));
}

std::string printfText(const char* format, double d)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, d);
    return buffer;
}

std::vector<float> sampleFloats()
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-7f, 123456.0f, 1234567.0f, 999999.5f,
                                 0.0001f, 0.00001f, 9.9999995e-5f, 3.4028235e38f, 1.17549435e-38f, 1.4e-45f,
                                 inf, -inf, std::nanf(""), -std::nanf(""), 2.5f, 0.125f, 1.0f / 3.0f};
    std::mt19937 random(7);
    for (int i = 0; i < 300000; ++i)
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
    std::uniform_real_distribution<float> small(-1000.0f, 1000.0f);
    for (int i = 0; i < 100000; ++i)
        values.push_back(small(random));
    return values;
}

// The float nearest to x and its neighbours up to `reach` steps away on either side.
void addAround(std::vector<float>& values, double x, int reach)
{
    if (!(std::fabs(x) <= std::numeric_limits<float>::max()))
        return;
    const float nearest = static_cast<float>(x);
    float below = nearest, above = nearest;
    values.push_back(nearest);
    for (int k = 0; k < reach; ++k) {
        below = std::nextafter(below, -std::numeric_limits<float>::infinity());
        above = std::nextafter(above, std::numeric_limits<float>::infinity());
        values.push_back(below);
        values.push_back(above);
    }
}

// Values where the rounding of the six digits decides the text: exact ties, the floats next to
// halfway points and to powers of ten, and the ends of the float range. Each also negated.
std::vector<float> roundingBoundaries()
{
    std::vector<float> values;
    std::mt19937 random(13);
    // Integers and halves with seven significant digits, the last a 5: ties at six digits.
    for (int n = 1000005; n < 1030000; n += 10)
        values.push_back(static_cast<float>(n));
    for (int n = 100000; n < 110000; ++n)
        values.push_back(static_cast<float>(n) + 0.5f);
    // Longer integers that end in 5 followed by zeros, where the float holds them exactly.
    std::uniform_int_distribution<int> six(100000, 999999);
    for (int i = 0; i < 2000; ++i) {
        const double tie = (10.0 * six(random) + 5.0) * std::pow(10.0, i % 4);
        if (static_cast<double>(static_cast<float>(tie)) == tie)
            values.push_back(static_cast<float>(tie));
    }
    // j / 2^s ends in the digit 5 after s decimals: a tie at six significant digits when that is
    // the seventh, and at six decimals for s = 7.
    std::uniform_int_distribution<uint32_t> odd(0, (1u << 23) - 1);
    for (int s = 1; s <= 40; ++s)
        for (int i = 0; i < 500; ++i)
            values.push_back(std::ldexp(static_cast<float>(2 * odd(random) + 1), -s));
    // Next to halfway points between six-digit values in every decade, and next to the halfway
    // points of six decimals.
    for (int decade = -45; decade <= 38; ++decade) {
        for (int i = 0; i < 200; ++i)
            addAround(values, (six(random) + 0.5) * std::pow(10.0, decade - 5), 2);
        addAround(values, 999999.5 * std::pow(10.0, decade - 5), 3);
        addAround(values, std::pow(10.0, decade), 12);
    }
    std::uniform_int_distribution<int64_t> millionths(0, int64_t(1) << 44);
    for (int i = 0; i < 5000; ++i)
        addAround(values, (static_cast<double>(millionths(random) >> (i % 40)) + 0.5) * 1e-6, 2);
    // The ends of the range: the largest float, the smallest normal and the largest and smallest
    // subnormal.
    for (uint32_t bits : {0x7F7FFFFFu, 0x7F7FFFFEu, 0x00800000u, 0x00800001u, 0x007FFFFFu, 0x00000001u, 0x00000002u})
        values.push_back(std::bit_cast<float>(bits));
    const size_t positive = values.size();
    for (size_t i = 0; i < positive; ++i)
        values.push_back(-values[i]);
    return values;
}

void expectPrintfTexts(const std::vector<float>& values)
{
    for (float f : values) {
        ASSERT_EQ(viaG(f), printfText("%g", static_cast<double>(f))) << std::hex << std::bit_cast<uint32_t>(f);
        ASSERT_EQ(viaF(f), printfText("%f", static_cast<double>(f))) << std::hex << std::bit_cast<uint32_t>(f);
        ASSERT_EQ(viaF(static_cast<double>(f)), printfText("%f", static_cast<double>(f)))
            << std::hex << std::bit_cast<uint32_t>(f);
    }
}

} // namespace

TEST(QvOutputFile, NumberTextsEqualCLocalePrintf)
{
    expectPrintfTexts(sampleFloats());
}

TEST(QvOutputFile, NumberTextsEqualCLocalePrintfAtRoundingBoundaries)
{
    expectPrintfTexts(roundingBoundaries());
}

TEST(QvOutputFile, IntegerTextsEqualPrintf)
{
    std::vector<int> values = {0, 1, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                               std::numeric_limits<int>::min() + 1};
    for (int64_t p = 1; p <= 1000000000; p *= 10)
        for (int64_t v : {p - 1, p, p + 1})
            values.insert(values.end(), {static_cast<int>(v), static_cast<int>(-v)});
    std::mt19937 random(5);
    for (int i = 0; i < 100000; ++i)
        values.push_back(static_cast<int>(random()) >> (i % 32));
    for (int v : values) {
        char buffer[16];
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", v);
        ASSERT_EQ(std::string(buffer, QvOutputFile::formatD(v, buffer)), expected);
    }
}

// Every float, in a few minutes on an optimised build with several cores:
//   QvOutputFileTest --gtest_also_run_disabled_tests --gtest_filter=*EveryFloat*
TEST(QvOutputFile, DISABLED_EveryFloatEqualsCLocalePrintf)
{
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<uint64_t> mismatches(workers, 0);
    std::vector<uint32_t> firstMismatch(workers, 0);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (uint64_t bits = w; bits <= 0xFFFFFFFFu; bits += workers) {
                const float f = std::bit_cast<float>(static_cast<uint32_t>(bits));
                if (viaG(f) != printfText("%g", static_cast<double>(f)) ||
                    viaF(f) != printfText("%f", static_cast<double>(f)))
                    if (mismatches[w]++ == 0)
                        firstMismatch[w] = static_cast<uint32_t>(bits);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (unsigned w = 0; w < workers; ++w)
        EXPECT_EQ(mismatches[w], 0u) << "first at " << std::hex << firstMismatch[w];
}

TEST(QvOutputFile, NumberTextsIgnoreTheProcessLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed (de_DE.UTF-8)";
    const std::string commaText = printfText("%f", 1.5);
    TempDir dir;
    QvOutputFile out;
    ASSERT_TRUE(out.open(dir.file("n.txt").c_str()));
    out.numberG(1.5f);
    out.text(" ");
    out.numberF(-2.25);
    out.text(" ");
    out.number(-42);
    EXPECT_TRUE(out.commit());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(commaText, "1,500000") << "the locale did not take effect";
    EXPECT_EQ(TempDir::read(dir.file("n.txt")), "1.5 -2.250000 -42");
}

TEST(QvOutputFile, LargeOutputsAndPatches)
{
    TempDir dir;
    const std::string path = dir.file("big.bin");
    std::string expected;
    QvOutputFile out;
    ASSERT_TRUE(out.open(path.c_str()));
    out.write("HEAD", 4);
    expected += "HEAD";
    const std::string chunk(700000, 'x');
    for (int i = 0; i < 4; ++i) {
        out.write(chunk.data(), chunk.size());
        expected += chunk;
        out.number(i);
        expected += std::to_string(i);
    }
    out.patch(1, "EA", 2);
    out.text("tail");
    expected += "tail";
    expected.replace(1, 2, "EA");
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(TempDir::read(path), expected);
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), path) << "a temporary file was left behind";
}

TEST(QvOutputFile, NothingAppearsBeforeCommitAndAbandonKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("out.stl", "old contents");
    {
        QvOutputFile out;
        ASSERT_TRUE(out.open(path.c_str()));
        out.text("new contents");
        EXPECT_EQ(TempDir::read(path), "old contents");
    }
    EXPECT_EQ(TempDir::read(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(QvOutputFile, PermissionsOfNewAndReplacedFiles)
{
    TempDir dir;
    const mode_t previous = umask(022);
    QvOutputFile fresh;
    ASSERT_TRUE(fresh.open(dir.file("new.txt").c_str()));
    ASSERT_TRUE(fresh.commit());
    const std::string old = dir.write("old.txt", "x");
    chmod(old.c_str(), 0640);
    QvOutputFile replacing;
    ASSERT_TRUE(replacing.open(old.c_str()));
    ASSERT_TRUE(replacing.commit());
    umask(previous);
    struct stat info;
    ASSERT_EQ(stat(dir.file("new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(old.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(QvOutputFile, SymbolicLinksAreFollowed)
{
    TempDir dir;
    const std::string real = dir.write("real.txt", "old");
    fs::create_symlink("real.txt", dir.file("link.txt"));
    QvOutputFile out;
    ASSERT_TRUE(out.open(dir.file("link.txt").c_str()));
    out.text("new");
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(TempDir::read(real), "new");
}

TEST(QvOutputFile, SpecialFilesAreWrittenInPlace)
{
    QvOutputFile out;
    ASSERT_TRUE(out.open("/dev/null"));
    out.text("discarded");
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(QvOutputFile, FailuresAreReported)
{
    TempDir dir;
    QvOutputFile out;
    EXPECT_FALSE(out.open(dir.file("no/such/folder/x.stl").c_str()));
    EXPECT_FALSE(out.open(QvString()));
    EXPECT_FALSE(out.commit());
    // A volume prefix is dropped as for every path.
    EXPECT_TRUE(out.open(("Disk:" + dir.file("v.txt")).c_str()));
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(fs::exists(dir.file("v.txt")));
}

TEST(QvOutputFile, AWriteFailingPartWayKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("out.stl", "old contents");
    const int status = runWithFileSizeLimit(1 << 20, [&] {
        QvOutputFile out;
        if (!out.open(path.c_str()))
            return 2;
        const std::string chunk(300000, 'y');
        for (int i = 0; i < 10; ++i)
            out.write(chunk.data(), chunk.size());
        return out.commit() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the failed output was reported as written";
    EXPECT_EQ(TempDir::read(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
