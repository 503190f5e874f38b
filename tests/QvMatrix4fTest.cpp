// Tests of QvMatrix4f: layout, type codes, construction, products, transforms, comparison,
// inversion and transposition.
#include "QvMatrix4f.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "Matrix4fTypeCode.h"
#include "PluginLoader.h"
#include "QvMatrixCode.h"

namespace {

// Read during this program's own dynamic initialisation: the identity is constant-initialised.
const int s_identityCodeAtStart = QvMatrix4f::m_identity.getType();
// A dynamically initialised identity could still be zero-filled here, since the order between
// translation units is not fixed. It would then read as code 0 and element 0.0f.
const float s_identityM15AtStart = QvMatrix4f::m_identity[15];

// NaN compares unequal to everything, itself included, so it shows whether a comparison rejects
// unordered values or lets them through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the elements straight into storage and then sets the code by hand. This allows pairs that
// setValue would not produce, such as a rotation code over a bottom row ending in 7. The array is
// in storage order, so the translation sits at indices 12 to 14.
QvMatrix4f fromElements(const float (&e)[16], int code)
{
    QvMatrix4f m;
    // The parameter is a reference to an array, so sizeof gives all 64 bytes and not the size of a
    // pointer.
    std::memcpy(m.getValue(), e, sizeof e);
    return withCode(m, code);
}

// Compares in storage order (column by column) and exactly. -0 passes as 0, so tests that care
// about the sign of a zero use signbit, and a NaN element would fail.
void expectElements(const QvMatrix4f& m, const float (&e)[16])
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], e[i]) << "element " << i;
}

