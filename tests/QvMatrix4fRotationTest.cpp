// Tests of QvMatrix4f's rotation set-ups, scale along a direction, queries and decompositions,
// with the type codes they set.
#include "QvMatrix4f.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "Matrix4fTypeCode.h"
#include "PluginLoader.h"
#include "QvMatrixCode.h"
#include "QvQuaternion.h"
#include "Vector3fSamples.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Compares the sixteen elements only; the type code is not looked at, so tests that care about it
// check getType() as well.
void expectMatNear(const QvMatrix4f& m, const QvMatrix4f& expected, double tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], tol) << "element " << i;
}

// Elements are stored column by column: column c starts at 4 * c, so column 3, the translation, is
// elements 12 to 14. The bottom element of the column is left out.
QvVector3f column(const QvMatrix4f& m, int c)
{
    return QvVector3f(m[4 * c], m[4 * c + 1], m[4 * c + 2]);
}

// The axis need not have unit length, since setRotation takes its direction only. The angle is in
// radians and stays below a half turn either way.
QvMatrix4f randomRotation(std::mt19937& rng)
{
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    QvMatrix4f r;
    r.setRotation(randomVector(rng), angle(rng));
    return r;
}

// An affine matrix from three columns and a translation, code 4.
QvMatrix4f fromColumns(const QvVector3f& x, const QvVector3f& y, const QvVector3f& z, const QvVector3f& t)
{
    QvMatrix4f m;
    m.setBase(x, y, z, t);
    return m;
}

// A product through the kernel, independent of the type codes.
QvMatrix4f product(const QvMatrix4f& a, const QvMatrix4f& b)
{
    QvMatrix4f out;
    // The kernel sees only the floats, so no type code can steer the product. b acts first on a
    // vector and a after it, so product(r, diag(s)) scales and then rotates.
    QvMatrixCode::multMatrices(out.getValue(), a.getValue(), b.getValue());
    return out;
}

// As the right factor of product it multiplies column i of the left one by s[i], which puts scales
// back on unit axes.
QvMatrix4f diag(const QvVector3f& s)
{
    return QvMatrix4f::scale(s);
}

} // namespace

// --- Rotations about an axis ----------------------------------------------------------------

TEST(QvMatrix4fRotation, AxisAngleAgreesWithTheQuaternionAndSetsCode2)
{
    std::mt19937 rng(61);
    for (int n = 0; n < 50; ++n) {
        const QvVector3f axis = randomVector(rng);
        // Runs from -3 up to 49 * 0.13 - 3 = 3.37, so the last angles pass a half turn.
        const float angle = float(n) * 0.13f - 3.0f;
        // Starting from a scale by 2 shows that setRotation replaces both the old elements and the
        // old code.
        QvMatrix4f m = QvMatrix4f::scale(QvVector3f(2, 2, 2));
        m.setRotation(axis, angle);
        EXPECT_EQ(m.getType(), QvMatrix4f::TypeRotation);
        const QvQuaternion q(axis, angle);
        const QvVector3f v = randomVector(rng);
        // The kernel takes the quaternion with w first, then x, y, z.
        const float qa[4] = {q.w, q.x, q.y, q.z}, va[3] = {v.x, v.y, v.z};
        float expected[3];
        QvMatrixCode::applyQuatOn(expected, qa, va);
        expectVecNear(m.multVec3f(v), QvVector3f(expected[0], expected[1], expected[2]), 1e-5);

        QvMatrix4f viaQuaternion;
        viaQuaternion.setRotation(q, QvVector3f::m_zero);
        EXPECT_EQ(viaQuaternion.getType(), QvMatrix4f::TypeRotation);
        expectMatNear(viaQuaternion, m, 1e-6);
    }

    // An axis shorter than 1e-7: the identity elements, code 2.
    QvMatrix4f m = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    // The length 5e-8 lies below the limit, so there is no usable axis. The matrix held a
    // translation before, and equality with the identity shows that it is cleared too.
    m.setRotation(QvVector3f(0, 0, 5e-8f), 1.0f);
    EXPECT_TRUE(m.equals(QvMatrix4f::m_identity));
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeRotation);
}

