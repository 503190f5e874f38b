// Tests of the matrix kernel's rotation functions in both families: Euler angles, quaternions,
// axis and angle, the quaternion algebra, applyQuatOn and the interpolations.
#include "QvMatrixCode.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "MatrixArrays.h"
#include "PluginLoader.h"

namespace {

// Tests convert this to T before use. In float that gives a value about 8.7e-8 above pi, so a half
// turn there is not exact and its cosine of the half angle is about -4.4e-8 instead of 0.
constexpr double kPi = 3.141592653589793;

// The order is w, x, y, z: {1, 0, 0, 0} is the identity and q[0] is the component whose sign
// withPositiveW looks at.
template <class T>
using Quat = std::array<T, 4>;
// Serves as a point, an axis of any length, or a triple of Euler angles in radians, where element
// 0 is the turn about X, 1 about Y and 2 about Z.
template <class T>
using Vec = std::array<T, 3>;

// Base bound for one kernel call per family, roughly 17 float epsilons or 450 double ones. Tests
// that chain several calls, or feed in values larger than 1, multiply it by a small factor.
template <class T>
double tolerance()
{
    return sizeof(T) == sizeof(float) ? 2e-6 : 1e-13;
}

// Rz(e2) . Ry(e1) . Rx(e0) through the kernel's single-axis rotations, a path independent of
// the Euler and quaternion code.
template <class T>
Mat<T> eulerByAxisRotations(const Vec<T>& e)
{
    // Each multLeft call puts its factor in front of what is already there, so starting from the
    // identity the calls build Rx, then Ry . Rx, then Rz . Ry . Rx. Changing the order of the
    // calls changes the matrix.
    Mat<T> m = identity<T>();
    QvMatrixCode::multLeftByRotateX(m.data(), e[0]);
    QvMatrixCode::multLeftByRotateY(m.data(), e[1]);
    QvMatrixCode::multLeftByRotateZ(m.data(), e[2]);
    return m;
}

// Four independent normal values point in a direction that is uniform on the unit sphere in four
// dimensions, so every rotation is equally likely. The sign of w is random as well; tests that
// compare components after a trip through a matrix must fix it first.
template <class T>
Quat<T> randomUnitQuaternion(std::mt19937& rng)
{
    std::normal_distribution<double> n;
    // The initialisers in braces are evaluated left to right, so a given seed always fills the
    // components in the same order.
    double q[4] = {n(rng), n(rng), n(rng), n(rng)};
    // The length is taken in double and the division done before rounding to T, so the float
    // quaternion is off unit length only by the rounding of its components.
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {T(q[0] / len), T(q[1] / len), T(q[2] / len), T(q[3] / len)};
}

// The components are drawn independently and the result is not normalised. As an axis it therefore
// also exercises the normalisation in the functions that accept any length.
template <class T>
Vec<T> randomVector(std::mt19937& rng, double range = 3.0)
{
    std::uniform_real_distribution<double> u(-range, range);
    return {T(u(rng)), T(u(rng)), T(u(rng))};
}

// The 3x3 part of m applied to v, in double.
template <class T>
std::array<double, 3> apply3(const Mat<T>& m, const Vec<T>& v)
{
    std::array<double, 3> out;
    // Matrices are stored by columns: row i, column j is element 4 * j + i. Row i of the 3x3 part
    // is therefore m[i], m[4 + i], m[8 + i], and the translation in 12 to 14 stays out of the sum.
    for (int i = 0; i < 3; ++i)
        out[i] = double(m[i]) * v[0] + double(m[4 + i]) * v[1] + double(m[8 + i]) * v[2];
    return out;
}

// Compares component by component, so q and -q count as different although they are the same
// rotation; callers align the signs beforehand. A tolerance of 0 demands equal values.
template <class T>
void expectNear(const Quat<T>& got, const Quat<T>& expected, double tol)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(double(got[i]), double(expected[i]), tol) << "component " << i;
}

// The products are formed in double because k is a double, and each is rounded to T once. A factor
// of -1 is therefore exact in both families.
template <class T>
Quat<T> scaled(const Quat<T>& q, double k)
{
    return {T(q[0] * k), T(q[1] * k), T(q[2] * k), T(q[3] * k)};
}

// q with the sign that makes w >= 0 (q and -q are the same rotation).
template <class T>
Quat<T> withPositiveW(const Quat<T>& q)
{
    // A w of 0 is returned as it is, so for half turns the sign of the vector part stays
    // undecided.
    return q[0] < T(0) ? scaled(q, -1.0) : q;
}

