// Tests of the matrix kernel QvMatrixCode, in both families: construction, element-wise
// operations, products, transforms, single-factor multiplications, inversion, determinant and
// projection.
#include "QvMatrixCode.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "MatrixArrays.h"
#include "PluginLoader.h"
#include "QvAssert.h"

namespace {

// Used mainly to give outputs a marker value beforehand, so that elements a function skips, or
// must leave alone, can be told from those it writes.
template <class T>
Mat<T> filled(T value)
{
    Mat<T> m;
    m.fill(value);
    return m;
}

// A well-conditioned matrix: uniform entries in [-1, 1] with 4 added on the diagonal.
template <class T>
Mat<T> randomMatrix(std::mt19937& rng, bool affine)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat<T> m;
    // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal. Those are at least 3, against three
    // other entries of size at most 1 in their row, which keeps the matrix invertible and its
    // determinant positive.
    for (int i = 0; i < 16; ++i)
        m[i] = T(u(rng) + (i % 5 == 0 ? 4.0 : 0.0));
    // Elements 3, 7, 11 and 15 are the bottom row in storage by columns. They are overwritten
    // after all sixteen draws, so the generator advances equally in both modes.
    if (affine) {
        m[3] = m[7] = m[11] = T(0);
        m[15] = T(1);
    }
    return m;
}

// Base bound per family, about 84 float epsilons. Products, inverses and determinants add up more
// rounding and use it times 10 or 100.
template <class T>
double tolerance()
{
    return sizeof(T) == sizeof(float) ? 1e-5 : 1e-12;
}

// Compares values exactly and names the element that differs. Since -0 equals 0 here, tests that
// care about the sign of a zero check signbit separately.
template <class T>
void expectSame(const Mat<T>& got, const Mat<T>& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], expected[i]) << "element " << i;
}

// Carries no state; it only gives the typed tests a suite that is run for both scalar types.
template <class T>
class QvMatrixCodeFamily : public testing::Test {
};
using Families = testing::Types<float, double>;
TYPED_TEST_SUITE(QvMatrixCodeFamily, Families);

} // namespace

// --- Construction -------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeFamily, IdentityScaleTranslate)
{
    using T = TypeParam;
    // The output is filled with a marker before each call, so a setter that relies on what the
    // matrix held before would fail.
    Mat<T> m = filled(T(7));
    QvMatrixCode::setIdentity(m.data());
    expectSame(m, identity<T>());

    const T s[3] = {2, 3, 4};
    m = filled(T(7));
    QvMatrixCode::setScale(m.data(), s);
    expectSame(m, rows<T>({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));

    const T t[3] = {5, 6, 7};
    m = filled(T(9));
    QvMatrixCode::setTranslate(m.data(), t);
    // rows lists the elements row by row as one writes a matrix, while the storage goes by
    // columns. The 5, 6 and 7 at the row ends are therefore elements 12, 13 and 14.
    expectSame(m, rows<T>({1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}));
}

// --- Element-wise operations ----------------------------------------------------------------

TYPED_TEST(QvMatrixCodeFamily, ElementWiseOperations)
{
    using T = TypeParam;
    Mat<T> a, b, out;
    // With a = i + 1 and b = 2i - 5 the sum is 3i - 4 and the difference 6 - i, all small whole
    // numbers that both families hold exactly. Each index has its own value, so swapped elements
    // would show.
    for (int i = 0; i < 16; ++i) {
        a[i] = T(i + 1);
        b[i] = T(2 * i - 5);
    }
    QvMatrixCode::addMatrices(out.data(), a.data(), b.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], T(3 * i - 4));
    QvMatrixCode::subMatrices(out.data(), a.data(), b.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], T(6 - i));
    QvMatrixCode::multMatrixScalar(out.data(), a.data(), T(-0.5));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], T(-(i + 1) / 2.0));
}

TEST(QvMatrixCodeFloat, NegAndAbs)
{
    Mat<float> m, out;
    // Odd indices are negative and even ones are not, so both signs occur and the absolute value
    // of element i is simply i.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i % 2 ? -i : i);
    QvMatrixCode::neg(out.data(), m.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], -m[i]);
    // The loop above cannot tell -0 from 0. This pins down that neg flips the sign of a zero,
    // which subtracting it from 0 would not do.
    EXPECT_TRUE(std::signbit(out[0])); // -0
    QvMatrixCode::abs(out.data(), m.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], float(i));
}