TEST(QvMatrix4fRotation, AboutACentreKeepsTheCentreFixed)
{
    std::mt19937 rng(62);
    for (int n = 0; n < 30; ++n) {
        const QvVector3f axis = randomVector(rng), c = randomVector(rng, 5.0f), p = randomVector(rng);
        const float angle = 0.7f;
        QvMatrix4f r, aboutC, viaQuaternion;
        r.setRotation(axis, angle);
        aboutC.setRotation(axis, angle, c);
        viaQuaternion.setRotation(QvQuaternion(axis, angle), c);
        EXPECT_EQ(aboutC.getType(), QvMatrix4f::TypeRotation);
        EXPECT_EQ(viaQuaternion.getType(), QvMatrix4f::TypeRotation);
        expectVecNear(aboutC.multVec3f(c), c, 1e-5);
        // A turn about c moves c to the origin, rotates, and moves back. The matrix thus has the
        // translation c - R c but still code 2, so that code does not mean a zero translation.
        const QvVector3f expected = r.multVec3f(p - c) + c;
        expectVecNear(aboutC.multVec3f(p), expected, 2e-5);
        expectVecNear(viaQuaternion.multVec3f(p), expected, 2e-5);
        // Code 2 inverts rigidly: the inverse undoes it.
        QvMatrix4f inv = aboutC;
        ASSERT_TRUE(inv.inverse());
        expectVecNear(inv.multVec3f(aboutC.multVec3f(p)), p, 3e-5);
    }
}

// --- Rotation from one direction to another -------------------------------------------------

TEST(QvMatrix4fRotationFromTo, MapsFromOntoToForRandomDirections)
{
    std::mt19937 rng(63);
    std::uniform_real_distribution<float> length(0.5f, 3.0f);
    for (int n = 0; n < 300; ++n) {
        const QvVector3f from = unit(randomVector(rng)) * length(rng);
        QvVector3f to = unit(randomVector(rng)) * length(rng);
        // Every third pair is exactly opposite. The cross product then vanishes and gives no axis,
        // a case random directions would hardly reach.
        if (n % 3 == 0)
            to = from * -length(rng); // opposite directions
        QvMatrix4f m = QvMatrix4f::scale(QvVector3f(3, 3, 3));
        m.setRotationFromTo(from, to);
        EXPECT_EQ(m.getType(), QvMatrix4f::TypeRotation);
        // Both sides are made unit vectors because a rotation cannot turn the length of from into
        // that of to; only the directions have to match.
        expectVecNear(m.multVec3f(unit(from)), unit(to), 2e-5);
        // A rotation: lengths are kept.
        const QvVector3f v = randomVector(rng);
        EXPECT_NEAR(m.multVec3f(v).length(), v.length(), 1e-5);
    }
}