// The fixture holds no state; it exists so that the typed suite below can be instantiated once per
// scalar type.
template <class T>
class QvMatrixCodeRotation : public testing::Test {
};
using Families = testing::Types<float, double>;
// Each TYPED_TEST of this suite runs once with TypeParam float and once with double, so its
// expectations have to hold for both families.
TYPED_TEST_SUITE(QvMatrixCodeRotation, Families);

} // namespace

// --- Euler angles ---------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeRotation, EulerToMatrixIsZThenYThenXProduct)
{
    using T = TypeParam;
    // A fixed seed makes each run see the same cases, so a failure can be repeated.
    std::mt19937 rng(1);
    for (int n = 0; n < 100; ++n) {
        // The range of 4 goes past pi, so turns of more than half a circle are covered as well.
        const Vec<T> e = randomVector<T>(rng, 4.0);
        Mat<T> m;
        // The fill makes an element that eulerToMatrix forgets to write show up as 9 against the
        // expected 0 or 1 of the border.
        m.fill(T(9));
        EXPECT_EQ(QvMatrixCode::eulerToMatrix(m.data(), e.data()), 0);
        expectNear(m, eulerByAxisRotations(e), tolerance<T>());
        // setRotate with three angles must give the very same values as eulerToMatrix, not merely
        // close ones. The matrix starts uninitialised, so all sixteen elements have to be written.
        Mat<T> viaSetRotate;
        QvMatrixCode::setRotate(viaSetRotate.data(), e.data());
        EXPECT_EQ(viaSetRotate, m);
    }
}

// The angles are compared directly here, which works only while the input itself is the triple
// that comes back. The tolerance is wider than for matrices because the middle angle comes from an
// arcsine, whose slope at 1.4 is 1 / cos(1.4), about 6, and magnifies rounding by that much.
TYPED_TEST(QvMatrixCodeRotation, EulerRoundTripReturnsTheAnglesInsideTheHalfTurnBox)
{
    using T = TypeParam;
    // With every angle inside (-pi/2, pi/2) the input is the candidate with the smallest
    // angles, so it comes back; (0.1, 0.2, 0.3) is the first candidate.
    const double angleTol = sizeof(T) == sizeof(float) ? 5e-5 : 1e-10;
    std::vector<Vec<T>> cases = {{T(0.1), T(0.2), T(0.3)}, {T(0), T(0), T(0)}};
    // The grid stops at 1.5 and 1.4, short of pi / 2 = 1.5708, so neither the edge of the box nor
    // gimbal lock is touched.
    for (double a = -1.5; a <= 1.5; a += 0.25)
        for (double b = -1.4; b <= 1.4; b += 0.2)
            for (double g = -1.5; g <= 1.5; g += 0.25)
                cases.push_back({T(a), T(b), T(g)});
    for (const Vec<T>& e : cases) {
        Mat<T> m;
        QvMatrixCode::eulerToMatrix(m.data(), e.data());
        Vec<T> back;
        // An assertion that stops the test: after a failed conversion the comparison of the angles
        // would say nothing, and the grid would repeat the message many times.
        ASSERT_EQ(QvMatrixCode::matrixToEuler(back.data(), m.data()), 0) << e[0] << " " << e[1] << " " << e[2];
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(double(back[i]), double(e[i]), angleTol)
                << "angle " << i << " of " << e[0] << " " << e[1] << " " << e[2];
    }
}

// The triples (a, b, g) and (a + pi, pi - b, g + pi) describe the same rotation. For example (3,
// 0.15, 3) equals about (-0.14, 2.99, -0.14) up to full turns, which has smaller angles. That is
// why the check goes through the matrix.
TYPED_TEST(QvMatrixCodeRotation, EulerRoundTripReproducesTheMatrixOverTheWholeCircle)
{
    using T = TypeParam;
    // Outside the box the angles may come back as an equivalent triple; the matrix must.
    for (double a = -3.0; a <= 3.0; a += 0.5)
        for (double b = -1.35; b <= 1.35; b += 0.3)
            for (double g = -3.0; g <= 3.0; g += 0.5) {
                const Vec<T> e = {T(a), T(b), T(g)};
                Mat<T> m, again;
                QvMatrixCode::eulerToMatrix(m.data(), e.data());
                Vec<T> back;
                ASSERT_EQ(QvMatrixCode::matrixToEuler(back.data(), m.data()), 0) << a << " " << b << " " << g;
                // The second conversion uses the returned angles, so errors of both directions add
                // up; hence the factor of 20 in the bound.
                QvMatrixCode::eulerToMatrix(again.data(), back.data());
                expectNear(again, m, 20 * tolerance<T>());
            }
}