// Exact comparison is possible because the tests choose inputs whose results a float holds without
// rounding.
void expectVec(const QvVector3f& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// The identity is symmetric, so this list reads the same in row order and in storage order.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

// --- Identity constant and construction -----------------------------------------------------

TEST(QvMatrix4fIdentity, ConstantIsSetBeforeAnyCodeRunsWithCode4)
{
    // The constant carries the affine code, not TypeIdentity, so the code alone does not tell
    // whether a matrix is the identity.
    EXPECT_EQ(s_identityCodeAtStart, QvMatrix4f::TypeAffine);
    EXPECT_EQ(s_identityM15AtStart, 1.0f);
    expectElements(QvMatrix4f::m_identity, kIdentity);
}

TEST(QvMatrix4fIdentity, ExportedFromThePlugin)
{
    // The names below are mangled, so they encode parameter types and constness. Changing a
    // signature changes the symbol and breaks the lookup even if callers still compile.
    PluginLoader plugin;
    const auto& identity = plugin.variable<const QvMatrix4f>("_ZN10QvMatrix4f10m_identityE");
    expectElements(identity, kIdentity);
    // The literal 4 pins the number behind TypeAffine, which code outside this build may rely on.
    EXPECT_EQ(identity.getType(), 4);
    EXPECT_NE(plugin.symbol("_ZN10QvMatrix4f7inverseEv"), nullptr);
    EXPECT_NE(plugin.symbol("_ZNK10QvMatrix4f9multVec3fERK10QvVector3f"), nullptr);
    EXPECT_NE(plugin.symbol("_ZN10QvMatrix4f8setScaleERK10QvVector3fS2_"), nullptr);
    // This symbol is a free operator* taking the matrix and the vector, not a member function.
    EXPECT_NE(plugin.symbol("_ZmlRK10QvMatrix4fRK10QvVector3f"), nullptr);
}

TEST(QvMatrix4fIdentity, EqualsIgnoresTheTypeCode)
{
    QvMatrix4f set;
    set.setIdentity();
    // Five routes to the same sixteen elements, carrying different codes. The trace prints the
    // code, which tells the failing candidate apart better than the elements would.
    const QvMatrix4f candidates[] = {set, QvMatrix4f(), QvMatrix4f::translation(QvVector3f(0, 0, 0)),
                                     QvMatrix4f::scale(QvVector3f(1, 1, 1)), withCode(set, 6)};
    for (const QvMatrix4f& m : candidates) {
        SCOPED_TRACE(m.getType());
        // Both directions are checked so that neither operand's code can influence the answer.
        EXPECT_TRUE(QvMatrix4f::m_identity.equals(m));
        EXPECT_TRUE(m.equals(QvMatrix4f::m_identity));
    }
    // setIdentity and the default constructor give TypeIdentity while m_identity has code 4. Equal
    // matrices can thus take different paths later, for example in inverse(), which returns at
    // once for code 0.
    EXPECT_EQ(set.getType(), QvMatrix4f::TypeIdentity);
    EXPECT_EQ(QvMatrix4f().getType(), QvMatrix4f::TypeIdentity);
}

TEST(QvMatrix4fConstruction, SixteenFloatsInRowMajorOrder)
{
    // Arguments are read row by row but stored column by column: row r, column c lands at index 4
    // * c + r. The second argument (r = 0, c = 1) therefore ends up in m[4].
    const QvMatrix4f m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 1);
    // The loop stops before the bottom row, which holds 0, 0, 0, 1 and does not follow the
    // counting pattern.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m[4 * c + r], float(4 * r + c)) << r << "," << c;

    const QvMatrix4f t(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    EXPECT_EQ(t[12], 5.0f);
    EXPECT_EQ(t[13], 6.0f);
    EXPECT_EQ(t[14], 7.0f);
    // The constructor looks at the bottom row alone, so a pure translation is classed as affine.
    // TypeTranslation comes from setTranslation and translation().
    EXPECT_EQ(t.getType(), QvMatrix4f::TypeAffine);
    // A 1 in the thirteenth argument is in the bottom row.
    const QvMatrix4f p(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 1, 0, 0, 1);
    // Row 3, column 0 gives index 4 * 0 + 3 = 3, one of the four elements that decide the code.
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_EQ(p.getType(), QvMatrix4f::TypeGeneral);
}

TEST(QvMatrix4fConstruction, TypeFromTheBottomRowExactly)
{
    struct Case {
        float m3, m7, m11, m15;
        int code;
    };
    // The test against (0, 0, 0, 1) has no tolerance: 1e-30 in place of 0, or the next float above
    // 1, is enough for code 6. NaN must also give 6, so the comparison has to treat unordered
    // values as different.
    const Case cases[] = {
        {0, 0, 0, 1, 4},    {-0.0f, 0, -0.0f, 1, 4}, // negative zero is zero
        {0, 0, 0, 2, 6},    {0, 1e-30f, 0, 1, 6},    {0, 0, 0, std::nextafter(1.0f, 2.0f), 6},
        {kNaN, 0, 0, 1, 6}, {0, 0, 0, kNaN, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m3 << " " << c.m7 << " " << c.m11 << " " << c.m15);
        QvMatrix4f m;
        // The last four arguments form the bottom row, which setValue stores at indices 3, 7, 11
        // and 15.
        m.setValue(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.m3, c.m7, c.m11, c.m15);
        EXPECT_EQ(m.getType(), c.code);
        // The second route writes the same four elements through the raw pointer, to show that
        // updateMatrixType derives the same code as setValue.
        QvMatrix4f direct;
        float* e = direct.getValue();
        e[3] = c.m3;
        e[7] = c.m7;
        e[11] = c.m11;
        e[15] = c.m15;
        EXPECT_EQ(direct.getType(), QvMatrix4f::TypeIdentity); // element writes keep the code
        // After writes through getValue() the code is stale until this call, and operator* and
        // inverse() choose their path by it.
        direct.updateMatrixType();
        EXPECT_EQ(direct.getType(), c.code);
    }
    // isValid() accepts the all-zero matrix, so it says nothing about whether the matrix can be
    // inverted.
    EXPECT_TRUE(QvMatrix4f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0).isValid());
}

TEST(QvMatrix4fConstruction, CopyKeepsElementsAndCode)
{
    const QvMatrix4f t = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    const QvMatrix4f copy(t);
    EXPECT_TRUE(copy.equals(t));
    // equals() ignores the code, so the code needs its own check.
    EXPECT_EQ(copy.getType(), QvMatrix4f::TypeTranslation);
    // The target starts with the identity code, so an assignment that copied the elements alone
    // would be caught below.
    QvMatrix4f assigned;
    assigned = t;
    EXPECT_EQ(assigned.getType(), QvMatrix4f::TypeTranslation);
}