TYPED_TEST(QvMatrixCodeFamily, Transposes)
{
    using T = TypeParam;
    Mat<T> m, out = filled(T(-1));
    for (int i = 0; i < 16; ++i)
        m[i] = T(i);
    QvMatrixCode::transpose(out.data(), m.data());
    // Row r, column c of the input sits at 4 * c + r and has to end up at 4 * r + c; the check
    // walks over all pairs, the diagonal included.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[4 * c + r], m[4 * r + c]);

    out = filled(T(-1));
    // Only the nine elements of the 3x3 part are written. The translation and the bottom row of
    // the output keep their -1, so a caller who needs a full matrix has to set them.
    QvMatrixCode::transposeAffine(out.data(), m.data());
    expectSame(out, rows<T>({0, 1, 2, -1, 4, 5, 6, -1, 8, 9, 10, -1, -1, -1, -1, -1}));

    // A 3x3 matrix is packed into nine elements with a step of 3 between columns, not 4, so it
    // cannot be passed where a 4x4 matrix is expected.
    const T m3[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    T t3[9];
    QvMatrixCode::transposeMatrix3x3(t3, m3);
    const T expected3[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t3[i], expected3[i]);
}

// --- Products -------------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeFamily, ProductThenTransformEqualsTransformsInTurn)
{
    using T = TypeParam;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (int n = 0; n < 50; ++n) {
        // These matrices have a general bottom row, so the full product and the four-component
        // transform are tested with all sixteen elements in use.
        const Mat<T> a = randomMatrix<T>(rng, false), b = randomMatrix<T>(rng, false);
        Mat<T> ab;
        QvMatrixCode::multMatrices(ab.data(), a.data(), b.data());
        const double p[4] = {u(rng), u(rng), u(rng), u(rng)};
        double viaB[4], inTurn[4], direct[4];
        // (a b) p = a (b p): the right factor acts first. The vectors are double in both families,
        // so the float run differs only by the rounding of the stored product.
        QvMatrixCode::multMatrixVec4d(viaB, b.data(), p);
        QvMatrixCode::multMatrixVec4d(inTurn, a.data(), viaB);
        QvMatrixCode::multMatrixVec4d(direct, ab.data(), p);
        // The bound grows with the size of the result, and the added 1 keeps it from shrinking to
        // nothing when the result is near 0.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(direct[i], inTurn[i], 100 * tolerance<T>() * (1 + std::fabs(inTurn[i])));

        const Mat<T> c = randomMatrix<T>(rng, true), d = randomMatrix<T>(rng, true);
        Mat<T> cd;
        QvMatrixCode::multAffineMatrices(cd.data(), c.data(), d.data());
        double viaD[3], affineInTurn[3], affineDirect[3];
        // The affine transform reads p as a point of three components with an implied w of 1, so
        // the fourth value of p plays no part.
        QvMatrixCode::multAffineMatrixVec3d(viaD, d.data(), p);
        QvMatrixCode::multAffineMatrixVec3d(affineInTurn, c.data(), viaD);
        QvMatrixCode::multAffineMatrixVec3d(affineDirect, cd.data(), p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(affineDirect[i], affineInTurn[i], 100 * tolerance<T>() * (1 + std::fabs(affineInTurn[i])));
    }
}

TYPED_TEST(QvMatrixCodeFamily, ProductSumsInOrderInTheFamilysType)
{
    using T = TypeParam;
    // Row 0 of a is (1e8, 1, -1e8, 0), every column of b is (1, 1, 1, 0): in float
    // (1e8 + 1) - 1e8 is 0, in double 1.
    Mat<T> a = identity<T>();
    // Elements 0, 4 and 8 are the first three of row 0. Floats near 1e8 are 8 apart, so adding 1
    // to 1e8 changes nothing, while a double keeps it.
    a[0] = T(1e8);
    a[4] = T(1);
    a[8] = T(-1e8);
    Mat<T> b = filled(T(0));
    for (int c = 0; c < 4; ++c)
        b[4 * c] = b[4 * c + 1] = b[4 * c + 2] = T(1);
    Mat<T> out;
    QvMatrixCode::multMatrices(out.data(), a.data(), b.data());
    // A float product that summed in double, or cancelled the large terms first, would give 1 and
    // fail. The order of the sums and their type are thus part of the contract.
    const T expected = sizeof(T) == sizeof(float) ? T(0) : T(1);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[4 * c], expected) << "column " << c;
    // The affine product has to follow the same order and type of summation.
    QvMatrixCode::multAffineMatrices(out.data(), a.data(), b.data());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out[4 * c], expected) << "column " << c;
}

TYPED_TEST(QvMatrixCodeFamily, AffineProductIgnoresBottomRows)
{
    using T = TypeParam;
    std::mt19937 rng(11);
    Mat<T> a = randomMatrix<T>(rng, true), b = randomMatrix<T>(rng, true);
    Mat<T> clean;
    QvMatrixCode::multAffineMatrices(clean.data(), a.data(), b.data());
    EXPECT_EQ(clean[3], T(0));
    EXPECT_EQ(clean[7], T(0));
    EXPECT_EQ(clean[11], T(0));
    EXPECT_EQ(clean[15], T(1));
    // The bottom rows are taken to be (0, 0, 0, 1) without being read. After they are overwritten
    // with other numbers in both factors, the result must stay exactly the same.
    for (int i : {3, 7, 11, 15}) {
        a[i] = T(5 + i);
        b[i] = T(-3 - i);
    }
    Mat<T> dirty;
    QvMatrixCode::multAffineMatrices(dirty.data(), a.data(), b.data());
    expectSame(dirty, clean);
}

TYPED_TEST(QvMatrixCodeFamily, ThreeByThreeProductMatchesTheUpperLeftBlock)
{
    using T = TypeParam;
    std::mt19937 rng(3);
    const Mat<T> a = randomMatrix<T>(rng, true), b = randomMatrix<T>(rng, true);
    Mat<T> a0 = a, b0 = b;
    // With the translations cleared and the bottom rows already (0, 0, 0, 1), the fourth term of
    // each sum in the 3x3 block is 0. The 4x4 product then serves as an exact reference.
    for (int i : {12, 13, 14})
        a0[i] = b0[i] = T(0);
    Mat<T> ab;
    QvMatrixCode::multMatrices(ab.data(), a0.data(), b0.data());
    T a3[9], b3[9], ab3[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            // Repacks the block from a column step of 4 to one of 3: row 1, column 2 moves from
            // element 9 to element 7.
            a3[3 * c + r] = a[4 * c + r];
            b3[3 * c + r] = b[4 * c + r];
        }
    QvMatrixCode::multMatrices3x3(ab3, a3, b3);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(ab3[3 * c + r], ab[4 * c + r]);
}

TYPED_TEST(QvMatrixCodeFamily, OuterProduct)
{
    using T = TypeParam;
    const T col[3] = {1, 2, 3}, row[3] = {4, 5, -6};
    Mat<T> out = filled(T(9));
    // Row r, column c is col[r] * row[c], so row 1, column 2 is 2 * -6 = -12. The rest is filled
    // up to an affine matrix, with 1 in the corner.
    QvMatrixCode::multColRow(out.data(), col, row);
    expectSame(out, rows<T>({4, 5, -6, 0, 8, 10, -12, 0, 12, 15, -18, 0, 0, 0, 0, 1}));
}

TEST(QvMatrixCodeDouble, OuterProduct3x3)
{
    const double col[3] = {1, 2, 3}, row[3] = {4, 5, -6};
    double out[9];
    QvMatrixCode::multColRow3x3(out, col, row);
    // The expected values are listed in storage order: the first three are the column vector times
    // 4, the next times 5, the last times -6.
    const double expected[9] = {4, 8, 12, 5, 10, 15, -6, -12, -18};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], expected[i]);
}