TYPED_TEST(QvMatrixCodeRotation, QuarterTurnAboutYTakesTheGeneralBranch)
{
    using T = TypeParam;
    // m2 = -1 exactly: cos(asin(1)) is about 6e-17, not 0, so the candidates are tried with
    // the quotients clamped, and (0, pi/2, 0) reproduces the matrix.
    Mat<T> m = identity<T>();
    // Ry(b) has cos b in elements 0 and 10, -sin b in 2 and sin b in 8. Writing 0, -1 and 1 by
    // hand gives the exact quarter turn, which eulerToMatrix would reach only up to the rounding
    // of its cosine.
    m[0] = T(0);
    m[2] = T(-1);
    m[8] = T(1);
    m[10] = T(0);
    Vec<T> e;
    // Expects success and exact angles: no turn may leak into X or Z, although at this pose a turn
    // about X and one about Z have the same effect.
    EXPECT_EQ(QvMatrixCode::matrixToEuler(e.data(), m.data()), 0);
    EXPECT_EQ(e[0], T(0));
    EXPECT_EQ(e[1], T(kPi / 2));
    EXPECT_EQ(e[2], T(0));
}

TYPED_TEST(QvMatrixCodeRotation, GimbalLockWithATurnAboutXIsReportedWithFiniteAngles)
{
    using T = TypeParam;
    // Ry(pi/2) . Rx(0.3) written exactly: m6 and m1 are 0, so every candidate has e0 and e2
    // in {0, pi} and none reproduces the turn about X.
    const double s = std::sin(0.3), c = std::cos(0.3);
    // In Ry(pi/2) . Rx(0.3) row 0 is (0, s, c), row 1 is (0, c, -s) and row 2 is (-1, 0, 0), with
    // s about 0.296 and c about 0.955. The assignments below store this by columns.
    Mat<T> m = identity<T>();
    m[0] = T(0);
    m[1] = T(0);
    m[2] = T(-1);
    m[4] = T(s);
    m[5] = T(c);
    m[6] = T(0);
    m[8] = T(c);
    m[9] = T(-s);
    m[10] = T(0);
    Vec<T> e;
    EXPECT_EQ(QvMatrixCode::matrixToEuler(e.data(), m.data()), -1);
    // The return value is the only sign of failure. The angles are written all the same and must
    // not be NaN or infinite, even where the cosine of the middle angle vanishes.
    for (T v : e)
        EXPECT_TRUE(std::isfinite(v));
}

TYPED_TEST(QvMatrixCodeRotation, MatrixThatIsNoRotationGivesMinusOne)
{
    using T = TypeParam;
    Mat<T> m = identity<T>();
    // A uniform scale by 2. The columns of any Euler matrix have length 1, so no triple of angles
    // can reproduce this one.
    m[0] = m[5] = m[10] = T(2);
    Vec<T> e;
    // The 7 is a marker that shows below whether the output was written at all.
    e.fill(T(7));
    EXPECT_EQ(QvMatrixCode::matrixToEuler(e.data(), m.data()), -1);
    EXPECT_NE(e[0], T(7)); // the best candidate is written anyway
}

TYPED_TEST(QvMatrixCodeRotation, EulerQuaternionAgreesWithEulerMatrix)
{
    using T = TypeParam;
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> awayFromGimbalLock(-1.3, 1.3);
    for (int n = 0; n < 100; ++n) {
        Vec<T> e = randomVector<T>(rng, 4.0);
        // The middle angle is drawn again within 1.3 of zero, since the way back through
        // quaternionToEuler must succeed for each case. The other two angles keep their range of
        // 4.
        e[1] = T(awayFromGimbalLock(rng));
        Quat<T> q;
        QvMatrixCode::eulerToQuaternion(q.data(), e.data());
        Mat<T> fromQ, fromE;
        QvMatrixCode::quaternionToMatrix(fromQ.data(), q.data());
        QvMatrixCode::eulerToMatrix(fromE.data(), e.data());
        expectNear(fromQ, fromE, 2 * tolerance<T>());

        Vec<T> back;
        // The angles may come back as an equivalent triple, so success is checked here and the
        // rotation itself through the matrix rebuilt from them.
        EXPECT_EQ(QvMatrixCode::quaternionToEuler(back.data(), q.data()), 0);
        Mat<T> again;
        QvMatrixCode::eulerToMatrix(again.data(), back.data());
        expectNear(again, fromE, 20 * tolerance<T>());
    }
}

// --- Quaternions and matrices ---------------------------------------------------------------

