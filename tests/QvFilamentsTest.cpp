// The filaments' text, their codes as slicers read them, CIELAB and the nearest filament, and the
// choice of colours from a weighted histogram.
#include <gtest/gtest.h>

#include "QvColourChoice.h"
#include "QvFilaments.h"

TEST(QvFilaments, TextsAreReadWholeOrNotAtAll)
{
    const struct {
        const char* text;
        bool valid;
        std::vector<uint32_t> colours;
        bool config;
    } cases[] = {
        {"#d01010", true, {0xD01010}, false},
        {"#d01010 #F0f0F0", true, {0xD01010, 0xF0F0F0}, false},
        {"#d01010 #f0f0f0 config", true, {0xD01010, 0xF0F0F0}, true},
        {"#000000 #111111 #222222 #333333 #444444 #555555 #666666 #777777 #888888 #999999 #aaaaaa #bbbbbb "
         "#cccccc #dddddd #eeeeee #ffffff",
         true,
         {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777, 0x888888, 0x999999, 0xAAAAAA,
          0xBBBBBB, 0xCCCCCC, 0xDDDDDD, 0xEEEEEE, 0xFFFFFF},
         false},
        // Seventeen, no colour, short, long, not hex, other spacing, the word alone or misplaced.
        {"#000000 #111111 #222222 #333333 #444444 #555555 #666666 #777777 #888888 #999999 #aaaaaa #bbbbbb "
         "#cccccc #dddddd #eeeeee #ffffff #000000",
         false,
         {},
         false},
        {"", false, {}, false},
        {"#d0101", false, {}, false},
        {"#d010100", false, {}, false},
        {"#d0101g", false, {}, false},
        {"d01010", false, {}, false},
        {"#d01010  #f0f0f0", false, {}, false},
        {" #d01010", false, {}, false},
        {"#d01010 ", false, {}, false},
        {"#d01010,#f0f0f0", false, {}, false},
        {"config", false, {}, false},
        {"#d01010 config #f0f0f0", false, {}, false},
        {"#d01010 configs", false, {}, false},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> colours = {0x123456};
        bool config = false;
        EXPECT_EQ(QvFilaments::parse(c.text, colours, config), c.valid) << c.text;
        EXPECT_EQ(colours, c.valid ? c.colours : std::vector<uint32_t>{0x123456}) << c.text;
        EXPECT_EQ(config, c.config) << c.text;
    }
    std::vector<uint32_t> colours;
    bool config = false;
    EXPECT_FALSE(QvFilaments::parse(nullptr, colours, config));
}

TEST(QvFilaments, CodesAreThoseOfAWholeTrianglePaintedWithEachExtruder)
{
    const char* const expected[] = {"4",  "8",  "0C", "1C", "2C", "3C", "4C", "5C",
                                    "6C", "7C", "8C", "9C", "AC", "BC", "CC", "DC"};
    for (int k = 0; k < QvFilaments::s_most; ++k)
        EXPECT_STREQ(QvFilaments::code(k), expected[k]) << "extruder " << k + 1;
    EXPECT_EQ(QvFilaments::hex(0xD0100F), "#D0100F");
}

TEST(QvFilaments, LabIsCielabOfD65AndTheNearestTakesTheLowerOnATie)
{
    const struct {
        double r, g, b, l, a, bb;
    } references[] = {
        {255, 255, 255, 100.0, 0.0, 0.0},         {0, 0, 0, 0.0, 0.0, 0.0},
        {255, 0, 0, 53.2408, 80.0925, 67.2032},   {0, 255, 0, 87.7347, -86.1827, 83.1793},
        {0, 0, 255, 32.2970, 79.1875, -107.8602}, {128, 128, 128, 53.5850, 0.0, 0.0},
    };
    for (const auto& c : references) {
        const QvFilaments::Lab lab = QvFilaments::lab(c.r, c.g, c.b);
        EXPECT_NEAR(lab.l, c.l, 2e-3) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(lab.a, c.a, 2e-3) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(lab.b, c.bb, 2e-3) << c.r << " " << c.g << " " << c.b;
    }
    const QvFilaments f({0xD01010, 0xF0F0F0, 0x202020, 0xD01010});
    EXPECT_EQ(f.nearest(200, 30, 30), 0); // the first of two equal filaments
    EXPECT_EQ(f.nearest(250, 250, 250), 1);
    EXPECT_EQ(f.nearest(10, 10, 10), 2);
    // Nearer in sRGB bytes to the grey, nearer in CIELAB to the white.
    EXPECT_EQ(QvFilaments({0x808080, 0xFFFFFF}).nearest(200, 200, 200), 1);
}

TEST(QvColourChoice, ChoosesTheWeightedClustersHeaviestFirstTheSameEveryTime)
{
    QvColourChoice a, b;
    // Reds and blues in two histograms, filled in other orders: the same sums.
    a.add(200, 20, 20, 1000);
    a.add(210, 25, 15, 600);
    a.add(20, 20, 200, 900);
    b.add(25, 18, 205, 500);
    b.add(240, 240, 240, 10);
    QvColourChoice c;
    c.add(b);
    c.add(a);
    a.add(b);
    for (int bin = 0; bin < QvColourChoice::s_bins; ++bin)
        ASSERT_EQ(a.weight(bin), c.weight(bin));
    const std::vector<uint32_t> two = a.choose(2);
    ASSERT_EQ(two.size(), 2u);
    // Reds weigh 1600 against the blues' 1400 (and the white's 10, which joins the nearer).
    EXPECT_GT((two[0] >> 16) & 255, 150u);
    EXPECT_LT(two[0] & 255, 50u);
    EXPECT_GT(two[1] & 255, 150u);
    EXPECT_LT((two[1] >> 16) & 255, 50u);
    EXPECT_EQ(a.choose(2), two);
    EXPECT_EQ(c.choose(2), two);
    // Each a colour the histogram holds: a bin's centre.
    for (uint32_t colour : two)
        EXPECT_GT(a.weight(QvColourChoice::binOf((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)), 0u);
    // No more colours than the histogram's five bins, however many are asked; none from an empty one.
    const std::vector<uint32_t> all = a.choose(16);
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(QvColourChoice().choose(4), std::vector<uint32_t>{});
    EXPECT_EQ(QvColourChoice::colourOf(QvColourChoice::binOf(255, 0, 128)), 0xFC0484u);
}