TEST(QvMatrix4fRotationFromTo, OppositeDirectionsGiveAHalfTurnAboutAnOrthogonalAxis)
{
    const QvVector3f directions[] = {{1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {-0.3f, 0.9f, 0.1f}};
    for (const QvVector3f& v : directions) {
        QvMatrix4f m;
        m.setRotationFromTo(v, -v);
        EXPECT_EQ(m.getType(), QvMatrix4f::TypeRotation);
        QvVector3f axis;
        // A half turn from v to -v may use any axis across v. The check depends on
        // setRotationFromTo taking the one findOrthogonalVector gives, so a change of that choice
        // in either place shows here.
        v.findOrthogonalVector(axis);
        expectVecNear(m.multVec3f(axis), axis, 1e-6);
        expectVecNear(m.multVec3f(v), -v, 1e-5);
    }
}

TEST(QvMatrix4fRotationFromTo, SameDirectionLeavesTheMatrixAsItWas)
{
    // A scale about (1, 1, 1) has a diagonal of 2, 3, 4 and the translation -1, -2, -3, so a
    // set-up that wrote the identity for parallel directions would be noticed.
    QvMatrix4f m = QvMatrix4f::scale(QvVector3f(2, 3, 4), QvVector3f(1, 1, 1));
    const QvMatrix4f before = m;
    m.setRotationFromTo(QvVector3f(1, 2, 3), QvVector3f(2, 4, 6));
    EXPECT_TRUE(m.equals(before));
    EXPECT_EQ(m.getType(), before.getType());
}

TEST(QvMatrix4fRotationFromTo, ShortPerpendicularDirectionsTurnOnlyWhenTheSquaredCrossReaches1e7)
{
    // from = (s, 0, 0), to = (0, s, 0): the cross product is (0, 0, s^2), so its squared length
    // s^4 meets 1e-7 from s = 0.01778 up. Below that the directions count as parallel, and
    // their right angle, once a float, lies above pi/2: they count as opposite and give the
    // half turn about the orthogonal axis (0, 0, -s).
    const float quarterTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Stored by columns: X goes to -X and Y to -Y, while Z stays. In these cases the result does
    // not carry from onto to, but onto -from.
    const float halfTurn[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        // The first two values lie on either side of the limit: 0.018 to the fourth is about
        // 1.05e-7 and gives the quarter turn, 0.0177 to the fourth is about 9.8e-8 and gives the
        // half turn.
        float s;
        const float* expected;
    } cases[] = {{0.018f, quarterTurn}, {0.0177f, halfTurn}, {1e-3f, halfTurn},
                 {3.2e-4f, halfTurn},   {3.1e-4f, halfTurn}, {1e-4f, halfTurn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        // The old translation must go as well, since elements 12 to 14 are expected to be zero.
        QvMatrix4f m = QvMatrix4f::translation(QvVector3f(1, 2, 3));
        m.setRotationFromTo(QvVector3f(c.s, 0, 0), QvVector3f(0, c.s, 0));
        EXPECT_EQ(m.getType(), QvMatrix4f::TypeRotation);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], c.expected[i], 1e-6) << "element " << i;
    }
}

TEST(QvMatrix4fRotationFromTo, WithCentresMovesC1PlusFromOntoC2PlusTo)
{
    std::mt19937 rng(64);
    for (int n = 0; n < 50; ++n) {
        const QvVector3f from = unit(randomVector(rng)), to = unit(randomVector(rng));
        const QvVector3f c1 = randomVector(rng, 5.0f), c2 = randomVector(rng, 5.0f);
        QvMatrix4f m;
        // The map is p to R(p - c1) + c2: c1 itself lands on c2, and the offset from, once
        // rotated, becomes the offset to.
        m.setRotationFromTo(from, to, c1, c2);
        EXPECT_EQ(m.getType(), QvMatrix4f::TypeRotation);
        expectVecNear(m.multVec3f(c1), c2, 2e-5);
        expectVecNear(m.multVec3f(c1 + from), c2 + to, 3e-5);
    }
}

// --- Frames ---------------------------------------------------------------------------------