TYPED_TEST(QvMatrixCodeRotation, QuaternionMatrixAgreesWithApplyQuatOn)
{
    using T = TypeParam;
    std::mt19937 rng(3);
    for (int n = 0; n < 200; ++n) {
        // The two functions are checked against each other: the same q turns v once through its
        // matrix and once directly. An error in only one of them shows as a difference.
        const Quat<T> q = randomUnitQuaternion<T>(rng);
        const Vec<T> v = randomVector<T>(rng);
        Mat<T> m;
        m.fill(T(5));
        QvMatrixCode::quaternionToMatrix(m.data(), q.data());
        // The fill with 5 makes border elements left unwritten visible. The 3x3 part needs no such
        // check, as the comparison through apply3 reads all of it.
        EXPECT_EQ(m[3], T(0));
        EXPECT_EQ(m[12], T(0));
        EXPECT_EQ(m[15], T(1));
        Vec<T> out;
        QvMatrixCode::applyQuatOn(out.data(), q.data(), v.data());
        // The reference is summed in double, so it adds hardly any rounding of its own. Vector
        // components reach 3 and several products are summed, which the factor of 10 allows for.
        const auto expected = apply3(m, v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(double(out[i]), expected[i], 10 * tolerance<T>());
    }
}

TYPED_TEST(QvMatrixCodeRotation, ApplyQuatOnMayWriteOverItsVector)
{
    using T = TypeParam;
    std::mt19937 rng(4);
    const Quat<T> q = randomUnitQuaternion<T>(rng);
    const Vec<T> v = randomVector<T>(rng);
    Vec<T> separate, inPlace = v;
    QvMatrixCode::applyQuatOn(separate.data(), q.data(), v.data());
    // Output and vector are the same memory here. All three inputs have to be read before the
    // first result is stored, or later components would mix old and new values; the exact
    // comparison would show that.
    QvMatrixCode::applyQuatOn(inPlace.data(), q.data(), inPlace.data());
    EXPECT_EQ(inPlace, separate);
}

TYPED_TEST(QvMatrixCodeRotation, AxisRotationsFollowTheRightHandRule)
{
    using T = TypeParam;
    // setRotate about a coordinate axis must equal the kernel's single-axis rotation, and a
    // quarter turn about Z takes X to Y.
    const T angle = T(0.7);
    const Vec<T> axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        Mat<T> got, expected = identity<T>();
        // setRotate has to write a whole matrix, since got starts uninitialised, while the
        // single-axis functions multiply into expected and need the identity to start from.
        QvMatrixCode::setRotate(got.data(), axes[a].data(), angle);
        if (a == 0)
            QvMatrixCode::multLeftByRotateX(expected.data(), angle);
        else if (a == 1)
            QvMatrixCode::multLeftByRotateY(expected.data(), angle);
        else
            QvMatrixCode::multLeftByRotateZ(expected.data(), angle);
        expectNear(got, expected, tolerance<T>());
    }
    Quat<T> q;
    // The quaternion is (cos(pi/4), 0, 0, sin(pi/4)), about (0.707, 0, 0, 0.707). A left-handed
    // convention would send X to -Y and fail at y[1].
    QvMatrixCode::axisToQuaternion(q.data(), axes[2].data(), T(kPi / 2));
    const Vec<T> x = {1, 0, 0};
    Vec<T> y;
    QvMatrixCode::applyQuatOn(y.data(), q.data(), x.data());
    EXPECT_NEAR(double(y[0]), 0.0, tolerance<T>());
    EXPECT_NEAR(double(y[1]), 1.0, tolerance<T>());
    EXPECT_NEAR(double(y[2]), 0.0, tolerance<T>());
}

TYPED_TEST(QvMatrixCodeRotation, RotMatrixToQuaternionIsSqrt2TimesTheUnitQuaternion)
{
    using T = TypeParam;
    Quat<T> q;
    q.fill(T(9));
    const Mat<T> id = identity<T>();
    // The identity has trace + 1 = 4. With a tolerance of 0 in the next check, w has to be the
    // square root of 2 rounded to T and the vector part plain zeros.
    EXPECT_EQ(QvMatrixCode::RotMatrixToQuaternion(q.data(), id.data()), 0);
    expectNear(q, Quat<T>{T(std::sqrt(2.0)), 0, 0, 0}, 0.0);

    // Random rotations of every size, half turns included in the tail of the distribution.
    std::mt19937 rng(5);
    for (int n = 0; n < 500; ++n) {
        // A matrix does not keep the sign of the quaternion it was made from, and the function
        // answers with w >= 0. The reference is flipped to that sign so that the components can be
        // compared.
        const Quat<T> unit = withPositiveW(randomUnitQuaternion<T>(rng));
        Mat<T> m;
        QvMatrixCode::quaternionToMatrix(m.data(), unit.data());
        QvMatrixCode::RotMatrixToQuaternion(q.data(), m.data());
        EXPECT_GE(q[0], T(0));
        // The result has length sqrt(2) and not 1: the unit quaternion (0.5, 0.5, 0.5, 0.5) comes
        // back with about 0.707 in each component. Code that needs a unit quaternion has to divide
        // by sqrt(2), as the next test does.
        expectNear(q, scaled(unit, std::sqrt(2.0)), 20 * tolerance<T>());
    }
}

