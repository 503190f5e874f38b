// YHostNumber: every number read bit for bit as strtof reads it, where it ends as strtof ends it,
// on the writers' forms over all floats, on decimals that round to a halfway point between two
// floats, on decimals at the limits of their float and double readings, and on every other form
// strtof takes; and the numbers of lines as strtof reads them one after the other.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "NumberForms.h"
#include "YHostNumber.h"

namespace {

uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Failures of text against strtof, up to the first few, in failures; read alone, and before a
// number's digits, point and exponent, which lie past its end.
void expectAsStrtof(const std::string& text, int& failures)
{
    char* strtofEnd = nullptr;
    const float expected = std::strtof(text.c_str(), &strtofEnd);
    const long expectedLength = strtofEnd - text.c_str();
    for (const std::string& padded : {text, text + "5.5e5 "}) {
        float value = 0;
        const char* end = YHostNumber::parse(padded.data(), padded.data() + text.size(), value);
        const long length = end ? end - padded.data() : 0;
        const bool same = length == expectedLength && (expectedLength == 0 || bitsOf(value) == bitsOf(expected) ||
                                                       (std::isnan(value) && std::isnan(expected)));
        if (!same && ++failures <= 10)
            ADD_FAILURE() << "'" << padded << "' to " << text.size() << ": " << value << " (" << length
                          << " characters), strtof " << expected << " (" << expectedLength << ")";
    }
}

} // namespace