TEST(QvMatrix4fFrames, FrameSetUpsKeepTheCode)
{
    std::mt19937 rng(65);
    const QvMatrix4f r = randomRotation(rng);
    const QvVector3f x = column(r, 0), y = column(r, 1), z = column(r, 2);
    const QvVector3f o(1, -2, 3);

    QvMatrix4f toAxis; // code 0
    // The frame set-ups write elements and leave the code to the caller: toAxis keeps 0 here, and
    // toXYZ below keeps the general code it was given.
    toAxis.setRotationFromXYZToAxis(x, y, z, o);
    EXPECT_EQ(toAxis.getType(), QvMatrix4f::TypeIdentity);
    EXPECT_TRUE(toAxis.equals(fromColumns(x, y, z, o)));

    QvMatrix4f toXYZ = withCode(QvMatrix4f(), QvMatrix4f::TypeGeneral);
    toXYZ.setRotationFromAxisToXYZ(x, y, z, o);
    EXPECT_EQ(toXYZ.getType(), QvMatrix4f::TypeGeneral);
    // Each group of four is a stored column, so x, y and z form the rows of the matrix: the
    // transpose of the frame. The last group is the origin taken into the frame, -x.o, -y.o, -z.o,
    // so that o maps to zero.
    const float rows[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -x.dot(o), -y.dot(o), -z.dot(o), 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(toXYZ[i], rows[i]) << "element " << i;
    // For an orthonormal frame the two are inverses.
    expectMatNear(product(toXYZ, toAxis), QvMatrix4f::m_identity, 1e-5);
}

TEST(QvMatrix4fFrames, AxisToAxisMapsFrameOneOntoFrameTwo)
{
    std::mt19937 rng(66);
    for (int n = 0; n < 20; ++n) {
        const QvMatrix4f r1 = randomRotation(rng), r2 = randomRotation(rng);
        const QvVector3f o1 = randomVector(rng, 5.0f), o2 = randomVector(rng, 5.0f);
        QvMatrix4f m;
        // The first frame is undone and the second applied. The origin and the three axis tips
        // checked below do not lie in one plane, so together they fix the whole affine map.
        m.setRotationFromAxisToAxis(column(r1, 0), column(r1, 1), column(r1, 2), o1, column(r2, 0), column(r2, 1),
                                    column(r2, 2), o2);
        EXPECT_EQ(m.getType(), QvMatrix4f::TypeGeneral);
        expectVecNear(m.multVec3f(o1), o2, 3e-5);
        for (int axis = 0; axis < 3; ++axis)
            expectVecNear(m.multVec3f(o1 + column(r1, axis)), o2 + column(r2, axis), 3e-5);
    }
}

// --- Scale along a direction ----------------------------------------------------------------

TEST(QvMatrix4fScaleAlong, ScalesAlongTheDirectionAndKeepsTheCrossPlane)
{
    std::mt19937 rng(67);
    for (int n = 0; n < 100; ++n) {
        // Every tenth direction is exactly -X, opposite to the axis along which the factor needs
        // no turning.
        const QvVector3f dir = n % 10 == 0 ? QvVector3f(-1, 0, 0) : randomVector(rng);
        const float f = 0.25f + float(n % 7);
        QvMatrix4f m;
        m.setScale(dir, f);
        EXPECT_EQ(m.getType(), QvMatrix4f::TypeGeneral);
        const QvVector3f d = unit(dir);
        // The tolerance grows with the factor, as the rounding error does: 1.25e-5 for 0.25 and
        // about 3.1e-4 for 6.25.
        expectVecNear(m.multVec3f(d), d * f, 5e-5 * f);
        QvVector3f across;
        d.findOrthogonalVector(across);
        expectVecNear(m.multVec3f(across), across, 5e-5 * f);
    }
}

TEST(QvMatrix4fScaleAlong, AlongPlusXIsTheDiagonalScale)
{
    QvMatrix4f m;
    // Only the direction counts, not its length: (2, 0, 0) with factor 3 scales X by 3 and not by
    // 6. The code is the general one even though the result is diagonal.
    m.setScale(QvVector3f(2, 0, 0), 3.0f);
    EXPECT_TRUE(m.equals(diag(QvVector3f(3, 1, 1))));
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeGeneral);
}

// --- Queries --------------------------------------------------------------------------------

TEST(QvMatrix4fQueries, CosAngleOfTheTransformedDirectionWithZ)
{
    QvMatrix4f m;
    m.setRotation(QvVector3f(1, 0, 0), 0.6f);
    const QvVector3f b(0, 0, 4);
    // Turned by 0.6 about X, b makes the angle 0.6 with Z, and its length 4 divides out. The first
    // argument has no influence: the next check changes it and expects the identical value, and
    // the last one passes a zero vector.
    EXPECT_NEAR(m.getCosAngle(QvVector3f(1, 0, 0), b), std::cos(0.6), 1e-6);
    EXPECT_EQ(m.getCosAngle(QvVector3f(0, 7, 0), b), m.getCosAngle(QvVector3f(1, 0, 0), b));
    // The translation does not enter.
    m.multLeftByTranslate(QvVector3f(5, 5, 5));
    EXPECT_NEAR(m.getCosAngle(QvVector3f(), b), std::cos(0.6), 1e-6);
}