TEST(QvMatrix4fConstruction, SetBase)
{
    // The matrix starts with code 6 and a non-zero bottom element, so the test shows that setBase
    // resets both and does not just fill the upper three rows.
    QvMatrix4f m = withCode(QvMatrix4f(), 6);
    m.getValue()[3] = 9;
    // Each vector becomes one column, the fourth being the translation. In storage the vectors
    // therefore follow one another, each closed by its bottom-row element.
    m.setBase(QvVector3f(1, 2, 3), QvVector3f(4, 5, 6), QvVector3f(7, 8, 9), QvVector3f(10, 11, 12));
    expectElements(m, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1});
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeAffine);
}

TEST(QvMatrix4fConstruction, TranslationAndScale)
{
    // Starting from a scale of 2 shows that setTranslation rewrites the diagonal too and does not
    // add a translation to what was there.
    QvMatrix4f t = QvMatrix4f::scale(QvVector3f(2, 2, 2));
    t.setTranslation(QvVector3f(1, 2, 3));
    expectElements(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    EXPECT_EQ(t.getType(), QvMatrix4f::TypeTranslation);

    const QvMatrix4f s = QvMatrix4f::scale(QvVector3f(2, 3, 4));
    expectElements(s, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    // A scale has no path of its own here: it gets the general affine code, so inverse() treats it
    // like other affine matrices.
    EXPECT_EQ(s.getType(), QvMatrix4f::TypeAffine);
}

TEST(QvMatrix4fConstruction, NegativeScaleTurnsTheZerosOfItsRowNegative)
{
    // The scale is the identity multiplied by S(s): 0 * -2 is -0.
    const QvMatrix4f s = QvMatrix4f::scale(QvVector3f(-2, 1, 1));
    EXPECT_EQ(s[0], -2.0f);
    // EXPECT_EQ would accept either zero, so the sign bit is read directly. Row 0 is at indices 0,
    // 4, 8 and 12.
    EXPECT_TRUE(std::signbit(s[4]));
    EXPECT_TRUE(std::signbit(s[8]));
    EXPECT_TRUE(std::signbit(s[12]));
    // Index 1 belongs to row 1, which is multiplied by 1 and keeps its positive zero.
    EXPECT_FALSE(std::signbit(s[1]));
    const QvMatrix4f about = QvMatrix4f::scale(QvVector3f(-2, 1, 1), QvVector3f(0, 0, 0));
    EXPECT_TRUE(std::signbit(about[4]));
    EXPECT_FALSE(std::signbit(about[12])); // (-0 * -2) + 0
}

TEST(QvMatrix4fScaleAboutCentre, FixesTheCentre)
{
    QvMatrix4f m;
    m.setScale(QvVector3f(2, 2, 2), QvVector3f(1, 1, 1));
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeAffine);
    expectVec(m.multVec3f(QvVector3f(1, 1, 1)), 1, 1, 1);
    // The offset from the centre is doubled and the centre added back: 2 * (2 - 1) + 1 = 3.
    expectVec(m.multVec3f(QvVector3f(2, 1, 1)), 3, 1, 1);
    // The translation is c - s * c, here 1 - 2 * 1 = -1 on each axis.
    expectElements(m, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -1, -1, -1, 1});
}

TEST(QvMatrix4fScaleAboutCentre, ThenTranslateMapsPToScaledOffsetPlusCentrePlusT)
{
    // Small integers and a power of two keep each intermediate result exact, so the comparison
    // below needs no tolerance although the two sides are computed in a different order.
    const QvVector3f s(2, -3, 0.5f), c(1, 2, -4), t(10, 20, 30);
    QvMatrix4f m = QvMatrix4f::scale(s, c);
    // A left factor applies last, so t is added after the scaling and is not scaled itself. For p
    // = (3, -1, 2) the x result is 2 * (3 - 1) + 1 + 10 = 15.
    m.multLeftByTranslate(t);
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeAffine);
    const QvVector3f points[] = {{0, 0, 0}, {3, -1, 2}, {-5, 7, 8}};
    for (const QvVector3f& p : points) {
        const QvVector3f got = m.multVec3f(p);
        EXPECT_EQ(got.x, s.x * (p.x - c.x) + c.x + t.x);
        EXPECT_EQ(got.y, s.y * (p.y - c.y) + c.y + t.y);
        EXPECT_EQ(got.z, s.z * (p.z - c.z) + c.z + t.z);
    }
}

