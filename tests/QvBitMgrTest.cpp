// Tests of QvBitMgr: bit counts and scans of 8-, 16- and 32-bit values against bit-by-bit loops.
#include "QvBitMgr.h"

#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Results of a plain loop over the bits of a value of the given width.
struct Expected {
    int set = 0;
    int first1, first0, last1, last0;
};

// All four positions start at width, which stands for "no such bit". The scan goes upward, so a
// first position is written once, while it still equals width, and a last position is overwritten
// by each later match. For v = 5 and width 8 this gives set 2, first1 0, first0 1, last1 2 and
// last0 7.
Expected byLoop(std::uint32_t v, int width)
{
    Expected e;
    e.first1 = e.first0 = e.last1 = e.last0 = width;
    for (int bit = 0; bit < width; ++bit) {
        const bool isSet = ((v >> bit) & 1u) != 0;
        e.set += isSet;
        int& first = isSet ? e.first1 : e.first0;
        if (first == width)
            first = bit;
        (isSet ? e.last1 : e.last0) = bit;
    }
    return e;
}

template <class U>
::testing::AssertionResult matchesLoop(U v)
{
    // The width comes from the argument type, so callers must cast to the type whose overload they
    // mean to test.
    const int width = 8 * static_cast<int>(sizeof(U));
    const Expected e = byLoop(v, width);
    // The unary plus promotes the value to an integer; a std::uint8_t would otherwise be printed
    // as a character.
    if (QvBitMgr::getNumBits1(v) != e.set || QvBitMgr::getNumBits0(v) != width - e.set)
        return ::testing::AssertionFailure() << "counts of " << +v;
    if (QvBitMgr::getFirstBit1(v) != e.first1 || QvBitMgr::getFirstBit0(v) != e.first0)
        return ::testing::AssertionFailure() << "first bits of " << +v;
    if (QvBitMgr::getLastBit1(v) != e.last1 || QvBitMgr::getLastBit0(v) != e.last0)
        return ::testing::AssertionFailure() << "last bits of " << +v;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(QvBitMgr, EveryEightBitValue)
{
    // The counter is wider than the tested type: a std::uint8_t counter would wrap from 255 to 0
    // and the loop would not end.
    for (unsigned v = 0; v < 256; ++v)
        ASSERT_TRUE(matchesLoop(static_cast<std::uint8_t>(v)));
}

TEST(QvBitMgr, EverySixteenBitValue)
{
    for (unsigned v = 0; v < 65536; ++v)
        ASSERT_TRUE(matchesLoop(static_cast<std::uint16_t>(v)));
}

TEST(QvBitMgr, ThirtyTwoBitValues)
{
    std::vector<std::uint32_t> values = {0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x00FF0000u, 0xFF00FFFFu};
    for (int bit = 0; bit < 32; ++bit) {
        values.push_back(1u << bit);
        values.push_back(~(1u << bit));
    }
    // The fixed seed gives the same values on each run.
    std::mt19937 rng(7);
    for (int k = 0; k < 20000; ++k) {
        // Sparse and dense values too, so that whole bytes of zeros and ones occur.
        const std::uint32_t a = rng(), b = rng();
        // A bit of the AND of three values is set with probability 1/8, and a bit of the OR with
        // probability 7/8.
        values.push_back(a);
        values.push_back(a & b & rng());
        values.push_back(a | b | rng());
    }
    for (std::uint32_t v : values)
        ASSERT_TRUE(matchesLoop(v));
}

TEST(QvBitMgr, WidthWhenThereIsNoSuchBit)
{
    // The braces fix the argument type, and with it the width returned when nothing is found.
    EXPECT_EQ(QvBitMgr::getLastBit1(std::uint16_t{0}), 16);
    EXPECT_EQ(QvBitMgr::getLastBit1(std::uint16_t{0x0100}), 8);
    EXPECT_EQ(QvBitMgr::getFirstBit1(std::uint32_t{0}), 32);
    EXPECT_EQ(QvBitMgr::getFirstBit0(std::uint8_t{0xFF}), 8);
    EXPECT_EQ(QvBitMgr::getLastBit0(std::uint32_t{0xFFFFFFFFu}), 32);
    EXPECT_EQ(QvBitMgr::getFirstBit0(std::uint16_t{0x00FF}), 8);
    EXPECT_EQ(QvBitMgr::getLastBit1(std::uint32_t{0x80000001u}), 31);
    EXPECT_EQ(QvBitMgr::getBitOrdering(), 1);
}

TEST(QvBitMgr, ExportedByThePlugin)
{
    PluginLoader plugin;
    // Static members take no object, so a plain function pointer fits. The mangled names end in
    // the parameter type: t is unsigned short and j is unsigned int.
    auto lastBit1 = reinterpret_cast<int (*)(std::uint16_t)>(plugin.symbol("_ZN8QvBitMgr11getLastBit1Et"));
    auto firstBit1 = reinterpret_cast<int (*)(std::uint32_t)>(plugin.symbol("_ZN8QvBitMgr12getFirstBit1Ej"));
    ASSERT_TRUE(lastBit1 && firstBit1);
    EXPECT_EQ(lastBit1(0x0100), 8);
    EXPECT_EQ(firstBit1(0x00400000u), 22);
    EXPECT_NE(plugin.symbol("_ZN8QvBitMgr14getBitOrderingEv"), nullptr);
}
