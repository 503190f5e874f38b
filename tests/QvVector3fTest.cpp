// Tests of QvVector3f: layout, shared constants, normalisation, cross product, orthogonal
// vectors, tolerant comparison and angle.
#include "QvVector3f.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "PluginLoader.h"
#include "QvArray.h"

namespace {

// Read during this program's own dynamic initialisation, which may run before any of the
// library's: constant-initialised tables are already in place then.
const float s_axisYAtStart = QvVector3f::m_axis[1].y;
const float s_zeroAtStart = QvVector3f::m_zero.x + QvVector3f::m_zero.y + QvVector3f::m_zero.z;

// Compares exactly, without a tolerance. Since -0 equals 0 here, a test that cares about the sign
// of a zero has to call signbit as well.
void expectVec(const QvVector3f& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

} // namespace

TEST(QvVector3fLayout, ArrayIsARunOfFloats)
{
    const float floats[6] = {1, 2, 3, 4, 5, 6};
    QvArray<QvVector3f> points(2);
    // The copy fills both points only if a vector is exactly three floats without padding;
    // otherwise 4, 5, 6 would not land in points[1].
    std::memcpy(points.data(), floats, sizeof floats);
    expectVec(points[0], 1, 2, 3);
    expectVec(points[1], 4, 5, 6);
    EXPECT_EQ(&points[1].x - &points[0].x, 3);
}

TEST(QvVector3fLayout, BuiltFromVector2fWithZeroZ)
{
    expectVec(QvVector3f(QvVector2f(7, -8)), 7, -8, 0);
}

TEST(QvVector3fConstants, ZeroAndAxesAreSetBeforeAnyCodeRuns)
{
    EXPECT_EQ(s_axisYAtStart, 1.0f);
    EXPECT_EQ(s_zeroAtStart, 0.0f);
    expectVec(QvVector3f::m_zero, 0, 0, 0);
    expectVec(QvVector3f::m_axis[0], 1, 0, 0);
    expectVec(QvVector3f::m_axis[1], 0, 1, 0);
    expectVec(QvVector3f::m_axis[2], 0, 0, 1);
}

TEST(QvVector3fConstants, ExportedFromThePlugin)
{
    PluginLoader plugin;
    // Symbols are looked up by their mangled names, so a change of name, namespace or signature
    // breaks the lookup even when callers still compile.
    const auto& zero = plugin.variable<const QvVector3f>("_ZN10QvVector3f6m_zeroE");
    expectVec(zero, 0, 0, 0);
    // The exported m_axis is read as a pointer variable, not as an array, so there is one
    // indirection before axes[2] is reached.
    const QvVector3f* axes = plugin.variable<const QvVector3f* const>("_ZN10QvVector3f6m_axisE");
    expectVec(axes[2], 0, 0, 1);
    EXPECT_NE(plugin.symbol("_ZN10QvVector3f9normalizeEv"), nullptr);
    EXPECT_NE(plugin.symbol("_ZNK10QvVector3f6angleDERKS_"), nullptr);
}

TEST(QvVector3fNormalize, ScalesToUnitLengthAndReturnsFormerLength)
{
    QvVector3f v(3, 0, 4);
    EXPECT_EQ(v.normalize(), 5.0f);
    expectVec(v, 3.0f / 5.0f, 0.0f, 4.0f / 5.0f);
}

TEST(QvVector3fNormalize, DividesRatherThanMultipliesByTheReciprocal)
{
    // For (3, 1, 1) the quotient 3 / sqrt(11) and the product 3 * (1 / sqrt(11)) differ.
    const float len = std::sqrt(11.0f);
    // Checks the test's own premise: if both forms rounded alike, the expectations below could not
    // tell a division from a multiplication.
    ASSERT_NE(3.0f / len, 3.0f * (1.0f / len));
    QvVector3f v(3, 1, 1);
    EXPECT_EQ(v.normalize(), len);
    expectVec(v, 3.0f / len, 1.0f / len, 1.0f / len);
}

TEST(QvVector3fNormalize, VanishingVectorsAreLeftAsTheyAre)
{
    // The squares of 1e-30 vanish in float, so its length is 0 too.
    for (const QvVector3f& start : {QvVector3f(0, 0, 0), QvVector3f(1e-30f, 0, -1e-30f)}) {
        QvVector3f v = start;
        // A vanishing vector reports 1, not its length 0, so a caller that divides by the result
        // does not divide by zero.
        EXPECT_EQ(v.normalize(), 1.0f);
        // Comparing bytes also catches a changed sign of zero or a flushed tiny value.
        EXPECT_EQ(std::memcmp(&v, &start, sizeof v), 0);
    }
}

TEST(QvVector3fNormalize, NaNTakesTheDivisionPath)
{
    // One NaN makes the length NaN, and dividing by it spreads NaN to y and z, which start as
    // ordinary numbers. An early return would leave them at 1 and 2.
    QvVector3f v(std::numeric_limits<float>::quiet_NaN(), 1, 2);
    EXPECT_TRUE(std::isnan(v.normalize()));
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isnan(v.z));
}