TEST(QvMatrix4fScaleAboutCentre, PlacementOfABoxUnderAHeight)
{
    // The box (0, 0, 0)-(2, 4, 6) placed under height 10: s = 2.5 about the centre (1, 2, 3),
    // then moved by (s dx / 2 - 1, s dy / 2 - 2, s dz / 2 - 3).
    const float s = 10.0f / 4.0f;
    QvMatrix4f m;
    m.setIdentity();
    // setScale replaces the matrix, while multLeftByTranslate builds on it, so these two calls
    // must stay in this order.
    m.setScale(QvVector3f(s, s, s), QvVector3f(1, 2, 3));
    m.multLeftByTranslate(QvVector3f(s * 0.5f * 2 - 1, s * 0.5f * 4 - 2, s * 0.5f * 6 - 3));
    // In y the far corner goes to 2.5 * (4 - 2) + 2 = 7, and the move adds 2.5 * 0.5 * 4 - 2 = 3,
    // giving the height 10. The near corner stays at the origin.
    expectVec(m.multVec3f(QvVector3f(2, 4, 6)), 5, 10, 15);
    expectVec(m.multVec3f(QvVector3f(0, 0, 0)), 0, 0, 0);
    // The code is affine here, so operator* skips the division by w and must still agree with
    // multVec3f.
    expectVec(m * QvVector3f(2, 4, 6), 5, 10, 15);
}

// --- Products and their type codes ----------------------------------------------------------

TEST(QvMatrix4fProducts, SingleFactorsMakeAffineCodesFourAndKeepOthers)
{
    using Op = void (*)(QvMatrix4f&);
    // Lambdas without captures convert to plain function pointers, so the three operations can
    // share one table.
    const Op ops[] = {
        [](QvMatrix4f& m) { m.multLeftByTranslate(QvVector3f(1, 2, 3)); },
        [](QvMatrix4f& m) { m.multRightByTranslate(QvVector3f(1, 2, 3)); },
        [](QvMatrix4f& m) { m.multLeftByScale(QvVector3f(1, 2, 3)); },
    };
    // Codes up to 4 become 4, because one factor is enough to lose a more special form. Codes 5
    // and 6 stay, since a translation or scale on its own does not make a matrix affine.
    const struct {
        int before, after;
    } codes[] = {{0, 4}, {1, 4}, {2, 4}, {4, 4}, {5, 5}, {6, 6}};
    for (const Op& op : ops)
        for (const auto& c : codes) {
            // Each operation changes its matrix in place, so each combination starts from a fresh
            // one. The elements are the identity throughout, which leaves the old code as the sole
            // input that varies.
            QvMatrix4f m = withCode(QvMatrix4f(), c.before);
            op(m);
            EXPECT_EQ(m.getType(), c.after) << "from code " << c.before;
        }
}

TEST(QvMatrix4fProducts, MultLeftAndRightByGiveCodeSixEvenForAffineFactors)
{
    const QvMatrix4f t = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    const QvMatrix4f s = QvMatrix4f::scale(QvVector3f(2, 3, 4));
    QvMatrix4f left = t;
    left.multLeftBy(s); // S . T: translate first
    // The product is affine, yet the code is 6. A later operator* therefore takes the path with
    // the division by w until updateMatrixType is called.
    EXPECT_EQ(left.getType(), QvMatrix4f::TypeGeneral);
    // The translation comes first: (1 + 1) * 2 = 4, (1 + 2) * 3 = 9, (1 + 3) * 4 = 16.
    expectVec(left.multVec3f(QvVector3f(1, 1, 1)), 4, 9, 16);
    QvMatrix4f right = t;
    right.multRightBy(s); // T . S: scale first
    EXPECT_EQ(right.getType(), QvMatrix4f::TypeGeneral);
    // The scale comes first: 1 * 2 + 1 = 3, 1 * 3 + 2 = 5, 1 * 4 + 3 = 7.
    expectVec(right.multVec3f(QvVector3f(1, 1, 1)), 3, 5, 7);
    // a.multRightBy(b) and b.multLeftBy(a) are both a . b.
    QvMatrix4f sLeft = s;
    sLeft.multLeftBy(t);
    EXPECT_TRUE(sLeft.equals(right));
}