TEST(YHostNumber, TheWritersFormsOverAllFloats)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<uint32_t> bits;
    const char* const forms[] = {"%g", "%.6e", "%f", "%.9g", "%.17g", "%.3f", "%.12e"};
    int failures = 0;
    char text[512];
    for (int i = 0; i < 60000; ++i) {
        const uint32_t b = bits(random);
        float f;
        std::memcpy(&f, &b, sizeof f);
        for (const char* form : forms) {
            std::snprintf(text, sizeof text, form, static_cast<double>(f));
            expectAsStrtof(text, failures);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(YHostNumber, DecimalsThatRoundToAHalfwayPointBetweenFloats)
{
    // From 2^86 on, floats lie 2^63 apart and doubles 2^34: the 16 digits of D x 10^10 nearest
    // a point halfway between two floats miss it by less than half a double, so the double
    // rounds onto it, while the decimal lies on one side of it.
    std::mt19937 random(4);
    std::uniform_int_distribution<uint64_t> odd(0, 1000000);
    int failures = 0;
    for (int i = 0; i < 20000; ++i) {
        using Wide = unsigned __int128;
        const Wide halfway = (Wide{1} << 86) + (Wide{2 * odd(random) + 1} << 62);
        const Wide scale = 10000000000u;
        const uint64_t d = static_cast<uint64_t>((halfway + scale / 2) / scale);
        ASSERT_LT(d, uint64_t{1} << 53);
        expectAsStrtof(std::to_string(d) + "e10", failures);
        expectAsStrtof(std::to_string(d + 1) + "e10", failures);
    }
    // Random digits, points and exponents, up to 19 digits and beyond.
    std::uniform_int_distribution<int> digit(0, 9), length(1, 22), exponent(-50, 50);
    for (int i = 0; i < 100000; ++i) {
        std::string text = i % 2 ? "-" : "";
        const int n = length(random), point = length(random);
        for (int k = 0; k < n; ++k) {
            if (k == point)
                text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        if (i % 3)
            text += "e" + std::to_string(exponent(random));
        expectAsStrtof(text, failures);
    }
    EXPECT_EQ(failures, 0);
}

// Decimals at the limits of their float and double readings: up to 2^24 and beyond in digits,
// 10^10 and 10^22 and beyond in powers of ten either way, with the point at every place or none
// and all nines or random digits.
TEST(YHostNumber, DecimalsAtTheLimitsOfTheirReadings)
{
    std::mt19937 random(6);
    std::uniform_int_distribution<int> digit(0, 9);
    int failures = 0;
    for (const char* digits : {"16777216", "16777217", "16777215", "33554431", "9007199254740992", "9007199254740993"})
        for (const char* exponent : {"", "e10", "e-10", "e11", "e-11", "e22", "e-22", "e23", "e-23"}) {
            expectAsStrtof(std::string(digits) + exponent, failures);
            expectAsStrtof(std::string("-") + digits + exponent, failures);
        }
    for (int n = 1; n <= 20; ++n)
        for (int point = -1; point <= n; ++point)
            for (const char* exponent : {"", "e-30", "e-23", "e-22", "e-11", "e-9", "e+0", "e7", "e10", "E+22", "e23"})
                for (int i = 0; i < 10; ++i) {
                    std::string text = i % 2 ? "-" : "";
                    for (int k = 0; k <= n; ++k) {
                        if (k == point)
                            text += '.';
                        if (k < n)
                            text += static_cast<char>('0' + (i < 2 ? 9 : digit(random)));
                    }
                    expectAsStrtof(text + exponent, failures);
                }
    EXPECT_EQ(failures, 0);
}

TEST(YHostNumber, EveryOtherFormAsStrtofTakesIt)
{
    int failures = 0;
    for (const char* text : NumberForms::s_texts)
        expectAsStrtof(text, failures);
    EXPECT_EQ(failures, 0);
}

// Lines of every length about the widths read at once, of the writers' forms over all floats and
// of every other form, between separators of every kind and before bytes a number could go on
// with: the same numbers in the same order as strtof reading from each to the next.
TEST(YHostNumber, TheNumbersOfALineAsStrtofReadsThem)
{
    const char* const forms[] = {"%g", "%.6e", "%f", "%.9g"};
    const char* const after = "5.5e5 1";
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    const auto pick = [&random](const auto& among) {
        return among[std::uniform_int_distribution<size_t>(0, std::size(among) - 1)(random)];
    };
    int failures = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string line = i % 3 ? "" : pick(NumberForms::s_separators);
        const int count = std::uniform_int_distribution<int>(0, 7)(random);
        for (int k = 0; k < count; ++k) {
            char number[64];
            const uint32_t b = bits(random);
            float f;
            std::memcpy(&f, &b, sizeof f);
            // Small magnitudes most often, as the meshes' coordinates are.
            const double v =
                k % 4 == 3 ? static_cast<double>(f) : std::ldexp(static_cast<double>(b % 2000000) - 1e6, -(b % 24));
            if (b % 9 == 0)
                std::snprintf(number, sizeof number, "%s", pick(NumberForms::s_texts));
            else
                std::snprintf(number, sizeof number, pick(forms), v);
            line += (k ? pick(NumberForms::s_separators) : "") + std::string(number);
        }
        if (i % 4 == 0)
            line += pick(NumberForms::s_separators);
        std::vector<float> expected;
        for (const char *p = line.c_str(), *end = p + line.size();;) {
            while (p < end && YHostNumber::isSeparator(*p))
                ++p;
            char* stop = nullptr;
            const float v = p < end ? std::strtof(p, &stop) : 0;
            if (p == end || stop == p)
                break;
            expected.push_back(v);
            p = stop;
        }
        std::string padded = line;
        while (padded.size() < line.size() + 64)
            padded += after;
        std::vector<float> read;
        YHostNumber::forEachNumber(std::string_view(padded.data(), line.size()), [&](float v) {
            read.push_back(v);
            return true;
        });
        bool same = read.size() == expected.size();
        for (size_t k = 0; same && k < read.size(); ++k)
            same = bitsOf(read[k]) == bitsOf(expected[k]) || (std::isnan(read[k]) && std::isnan(expected[k]));
        if (!same && ++failures <= 10)
            ADD_FAILURE() << "'" << line << "': " << read.size() << " numbers read, strtof " << expected.size();
    }
    EXPECT_EQ(failures, 0);
}