// --- Transforms -----------------------------------------------------------------------------

TEST(QvMatrixCodeFloat, IdentityTransformReturnsTheInput)
{
    const Mat<float> m = identity<float>();
    // For the identity each sum adds only zeros to the input and w is 1, so the result must be
    // equal and not just close. The tiny 1e-30 would be lost if anything else were added along the
    // way.
    const float v[3] = {1.5f, -2.25f, 1e-30f};
    float out[3];
    QvMatrixCode::multMatrixVec3f(out, m.data(), v);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], v[i]);
    QvMatrixCode::multAffineMatrixVec3f(out, m.data(), v);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], v[i]);
}

TYPED_TEST(QvMatrixCodeFamily, ProjectiveTransformDividesByW)
{
    using T = TypeParam;
    // Translation (2, 4, 6) and a bottom row (0, 0, 1, 1): w = z + 1.
    const Mat<T> m = rows<T>({1, 0, 0, 2, 0, 1, 0, 4, 0, 0, 1, 6, 0, 0, 1, 1});
    const double v[3] = {1, 2, 3};
    double out[3];
    QvMatrixCode::multMatrixVec3d(out, m.data(), v);
    // For (1, 2, 3) w is 3 + 1 = 4, and the sums before the division are 1 + 2, 2 + 4 and 3 + 6.
    EXPECT_EQ(out[0], 3.0 / 4.0);
    EXPECT_EQ(out[1], 6.0 / 4.0);
    EXPECT_EQ(out[2], 9.0 / 4.0);
    // The affine transform ignores the bottom row.
    QvMatrixCode::multAffineMatrixVec3d(out, m.data(), v);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[2], 9.0);
    // Treated as a direction the vector is not moved by the translation and not divided by w. The
    // 3x3 part is the identity here, so it comes back unchanged.
    QvMatrixCode::multAffineMatrixVec3dAsDir(out, m.data(), v);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_EQ(out[2], 3.0);
    // The fourth component scales the translation: 1 + 2 * 2 = 5, 2 + 4 * 2 = 10, 3 + 6 * 2 = 15,
    // and w is 3 + 2 = 5. The result stays homogeneous; no division takes place.
    const double h[4] = {1, 2, 3, 2};
    double out4[4];
    QvMatrixCode::multMatrixVec4d(out4, m.data(), h);
    EXPECT_EQ(out4[0], 5.0);
    EXPECT_EQ(out4[1], 10.0);
    EXPECT_EQ(out4[2], 15.0);
    EXPECT_EQ(out4[3], 5.0);
}

TYPED_TEST(QvMatrixCodeFamily, ZeroWGivesTheZeroVector)
{
    using T = TypeParam;
    // A bottom row of zeros makes w = 0 for every point. The result is then the zero vector, with
    // no infinities and no 9s left over, so callers cannot tell this case from a point that really
    // lands at the origin.
    Mat<T> m = rows<T>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0});
    const double v[3] = {1, 2, 3};
    double out[3] = {9, 9, 9};
    QvMatrixCode::multMatrixVec3d(out, m.data(), v);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
    // w = x - y + 1 vanishes at (3, 4, *).
    m = rows<T>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -1, 0, 1});
    // Here w = 3 - 4 + 1 = 0 although the bottom row is not zero, so the test has to be on the
    // computed w and not on the matrix.
    const double v2[3] = {3, 4, 5};
    out[0] = 9;
    QvMatrixCode::multMatrixVec3d(out, m.data(), v2);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST(QvMatrixCodeFloat, FloatTransformsComputeInDouble)
{
    // Row 0 is (1, 1, -1 | 0); for (1e8, 1, 1e8) float sums would give 0, double sums 1.
    const Mat<float> m = rows<float>({1, 1, -1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The sum is 1e8 + 1 - 1e8. The functions take and return floats, but the sums in between must
    // be double for the 1 to survive, unlike the matrix products, which stay in the type of their
    // family.
    const float v[3] = {1e8f, 1, 1e8f};
    float out[3];
    QvMatrixCode::multMatrixVec3f(out, m.data(), v);
    EXPECT_EQ(out[0], 1.0f);
    QvMatrixCode::multAffineMatrixVec3f(out, m.data(), v);
    EXPECT_EQ(out[0], 1.0f);
    QvMatrixCode::multAffineMatrixVec3fAsDir(out, m.data(), v);
    EXPECT_EQ(out[0], 1.0f);
    const float v4[4] = {1e8f, 1, 1e8f, 1};
    float out4[4];
    QvMatrixCode::multMatrixVec4f(out4, m.data(), v4);
    EXPECT_EQ(out4[0], 1.0f);
    // One rounding per result: 1/3 in double, then to float.
    const Mat<float> third = rows<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3});
    const float one[3] = {1, 1, 1};
    // The bottom row gives w = 3 without touching the sums, so this isolates the division and the
    // rounding after it.
    QvMatrixCode::multMatrixVec3f(out, third.data(), one);
    EXPECT_EQ(out[0], float(1.0 / 3.0));
}

// --- Single-factor multiplications ---------------------------------------------------------