TEST(QvMatrix4fQueries, IsFrontOnlyForCodeFive)
{
    const QvVector3f p(0.5f, 0.25f, 2);
    // With two opposite normals one would have to be front if the orientation were computed, so
    // false for both shows that the code alone decides.
    const QvVector3f towardViewer(0, 0, -1), away(0, 0, 1);
    QvMatrix4f rotation;
    rotation.setRotation(QvVector3f(0, 1, 0), 0.3f);
    for (const QvMatrix4f& m :
         {QvMatrix4f(), QvMatrix4f::translation(p), rotation, QvMatrix4f::scale(QvVector3f(1, 2, 3)),
          withCode(QvMatrix4f(), QvMatrix4f::TypeGeneral)}) {
        EXPECT_FALSE(m.isFront(p, towardViewer)) << m.getType();
        EXPECT_FALSE(m.isFront(p, away)) << m.getType();
    }

    struct Case {
        QvVector3f n;
        bool front;
    };
    // Both tangent constructions: |n.x| <= 0.5 and |n.x| > 0.5.
    const Case cases[] = {{{0, 0, -1}, true},
                          {{0, 0, 1}, false},
                          {{0.8f, 0, -0.6f}, true},
                          {{0.8f, 0, 0.6f}, false},
                          {{-0.6f, 0, -0.8f}, true}};
    // With identity elements the projection just drops z, so a normal is front when n.z < 0: (0.8,
    // 0, -0.6) is, (0.8, 0, 0.6) is not.
    const QvMatrix4f front = withCode(QvMatrix4f(), QvMatrix4f::TypeFront);
    // Mirroring x turns the projected orientation over.
    const QvMatrix4f mirrored = withCode(QvMatrix4f::scale(QvVector3f(-1, 1, 1)), QvMatrix4f::TypeFront);
    for (const Case& c : cases) {
        EXPECT_EQ(front.isFront(p, c.n), c.front) << c.n.x << " " << c.n.z;
        // Plain negation holds because no case has n.z equal to 0; an edge-on plane would be front
        // in neither matrix.
        EXPECT_EQ(mirrored.isFront(p, c.n), !c.front) << c.n.x << " " << c.n.z;
    }
}

TEST(QvMatrix4fQueries, IsFrontIsTheOrientationOfTheProjectedTangentPlane)
{
    // Any tangents a, b with a x b along +n give the sign of det[M a, M b, M p] over the rows
    // x, y and w; isFront is that sign being negative.
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int checked = 0;
    for (int k = 0; k < 500; ++k) {
        QvMatrix4f m;
        for (int i = 0; i < 16; ++i)
            m.getValue()[i] = u(rng);
        // The code is set after the elements are filled in, since isFront answers false for the
        // other codes.
        m = withCode(m, QvMatrix4f::TypeFront);
        const QvVector3f p = randomVector(rng), n = unit(randomVector(rng));
        QvVector3f a, b;
        n.findOrthogonalVector(a);
        a.normalize();
        // b = n x a, so that a x b points along +n for a unit a across n. Swapping the two factors
        // would flip the sign of every determinant below.
        QvVector3f::cross(b, n, a);
        QvVector4f ma, mb, mp;
        // Tangents are directions and take w = 0, which keeps the translation out; the point takes
        // w = 1.
        m.multVec4f(ma, QvVector4f(a, 0));
        m.multVec4f(mb, QvVector4f(b, 0));
        m.multVec4f(mp, QvVector4f(p, 1));
        const double det = double(ma.x) * (double(mb.y) * mp.w - double(mp.y) * mb.w) -
                           double(mb.x) * (double(ma.y) * mp.w - double(mp.y) * ma.w) +
                           double(mp.x) * (double(ma.y) * mb.w - double(mb.y) * ma.w);
        // Near zero the plane is seen almost edge-on, and float rounding inside isFront could
        // settle the sign differently from the doubles here.
        if (std::fabs(det) < 1e-3)
            continue;
        ++checked;
        EXPECT_EQ(m.isFront(p, n), det < 0.0) << k;
    }
    // Guards against the skip above emptying the test: more than 400 of the 500 random matrices
    // must really be compared.
    EXPECT_GT(checked, 400);
}