TYPED_TEST(QvMatrixCodeRotation, RotMatrixToQuaternionKeepsTheAxisOfHalfTurns)
{
    using T = TypeParam;
    // A half turn leaves trace + 1 at 0 or within rounding of it, where w vanishes and the
    // vector part cannot come from dividing by w.
    std::mt19937 rng(6);
    for (int n = 0; n < 300; ++n) {
        const Vec<T> axis = randomVector<T>(rng);
        Mat<T> m;
        // T(kPi) is only near pi and the axis has any length, so trace + 1 lands slightly beside 0
        // and differs from case to case.
        QvMatrixCode::setRotate(m.data(), axis.data(), T(kPi));
        Quat<T> q;
        QvMatrixCode::RotMatrixToQuaternion(q.data(), m.data());
        for (T c : q)
            ASSERT_TRUE(std::isfinite(c));
        Mat<T> again;
        // Brings the length back from sqrt(2) to 1 before the matrix is formed.
        const Quat<T> unit = scaled(q, 1.0 / std::sqrt(2.0));
        QvMatrixCode::quaternionToMatrix(again.data(), unit.data());
        // At a half turn the axis v and its opposite give the same rotation, so the sign of the
        // quaternion is open and only the matrices can be compared.
        expectNear(again, m, 20 * tolerance<T>());
    }

    // Exact half turn about (0, 0, 1) and one where rounding pushes trace + 1 below 0.
    for (T m10 : {T(1), std::nextafter(T(1), T(0))}) {
        Mat<T> m = identity<T>();
        // With the diagonal (-1, -1, 1) trace + 1 is exactly 0. With the last element one step
        // below 1 it is that step below 0, about -6e-8 in float, and a plain square root of it
        // would be NaN.
        m[0] = m[5] = T(-1);
        m[10] = m10;
        Quat<T> q;
        QvMatrixCode::RotMatrixToQuaternion(q.data(), m.data());
        EXPECT_EQ(q[0], T(0));
        EXPECT_EQ(q[1], T(0));
        EXPECT_EQ(q[2], T(0));
        EXPECT_NEAR(double(q[3]), std::sqrt(2.0), tolerance<T>());
    }
}

// --- Axis and angle -------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeRotation, AxisOfAnyLengthGivesTheSameQuaternion)
{
    using T = TypeParam;
    const Vec<T> z2 = {0, 0, 2}, z1 = {0, 0, 1};
    Quat<T> u, unit;
    // The axis has length 2. axisToQuaternionU has to normalise it, while axisToQuaternion is
    // given an axis that already has length 1; both must agree.
    QvMatrixCode::axisToQuaternionU(u.data(), z2.data(), T(kPi));
    QvMatrixCode::axisToQuaternion(unit.data(), z1.data(), T(kPi));
    expectNear(u, Quat<T>{T(std::cos(double(T(kPi)) / 2)), 0, 0, 1}, tolerance<T>());
    expectNear(u, unit, tolerance<T>());

    // Shorter than 1e-7: the identity.
    const Vec<T> tiny = {T(5e-8), 0, 0};
    // The length is 5e-8, under the limit, so the angle of 1 is ignored and the result is exactly
    // the identity quaternion.
    QvMatrixCode::axisToQuaternionU(u.data(), tiny.data(), T(1));
    EXPECT_EQ(u, (Quat<T>{1, 0, 0, 0}));
    Mat<T> m;
    m.fill(T(3));
    // The same limit holds for setRotate, which must still write all sixteen elements: any 3 left
    // from the fill would fail the comparison.
    QvMatrixCode::setRotate(m.data(), tiny.data(), T(1));
    EXPECT_EQ(m, identity<T>());
}