TEST(QvMatrix4fProducts, ProductWithItselfAndBottomRowsIgnored)
{
    QvMatrix4f m(1, 2, 0, 1, 0, 1, 0, 2, 0, 0, 3, 3, 0, 0, 0, 1);
    // The expected product needs the original elements, which the next call overwrites.
    const QvMatrix4f before = m;
    // Operand and target are the same object. The product must be complete before it is stored, or
    // later elements would be computed from already replaced ones.
    m.multLeftBy(m);
    float expected[16];
    // The kernel writes to a separate buffer, so this reference result is free of aliasing.
    QvMatrixCode::multAffineMatrices(expected, before.getValue(), before.getValue());
    expectElements(m, expected);
    m = before;
    m.multRightBy(m);
    expectElements(m, expected);

    // The affine product ignores bottom rows and writes 0, 0, 0, 1.
    QvMatrix4f projective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 8);
    projective.multLeftBy(QvMatrix4f(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1));
    expectElements(projective, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
}

TEST(QvMatrix4fProducts, RightTranslateAppliesBeforeTheMatrix)
{
    // A quarter turn about Z, with z doubled and a translation. Rotation and translation do not
    // commute, so multiplying on the wrong side gives a visibly different point.
    QvMatrix4f m(0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1);
    const QvMatrix4f before = m;
    const QvVector3f t(1, 2, 3);
    m.multRightByTranslate(t);
    const QvVector3f p(4, -5, 6);
    // For m . T(t) the point is moved first: p + t = (5, -3, 9) maps to (8, 11, 25).
    const QvVector3f expected = before.multVec3f(p + t);
    expectVec(m.multVec3f(p), expected.x, expected.y, expected.z);
    m = before;
    m.multLeftByTranslate(t);
    // For T(t) . m the move comes last: p maps to (10, 10, 19), and adding t gives (11, 12, 22).
    const QvVector3f moved = before.multVec3f(p) + t;
    expectVec(m.multVec3f(p), moved.x, moved.y, moved.z);
    m = before;
    m.multLeftByScale(QvVector3f(2, 3, 4));
    const QvVector3f q = before.multVec3f(p);
    expectVec(m.multVec3f(p), 2 * q.x, 3 * q.y, 4 * q.z);
    // The scale touches the upper three rows. If it also scaled the bottom row, the division by w
    // would cancel part of it.
    EXPECT_EQ(m[15], 1.0f);
}

// --- Applying the matrix --------------------------------------------------------------------

TEST(QvMatrix4fApply, ProjectiveTransformAndZeroW)
{
    // w is 2 for each point, so (1 + 1, 2 + 2, 3 + 3) is halved back to (1, 2, 3).
    const QvMatrix4f half(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 2);
    expectVec(half.multVec3f(QvVector3f(1, 2, 3)), 1, 2, 3);
    // At x = 2 the bottom row gives w = 2 - 2 = 0. The result is then the zero vector instead of
    // infinities, so callers cannot tell it from a point that really maps to the origin.
    const QvMatrix4f zeroW(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 1, 0, 0, -2);
    expectVec(zeroW.multVec3f(QvVector3f(2, 5, 7)), 0, 0, 0);
    const QvMatrix4f zeroRow(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 0);
    expectVec(zeroRow.multVec3f(QvVector3f(2, 5, 7)), 0, 0, 0);
}