TEST(QvMatrix4fQueries, OrthoNormalizeDoesNothing)
{
    const QvMatrix4f m = QvMatrix4f::scale(QvVector3f(2, 3, 4));
    QvMatrix4f out = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    const QvMatrix4f before = out;
    // Returns true all the same, so the result does not tell a caller that out was written.
    EXPECT_TRUE(m.orthoNormalizeMatrix(out));
    EXPECT_TRUE(out.equals(before));
    EXPECT_EQ(out.getType(), before.getType());
}

// --- Decompositions -------------------------------------------------------------------------

TEST(QvMatrix4fDecomposition, NormalizeMatrix)
{
    const QvMatrix4f m =
        fromColumns(QvVector3f(3, 0, 4), QvVector3f(0, 2, 0), QvVector3f(0, 0, 0), QvVector3f(7, 8, 9));
    QvMatrix4f out;
    float* e = out.getValue();
    // Marks the bottom row, so that the checks at the end show normalizeMatrix leaves it alone
    // while it writes the columns and the translation.
    e[3] = e[7] = e[11] = e[15] = 5.0f;
    QvVector3f scales;
    EXPECT_TRUE(m.normalizeMatrix(out, scales));
    EXPECT_EQ(out.getType(), QvMatrix4f::TypeGeneral);
    // The scales are the column lengths, (3, 0, 4) giving 5. A zero column has no direction to
    // normalise, and scale 1 avoids a division by zero.
    expectVecNear(scales, QvVector3f(5, 2, 1), 0.0); // the zero column: 1, left as it was
    expectVecNear(column(out, 0), QvVector3f(0.6f, 0, 0.8f), 1e-7);
    expectVecNear(column(out, 1), QvVector3f(0, 1, 0), 0.0);
    expectVecNear(column(out, 2), QvVector3f(0, 0, 0), 0.0);
    expectVecNear(column(out, 3), QvVector3f(7, 8, 9), 0.0);
    EXPECT_EQ(e[3], 5.0f);
    EXPECT_EQ(e[15], 5.0f);
}

TEST(QvMatrix4fDecomposition, TMSSignsFollowTheDiagonal)
{
    const QvMatrix4f m =
        fromColumns(QvVector3f(-2, 0, 0), QvVector3f(0, 3, 0), QvVector3f(0, 0, -4), QvVector3f(1, 2, 3));
    QvVector3f t, s;
    QvMatrix4f unitAxes = withCode(QvMatrix4f(), QvMatrix4f::TypeGeneral);
    // A column length has no sign, so the sign of the diagonal element is used: (-2, 0, 0) becomes
    // -2 times (1, 0, 0), and the unit axes come out as the identity.
    m.getTMSDecomp(t, unitAxes, s);
    expectVecNear(t, QvVector3f(1, 2, 3), 0.0);
    expectVecNear(s, QvVector3f(-2, 3, -4), 0.0);
    EXPECT_TRUE(unitAxes.equals(QvMatrix4f::m_identity));
    EXPECT_EQ(unitAxes.getType(), QvMatrix4f::TypeGeneral);
}

TEST(QvMatrix4fDecomposition, TMSReassemblesRandomAffineMatrices)
{
    std::mt19937 rng(68);
    for (int n = 0; n < 100; ++n) {
        const QvMatrix4f m =
            fromColumns(randomVector(rng), randomVector(rng), randomVector(rng), randomVector(rng, 10.0f));
        QvVector3f t, s;
        QvMatrix4f unitAxes;
        m.getTMSDecomp(t, unitAxes, s);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(column(unitAxes, i).length(), 1.0f, 1e-6);
            // Compared without the sign, as s[i] is negative wherever the diagonal element of the
            // random matrix is.
            EXPECT_NEAR(std::fabs(s[i]), column(m, i).length(), 1e-6);
        }
        // Scales go on the right, so each acts on its own unit axis; the translation is applied
        // last, on the left, and is not scaled.
        QvMatrix4f again = product(unitAxes, diag(s));
        again.multLeftByTranslate(t);
        expectMatNear(again, m, 1e-5);
    }
}