TEST(QvVector3fArithmetic, DivisionIsTrueDivisionPerComponent)
{
    // x / 3 and x * (1 / 3) differ for this x.
    const float x = 1.00000024f;
    // The x is chosen so that the two forms round differently; if they agreed, the test would
    // prove nothing.
    ASSERT_NE(x / 3.0f, x * (1.0f / 3.0f));
    const QvVector3f q = QvVector3f(x, -x, 6) / 3.0f;
    expectVec(q, x / 3.0f, -x / 3.0f, 2.0f);
    QvVector3f v(x, -x, 6);
    v /= 3.0f;
    expectVec(v, x / 3.0f, -x / 3.0f, 2.0f);
}

TEST(QvVector3fArithmetic, NegationKeepsTheSignOfZero)
{
    const QvVector3f n = -QvVector3f(0, 1, -2);
    // Subtracting from zero would give +0 here, and expectVec could not see the difference.
    EXPECT_TRUE(std::signbit(n.x));
    expectVec(n, 0, -1, 2);
}

TEST(QvVector3fArithmetic, IndexAccess)
{
    QvVector3f v(1, 2, 3);
    v[0] = 4;
    v[2] = 6;
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 6.0f);
}

TEST(QvVector3fCross, ProductFormedTermByTerm)
{
    QvVector3f out;
    // By component: 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
    QvVector3f::cross(out, QvVector3f(1, 2, 3), QvVector3f(4, 5, 6));
    expectVec(out, -3, 6, -3);
    // u.z * w.x is 0 * -1: the y component is the negative zero.
    QvVector3f::cross(out, QvVector3f(1, 0, 0), QvVector3f(-1, 1, 0));
    // The x component is 0 * 0 - 0 * 1, which is +0, while y is -0 - 0 and stays -0. Swapping the
    // terms and negating would change these signs.
    expectVec(out, 0, 0, 1);
    EXPECT_FALSE(std::signbit(out.x));
    EXPECT_TRUE(std::signbit(out.y));
}

TEST(QvVector3fSub, OutputMayBeEitherInput)
{
    QvVector3f a(5, 7, 9);
    const QvVector3f b(1, 2, 3);
    QvVector3f::sub(a, a, b);
    expectVec(a, 4, 5, 6);
    QvVector3f c(1, 1, 1);
    // Here the output is the subtrahend, so each component of c must be read before it is
    // overwritten: 10 - 1, 20 - 1, 30 - 1.
    QvVector3f::sub(c, QvVector3f(10, 20, 30), c);
    expectVec(c, 9, 19, 29);
}

TEST(QvVector3fFindOrthogonalVector, PicksTheAxisOfTheSmallestComponent)
{
    struct Case {
        QvVector3f v;
        QvVector3f expected;
    };
    // Each expected vector is the chosen axis crossed with v: X with (1, 2, 3) gives (0, -3, 2).
    // Leaving out the smallest component keeps the result away from zero unless v itself is zero.
    const Case cases[] = {
        {{1, 2, 3}, {0, -3, 2}},  // X
        {{3, 2, 1}, {-2, 3, 0}},  // Z: ax > ay > az
        {{3, 1, 2}, {2, 0, -3}},  // Y: ax > ay, ay <= az
        {{2, 3, 1}, {-3, 2, 0}},  // Z: ax <= ay, ax > az
        {{1, 1, 1}, {0, -1, 1}},  // ties go to X
        {{2, 1, 1}, {1, 0, -2}},  // ay == az goes to Y
        {{-1, 2, -3}, {0, 3, 2}}, // absolute values decide
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
        // The nines reveal a component that is never written, including in the zero case.
        QvVector3f out(9, 9, 9);
        c.v.findOrthogonalVector(out);
        expectVec(out, c.expected.x, c.expected.y, c.expected.z);
        // The components are small integers, so the products are exact and the dot product can be
        // compared with 0 directly.
        EXPECT_EQ(out.dot(c.v), 0.0f);
    }
}

TEST(QvVector3fFindOrthogonalVector, OutputMayBeThisVector)
{
    QvVector3f v(1, 2, 3);
    // Both y and z of the result need old components. Storing y = -3 first and then reading it for
    // z would give z = -3 instead of 2.
    v.findOrthogonalVector(v);
    expectVec(v, 0, -3, 2);
}

TEST(QvVector3fMakeOrthogonalTo, RemovesTheComponentAlongAUnitVector)
{
    QvVector3f v(1, 2, 3);
    EXPECT_TRUE(v.makeOrthogonalTo(QvVector3f(0, 0, 1)));
    expectVec(v, 1, 2, 0);
}