TYPED_TEST(QvMatrixCodeRotation, QuaternionToAxisInvertsAxisToQuaternion)
{
    using T = TypeParam;
    std::mt19937 rng(7);
    // Keeping the angle between 0.1 and 3 leaves w = cos(angle / 2) positive and the vector part
    // well away from 0, so the axis returns with its own sign and not as the opposite axis with
    // another angle.
    std::uniform_real_distribution<double> angles(0.1, 3.0);
    for (int n = 0; n < 100; ++n) {
        const Vec<T> axis = randomVector<T>(rng);
        const T angle = T(angles(rng));
        Quat<T> q;
        QvMatrixCode::axisToQuaternionU(q.data(), axis.data(), angle);
        Vec<T> backAxis;
        T backAngle;
        QvMatrixCode::quaternionToAxis(backAxis.data(), backAngle, q.data());
        // acos near w = 1 loses digits; the small angles bound the tolerance.
        EXPECT_NEAR(double(backAngle), double(angle), sizeof(T) == 4 ? 1e-3 : 1e-7);
        // quaternionToAxis returns an axis of length 1 whatever the length of the one put in, so
        // the original is normalised here, in double, for the comparison.
        const double len = std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(double(backAxis[i]), axis[i] / len, 10 * tolerance<T>());
    }

    // Without a vector part there is no axis. The angle must then be 0, and not the 2 * acos(0.5),
    // about 2.09, that w alone would suggest; the axis is set to zeros over the 4s.
    const Quat<T> noVector = {T(0.5), 0, 0, 0};
    Vec<T> axis;
    axis.fill(T(4));
    T angle = T(4);
    QvMatrixCode::quaternionToAxis(axis.data(), angle, noVector.data());
    EXPECT_EQ(angle, T(0));
    EXPECT_EQ(axis, (Vec<T>{0, 0, 0}));
}

TYPED_TEST(QvMatrixCodeRotation, RotateProductsApplyTheRotationOnTheirSide)
{
    using T = TypeParam;
    std::mt19937 rng(8);
    const Vec<T> axis = randomVector<T>(rng);
    const T angle = T(1.1);
    // With an identity here the left and right products would be equal. The scale of 2 on X and
    // the translation (1, -2, 3) make them differ, so a swapped order is noticed.
    Mat<T> m = identity<T>();
    m[12] = T(1);
    m[13] = T(-2);
    m[14] = T(3);
    m[0] = T(2);
    Mat<T> r, expected, got;
    QvMatrixCode::setRotate(r.data(), axis.data(), angle);

    // The rotation stands on the left and so turns the translation too. The result must equal the
    // affine product exactly, which ties multLeftByRotate to the same arithmetic.
    QvMatrixCode::multLeftByRotate(got.data(), m.data(), axis.data(), angle);
    QvMatrixCode::multAffineMatrices(expected.data(), r.data(), m.data());
    EXPECT_EQ(got, expected);

    // On the right the rotation acts before m, so the translation of m comes through unturned.
    QvMatrixCode::multRightByRotate(got.data(), m.data(), axis.data(), angle);
    QvMatrixCode::multAffineMatrices(expected.data(), m.data(), r.data());
    EXPECT_EQ(got, expected);
}

// --- Quaternion algebra ---------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeRotation, HamiltonProductOfTheBasis)
{
    using T = TypeParam;
    const Quat<T> one = {1, 0, 0, 0}, i = {0, 1, 0, 0}, j = {0, 0, 1, 0}, k = {0, 0, 0, 1};
    const Quat<T> minusOne = {-1, 0, 0, 0};
    const Quat<T> negK = {0, 0, 0, -1};
    struct Case {
        Quat<T> a, b, product;
    };
    // i j = k but j i = -k, so the table fixes the order of the factors as well as the signs. The
    // values are whole numbers, which is why equality is exact.
    const Case cases[] = {
        {i, j, k}, {j, k, i}, {k, i, j}, {j, i, negK}, {i, i, minusOne}, {k, k, minusOne}, {one, j, j},
    };
    for (const Case& c : cases) {
        Quat<T> out;
        QvMatrixCode::multQuaternions(out.data(), c.a.data(), c.b.data());
        EXPECT_EQ(out, c.product);
    }
}

TYPED_TEST(QvMatrixCodeRotation, ProductComposesRotationsAndDivisionUndoesIt)
{
    using T = TypeParam;
    std::mt19937 rng(9);
    for (int n = 0; n < 100; ++n) {
        const Quat<T> a = randomUnitQuaternion<T>(rng), b = randomUnitQuaternion<T>(rng);
        Quat<T> ab;
        // The product a b rotates by b first and by a second, the same order as the matrix product
        // ma . mb it is compared with.
        QvMatrixCode::multQuaternions(ab.data(), a.data(), b.data());
        Mat<T> ma, mb, mab, product;
        QvMatrixCode::quaternionToMatrix(ma.data(), a.data());
        QvMatrixCode::quaternionToMatrix(mb.data(), b.data());
        QvMatrixCode::quaternionToMatrix(mab.data(), ab.data());
        QvMatrixCode::multMatrices(product.data(), ma.data(), mb.data());
        expectNear(mab, product, 10 * tolerance<T>());

        Quat<T> back;
        // Dividing means multiplying by the inverse of b on the right: (a b) b^-1 = a. On the left
        // it would give b^-1 a b, in general another rotation. No matrix is involved, so the sign
        // of a returns too.
        QvMatrixCode::divQuaternionsU(back.data(), ab.data(), b.data());
        expectNear(back, a, 5 * tolerance<T>());
    }
}