TEST(QvMatrix4fDecomposition, TRSReassemblesRotationScaleTranslation)
{
    std::mt19937 rng(69);
    // Positive scales only: getTRSDecomp gives them back as they were even when the rotation has
    // negative diagonal elements, unlike getTMSDecomp, whose signs follow the diagonal.
    std::uniform_real_distribution<float> scale(0.2f, 4.0f);
    for (int n = 0; n < 100; ++n) {
        const QvMatrix4f r = randomRotation(rng);
        const QvVector3f s(scale(rng), scale(rng), scale(rng)), t = randomVector(rng, 10.0f);
        QvMatrix4f m = product(r, diag(s));
        m.multLeftByTranslate(t);

        QvVector3f gotT, gotS;
        QvMatrix4f gotR;
        ASSERT_TRUE(m.getTRSDecomp(gotT, gotR, gotS));
        EXPECT_EQ(gotR.getType(), QvMatrix4f::TypeGeneral);
        expectVecNear(gotT, t, 0.0);
        expectVecNear(gotS, s, 1e-5);
        expectMatNear(gotR, r, 1e-5);
        QvMatrix4f again = product(gotR, diag(gotS));
        again.multLeftByTranslate(gotT);
        expectMatNear(again, m, 1e-5);

        // getRSDecomp keeps the translation in r and r's code.
        QvMatrix4f rs = withCode(QvMatrix4f(), QvMatrix4f::TypeAffine);
        ASSERT_TRUE(m.getRSDecomp(rs, gotS));
        EXPECT_EQ(rs.getType(), QvMatrix4f::TypeAffine);
        expectVecNear(column(rs, 3), t, 0.0);
    }
}

TEST(QvMatrix4fDecomposition, ShearIsReportedAndOrthonormalised)
{
    // Y leans towards X: the unit axes are not orthogonal.
    const QvMatrix4f m =
        fromColumns(QvVector3f(2, 0, 0), QvVector3f(1, 1, 0), QvVector3f(0, 0, 3), QvVector3f(4, 5, 6));
    QvMatrix4f r;
    QvVector3f s;
    EXPECT_FALSE(m.getRSDecomp(r, s));
    // The scales are measured before the axes are straightened: (1, 1, 0) has length sqrt(2),
    // although its part across X is only 1 long. So r and s do not multiply back to m when the
    // result is false.
    expectVecNear(s, QvVector3f(2, std::sqrt(2.0f), 3), 1e-6);
    expectVecNear(column(r, 0), QvVector3f(1, 0, 0), 0.0);
    expectVecNear(column(r, 1), QvVector3f(0, 1, 0), 1e-6);
    expectVecNear(column(r, 2), QvVector3f(0, 0, 1), 1e-6);
    expectVecNear(column(r, 3), QvVector3f(4, 5, 6), 0.0);

    QvVector3f t(-1, -1, -1);
    // On failure r and s may have been written while t has not, so a caller must look at the
    // result before using the three together.
    EXPECT_FALSE(m.getTRSDecomp(t, r, s));
    expectVecNear(t, QvVector3f(-1, -1, -1), 0.0); // not written
}

TEST(QvMatrix4fDecomposition, ZeroColumnIsNoRotation)
{
    const QvMatrix4f flat = QvMatrix4f::scale(QvVector3f(0, 1, 1));
    QvMatrix4f r;
    QvVector3f s, t(-1, -1, -1);
    // The X column has length 0 and cannot become a unit axis, so neither decomposition can call
    // the rest a rotation.
    EXPECT_FALSE(flat.getRSDecomp(r, s));
    EXPECT_FALSE(flat.getTRSDecomp(t, r, s));
    expectVecNear(t, QvVector3f(-1, -1, -1), 0.0);
}

