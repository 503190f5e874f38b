// Tests of QvVector4f: layout and normalisation.
#include "QvVector4f.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

TEST(QvVector4fNormalize, UnitLengthAboveTheThreshold)
{
    struct Case {
        QvVector4f v, expected;
    };
    // A length of 1e-7 is still scaled to 1 here, whereas QvVector2f leaves such a vector alone.
    // At 1e-30 the squares underflow to 0 in float, and the vector stays as it is. For (1, 1, 1,
    // 1) the length is 2, hence 0.5 each.
    const Case cases[] = {
        {{1e-7f, 0, 0, 0}, {1, 0, 0, 0}},
        {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, 0, -3, 4}, {0, 0, -3.0f / 5.0f, 4.0f / 5.0f}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1e-30f, 0, 0, -1e-30f}, {1e-30f, 0, 0, -1e-30f}}, // squares vanish: length 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z << " " << c.v.w);
        QvVector4f v = c.v;
        v.normalize();
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.z, c.expected.z);
        EXPECT_EQ(v.w, c.expected.w);
    }
}

TEST(QvVector4fNormalize, NaNSpreadsToEveryComponent)
{
    QvVector4f v(0, std::numeric_limits<float>::quiet_NaN(), 0, 1);
    v.normalize();
    // The x started as 0, so it can only be NaN if it was divided by the NaN length.
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.w));
}

TEST(QvVector4f, FieldsInOrderAndFromVector3f)
{
    const QvVector4f v(QvVector3f(1, 2, 3), 4);
    float floats[4];
    // Reads 16 bytes from the start of v, so x, y, z and w must be adjacent and in that order.
    std::memcpy(floats, &v, sizeof floats);
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[1], 2.0f);
    EXPECT_EQ(floats[2], 3.0f);
    EXPECT_EQ(floats[3], 4.0f);
    EXPECT_EQ(v[3], 4.0f);
}