TYPED_TEST(QvMatrixCodeFamily, SingleFactorsEqualTheFullProducts)
{
    using T = TypeParam;
    // Small integers: every product and sum is exact, so the orders of summation agree.
    const Mat<T> m = rows<T>({1, 2, 3, 4, -5, 6, 7, 8, 9, -1, 2, 3, 0, 0, 0, 1});
    const T t[3] = {2, -3, 5}, s[3] = {2, -1, 3};
    Mat<T> tm, sm, expected;
    QvMatrixCode::setTranslate(tm.data(), t);
    QvMatrixCode::setScale(sm.data(), s);

    // The single-factor functions work in place, so each block starts again from a copy of m and
    // builds the reference as a full product in the same order.
    Mat<T> got = m;
    // Only the translation changes: (4, 8, 3) plus (2, -3, 5) is (6, 5, 8).
    QvMatrixCode::multLeftByTranslate(got.data(), t);
    QvMatrixCode::multMatrices(expected.data(), tm.data(), m.data());
    expectSame(got, expected);

    got = m;
    // Here t passes through the 3x3 part first. For row 0 the new translation is 1 * 2 + 2 * -3 +
    // 3 * 5 + 4 = 15.
    QvMatrixCode::multRightByTranslate(got.data(), t);
    QvMatrixCode::multMatrices(expected.data(), m.data(), tm.data());
    expectSame(got, expected);

    got = m;
    // A scale on the left multiplies rows, translation included: row 1 changes from (-5, 6, 7, 8)
    // to (5, -6, -7, -8).
    QvMatrixCode::multLeftByScale(got.data(), s);
    QvMatrixCode::multMatrices(expected.data(), sm.data(), m.data());
    expectNear(got, expected, 0.0);

    got = m;
    // A scale on the right multiplies the first three columns and leaves the translation as it is.
    QvMatrixCode::multRightByScale(got.data(), s);
    QvMatrixCode::multMatrices(expected.data(), m.data(), sm.data());
    expectSame(got, expected);
}

TYPED_TEST(QvMatrixCodeFamily, SingleFactorsLeaveTheBottomRow)
{
    using T = TypeParam;
    Mat<T> m;
    // Elements 3, 7, 11 and 15 are 4, 8, 12 and 16, not the (0, 0, 0, 1) of an affine matrix. A
    // full product with the right scale would turn element 3 from 4 into 8; these functions must
    // leave it alone.
    for (int i = 0; i < 16; ++i)
        m[i] = T(i + 1);
    const T v[3] = {2, 3, 4};
    Mat<T> got = m;
    QvMatrixCode::multLeftByScale(got.data(), v);
    QvMatrixCode::multRightByScale(got.data(), v);
    QvMatrixCode::multLeftByTranslate(got.data(), v);
    QvMatrixCode::multRightByTranslate(got.data(), v);
    for (int i : {3, 7, 11, 15})
        EXPECT_EQ(got[i], m[i]) << "element " << i;
    // Only the translation moves under a left translation.
    got = m;
    QvMatrixCode::multLeftByTranslate(got.data(), v);
    // The first twelve elements are the first three columns. In a full product the nonzero bottom
    // row would be added into them here.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(got[i], m[i]);
    // multRightByTranslate adds to the existing translation after the products.
    got = m;
    QvMatrixCode::multRightByTranslate(got.data(), v);
    // Row 0 of the 3x3 part is (1, 5, 9) and the old translation 13, so the result is 13 + 2 + 15
    // + 36 = 66.
    EXPECT_EQ(got[12], T(13 + (1 * 2 + 5 * 3 + 9 * 4)));
}

TYPED_TEST(QvMatrixCodeFamily, ScalingByANegativeFactorTurnsZerosNegative)
{
    using T = TypeParam;
    Mat<T> m = identity<T>();
    const T s[3] = {-1, 2, 3};
    // The whole row is multiplied, zeros included, so row 0 with its translation becomes negative
    // zeros while row 1 keeps positive ones. Skipping zeros as a shortcut would change these
    // signs.
    QvMatrixCode::multLeftByScale(m.data(), s);
    EXPECT_EQ(m[0], T(-1));
    EXPECT_TRUE(std::signbit(m[4])); // 0 * -1
    EXPECT_TRUE(std::signbit(m[12]));
    EXPECT_FALSE(std::signbit(m[1]));
}