TEST(QvMatrix4fDecomposition, GetTransformReassemblesRandomAffineMatrices)
{
    std::mt19937 rng(70);
    for (int n = 0; n < 100; ++n) {
        const QvMatrix4f m =
            fromColumns(randomVector(rng), randomVector(rng), randomVector(rng), randomVector(rng, 10.0f));
        QvVector3f t, s;
        QvMatrix4f r, so;
        m.getTransform(t, r, s, so, nullptr);
        EXPECT_EQ(r.getType(), QvMatrix4f::TypeGeneral);
        EXPECT_EQ(so.getType(), QvMatrix4f::TypeGeneral);
        QvMatrix4f soT = so;
        soT.transpose3();
        // The factors are M = T R (so^T S so): so turns into the stretch axes, S scales there and
        // so^T turns back. This can hold shear as well, so arbitrary columns reassemble where
        // getTRSDecomp would return false.
        QvMatrix4f again = product(product(product(r, soT), diag(s)), so);
        again.multLeftByTranslate(t);
        expectMatNear(again, m, 1e-4);
    }
}

TEST(QvMatrix4fDecomposition, GetTransformAboutACentre)
{
    // A rotation and scale about c, taken apart about c: no translation is left.
    const QvVector3f c(3, -1, 2);
    QvMatrix4f m;
    m.setRotation(QvVector3f(0, 0, 1), 0.5f, c);
    QvMatrix4f r0;
    r0.setRotation(QvVector3f(0, 0, 1), 0.5f);
    // Multiplied on the right, the scale acts first and the rotation after it. Both leave c where
    // it is, so their product does too, and taken about c the translation is zero.
    m.multRightBy(QvMatrix4f::scale(QvVector3f(2, 2, 2), c));

    QvVector3f t, s;
    QvMatrix4f r, so;
    m.getTransform(t, r, s, so, &c);
    expectVecNear(t, QvVector3f(0, 0, 0), 2e-5);
    expectVecNear(s, QvVector3f(2, 2, 2), 1e-5);
    expectMatNear(r, r0, 1e-5);
    // A uniform scale is the same along all axes, so no turn into stretch axes is needed and so
    // stays the identity.
    EXPECT_TRUE(so.equals(QvMatrix4f::m_identity));

    // Without the centre the translation stays in t.
    m.getTransform(t, r, s, so, nullptr);
    expectVecNear(t, QvVector3f(m[12], m[13], m[14]), 0.0);
}

TEST(QvMatrix4fDecomposition, GetTransformOfASingularMatrixKeepsRotationAndScales)
{
    // The X and Y columns are equal, so the determinant is 0.
    const QvMatrix4f flat =
        fromColumns(QvVector3f(1, 0, 0), QvVector3f(1, 0, 0), QvVector3f(0, 0, 1), QvVector3f(4, 5, 6));
    QvMatrix4f r = QvMatrix4f::scale(QvVector3f(5, 5, 5)), so = r;
    // The fives and nines are markers: finding them unchanged shows that r and s are not written
    // for a singular matrix, while t still receives the translation.
    QvVector3f t, s(9, 9, 9);
    flat.getTransform(t, r, s, so, nullptr);
    expectVecNear(s, QvVector3f(9, 9, 9), 0.0);
    EXPECT_TRUE(r.equals(QvMatrix4f::scale(QvVector3f(5, 5, 5))));
    expectVecNear(t, QvVector3f(4, 5, 6), 0.0);
}

// --- Export ---------------------------------------------------------------------------------

TEST(QvMatrix4fRotationExport, OperationsAreInThePlugin)
{
    PluginLoader plugin;
    // These are mangled C++ names, which encode the class, the method, its parameter types and, by
    // the K in _ZNK, constness. Changing a signature or dropping a const changes the symbol and
    // fails this test even if callers still compile.
    plugin.expectExports(
        {"_ZN10QvMatrix4f17setRotationFromToERK10QvVector3fS2_",
         "_ZN10QvMatrix4f11setRotationERK12QvQuaternionRK10QvVector3f", "_ZN10QvMatrix4f8setScaleERK10QvVector3ff",
         "_ZNK10QvMatrix4f12getTRSDecompER10QvVector3fRS_S1_",
         "_ZNK10QvMatrix4f12getTransformER10QvVector3fRS_S1_S2_PKS0_", "_ZNK10QvMatrix4f7isFrontERK10QvVector3fS2_"});
}