TYPED_TEST(QvMatrixCodeRotation, InversesConjugateAndDot)
{
    using T = TypeParam;
    const Quat<T> q = {1, 2, -2, 4}; // squared norm 25
    Quat<T> out;
    QvMatrixCode::conjugateQuaternion(out.data(), q.data());
    EXPECT_EQ(out, (Quat<T>{1, -2, 2, -4}));
    // The U form returns the conjugate without dividing by the squared norm, here 25. It is the
    // true inverse only for quaternions of length 1.
    QvMatrixCode::inverseQuaternionU(out.data(), q.data());
    EXPECT_EQ(out, (Quat<T>{1, -2, 2, -4}));
    // This form divides the conjugate by 25: 1 / 25 = 0.04, 2 / 25 = 0.08 and 4 / 25 = 0.16.
    // Multiplying by q below gives back the identity.
    QvMatrixCode::inverseQuaternion(out.data(), q.data());
    expectNear(out, Quat<T>{T(0.04), T(-0.08), T(0.08), T(-0.16)}, tolerance<T>());
    Quat<T> product;
    QvMatrixCode::multQuaternions(product.data(), q.data(), out.data());
    expectNear(product, Quat<T>{1, 0, 0, 0}, tolerance<T>());

    const Quat<T> zero = {0, 0, 0, 0};
    out.fill(T(8));
    // Zero has no inverse. The function answers with zeros, with no division by the zero norm, so
    // the output holds neither NaN nor the old 8s.
    QvMatrixCode::inverseQuaternion(out.data(), zero.data());
    EXPECT_EQ(out, zero);

    const Quat<T> p = {3, 0, 1, -1};
    // The dot product is a single number written through a pointer. The 9 behind it shows that the
    // next element is left alone.
    T d[4] = {9, 9, 9, 9};
    QvMatrixCode::dotQuaternions(d, q.data(), p.data());
    EXPECT_EQ(d[0], T(3 - 2 - 4));
    EXPECT_EQ(d[1], T(9));

    QvMatrixCode::addQuaternions(out.data(), q.data(), p.data());
    EXPECT_EQ(out, (Quat<T>{4, 2, -1, 3}));
    QvMatrixCode::subQuaternions(out.data(), q.data(), p.data());
    EXPECT_EQ(out, (Quat<T>{-2, 2, -3, 5}));
}

// --- Interpolation --------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeRotation, LerpTakesTheShorterWayWithoutNormalising)
{
    using T = TypeParam;
    const Quat<T> a = {1, 0, 0, 0}, b = {0, 1, 0, 0}, c = {T(-0.6), T(0.8), 0, 0};
    Quat<T> out;
    // The weights 1 - t and t are applied as they are, so callers that need a rotation have to
    // normalise the result themselves.
    QvMatrixCode::quaternionLERP(out.data(), a.data(), b.data(), T(0.5));
    EXPECT_EQ(out, (Quat<T>{T(0.5), T(0.5), 0, 0})); // length 0.707: not normalised
    // a . c < 0: c is taken as -c.
    QvMatrixCode::quaternionLERP(out.data(), a.data(), c.data(), T(0.25));
    // a . c is -0.6, so c enters as (0.6, -0.8, 0, 0): w is 0.75 + 0.15 = 0.9 and x is -0.2.
    expectNear(out, Quat<T>{T(0.75 + 0.25 * 0.6), T(-0.25 * 0.8), 0, 0}, tolerance<T>());
}

TYPED_TEST(QvMatrixCodeRotation, SlerpWeightsAreNotDividedBySinTheta)
{
    using T = TypeParam;
    // a the identity, b a turn by 1.2 about Z: theta = 0.6 between them. The result points
    // to the turn by t 1.2 and has length sin(theta).
    const Vec<T> z = {0, 0, 1};
    const Quat<T> a = {1, 0, 0, 0};
    Quat<T> b, out;
    QvMatrixCode::axisToQuaternion(b.data(), z.data(), T(1.2));
    // The weights are sin((1 - t) theta) and sin(t theta). With b = (cos theta, 0, 0, sin theta)
    // their sum is sin(theta) times (cos(t theta), 0, 0, sin(t theta)). At t = 0 that is 0.565
    // times a, not a itself.
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        QvMatrixCode::quaternionSLERP(out.data(), a.data(), b.data(), T(t));
        const double s = std::sin(0.6);
        expectNear(out, Quat<T>{T(s * std::cos(0.6 * t)), 0, 0, T(s * std::sin(0.6 * t))}, 10 * tolerance<T>());
    }
    // The opposite sign of b is the same rotation: the same result.
    const Quat<T> negB = scaled(b, -1.0);
    Quat<T> viaNeg;
    QvMatrixCode::quaternionSLERP(out.data(), a.data(), b.data(), T(0.3));
    QvMatrixCode::quaternionSLERP(viaNeg.data(), a.data(), negB.data(), T(0.3));
    expectNear(viaNeg, out, tolerance<T>());
}