TEST(QvMatrix4fApply, TransformsInDoubleRoundedOnce)
{
    // Row 0 (1, 1, -1 | 0): float sums would lose the 1 against 1e8.
    const QvMatrix4f m(1, 1, -1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Near 1e8 neighbouring floats are 8 apart, so 1e8 + 1 rounds back to 1e8 and a float sum
    // would end at 0. In double the sum keeps the 1.
    const QvVector3f v(1e8f, 1, 1e8f);
    EXPECT_EQ(m.multVec3f(v).x, 1.0f);
    EXPECT_EQ((m * v).x, 1.0f);
    EXPECT_EQ(m.multVec3fAsDir(v).x, 1.0f);
    // The fourth component is 1, so the translation column takes part, as it does for points.
    QvVector4f out;
    m.multVec4f(out, QvVector4f(v, 1));
    EXPECT_EQ(out.x, 1.0f);
}

TEST(QvMatrix4fApply, OperatorStarTakesTheAffinePathForCodesUpToFour)
{
    // Bottom row (0, 0, 0, 2) written behind the code's back: code 0 still counts as affine.
    QvMatrix4f m = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    m.getValue()[15] = 2;
    const QvVector3f p(1, 1, 1);
    // The affine path does not read the bottom row, so the 2 has no effect: (1 + 1, 1 + 2, 1 + 3).
    expectVec(m * p, 2, 3, 4);
    // multVec3f divides by w whatever the code says: (2, 3, 4) / 2.
    expectVec(m.multVec3f(p), 1, 1.5f, 2);
    // The same elements give two different answers depending on the code alone, which makes the
    // code part of the matrix's meaning for operator*.
    for (int code : {0, 2, 4}) {
        SCOPED_TRACE(code);
        expectVec(withCode(m, code) * p, 2, 3, 4);
    }
    for (int code : {5, 6}) {
        SCOPED_TRACE(code);
        expectVec(withCode(m, code) * p, 1, 1.5f, 2);
    }
}

TEST(QvMatrix4fApply, ArrayFormsGiveThePointFormsBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Besides ordinary points the list has NaN, infinities, negative zeros, a subnormal and values
    // near the float maximum. Vectorised and scalar code differ most easily on these.
    const QvVector3f points[] = {{1, 2, 3},    {-0.1f, 1e-30f, 7e30f}, {kNaN, 1, 2},          {inf, 0, 0},
                                 {0, -inf, 1}, {-0.0f, 0, -0.0f},      {3e38f, 3e38f, 3e38f}, {1.5f, -2.25f, 1e-40f}};
    constexpr size_t n = sizeof points / sizeof points[0];
    const QvMatrix4f matrices[] = {
        QvMatrix4f(0.5f, 0.1f, 0.0f, 3.0f, -0.2f, 1.5f, 0.3f, -7.0f, 0.0f, 0.25f, 2.0f, 1.0f, 0, 0, 0, 1),
        // Projective, and one whose w is 0 for some points.
        QvMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0.125f, 3),
        QvMatrix4f(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1)};
    for (const QvMatrix4f& m : matrices)
        for (int code : {0, 4, 6}) {
            SCOPED_TRACE(code);
            const QvMatrix4f coded = withCode(m, code);
            // Two array forms are compared: multVec3f always divides by w, while transformPoints
            // must choose its path by the code, as operator* does.
            QvVector3f projective[n], general[n], inPlace[n];
            coded.multVec3f(projective, points, n);
            coded.transformPoints(general, points, n);
            std::copy(points, points + n, inPlace);
            // Source and destination are the same array, so a point must be read in full before
            // its result is written.
            coded.multVec3f(inPlace, inPlace, n);
            for (size_t i = 0; i < n; ++i) {
                SCOPED_TRACE(i);
                const QvVector3f one = coded.multVec3f(points[i]), star = coded * points[i];
                // The division by w written out, whatever w is.
                const float* e = coded.getValue();
                // Widening first keeps sums such as 3e38 + 3e38 from overflowing before the
                // division. Rounding to float then happens once, at the end.
                const double x = points[i].x, y = points[i].y, z = points[i].z;
                const double w = double(e[3]) * x + double(e[7]) * y + double(e[11]) * z + double(e[15]);
                float divided[3] = {0, 0, 0};
                // For w == 0 the zeros set above remain. A NaN w compares unequal to 0, so it
                // enters the division and its NaN reaches the result.
                for (int k = 0; w != 0 && k < 3; ++k)
                    divided[k] =
                        float((double(e[k]) * x + double(e[4 + k]) * y + double(e[8 + k]) * z + double(e[12 + k])) / w);
                // The 12 bytes are the three floats. Comparing bytes lets NaN match NaN and tells
                // -0 from 0, neither of which EXPECT_EQ would do.
                EXPECT_EQ(std::memcmp(&one, divided, 12), 0);
                EXPECT_EQ(std::memcmp(&projective[i], &one, 12), 0);
                EXPECT_EQ(std::memcmp(&inPlace[i], &one, 12), 0);
                EXPECT_EQ(std::memcmp(&general[i], &star, 12), 0);
            }
        }
}

