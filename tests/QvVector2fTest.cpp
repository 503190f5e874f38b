// Tests of QvVector2f: normalisation thresholds and snapping to integers.
#include "QvVector2f.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(QvVector2f, ZeroConstant)
{
    EXPECT_EQ(QvVector2f::m_zero.x, 0.0f);
    EXPECT_EQ(QvVector2f::m_zero.y, 0.0f);
}

TEST(QvVector2fNormalize, UnitLengthAboveTheThreshold)
{
    struct Case {
        QvVector2f v, expected;
    };
    const Case cases[] = {
        {{3, 4}, {3.0f / 5.0f, 4.0f / 5.0f}},
        {{0, -2}, {0, -1}},
        {{1e-7f, 0}, {1e-7f, 0}}, // at most 1e-6 long: unchanged
        {{0, 0}, {0, 0}},
        {{-0.5f, 0}, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y);
        QvVector2f v = c.v;
        v.normalize();
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
    }
}

TEST(QvVector2fNormalize, ToAGivenLengthThroughOneFactor)
{
    QvVector2f v(3, 4);
    v.normalize(10);
    EXPECT_EQ(v.x, 6.0f);
    EXPECT_EQ(v.y, 8.0f);
    // The factor len / L multiplies; it is not len times a unit vector.
    QvVector2f w(1, 2);
    const float k = 3.0f / std::sqrt(5.0f);
    w.normalize(3);
    EXPECT_EQ(w.x, 1.0f * k);
    EXPECT_EQ(w.y, 2.0f * k);
    QvVector2f tiny(1e-7f, 0);
    tiny.normalize(5);
    EXPECT_EQ(tiny.x, 1e-7f);
}

TEST(QvVector2fSnap, TruncatesTowardZeroWithStrictTolerance)
{
    struct Case {
        float value, eps, expected;
    };
    const Case cases[] = {
        {2.95f, 0.1f, 2.95f},                                             // 0.95 from its integer part 2
        {-3.05f, 0.1f, -3.0f}, {3.05f, 0.1f, 3.0f},   {2.5f, 0.5f, 2.5f}, // exactly eps away: not snapped
        {-2.5f, 0.5f, -2.5f},  {2.5f, 0.5001f, 2.0f}, {7.0f, 0.0f, 7.0f}, {-0.05f, 0.1f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " eps " << c.eps);
        QvVector2f v(c.value, c.value);
        v.snapToIntegerValues(c.eps);
        EXPECT_EQ(v.x, c.expected);
        EXPECT_EQ(v.y, c.expected);
    }
}

TEST(QvVector2fSnap, ComponentsSnapIndependently)
{
    QvVector2f v(2.95f, -3.05f);
    v.snapToIntegerValues(0.1f);
    EXPECT_EQ(v.x, 2.95f);
    EXPECT_EQ(v.y, -3.0f);
}

TEST(QvVector2fSnap, ValuesBeyondTheIntRangeAndNaNStay)
{
    // Such floats are integers already; converting them to int would be out of range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QvVector2f v(3e9f, -1e20f);
    v.snapToIntegerValues(1e30f);
    EXPECT_EQ(v.x, 3e9f);
    EXPECT_EQ(v.y, -1e20f);
    QvVector2f n(nan, 1.01f);
    n.snapToIntegerValues(0.1f);
    EXPECT_TRUE(std::isnan(n.x));
    EXPECT_EQ(n.y, 1.0f);
}