TEST(QvVector3fMakeOrthogonalTo, LongerNormalRemovesSquaredLengthTimesProjection)
{
    QvVector3f v(1, 2, 3);
    // The dot product is 6 and is multiplied by the normal's z of 2, so 12 is taken from 3 and z
    // becomes -9. The normal is not normalised first; a caller who wants an orthogonal result must
    // pass a unit vector.
    EXPECT_TRUE(v.makeOrthogonalTo(QvVector3f(0, 0, 2)));
    expectVec(v, 1, 2, 3 - 2 * 6);
}

TEST(QvVector3fCompareEps, LexicographicWithTolerance)
{
    struct Case {
        QvVector3f a, b;
        float eps;
        int expected;
    };
    // The boundary cases use 0.5 and 0.25, which binary floats hold exactly, so a difference equal
    // to eps really is equal and not off by rounding.
    const Case cases[] = {
        {{1, 5, 0}, {1.05f, 0, 0}, 0.1f, 1},                                     // x within tolerance, y decides
        {{0, 9, 9}, {1, 0, 0}, 0.1f, -1},                                        // x decides first
        {{1, 1, 1}, {1, 1, 0.5f}, 0.1f, 1},                                      // z decides last
        {{1, 1, 0.5f}, {1, 1, 1}, 0.1f, -1}, {{1.5f, 0, 0}, {1, 0, 0}, 0.5f, 0}, // a difference of exactly eps is equal
        {{1, 0, 0}, {1.5f, 0, 0}, 0.5f, 0},  {{1.5f, 0, 0}, {1, 0, 0}, 0.25f, 1}, {{2, 3, 4}, {2, 3, 4}, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << " " << c.a.y << " " << c.a.z << " eps " << c.eps);
        EXPECT_EQ(c.a.compareEps(c.b, c.eps), c.expected);
        // Swapping the operands must flip the sign, or a sort could get contradictory answers for
        // one pair.
        EXPECT_EQ(c.b.compareEps(c.a, c.eps), -c.expected);
    }
}

TEST(QvVector3fAngleD, OppositeSameAndZero)
{
    const double pi = 3.141592653589793;
    // The dot product is -2 and the lengths are 1 and 2, so the quotient is exactly -1 and its arc
    // cosine is the double nearest to pi.
    EXPECT_EQ(QvVector3f(1, 0, 0).angleD(QvVector3f(-2, 0, 0)), pi);
    EXPECT_EQ(QvVector3f(0, 3, 0).angleD(QvVector3f(0, 1, 0)), 0.0);
    // A zero length would make the quotient 0 / 0; the angle is defined as 0 instead of NaN.
    EXPECT_EQ(QvVector3f(1, 2, 3).angleD(QvVector3f(0, 0, 0)), 0.0);
    EXPECT_EQ(QvVector3f(0, 0, 0).angleD(QvVector3f(0, 0, 0)), 0.0);
    EXPECT_EQ(QvVector3f(1, 0, 0).angleD(QvVector3f(0, 0, 5)), std::acos(0.0));
}

TEST(QvVector3fAngleD, RoundingPastOneIsClamped)
{
    // For (1, 1, 1) the quotient 3 / (sqrt(3) sqrt(3)) rounds to just above 1.
    const double la = std::sqrt(3.0);
    // Confirms that the quotient passes 1 in double. Without the clamp acos would return NaN for
    // two identical vectors.
    ASSERT_GT(3.0 / (la * la), 1.0);
    EXPECT_EQ(QvVector3f(1, 1, 1).angleD(QvVector3f(1, 1, 1)), 0.0);
    // The opposite vector passes -1 by the same rounding, so the lower bound needs its clamp too.
    EXPECT_EQ(QvVector3f(1, 1, 1).angleD(QvVector3f(-1, -1, -1)), 3.141592653589793);
}

TEST(QvVector3fAngleD, SumsOfSquaresAndDotAreFormedInFloat)
{
    // In float 1 + 1e-8 is 1, so both lengths and the dot product are exactly 1.
    EXPECT_EQ(QvVector3f(1, 1e-4f, 0).angleD(QvVector3f(1, 0, 0)), 0.0);
    const QvVector3f a(1, 2, 2), b(2, -1, 3);
    // The dot product is 6 and the lengths are 3 and sqrt(14). The roots, their product and the
    // quotient are taken in double; rounding them to float would miss this exact comparison.
    const double expected = std::acos(static_cast<double>(a.dot(b)) / (3.0 * std::sqrt(14.0)));
    EXPECT_EQ(a.angleD(b), expected);
}

TEST(QvVector3fAngleD, NaNGivesNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A clamp built from comparisons can turn NaN into one of its bounds, which would pass for a
    // real angle; NaN has to come through.
    EXPECT_TRUE(std::isnan(QvVector3f(nan, 0, 0).angleD(QvVector3f(1, 0, 0))));
}
