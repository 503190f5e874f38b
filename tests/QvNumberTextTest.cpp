// QvNumberText: the number texts against the C library's printf.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CommaLocale.h"
#include "QvNumberText.h"

namespace {

std::string viaG(float f)
{
    char buffer[64];
    return std::string(buffer, QvNumberText::formatG(f, buffer));
}

std::string viaF(float f)
{
    char buffer[64];
    return std::string(buffer, QvNumberText::formatF(f, buffer));
}

std::string viaF(double d)
{
    char buffer[64];
    return std::string(buffer, QvNumberText::formatF(d, buffer));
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
    std::vector<float> values = {
        0.0f,      -0.0f,         1.0f,           -1.0f,         0.5f,          1e-7f,           123456.0f, 1234567.0f,
        999999.5f, 0.0001f,       0.00001f,       9.9999995e-5f, 3.4028235e38f, 1.17549435e-38f, 1.4e-45f,  inf,
        -inf,      std::nanf(""), -std::nanf(""), 2.5f,          0.125f,        1.0f / 3.0f};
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

TEST(QvNumberText, NumberTextsEqualCLocalePrintf)
{
    expectPrintfTexts(sampleFloats());
}

TEST(QvNumberText, NumberTextsEqualCLocalePrintfAtRoundingBoundaries)
{
    expectPrintfTexts(roundingBoundaries());
}

TEST(QvNumberText, IntegerTextsEqualPrintf)
{
    std::vector<int> values = {0,
                               1,
                               -1,
                               std::numeric_limits<int>::max(),
                               std::numeric_limits<int>::min(),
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
        ASSERT_EQ(std::string(buffer, QvNumberText::formatD(v, buffer)), expected);
    }
}

TEST(QvNumberText, TextsIgnoreTheProcessLocale)
{
    const CommaLocale comma;
    if (!comma.installed())
        GTEST_SKIP() << CommaLocale::s_missing;
    ASSERT_EQ(printfText("%f", 1.5), "1,500000") << "the locale did not take effect";
    char buffer[64];
    EXPECT_EQ(viaG(1.5f), "1.5");
    EXPECT_EQ(viaF(-2.25), "-2.250000");
    EXPECT_EQ(viaF(0.75f), "0.750000");
    EXPECT_EQ(std::string(buffer, QvNumberText::formatD(-42, buffer)), "-42");
}

// Every float: about ten minutes on eight cores in an optimised build (QV_TESTS=ON, Release):
//   QvNumberTextTest --gtest_also_run_disabled_tests --gtest_filter=*EveryFloat*
TEST(QvNumberText, DISABLED_EveryFloatEqualsCLocalePrintf)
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
