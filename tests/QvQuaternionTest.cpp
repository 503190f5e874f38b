// Tests of QvQuaternion: construction, the rotation between two directions, normalisation and
// the products.
#include "QvQuaternion.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "PluginLoader.h"
#include "QvMatrix4f.h"
#include "QvMatrixCode.h"
#include "Vector3fSamples.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Sets the fields directly, w first, so expected values don't pass through the constructors under
// test.
QvQuaternion quat(float w, float x, float y, float z)
{
    QvQuaternion q;
    q.w = w;
    q.x = x;
    q.y = y;
    q.z = z;
    return q;
}

// Compares component by component, so the sign counts: q and -q are the same rotation but don't
// match here.
void expectQuat(const QvQuaternion& q, double w, double x, double y, double z, double tol)
{
    EXPECT_NEAR(q.w, w, tol);
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
}

// Exact equality, with no tolerance. 0 and -0 count as equal, while a NaN in either one fails.
void expectSame(const QvQuaternion& a, const QvQuaternion& b)
{
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// v rotated by the unit quaternion q, through the kernel.
QvVector3f rotate(const QvQuaternion& q, const QvVector3f& v)
{
    // The kernel takes plain arrays with w in front, so the order here must match its layout.
    const float qa[4] = {q.w, q.x, q.y, q.z}, va[3] = {v.x, v.y, v.z};
    float out[3];
    QvMatrixCode::applyQuatOn(out, qa, va);
    return QvVector3f(out[0], out[1], out[2]);
}

// Four normal draws, scaled to length 1, give a direction with no preferred axis. The order in
// which the arguments are evaluated is open in C++, so a seed may give other components elsewhere.
// The tests hold for any unit quaternion.
QvQuaternion randomUnit(std::mt19937& rng)
{
    std::normal_distribution<float> n;
    QvQuaternion q = quat(n(rng), n(rng), n(rng), n(rng));
    q.normalize();
    return q;
}

} // namespace

// --- Construction ---------------------------------------------------------------------------

TEST(QvQuaternionConstruction, DefaultIsTheIdentity)
{
    expectSame(QvQuaternion(), quat(1, 0, 0, 0));
}

TEST(QvQuaternionConstruction, QuarterTurnAboutZTakesXToY)
{
    const QvQuaternion q(QvVector3f(0, 0, 1), float(kPi / 2));
    expectVecNear(rotate(q, QvVector3f(1, 0, 0)), QvVector3f(0, 1, 0), 1e-6);
    QvMatrix4f m;
    // The same quarter turn again, this time through the matrix, so the two ways to apply a
    // quaternion must agree on its direction.
    m.setRotation(q, QvVector3f::m_zero);
    expectVecNear(m.multVec3f(QvVector3f(1, 0, 0)), QvVector3f(0, 1, 0), 1e-6);
    // The axis may have any length; a tiny one gives the identity.
    const QvQuaternion longAxis(QvVector3f(0, 0, 5), float(kPi / 2));
    expectQuat(longAxis, q.w, q.x, q.y, q.z, 1e-7);
    // The axis is 5e-8 long, so the angle of 1 radian is ignored and the result equals the
    // identity exactly.
    expectSame(QvQuaternion(QvVector3f(0, 5e-8f, 0), 1.0f), QvQuaternion());
}

TEST(QvQuaternionConstruction, EulerAnglesRotateAsTheEulerMatrix)
{
    const float e[3] = {0.4f, -1.1f, 2.5f};
    // The angles differ in size and sign and none is zero, so a swapped axis, a flipped sign or
    // another order of turns would move the point elsewhere than the matrix does.
    const QvQuaternion q(e[0], e[1], e[2]);
    float m[16];
    QvMatrixCode::eulerToMatrix(m, e);
    const QvVector3f v(0.3f, -1.2f, 2.0f);
    const float va[3] = {v.x, v.y, v.z};
    float expected[3];
    QvMatrixCode::multAffineMatrixVec3f(expected, m, va);
    expectVecNear(rotate(q, v), QvVector3f(expected[0], expected[1], expected[2]), 1e-5);
}