TYPED_TEST(QvMatrixCodeRotation, SlerpOfAQuaternionWithItselfOrItsOppositeIsZero)
{
    using T = TypeParam;
    // Unit quaternions whose self dot product is exactly 1: theta is 0 and so are both weights.
    const Quat<T> cases[] = {{1, 0, 0, 0}, {0, 0, 0, -1}, {T(0.5), T(0.5), T(-0.5), T(0.5)}, {T(0.6), 0, T(0.8), 0}};
    // The self dot is exactly 1, or -1 with the opposite sign before the flip to the shorter way,
    // so both sines are exactly 0 and so is the result. Callers cannot normalise it, as it has no
    // direction.
    for (const Quat<T>& a : cases) {
        const Quat<T> negA = scaled(a, -1.0);
        Quat<T> out;
        QvMatrixCode::quaternionSLERP(out.data(), a.data(), a.data(), T(0.4));
        EXPECT_EQ(out, (Quat<T>{0, 0, 0, 0}));
        QvMatrixCode::quaternionSLERP(out.data(), a.data(), negA.data(), T(0.4));
        EXPECT_EQ(out, (Quat<T>{0, 0, 0, 0}));
    }
}

TEST(QvMatrixCodeRotationFloat, SlerpOfAUnitQuaternionWhoseSelfDotRoundsAboveOne)
{
    // a . a rounds to 1.00000012 in float; acos of that would be NaN.
    const float a[4] = {0.0128471358f, -0.774342716f, 0.603810549f, -0.188788816f};
    float d;
    QvMatrixCode::dotQuaternions(&d, a, a);
    // Guards the premise: if the sum did not round above 1 here, the check below would pass
    // without testing the case it is meant for.
    ASSERT_GT(d, 1.0f);
    float out[4];
    // The dot product has to be limited to 1 before the arccosine. Theta is then 0 and the result
    // is zeros, as for the other self interpolations.
    QvMatrixCode::quaternionSLERP(out, a, a, 0.5f);
    for (float c : out)
        EXPECT_EQ(c, 0.0f);
}

// --- Export ---------------------------------------------------------------------------------

TEST(QvMatrixCodeRotationExport, BothFamiliesWorkThroughThePlugin)
{
    PluginLoader plugin;
    using ApplyF = void (*)(float*, const float*, const float*);
    using ToEulerD = int (*)(double*, const double*);
    // The lookup goes by mangled name, which contains the parameter types, so the float and double
    // overloads are separate symbols. Nothing checks the cast: the function type must match the
    // name exactly.
    auto applyF = reinterpret_cast<ApplyF>(plugin.symbol("_ZN12QvMatrixCode11applyQuatOnEPfPKfS2_"));
    auto toEulerD = reinterpret_cast<ToEulerD>(plugin.symbol("_ZN12QvMatrixCode13matrixToEulerEPdPKd"));
    // Stops the test when a symbol was not found, since calling through a null pointer would crash
    // the whole test program.
    ASSERT_NE(applyF, nullptr);
    ASSERT_NE(toEulerD, nullptr);
    const float q[4] = {0, 0, 0, 1}, v[3] = {1, 2, 3};
    float out[3];
    applyF(out, q, v); // half turn about Z
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[2], 3.0f);
    const double e[3] = {0.1, 0.2, 0.3};
    double m[16], back[3];
    QvMatrixCode::eulerToMatrix(m, e);
    // The matrix comes from a direct call and is converted back by the function looked up in the
    // plugin, so both must agree on the storage by columns and on the order of the angles.
    EXPECT_EQ(toEulerD(back, m), 0);
    EXPECT_NEAR(back[2], 0.3, 1e-12);
    EXPECT_NE(plugin.symbol("_ZN12QvMatrixCode21RotMatrixToQuaternionEPfPKf"), nullptr);
    EXPECT_NE(plugin.symbol("_ZN12QvMatrixCode15quaternionSLERPEPdPKdS2_d"), nullptr);
}