TYPED_TEST(QvMatrixCodeFamily, AxisRotationsEqualProductsWithRotationMatrices)
{
    using T = TypeParam;
    const double a = 0.7, c = std::cos(a), s = std::sin(a);
    // The reference matrices are written out with the right-handed signs, so the functions are
    // checked against the convention and not only against each other.
    const Mat<T> rx = rows<T>({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1});
    const Mat<T> ry = rows<T>({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1});
    const Mat<T> rz = rows<T>({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    using Rotate = void (*)(T*, T);
    struct Case {
        const char* name;
        Rotate left, right;
        // A reference to one of the matrices above, which live until the end of the test, so the
        // table may point to them without copying.
        const Mat<T>& r;
    };
    // Initialising a member of type Rotate selects the overload for T from each pair of functions
    // with the same name.
    const Case cases[] = {
        {"X", QvMatrixCode::multLeftByRotateX, QvMatrixCode::multRightByRotateX, rx},
        {"Y", QvMatrixCode::multLeftByRotateY, QvMatrixCode::multRightByRotateY, ry},
        {"Z", QvMatrixCode::multLeftByRotateZ, QvMatrixCode::multRightByRotateZ, rz},
    };
    std::mt19937 rng(5);
    // This matrix is not affine, so in the product with the rotation on the right the bottom row
    // changes as well. The right rotations have to handle it, unlike the right scale and
    // translation.
    const Mat<T> m = randomMatrix<T>(rng, false);
    for (const Case& k : cases) {
        // Adds the name of the axis to the messages of all checks inside this pass of the loop.
        SCOPED_TRACE(k.name);
        Mat<T> got = m, expected;
        k.left(got.data(), T(a));
        QvMatrixCode::multMatrices(expected.data(), k.r.data(), m.data());
        expectNear(got, expected, 10 * tolerance<T>());
        // A rotation on the left mixes two of the rows 0 to 2 only, so the bottom row must keep
        // its exact values and not just approximate ones.
        for (int i : {3, 7, 11, 15})
            EXPECT_EQ(got[i], m[i]); // row 3 untouched

        got = m;
        k.right(got.data(), T(a));
        QvMatrixCode::multMatrices(expected.data(), m.data(), k.r.data());
        expectNear(got, expected, 10 * tolerance<T>());
    }
}

TEST(QvMatrixCodeFloat, RotationComputesInDoubleAndRoundsOnce)
{
    Mat<float> m;
    // None of the values is 0 or repeated, so a wrong row or a lost term changes the result.
    for (int i = 0; i < 16; ++i)
        m[i] = 1.0f + 0.1f * float(i);
    const float a = 0.3f;
    const double c = std::cos(double(a)), s = std::sin(double(a));
    Mat<float> got = m;
    QvMatrixCode::multLeftByRotateX(got.data(), a);
    for (int col = 0; col < 4; ++col) {
        // Both old values are taken from the untouched m. The function works in place and needs
        // both of them for both results, so it has to read the pair before it writes either one.
        const double r1 = m[4 * col + 1], r2 = m[4 * col + 2];
        // Exact equality holds only if sine, cosine, products and sum are all formed in double and
        // rounded to float at the very end.
        EXPECT_EQ(got[4 * col + 1], float(c * r1 - s * r2));
        EXPECT_EQ(got[4 * col + 2], float(s * r1 + c * r2));
    }
}

TEST(QvMatrixCodeFloat, QuarterTurnAboutZTakesXToY)
{
    Mat<float> m = identity<float>();
    // The nearest float to pi / 2 is about 4.4e-8 too large, so its cosine is about -4.4e-8 and X
    // is not exactly 0, while the sine rounds to exactly 1.
    QvMatrixCode::multLeftByRotateZ(m.data(), 1.5707963f);
    const float x[3] = {1, 0, 0};
    float out[3];
    QvMatrixCode::multAffineMatrixVec3f(out, m.data(), x);
    EXPECT_NEAR(out[0], 0.0f, 1e-7f);
    EXPECT_EQ(out[1], 1.0f);
}

// --- Inversion ------------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeFamily, InverseTimesMatrixIsTheIdentity)
{
    using T = TypeParam;
    std::mt19937 rng(42);
    for (int n = 0; n < 100; ++n) {
        const Mat<T> m = randomMatrix<T>(rng, false);
        Mat<T> inv, product;
        // Has to succeed before going on: after a failure inv would hold no values to multiply
        // with.
        ASSERT_TRUE(QvMatrixCode::inverseMatrix(inv.data(), m.data()));
        // Both orders are checked, as rounding differs between inv . m and m . inv.
        QvMatrixCode::multMatrices(product.data(), inv.data(), m.data());
        expectNear(product, identity<T>(), 10 * tolerance<T>());
        QvMatrixCode::multMatrices(product.data(), m.data(), inv.data());
        expectNear(product, identity<T>(), 10 * tolerance<T>());
    }
}

TYPED_TEST(QvMatrixCodeFamily, InverseNeedsPivoting)
{
    using T = TypeParam;
    // A signed permutation: every leading element is 0 until rows are swapped. Its inverse
    // is its transpose, exactly.
    const Mat<T> m = rows<T>({0, 0, 2, 0, 0, 0, 0, -1, 4, 0, 0, 0, 0, 1, 0, 0});
    Mat<T> inv;
    ASSERT_TRUE(QvMatrixCode::inverseMatrix(inv.data(), m.data()));
    // Each entry moves to its transposed place and turns into its reciprocal: the 2 in row 0,
    // column 2 becomes 0.5 in row 2, column 0, and the 4 becomes 0.25. All are powers of two up to
    // sign, so the values are exact.
    expectSame(inv, rows<T>({0, 0, 0.25, 0, 0, 0, 0, 1, 0.5, 0, 0, 0, 0, -1, 0, 0}));
    // The temporary identity lives until the end of the whole expression, long enough for the call
    // to read it.
    ASSERT_TRUE(QvMatrixCode::inverseMatrix(inv.data(), identity<T>().data()));
    expectSame(inv, identity<T>());
}

TYPED_TEST(QvMatrixCodeFamily, InversePivotsOnTheLargestElement)
{
    using T = TypeParam;
    // The leading element 1e-20 is not 0, but eliminating with it would lose the other rows;
    // the exact inverse of [[e, 1], [1, 1]] is [[-1, 1], [1, -e]] / (1 - e).
    const Mat<T> m = rows<T>({1e-20, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    Mat<T> inv, product;
    // Eliminating with 1e-20 would replace the 1 below it by 1 - 1e20, which rounds to -1e20 and
    // loses the 1. Choosing the larger element of the column as the pivot avoids this.
    ASSERT_TRUE(QvMatrixCode::inverseMatrix(inv.data(), m.data()));
    EXPECT_NEAR(double(inv[0]), -1.0, tolerance<T>());
    EXPECT_NEAR(double(inv[4]), 1.0, tolerance<T>());
    QvMatrixCode::multMatrices(product.data(), inv.data(), m.data());
    expectNear(product, identity<T>(), tolerance<T>());

    // The same pair of rows in the 3x3 version, which has to choose its pivot by size too. The
    // matrix is symmetric, so the order of storage does not matter here.
    const double m3[9] = {1e-20, 1, 0, 1, 1, 0, 0, 0, 1};
    double inv3[9];
    ASSERT_TRUE(QvMatrixCode::inverseMatrix3x3(inv3, m3));
    EXPECT_NEAR(inv3[0], -1.0, 1e-12);
}

TYPED_TEST(QvMatrixCodeFamily, SingularInverseFailsAndLeavesTheOutput)
{
    using T = TypeParam;
    const Mat<T> sentinel = filled(T(42));
    // Two equal columns; then a matrix of rank 3 whose last pivot vanishes after elimination;
    // then the zero matrix.
    const Mat<T> singular[] = {
        rows<T>({1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 0, 0, 0, 1}),
        rows<T>({1, 2, 3, 4, 2, 4, 7, 8, 1, 0, 1, 0, 3, 6, 10, 12}),
        filled(T(0)),
    };
    for (const Mat<T>& m : singular) {
        // The output has to stay as it was when the inversion fails, also when this is found only
        // at the last pivot. In the second matrix row 3 is the sum of rows 0 and 1: (1 + 2, 2 + 4,
        // 3 + 7, 4 + 8).
        Mat<T> out = sentinel;
        EXPECT_FALSE(QvMatrixCode::inverseMatrix(out.data(), m.data()));
        expectSame(out, sentinel);
    }
    // inverse3 and inverseAffine look at the 3x3 part only.
    Mat<T> singular3 = identity<T>();
    // Elements 8, 9 and 10 are column 2. With that column zero the 3x3 part has no inverse,
    // whatever stands in the corner.
    singular3[8] = singular3[9] = singular3[10] = T(0);
    singular3[15] = T(3);
    Mat<T> out = sentinel;
    EXPECT_FALSE(QvMatrixCode::inverse3(out.data(), singular3.data()));
    EXPECT_FALSE(QvMatrixCode::inverseAffine(out.data(), singular3.data()));
    expectSame(out, sentinel);
}

TEST(QvMatrixCodeDouble, InverseMatrix3x3)
{
    const double m[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    double inv[9], product[9];
    ASSERT_TRUE(QvMatrixCode::inverseMatrix3x3(inv, m));
    // The diagonal of a packed 3x3 matrix is at elements 0, 4 and 8, which is what i % 4 == 0
    // selects below.
    QvMatrixCode::multMatrices3x3(product, inv, m);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0 : 0.0, 1e-15);
    // The second triple is twice the first, so the matrix is singular although it has no zero row
    // or column. The 7s must survive the failed call.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    double out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(QvMatrixCode::inverseMatrix3x3(out, singular));
    for (double v : out)
        EXPECT_EQ(v, 7.0);
}

TYPED_TEST(QvMatrixCodeFamily, Inverse3AndInverseAffine)
{
    using T = TypeParam;
    std::mt19937 rng(9);
    for (int n = 0; n < 20; ++n) {
        Mat<T> m = randomMatrix<T>(rng, true);
        Mat<T> out = filled(T(42));
        ASSERT_TRUE(QvMatrixCode::inverse3(out.data(), m.data()));
        // inverse3 writes a complete matrix: besides the inverted 3x3 part it clears the
        // translation and the bottom row and sets the corner to 1.
        for (int i : {12, 13, 14, 3, 7, 11})
            EXPECT_EQ(out[i], T(0));
        EXPECT_EQ(out[15], T(1));
        Mat<T> linear = m, product;
        // inverse3 drops the translation of m, so its result undoes only the linear part, and the
        // reference product needs the translation removed.
        linear[12] = linear[13] = linear[14] = T(0);
        QvMatrixCode::multMatrices(product.data(), out.data(), linear.data());
        expectNear(product, identity<T>(), 10 * tolerance<T>());

        // inverseAffine undoes the translation too, so here the product is taken with the complete
        // m.
        ASSERT_TRUE(QvMatrixCode::inverseAffine(out.data(), m.data()));
        QvMatrixCode::multAffineMatrices(product.data(), out.data(), m.data());
        expectNear(product, identity<T>(), 10 * tolerance<T>());
        // The translation is -(A^-1 t), formed from the inverted 3x3 part.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[12 + i], -out[i] * m[12] - out[4 + i] * m[13] - out[8 + i] * m[14]);
    }
}

TYPED_TEST(QvMatrixCodeFamily, InverseRotateAndRigidInverse)
{
    using T = TypeParam;
    // A rotation (a signed permutation, so every product is exact) and a translation.
    const Mat<T> m = rows<T>({0, -1, 0, 3, 1, 0, 0, -2, 0, 0, 1, 5, 0, 0, 0, 1});
    Mat<T> out = filled(T(42));
    // Takes the transpose as the inverse, which is right only for a rotation. It writes just the
    // nine elements of the 3x3 part; the 42s around them have to stay.
    EXPECT_TRUE(QvMatrixCode::inverseRotate(out.data(), m.data()));
    expectSame(out, rows<T>({0, 1, 0, 42, -1, 0, 0, 42, 0, 0, 1, 42, 42, 42, 42, 42}));

    out = filled(T(42));
    // Also writes the translation as minus the transposed rotation applied to (3, -2, 5): that
    // gives (-2, -3, 5), negated (2, 3, -5). The bottom row is still left alone.
    EXPECT_TRUE(QvMatrixCode::inverseRotateAndTr(out.data(), m.data()));
    expectSame(out, rows<T>({0, 1, 0, 2, -1, 0, 0, 3, 0, 0, 1, -5, 42, 42, 42, 42}));
    // Since the bottom row was not written, it has to be completed by hand before the result can
    // be used as a full matrix.
    out[3] = out[7] = out[11] = T(0);
    out[15] = T(1);
    Mat<T> product;
    QvMatrixCode::multMatrices(product.data(), out.data(), m.data());
    expectSame(product, identity<T>());
}

TYPED_TEST(QvMatrixCodeFamily, InverseScale)
{
    using T = TypeParam;
    Mat<T> m = rows<T>({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1});
    Mat<T> out = filled(T(42));
    // The form with two arguments fills the whole output, so none of the 42s may remain.
    ASSERT_TRUE(QvMatrixCode::inverseScale(out.data(), m.data()));
    expectSame(out, rows<T>({0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, T(1.0 / 5.0), 0, 0, 0, 0, 1}));

    // In place only the three diagonal elements change.
    Mat<T> inPlace;
    // Element i holds i + 2, so the diagonal is 2, 7 and 12 and the other elements are nonzero
    // values whose change would be noticed.
    for (int i = 0; i < 16; ++i)
        inPlace[i] = T(i + 2);
    Mat<T> expected = inPlace;
    expected[0] = T(1.0 / 2.0);
    expected[5] = T(1.0 / 7.0);
    expected[10] = T(1.0 / 12.0);
    ASSERT_TRUE(QvMatrixCode::inverseScale(inPlace.data()));
    expectSame(inPlace, expected);

    // A zero in any of the three diagonal places makes the scale impossible to invert, so each
    // place is tried in turn.
    for (int zero : {0, 5, 10}) {
        Mat<T> z = m;
        z[zero] = T(0);
        Mat<T> sentinel = filled(T(42));
        EXPECT_FALSE(QvMatrixCode::inverseScale(sentinel.data(), z.data()));
        expectSame(sentinel, filled(T(42)));
        const Mat<T> before = z;
        // In place this needs all three factors checked before the first write: with the zero in
        // element 10, elements 0 and 5 would otherwise already be inverted when the call fails.
        EXPECT_FALSE(QvMatrixCode::inverseScale(z.data()));
        expectSame(z, before);
    }
}

TYPED_TEST(QvMatrixCodeFamily, InverseTranslate)
{
    using T = TypeParam;
    Mat<T> m;
    for (int i = 0; i < 16; ++i)
        m[i] = T(i + 1);
    Mat<T> out = filled(T(42));
    EXPECT_TRUE(QvMatrixCode::inverseTranslate(out.data(), m.data()));
    // The form with two arguments takes only the translation (13, 14, 15) from m and writes a pure
    // translation matrix; the rest of m does not reach the output.
    expectSame(out, rows<T>({1, 0, 0, -13, 0, 1, 0, -14, 0, 0, 1, -15, 0, 0, 0, 1}));
    Mat<T> expected = m;
    expected[12] = T(-13);
    expected[13] = T(-14);
    expected[14] = T(-15);
    // In place only the three translation elements change sign, and the others keep their values,
    // even where m is no pure translation.
    EXPECT_TRUE(QvMatrixCode::inverseTranslate(m.data()));
    expectSame(m, expected);
}

// --- Determinant ----------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeFamily, Determinant)
{
    using T = TypeParam;
    EXPECT_EQ(QvMatrixCode::det4(identity<T>().data()), T(1));
    // Two row swaps bring this to diagonal form, so the sign stays and the determinant is 2 * -1 *
    // 4 * 1 = -8. The leading 0 also shows that no division by it may happen.
    EXPECT_EQ(QvMatrixCode::det4(rows<T>({0, 0, 2, 0, 0, 0, 0, -1, 4, 0, 0, 0, 0, 1, 0, 0}).data()), T(-8));
    // For a triangular matrix the determinant is the product of the diagonal: 2 * 3 * -1 * 5 =
    // -30.
    EXPECT_EQ(QvMatrixCode::det4(rows<T>({2, 7, 1, 8, 0, 3, 5, 2, 0, 0, -1, 4, 0, 0, 0, 5}).data()), T(-30));
    // Columns 0 and 1 are equal. With whole numbers this small the terms cancel exactly, so 0 is
    // expected and not just a small value.
    EXPECT_EQ(QvMatrixCode::det4(rows<T>({1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 1, 1, 0, 1}).data()), T(0));
    std::mt19937 rng(13);
    for (int n = 0; n < 20; ++n) {
        const Mat<T> a = randomMatrix<T>(rng, false), b = randomMatrix<T>(rng, false);
        Mat<T> ab;
        QvMatrixCode::multMatrices(ab.data(), a.data(), b.data());
        const double da = QvMatrixCode::det4(a.data()), db = QvMatrixCode::det4(b.data());
        // The determinants are in the order of 4^4 = 256 and their product near 65000, so the
        // bound has to be relative. It may use da * db without an absolute value because
        // randomMatrix gives positive determinants.
        EXPECT_NEAR(double(QvMatrixCode::det4(ab.data())), da * db, 100 * tolerance<T>() * da * db);
    }
}

// --- Projection -----------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeFamily, ProjectionMovesPointsAlongDirOntoThePlane)
{
    using T = TypeParam;
    const T n[3] = {0, 0, 1}, dir[3] = {1, 0, 1};
    Mat<T> m = filled(T(42));
    // The plane is given as n . p + d = 0, so d = -2 stands for z = 2. A point moves by -(n . p +
    // d) / (n . dir) times dir, and here n . dir is 1.
    QvMatrixCode::setProjection(m.data(), n, T(-2), dir); // the plane z = 2
    expectSame(m, rows<T>({1, 0, -1, 2, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1}));
    // The point is 3 above the plane, so it moves by -3 * (1, 0, 1) to (-3, 0, 2).
    const double p[3] = {0, 0, 5};
    double out[3];
    QvMatrixCode::multAffineMatrixVec3d(out, m.data(), p);
    EXPECT_EQ(out[0], -3.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 2.0);

    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The normal has length 1 and n2 . dir2 is 0.6 - 2.4 = -1.8, so the direction is oblique and
    // points against the normal, with a division that is not by 1.
    const T n2[3] = {T(0.6), T(0), T(0.8)}, dir2[3] = {T(1), T(2), T(-3)};
    QvMatrixCode::setProjection(m.data(), n2, T(0.5), dir2);
    for (int k = 0; k < 20; ++k) {
        const double q[3] = {u(rng), u(rng), u(rng)};
        QvMatrixCode::multAffineMatrixVec3d(out, m.data(), q);
        // The projected point must satisfy the equation of the plane, with the same 0.5 that was
        // passed in.
        EXPECT_NEAR(double(n2[0]) * out[0] + double(n2[1]) * out[1] + double(n2[2]) * out[2] + 0.5, 0.0,
                    10 * tolerance<T>());
        // out - q is parallel to dir.
        const double d0 = out[0] - q[0], d1 = out[1] - q[1], d2 = out[2] - q[2];
        // Two components of the cross product are enough: since dir2[0] is 1, they give d1 = 2 *
        // d0 and d2 = -3 * d0, which makes the shift a multiple of dir2.
        EXPECT_NEAR(d0 * double(dir2[1]) - d1 * double(dir2[0]), 0.0, 10 * tolerance<T>());
        EXPECT_NEAR(d2 * double(dir2[0]) - d0 * double(dir2[2]), 0.0, 10 * tolerance<T>());
    }
}

TYPED_TEST(QvMatrixCodeFamily, DirectionParallelToThePlaneLeavesTheMatrix)
{
    using T = TypeParam;
    // n . dir is 0, so moving along dir never reaches the plane and the factor 1 / (n . dir) does
    // not exist. The matrix must keep its old contents completely, so a caller has to give it a
    // sensible value beforehand.
    const T n[3] = {0, 0, 1}, dir[3] = {1, 1, 0};
    Mat<T> m = filled(T(42));
    QvMatrixCode::setProjection(m.data(), n, T(3), dir);
    expectSame(m, filled(T(42)));
}

// --- Precision conversions ------------------------------------------------------------------

TEST(QvMatrixCodeCopies, BlocksAndPrecisions)
{
    Mat<float> f;
    for (int i = 0; i < 16; ++i)
        f[i] = 0.1f * float(i + 1);
    Mat<double> d;
    // Widening a float to double is exact, so the way back to float below must return the very
    // same values.
    QvMatrixCode::copyMat4fToMat4d(d.data(), f.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d[i], double(f[i]));
    Mat<float> back;
    QvMatrixCode::copyMat4dToMat4f(back.data(), d.data());
    expectSame(back, f);

    double d3[9];
    float f3[9];
    // These copies drop the translation and the bottom row and pack the 3x3 part with a column
    // step of 3. The three calls cover widening, plain copying in float and plain copying in
    // double.
    QvMatrixCode::copyMat4fToMat3d(d3, f.data());
    QvMatrixCode::copyMat4fToMat3f(f3, f.data());
    double dd3[9];
    QvMatrixCode::copyMat4dToMat3d(dd3, d.data());
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(d3[3 * c + r], double(f[4 * c + r]));
            EXPECT_EQ(f3[3 * c + r], f[4 * c + r]);
            EXPECT_EQ(dd3[3 * c + r], d[4 * c + r]);
        }

    // 9.1 has no exact binary form and rounds differently in float and double, so the last element
    // shows in which precision a value was copied.
    const double m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9.1};
    Mat<float> f4 = filled(42.0f);
    // Going from nine elements to sixteen fills in a zero translation and the bottom row (0, 0, 0,
    // 1), so the 42s have to vanish.
    QvMatrixCode::copyMat3dToMat4f(f4.data(), m3);
    expectSame(f4, rows<float>({1, 4, 7, 0, 2, 5, 8, 0, 3, 6, float(9.1), 0, 0, 0, 0, 1}));
    Mat<double> d4 = filled(42.0);
    QvMatrixCode::copyMat3dToMat4d(d4.data(), m3);
    expectSame(d4, rows<double>({1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9.1, 0, 0, 0, 0, 1}));
    const float mf3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    QvMatrixCode::copyMat3fToMat4f(f4.data(), mf3);
    expectSame(f4, rows<float>({1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1}));

    float f9[9];
    double d9[9];
    QvMatrixCode::copyMat3dToMat3f(f9, m3);
    QvMatrixCode::copyMat3fToMat3d(d9, f9);
    EXPECT_EQ(f9[8], float(9.1));
    // Once the value has passed through float, widening does not bring back the lost digits: the
    // result is about 9.1000004, not the 9.1 it started from.
    EXPECT_EQ(d9[8], double(float(9.1)));
}

// --- Export ---------------------------------------------------------------------------------

TEST(QvMatrixCodeExport, BothFamiliesWorkThroughThePlugin)
{
    PluginLoader plugin;
    using InverseF = bool (*)(float*, const float*);
    using InverseD = bool (*)(double*, const double*);
    // The names differ only in the pointer types they encode, so this looks up two overloads of
    // one function. The casts must repeat those types, since the lookup itself cannot check them.
    auto inverseF = reinterpret_cast<InverseF>(plugin.symbol("_ZN12QvMatrixCode13inverseMatrixEPfPKf"));
    auto inverseD = reinterpret_cast<InverseD>(plugin.symbol("_ZN12QvMatrixCode13inverseMatrixEPdPKd"));
    // A null pointer has to stop the test here, before it is called.
    ASSERT_NE(inverseF, nullptr);
    ASSERT_NE(inverseD, nullptr);
    const Mat<float> mf = rows<float>({2, 0, 0, 1, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});
    Mat<float> outF;
    EXPECT_TRUE(inverseF(outF.data(), mf.data()));
    EXPECT_EQ(outF[0], 0.5f);
    // The matrix maps x to 2x + 1, so the inverse maps x to 0.5x - 0.5: the translation has to be
    // scaled as well as negated.
    EXPECT_EQ(outF[12], -0.5f);
    const Mat<double> md = rows<double>({2, 0, 0, 1, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});
    Mat<double> outD;
    EXPECT_TRUE(inverseD(outD.data(), md.data()));
    EXPECT_EQ(outD[10], 0.125);
    // These are only looked up, not called. They cover functions beyond the two used above: a 3x3
    // form, a vector transform and the determinant.
    EXPECT_NE(plugin.symbol("_ZN12QvMatrixCode16inverseMatrix3x3EPdPKd"), nullptr);
    EXPECT_NE(plugin.symbol("_ZN12QvMatrixCode15multMatrixVec3fEPfPKfS2_"), nullptr);
    EXPECT_NE(plugin.symbol("_ZN12QvMatrixCode4det4EPKd"), nullptr);
}

#if QV_ASSERTS_ACTIVE
// A product written into one of its factors would read elements it has already overwritten,
// and points that partly overlap their output would be read after they were placed.
TEST(QvMatrixCodeDeathTest, OutputsThatAreInputsStopTheProgram)
{
    float a[16] = {};
    float b[16] = {};
    QvMatrixCode::setIdentity(a);
    QvMatrixCode::setIdentity(b);
    // The statement runs in a child process that is expected to end with this message, so the
    // arrays here stay as they are for the checks that follow.
    EXPECT_DEATH(QvMatrixCode::multMatrices(a, a, b),
                 "precondition failed: QvMatrixCode::multMatrices: the output is an input");
    float points[12] = {};
    // Three points of three floats are read from elements 0 to 8 and written to 3 to 11, so
    // elements 3 to 8 are shared. Writing the first result would destroy the second input point.
    EXPECT_DEATH(QvMatrixCode::multAffineMatrixVec3fArray(points + 3, a, points, 3),
                 "the output points partly overlap the input ones");
    // In place is allowed.
    for (int i = 0; i < 12; ++i)
        points[i] = static_cast<float>(i);
    // Element 14 is the Z translation. It makes the call in place change something: the last point
    // goes from (9, 10, 11) to (9, 10, 11.5).
    a[14] = 0.5f;
    QvMatrixCode::multAffineMatrixVec3fArray(points, a, points, 4);
    EXPECT_EQ(points[10], 10.0f);
    EXPECT_EQ(points[11], 11.5f);
}
#endif