TEST(QvMatrix4fApply, DirectionsAndHomogeneousVectors)
{
    const QvMatrix4f m(0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 2, 7, 1, 0, 0, 1);
    // As a direction the vector gets no translation and no division by w, although the bottom row
    // is not (0, 0, 0, 1).
    expectVec(m.multVec3fAsDir(QvVector3f(1, 2, 3)), -2, 1, 6);
    QvVector4f out;
    // The input w of 2 doubles the translation: x = -2 + 2 * 5 = 8. The output w is 1 + 2 = 3 and
    // is returned as it is, undivided.
    m.multVec4f(out, QvVector4f(1, 2, 3, 2));
    EXPECT_EQ(out.x, 8.0f);
    EXPECT_EQ(out.y, 13.0f);
    EXPECT_EQ(out.z, 20.0f);
    EXPECT_EQ(out.w, 3.0f);
}

// --- Comparison -----------------------------------------------------------------------------

TEST(QvMatrix4fCompare, EqualsElementByElement)
{
    QvMatrix4f a = QvMatrix4f::scale(QvVector3f(1, 2, 3));
    QvMatrix4f b = a;
    EXPECT_TRUE(a.equals(b));
    // The smallest of differences counts, since equals() has no tolerance; equalsEps is the form
    // that has one.
    b.getValue()[14] = 1e-7f;
    EXPECT_FALSE(a.equals(b));
    a.getValue()[0] = kNaN;
    // A shortcut for comparing an object with itself would return true here, so equals() must look
    // at the elements.
    EXPECT_FALSE(a.equals(a));
    // -0 == 0.
    const QvMatrix4f negativeZeros = QvMatrix4f::scale(QvVector3f(-1, 1, 1));
    // Literal zeros are positive, while the scale by -1 left negative ones in its row.
    QvMatrix4f positiveZeros;
    positiveZeros.setValue(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_TRUE(negativeZeros.equals(positiveZeros));
}

TEST(QvMatrix4fCompare, EqualsEpsWithinTheTolerance)
{
    const QvMatrix4f a = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    struct Case {
        int index;
        float value, eps;
        bool expected;
    };
    // The chosen values are exact in binary, so the boundary cases are not blurred by rounding:
    // |1.5 - 1| is exactly 0.5. Index 3 shows that the bottom row is compared too.
    const Case cases[] = {
        {12, 1.5f, 0.5f, true}, // exactly eps apart passes
        {12, 1.5f, 0.25f, false}, {0, 0.75f, 0.25f, true}, {5, 1.0f, 0.0f, true},
        {3, -0.5f, 0.5f, true},   {3, -0.5f, 0.4f, false}, {7, kNaN, 1e30f, false}, // NaN is within no tolerance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value << " eps " << c.eps);
        QvMatrix4f b = a;
        b.getValue()[c.index] = c.value;
        // The result must not depend on which operand is the object, also when one of them holds
        // NaN.
        EXPECT_EQ(a.equalsEps(b, c.eps), c.expected);
        EXPECT_EQ(b.equalsEps(a, c.eps), c.expected);
    }
}

// --- Inversion ------------------------------------------------------------------------------

TEST(QvMatrix4fInverse, CodeZeroChangesNothing)
{
    QvMatrix4f m;
    m.setIdentity();
    m.getValue()[12] = 5;
    m.getValue()[0] = 0; // singular, yet code 0
    const QvMatrix4f before = m;
    // The code alone decides: for TypeIdentity the elements are not examined, so even a singular
    // matrix reports success and stays as it was.
    EXPECT_TRUE(m.inverse());
    EXPECT_TRUE(m.equals(before));
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeIdentity);
}