TEST(QvQuaternionConstruction, FromMatrixIsSqrt2TimesTheUnitQuaternion)
{
    // The braces matter: with parentheses this would declare a function instead of an object.
    QvQuaternion q{QvMatrix4f()};
    expectSame(q, quat(std::sqrt(2.0f), 0, 0, 0));
    q.normalize();
    expectSame(q, QvQuaternion());

    // Rotations of every size, half turns included: normalised, the same rotation.
    std::mt19937 rng(51);
    // Near a half turn w goes to zero, so the quaternion has to be recovered from its other
    // components. The last three angles approach and reach that case.
    for (float angle : {0.3f, 1.7f, 2.9f, 3.1f, float(kPi)}) {
        for (int n = 0; n < 20; ++n) {
            const QvVector3f axis = randomVector(rng);
            QvMatrix4f m;
            m.setRotation(axis, angle);
            QvQuaternion fromMatrix(m);
            // normalize() returns the length before scaling, so this checks the factor and also
            // leaves a unit quaternion for the rotation below.
            EXPECT_NEAR(fromMatrix.normalize(), std::sqrt(2.0), 1e-5);
            const QvVector3f v = randomVector(rng);
            expectVecNear(rotate(fromMatrix, v), m.multVec3f(v), 2e-5);
        }
    }
}

// --- Rotation between two directions --------------------------------------------------------

TEST(QvQuaternionFromTo, TurnsFromOntoTo)
{
    std::mt19937 rng(52);
    for (int n = 0; n < 200; ++n) {
        const QvVector3f from = randomVector(rng), to = randomVector(rng);
        const QvQuaternion q(from, to);
        // Only directions are compared, since a rotation keeps lengths and the two random vectors
        // may differ in theirs.
        expectVecNear(rotate(q, unit(from)), unit(to), 2e-5);
    }
}

TEST(QvQuaternionFromTo, ParallelDirections)
{
    std::mt19937 rng(53);
    for (int n = 0; n < 50; ++n) {
        const QvVector3f v = randomVector(rng);
        // The odd starting values would show through if setValue left a component unset for
        // parallel directions.
        QvQuaternion same = quat(3, 3, 3, 3);
        same.setValue(v, v * 2.0f);
        expectSame(same, QvQuaternion());

        const QvQuaternion opposite(v, -v);
        // A half turn has w = cos(90 degrees) = 0. Many axes would do, so the test asks only that
        // the axis is perpendicular to v and that v ends up reversed.
        EXPECT_NEAR(opposite.w, 0.0, 1e-7);
        const QvVector3f axis(opposite.x, opposite.y, opposite.z);
        EXPECT_NEAR(axis.dot(unit(v)), 0.0, 1e-6);
        expectVecNear(rotate(opposite, unit(v)), -unit(v), 1e-6);
    }
}

TEST(QvQuaternionFromTo, ShortPerpendicularDirectionsTurnOnlyWhenTheCrossReaches1e7)
{
    // from = (s, 0, 0), to = (0, s, 0): the cross product is (0, 0, s^2), so its length meets
    // 1e-7 from s = 3.162e-4 up. Below that the directions count as parallel, and their right
    // angle, once a float, lies above pi/2: they count as opposite and give the half turn
    // about the orthogonal axis (0, 0, -s).
    const struct {
        float s;
        bool quarterTurn;
    } cases[] = {{0.018f, true}, {0.0177f, true}, {1e-3f, true}, {3.2e-4f, true}, {3.1e-4f, false}, {1e-4f, false}};
    // The cosine and the sine of 45 degrees, half the quarter turn, are both this number.
    const double h = std::sqrt(0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        const QvQuaternion q(QvVector3f(c.s, 0, 0), QvVector3f(0, c.s, 0));
        if (c.quarterTurn)
            expectQuat(q, h, 0, 0, h, 1e-6);
        else
            expectQuat(q, 0, 0, 0, -1, 1e-6);
    }
}

// --- Normalisation and products -------------------------------------------------------------

TEST(QvQuaternionArithmetic, Normalize)
{
    QvQuaternion q = quat(2, 0, 0, 0);
    EXPECT_EQ(q.normalize(), 2.0f);
    expectSame(q, QvQuaternion());

    q = quat(1, 2, -2, 4);
    // The length is sqrt(1 + 4 + 4 + 16) = 5, exact in float, and the components are divided by
    // it.
    EXPECT_EQ(q.normalize(), 5.0f);
    expectQuat(q, 0.2, 0.4, -0.4, 0.8, 1e-7);

    // No guard: the zero quaternion divides by zero.
    q = quat(0, 0, 0, 0);
    EXPECT_EQ(q.normalize(), 0.0f);
    EXPECT_TRUE(std::isnan(q.w));
}

TEST(QvQuaternionArithmetic, ProductsInPlaceAndByValue)
{
    std::mt19937 rng(54);
    const QvQuaternion a = randomUnit(rng), b = randomUnit(rng);
    const float aa[4] = {a.w, a.x, a.y, a.z}, ba[4] = {b.w, b.x, b.y, b.z};
    float ab[4], baProduct[4];
    // The kernel gives both orders, a times b and b times a. Quaternion products don't commute, so
    // left and right multiplication mixed up would fail.
    QvMatrixCode::multQuaternions(ab, aa, ba);
    QvMatrixCode::multQuaternions(baProduct, ba, aa);

    QvQuaternion r = a;
    r.multRightBy(b);
    expectSame(r, quat(ab[0], ab[1], ab[2], ab[3]));
    QvQuaternion starEq = a;
    // Checks the value returned by the operator, which must be the updated object.
    expectSame(starEq *= b, r);
    expectSame(a * b, r);

    QvQuaternion l = a;
    l.multLeftBy(b);
    expectSame(l, quat(baProduct[0], baProduct[1], baProduct[2], baProduct[3]));

    // The argument may be the object itself.
    QvQuaternion square = a;
    // A product that wrote its first component before reading the others would spoil its own
    // argument here.
    square *= square;
    expectSame(square, a * a);
    QvQuaternion leftSquare = a;
    leftSquare.multLeftBy(leftSquare);
    expectSame(leftSquare, a * a);
}

TEST(QvQuaternionArithmetic, DivisionByAUnitQuaternionUndoesTheProduct)
{
    std::mt19937 rng(55);
    for (int n = 0; n < 50; ++n) {
        const QvQuaternion a = randomUnit(rng), b = randomUnit(rng);
        // Dividing by b multiplies by its inverse on the right, which cancels the b just applied:
        // (a * b) / b = a. Rounding remains, hence the tolerance.
        const QvQuaternion back = (a * b) / b;
        expectQuat(back, a.w, a.x, a.y, a.z, 1e-6);
        QvQuaternion inPlace = a * b;
        inPlace /= b;
        expectSame(inPlace, back);
        QvQuaternion viaDiv = a * b;
        viaDiv.div(b);
        expectSame(viaDiv, back);

        QvQuaternion self = b;
        // The divisor is also the target, so it must be read in full before it is overwritten. The
        // result is the identity.
        self.div(self);
        expectQuat(self, 1, 0, 0, 0, 1e-6);
    }
}

TEST(QvQuaternionArithmetic, SumAndDifference)
{
    const QvQuaternion a = quat(1, 2, 3, 4), b = quat(0.5f, -1, 2, -8);
    // The values are exact in float, so the comparison can be exact too. In w, 1 + 0.5 gives 1.5,
    // and in z, 4 - (-8) gives 12.
    expectSame(a + b, quat(1.5f, 1, 5, -4));
    expectSame(a - b, quat(0.5f, 3, 1, 12));
}

// --- Export ---------------------------------------------------------------------------------

TEST(QvQuaternionExport, ClassIsInThePlugin)
{
    PluginLoader plugin;
    // These are mangled names in the Itanium C++ ABI, as GCC and Clang write them. They encode
    // parameter types and const, so a changed signature gives another name and fails here even if
    // the tests above still compile.
    plugin.expectExports({"_ZN12QvQuaternion8setValueERK10QvVector3fS2_", "_ZN12QvQuaternionC1ERK10QvMatrix4f",
                          "_ZN12QvQuaternionC1ERK10QvVector3ff", "_ZN12QvQuaternionC1Efff",
                          "_ZN12QvQuaternion9normalizeEv", "_ZN12QvQuaternion3divERKS_", "_ZNK12QvQuaternionmlERKS_",
                          "_ZNK12QvQuaterniondvERKS_"});
}