TEST(QvMatrix4fInverse, TranslationGoesThroughTheGeneralInverse)
{
    QvMatrix4f m = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    EXPECT_TRUE(m.inverse());
    // Unlike the rotation path, this one leaves a plain translation with its three offsets negated
    // and the rest exact.
    expectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1});
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeTranslation);
}

TEST(QvMatrix4fInverse, RotationCodeTakesTheRigidInverse)
{
    // A quarter turn about Z with a translation. The bottom row holds 7 to show that the
    // rigid path neither reads nor writes it, where the general one would.
    const float e[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 7};
    // fromElements is needed because setValue would derive code 6 from the 7 in the bottom row.
    QvMatrix4f m = fromElements(e, QvMatrix4f::TypeRotation);
    EXPECT_TRUE(m.inverse());
    // The rotation part is transposed, and the new translation is minus that transpose times the
    // old one: -(1 * 4) = -4, -(-1 * 3) = 3 and -5.
    expectElements(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -4, 3, -5, 7});
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeRotation);
}

TEST(QvMatrix4fInverse, GeneralInverseForAffineAndGeneralCodes)
{
    QvMatrix4f s = QvMatrix4f::scale(QvVector3f(2, 4, 8), QvVector3f(1, 1, 1));
    QvMatrix4f inv = s;
    EXPECT_TRUE(inv.inverse());
    EXPECT_EQ(inv.getType(), QvMatrix4f::TypeAffine);
    QvMatrix4f product = inv;
    // multLeftBy leaves code 6 on the product, but equalsEps compares elements alone, so it can
    // still match the identity.
    product.multLeftBy(s);
    EXPECT_TRUE(product.equalsEps(QvMatrix4f::m_identity, 1e-6f));
    // The inverse divides the offset from the centre: (3 - 1) / 2 + 1, (5 - 1) / 4 + 1 and (9 - 1)
    // / 8 + 1 are all 2.
    expectVec(inv.multVec3f(QvVector3f(3, 5, 9)), 2, 2, 2);

    QvMatrix4f general(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1);
    EXPECT_EQ(general.getType(), QvMatrix4f::TypeGeneral);
    QvMatrix4f ginv = general;
    EXPECT_TRUE(ginv.inverse());
    float product16[16];
    // multLeftBy would discard both bottom rows, so the full 4x4 product of the kernel is used to
    // check a projective inverse.
    QvMatrixCode::multMatrices(product16, ginv.getValue(), general.getValue());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product16[i], kIdentity[i], 1e-6f) << "element " << i;
}

TEST(QvMatrix4fInverse, SingularMatrixFailsUnchanged)
{
    // The last case pairs an all-zero scale with code 1, so a special code other than identity or
    // rotation does not bypass the singularity check.
    const QvMatrix4f cases[] = {
        QvMatrix4f(1, 1, 0, 0, 2, 2, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1), // code 6
        QvMatrix4f::scale(QvVector3f(1, 0, 1)),                     // code 4
        withCode(QvMatrix4f::scale(QvVector3f(0, 0, 0)), 1),
    };
    for (const QvMatrix4f& c : cases) {
        SCOPED_TRACE(c.getType());
        QvMatrix4f m = c;
        EXPECT_FALSE(m.inverse());
        // The whole object is compared by bytes, so the code must also survive a failed inversion.
        EXPECT_EQ(std::memcmp(&m, &c, sizeof m), 0);
    }
}

TEST(QvMatrix4fTranspose, AllSixteenElementsAndTheCodeStays)
{
    QvMatrix4f m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 1);
    m.transpose3();
    // Storage was column by column, so after the transposition it lists the constructor's
    // arguments in their original order.
    expectElements(m, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 1});
    // The bottom row is now 3, 7, 11, 1, but the code still says affine. A caller who wants
    // operator* to use that row has to call updateMatrixType first.
    EXPECT_EQ(m.getType(), QvMatrix4f::TypeAffine);
    QvMatrix4f t = QvMatrix4f::translation(QvVector3f(1, 2, 3));
    t.transpose3();
    expectElements(t, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});
    EXPECT_EQ(t.getType(), QvMatrix4f::TypeTranslation);
}
