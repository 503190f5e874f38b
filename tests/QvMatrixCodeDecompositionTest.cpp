// Tests of the matrix kernel's affine decomposition, symmetric 3x3 eigen-solvers and fast
// inverse square root.
#include "QvMatrixCode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

#include "MatrixArrays.h"
#include "PluginLoader.h"

namespace {

// Base tolerance for each element type. Tests multiply it by 10 or 100 where more operations add
// up their rounding.
template <class T>
double tolerance()
{
    return sizeof(T) == sizeof(float) ? 1e-5 : 1e-12;
}

// The determinant of the upper 3x3 part is a * b * c, which the threshold test uses to place it
// precisely.
template <class T>
Mat<T> diagonal(T a, T b, T c)
{
    Mat<T> m = identity<T>();
    m[0] = a;
    m[5] = b;
    m[10] = c;
    return m;
}

// The fixture holds no state. It exists so that each typed test below runs once for float and once
// for double.
template <class T>
class QvMatrixCodeFactor : public testing::Test {
};
using Families = testing::Types<float, double>;
TYPED_TEST_SUITE(QvMatrixCodeFactor, Families);

// The parts factor writes, filled with a marker first so that unwritten ones show.
template <class T>
struct Factored {
    // The stretch is so, s and so transposed, r is the rotation applied after it, and proj is the
    // projective part.
    Mat<T> so, r, proj;
    T s[3], t[3];
    bool ok;

    // Runs factor at once, so a test can read the results straight after construction and must
    // check ok before relying on so, s or r.
    explicit Factored(const Mat<T>& m)
    {
        so.fill(T(-7));
        r.fill(T(-7));
        proj.fill(T(-7));
        std::fill(s, s + 3, T(-7));
        std::fill(t, t + 3, T(-7));
        // The outputs come before the input, in the order so, s, r, t, proj. Several share a type,
        // so swapped arguments would still compile.
        ok = QvMatrixCode::factor(so.data(), s, r.data(), t, proj.data(), m.data());
    }

    // T(t) . r . transpose(so) . diag(s) . so.
    Mat<T> reassembled() const
    {
        Mat<T> sot, sm, p1, p2, p3;
        // so is a rotation, so its transpose is its inverse and undoes the turn into the axes of
        // the stretch.
        QvMatrixCode::transpose(sot.data(), so.data());
        QvMatrixCode::setScale(sm.data(), s);
        QvMatrixCode::multMatrices(p1.data(), r.data(), sot.data());
        QvMatrixCode::multMatrices(p2.data(), p1.data(), sm.data());
        QvMatrixCode::multMatrices(p3.data(), p2.data(), so.data());
        // The translation is multiplied on last and from the left, so the other factors do not
        // turn or scale it.
        QvMatrixCode::multLeftByTranslate(p3.data(), t);
        return p3;
    }
};

} // namespace

// --- factor ---------------------------------------------------------------------------------

TYPED_TEST(QvMatrixCodeFactor, PureScale)
{
    using T = TypeParam;
    // The input is diagonal with exact values, so no rotation is needed and the results can be
    // compared without a tolerance.
    const Factored<T> f(diagonal(T(2), T(3), T(4)));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.s[0], T(2));
    EXPECT_EQ(f.s[1], T(3));
    EXPECT_EQ(f.s[2], T(4));
    EXPECT_EQ(f.r, identity<T>());
    EXPECT_EQ(f.so, identity<T>());
    EXPECT_EQ(f.proj, identity<T>());
    for (T c : f.t)
        EXPECT_EQ(c, T(0));
}

TYPED_TEST(QvMatrixCodeFactor, ReassemblesRandomAffineMatrices)
{
    using T = TypeParam;
    // A fixed seed gives the same 200 matrices on each run, so a failure can be reproduced.
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int n = 0; n < 200; ++n) {
        Mat<T> m = identity<T>();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                m[4 * c + r] = T(u(rng));
        // A projective bottom row is ignored.
        m[3] = T(u(rng));
        // With 3 here, a factorisation that divided by the corner element would give scales three
        // times too small.
        m[15] = T(3);
        // The determinant is computed in double for the float family too, so its sign can be used
        // as a reference below.
        auto e = [&m](int i) { return double(m[i]); };
        const double det = e(0) * (e(5) * e(10) - e(9) * e(6)) - e(4) * (e(1) * e(10) - e(9) * e(2)) +
                           e(8) * (e(1) * e(6) - e(5) * e(2));
        // Near-singular matrices amplify rounding errors beyond the fixed tolerance, so they are
        // skipped.
        if (std::fabs(det) < 1e-3)
            continue;
        const Factored<T> f(m);
        ASSERT_TRUE(f.ok);
        // The expected matrix has the bottom row reset. Elements 7 and 11 are still 0 from the
        // identity.
        Mat<T> affine = m;
        affine[3] = T(0);
        affine[15] = T(1);
        expectNear(f.reassembled(), affine, 100 * tolerance<T>());
        EXPECT_EQ(f.proj, identity<T>());
        // The scales carry the sign of the determinant; r has unit columns.
        for (int i = 0; i < 3; ++i) {
            // With a negative determinant all three scales are negative. Their product is then
            // negative as well, which leaves r a proper rotation without a mirror image.
            EXPECT_EQ(f.s[i] < T(0), det < 0.0);
            // Column i of r starts at index 4 * i.
            const double len = std::sqrt(double(f.r[4 * i]) * f.r[4 * i] + double(f.r[4 * i + 1]) * f.r[4 * i + 1] +
                                         double(f.r[4 * i + 2]) * f.r[4 * i + 2]);
            EXPECT_NEAR(len, 1.0, 10 * tolerance<T>());
        }
    }
}

TYPED_TEST(QvMatrixCodeFactor, RotationWithTranslationFactorsIntoItself)
{
    using T = TypeParam;
    Mat<T> m = identity<T>();
    const T axis[3] = {1, 2, 3};
    // The axis has length sqrt(14), not 1. The unit scales expected below hold only if setRotate
    // normalises it.
    QvMatrixCode::setRotate(m.data(), axis, T(0.8));
    m[12] = T(5);
    m[13] = T(-6);
    m[14] = T(7);
    const Factored<T> f(m);
    ASSERT_TRUE(f.ok);
    // The translation goes into t, so r is compared with the rotation part alone.
    Mat<T> rotation = m;
    rotation[12] = rotation[13] = rotation[14] = T(0);
    expectNear(f.r, rotation, 10 * tolerance<T>());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(double(f.s[i]), 1.0, 10 * tolerance<T>());
    // The translation is copied without arithmetic, hence the exact comparison. so is not checked:
    // with three equal scales, any rotation in its place gives the same stretch.
    EXPECT_EQ(f.t[0], T(5));
    EXPECT_EQ(f.t[1], T(-6));
    EXPECT_EQ(f.t[2], T(7));
}

TYPED_TEST(QvMatrixCodeFactor, DeterminantBelowTheThresholdFails)
{
    using T = TypeParam;
    // Determinants 9e-13 and -9e-13 fail; 1.1e-12 passes.
    for (T z : {T(0.9), T(-0.9)}) {
        // The determinant is 1e-6 * 1e-6 * 0.9 = 9e-13 in magnitude. Both signs fail, so the
        // absolute value is tested.
        Mat<T> m = diagonal(T(1e-6), T(1e-6), z);
        m[12] = T(1);
        const Factored<T> f(m);
        EXPECT_FALSE(f.ok);
        // The markers are still there: on failure so, r and s are left untouched, and a caller who
        // ignores the return value would read whatever they held before.
        EXPECT_EQ(f.so[0], T(-7));
        EXPECT_EQ(f.r[0], T(-7));
        EXPECT_EQ(f.s[0], T(-7));
        EXPECT_EQ(f.t[0], T(1)); // translation and proj are written before the test
        EXPECT_EQ(f.proj, identity<T>());
    }
    // The limit thus lies between 9e-13 and 1.1e-12. It is absolute, so a matrix of tiny uniform
    // scale can fail although it is well conditioned.
    EXPECT_TRUE(Factored<T>(diagonal(T(1e-6), T(1e-6), T(1.1))).ok);
    Mat<T> singular = identity<T>();
    singular[4] = T(1);
    singular[5] = T(0); // column 1 equals column 0
    EXPECT_FALSE(Factored<T>(singular).ok);
}

TEST(QvMatrixCodeEigenStage, JacobiStagesReturnTheDiagonalAndNoRotation)
{
    // The 9s and the 5 lie outside the upper 3x3 part, so a stage that read the wrong elements
    // would show them in its results.
    const float m[16] = {2, 0.5f, 0.25f, 9, 0.5f, 3, 0.75f, 9, 0.25f, 0.75f, 4, 9, 1, 1, 1, 5};
    float values[4];
    float vectors[4][3];
    // Starting at -1 shows that the function writes the count and does not merely leave a 0 in
    // place.
    int rots = -1;
    QvMatrixCode::jacobi4x4f(values, vectors, rots, m);
    EXPECT_EQ(rots, 0);
    const float diag[3] = {2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(values[i], diag[i]);
        // The fourth row of vectors repeats the diagonal, so the caller must provide four rows and
        // not three.
        EXPECT_EQ(vectors[3][i], diag[i]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(vectors[i][j], i == j ? 1.0f : 0.0f);
    }
    // The fourth value is the corner element m[15].
    EXPECT_EQ(values[3], 5.0f);

    const double rows[3][3] = {{-1, 2, 3}, {2, 6, 4}, {3, 4, 8}};
    double dValues[3];
    double dVectors[3][3];
    QvMatrixCode::jacobi3d_(dValues, dVectors, rots, rows);
    EXPECT_EQ(rots, 0);
    // The diagonal is returned in place and with its sign. No sorting happens at this stage.
    EXPECT_EQ(dValues[0], -1.0);
    EXPECT_EQ(dValues[1], 6.0);
    EXPECT_EQ(dValues[2], 8.0);
    EXPECT_EQ(dVectors[1][1], 1.0);
    EXPECT_EQ(dVectors[1][2], 0.0);
}

// --- Symmetric eigen-problems ---------------------------------------------------------------

namespace {

// The upper triangle row by row: (a, b, c), (b, d, e), (c, e, f). The diagonal is therefore a, d
// and f.
struct Symmetric {
    double a, b, c, d, e, f;
};

Symmetric randomSymmetric(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    // A braced list is evaluated from left to right, so the six draws have a fixed order and the
    // seed determines the matrix.
    return {u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
}

// det(A - l I), relative to the scale of A.
double characteristic(const Symmetric& s, double l)
{
    // Subtracting l from the diagonal makes the matrix singular when l is an eigenvalue. The
    // expansion along the first row then gives 0 up to rounding.
    const double a = s.a - l, d = s.d - l, f = s.f - l;
    return a * (d * f - s.e * s.e) - s.b * (s.b * f - s.e * s.c) + s.c * (s.b * s.e - d * s.c);
}

} // namespace

TEST(QvMatrixCodeEigenValues, ClosedFormCases)
{
    struct Case {
        Symmetric m;
        double l1, l2, l3;
    };
    const Case cases[] = {
        {{3, 0, 0, -1, 0, 2}, -1, 2, 3}, // distinct: ordered by absolute value
        {{4, 0, 0, 4, 0, 4}, 4, 4, 4},   // triple root: p == 0 and r == 0
        {{2, 0, 0, 2, 0, 5}, 2, 2, 5},   // double root below the single one (r >= 0)
        {{5, 0, 0, 5, 0, 2}, 2, 5, 5},   // double root above the single one (r < 0)
        {{2, 1, 0, 2, 0, 5}, 1, 3, 5},
    };
    // The last case has the block [[2, 1], [1, 2]] with roots 2 - 1 and 2 + 1, beside the separate
    // 5.
    for (const Case& c : cases) {
        double l1, l2, l3;
        QvMatrixCode::computeEigenValuesSymmetric3x3(c.m.a, c.m.b, c.m.c, c.m.d, c.m.e, c.m.f, l1, l2, l3);
        EXPECT_NEAR(l1, c.l1, 1e-12);
        EXPECT_NEAR(l2, c.l2, 1e-12);
        EXPECT_NEAR(l3, c.l3, 1e-12);
    }
}

TEST(QvMatrixCodeEigenValues, RootsOfRandomMatricesAreOrderedByAbsoluteValue)
{
    std::mt19937 rng(31);
    for (int n = 0; n < 500; ++n) {
        const Symmetric s = randomSymmetric(rng);
        double l[3];
        QvMatrixCode::computeEigenValuesSymmetric3x3(s.a, s.b, s.c, s.d, s.e, s.f, l[0], l[1], l[2]);
        EXPECT_LE(std::fabs(l[0]), std::fabs(l[1]));
        EXPECT_LE(std::fabs(l[1]), std::fabs(l[2]));
        // A determinant grows with the cube of its entries, so the allowed residue grows with |v|
        // cubed.
        for (double v : l)
            EXPECT_NEAR(characteristic(s, v), 0.0, 1e-9 * (1 + std::fabs(v) * std::fabs(v) * std::fabs(v)));
        // The sum of the roots must equal the trace. This catches a root returned twice in place
        // of another one, which would pass the residue check.
        EXPECT_NEAR(l[0] + l[1] + l[2], s.a + s.d + s.f, 1e-11);
    }
}

TEST(QvMatrixCodeEigenValues, RoundingAtARepeatedRootGivesRealRoots)
{
    // 3.8186239218415796 times the identity: p rounds to -1.8e-15, below 0.
    const double v = 3.8186239218415796;
    double l1, l2, l3;
    QvMatrixCode::computeEigenValuesSymmetric3x3(v, 0, 0, v, 0, v, l1, l2, l3);
    // EXPECT_NEAR fails for NaN, so these checks also show that the small negative p does not
    // reach a square root.
    EXPECT_NEAR(l1, v, 1e-12);
    EXPECT_NEAR(l2, v, 1e-12);
    EXPECT_NEAR(l3, v, 1e-12);

    // Roots 1.5 +- 2^-30 and -1.75: r / sigma^3 rounds to just above 1 in magnitude.
    const double b = std::ldexp(1.0, -30);
    QvMatrixCode::computeEigenValuesSymmetric3x3(1.5, b, 0, 1.5, 0, -1.75, l1, l2, l3);
    // Nearly equal roots react to rounding far more strongly than a separate one, so they get 1e-8
    // while the single root below keeps 1e-12.
    EXPECT_NEAR(l1, 1.5, 1e-8);
    EXPECT_NEAR(l2, 1.5, 1e-8);
    // The negative root comes last because the order goes by absolute value: 1.75 is above 1.5.
    EXPECT_NEAR(l3, -1.75, 1e-12);
}

TEST(QvMatrixCodeEigenPairs, JacobiReconstructsRandomSymmetricMatrices)
{
    std::mt19937 rng(32);
    for (int n = 0; n < 300; ++n) {
        const Symmetric s = randomSymmetric(rng);
        const double rows[3][3] = {{s.a, s.b, s.c}, {s.b, s.d, s.e}, {s.c, s.e, s.f}};
        double values[3];
        double vectors[3][3];
        int rots = 0;
        // The last three arguments request sorting by absolute value, at most 50 sweeps and a
        // stopping limit of 1e-15 for the off-diagonal part.
        QvMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rots, rows, true, 50, 1e-15);
        EXPECT_GT(rots, 0);
        EXPECT_LE(std::fabs(values[0]), std::fabs(values[1]));
        EXPECT_LE(std::fabs(values[1]), std::fabs(values[2]));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Each row of vectors is one eigenvector. sum rebuilds an element of the matrix as
                // value * v * transpose(v) over the three pairs, and dot checks that the rows are
                // orthonormal.
                double sum = 0.0, dot = 0.0;
                for (int k = 0; k < 3; ++k) {
                    sum += values[k] * vectors[k][r] * vectors[k][c];
                    dot += vectors[r][k] * vectors[c][k];
                }
                EXPECT_NEAR(sum, rows[r][c], 1e-12) << r << " " << c;
                EXPECT_NEAR(dot, r == c ? 1.0 : 0.0, 1e-13) << r << " " << c;
            }
        // The closed form agrees.
        double l[3];
        // The two solvers share no result here, and both sort by absolute value, so their roots
        // can be compared index by index.
        QvMatrixCode::computeEigenValuesSymmetric3x3(s.a, s.b, s.c, s.d, s.e, s.f, l[0], l[1], l[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(values[i], l[i], 1e-9);
    }
}

TEST(QvMatrixCodeEigenPairs, UnsortedPairsAndAKnownBlock)
{
    // [[2, 1, 0], [1, 2, 0], [0, 0, -5]]: one rotation in the (0, 1) plane.
    const double rows[3][3] = {{2, 1, 0}, {1, 2, 0}, {0, 0, -5}};
    double values[3];
    double vectors[3][3];
    int rots = 0;
    QvMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rots, rows, false, 50, 1e-12);
    // The one non-zero off-diagonal pair is removed by a single 45 degree turn. Zero elements must
    // not be counted as rotations.
    EXPECT_EQ(rots, 1);
    EXPECT_NEAR(values[0], 1.0, 1e-15);
    EXPECT_NEAR(values[1], 3.0, 1e-15);
    // The rotation does not touch the third axis, so this value stays exact.
    EXPECT_EQ(values[2], -5.0);
    const double h = std::sqrt(0.5);
    // An eigenvector is defined up to its sign, so magnitudes and sums are compared instead of the
    // components themselves.
    EXPECT_NEAR(std::fabs(vectors[0][0]), h, 1e-15);
    EXPECT_NEAR(vectors[0][0] + vectors[0][1], 0.0, 1e-15); // (1, -1, 0) up to sign
    EXPECT_NEAR(vectors[1][0] - vectors[1][1], 0.0, 1e-15); // (1, 1, 0) up to sign
    EXPECT_EQ(std::fabs(vectors[2][2]), 1.0);

    // The same block moved down: unsorted values (-5, 1, 3), sorted (1, 3, -5).
    const double rows2[3][3] = {{-5, 0, 0}, {0, 2, 1}, {0, 1, 2}};
    // Sorting has to move the vectors along with the values. Otherwise -5 would end up beside a
    // vector of the block.
    QvMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rots, rows2, true, 50, 1e-12);
    EXPECT_NEAR(values[0], 1.0, 1e-15);
    EXPECT_NEAR(values[1], 3.0, 1e-15);
    EXPECT_EQ(values[2], -5.0);
    EXPECT_EQ(std::fabs(vectors[2][0]), 1.0); // -5 kept its vector
}

TEST(QvMatrixCodeEigenPairs, SweepLimitAndToleranceStopEarly)
{
    const double rows[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
    double values[3];
    double vectors[3][3];
    int rots = -1;
    // With no sweep allowed, the result is the diagonal with the unit axes as vectors. The
    // diagonal 1, 4, 6 is already in order, so sorting changes nothing.
    QvMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rots, rows, true, 0, 1e-15);
    EXPECT_EQ(rots, 0);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 4.0);
    EXPECT_EQ(values[2], 6.0);
    EXPECT_EQ(vectors[0][0], 1.0);
    EXPECT_EQ(vectors[0][1], 0.0);

    // One sweep: three rotations, estimates returned without error.
    QvMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rots, rows, false, 1, 1e-15);
    // One sweep visits each of the three off-diagonal pairs once. Reaching the limit is not
    // reported, so callers have to judge convergence themselves.
    EXPECT_EQ(rots, 3);
    // Rotations keep the trace, so even unfinished estimates add up to 1 + 4 + 6 = 11.
    EXPECT_NEAR(values[0] + values[1] + values[2], 11.0, 1e-12);

    // An off-diagonal sum below eps: nothing to do.
    const double nearlyDiagonal[3][3] = {{1, 1e-9, 0}, {1e-9, 2, 0}, {0, 0, 3}};
    QvMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(values, vectors, rots, nearlyDiagonal, false, 50, 1e-8);
    EXPECT_EQ(rots, 0);
    // The diagonal is returned unchanged, so errors of about the size of the tolerance remain in
    // the result.
    EXPECT_EQ(values[1], 2.0);
}

// --- Inverse square root --------------------------------------------------------------------

TEST(QvMatrixCodeInvSqrt, TableHoldsTheRoundedStartValues)
{
    const unsigned char* table = QvMatrixCode::initInvSqrtTable();
    // The call returns the shared table itself and not a copy, so callers must not free it.
    ASSERT_EQ(table, QvMatrixCode::m_invSqrtTable);
    for (std::uint32_t i = 0; i < 128; ++i) {
        // The 7-bit index fills the lowest exponent bit and the top six mantissa bits. The values
        // run from 0.5 (i = 0) through 1.0 (i = 64) to just below 2.
        const float f = std::bit_cast<float>((i << 17) | 0x3f000000u);
        const float g = float(1.0 / std::sqrt(double(f)));
        // Adding 0x2000, a quarter of the dropped unit 0x8000, rounds up from three quarters on.
        // At i = 64 the root is exactly 1, whose kept bits would be 0, so the entry is 255, the
        // largest start value below 1.
        const unsigned expected = i == 64 ? 255u : ((std::bit_cast<std::uint32_t>(g) + 0x2000u) >> 15) & 0xffu;
        EXPECT_EQ(table[i], expected) << "entry " << i;
    }
}

TEST(QvMatrixCodeInvSqrt, KnownValues)
{
    // x = 1: exponent 126 and entry 64 (255): the start value has bits 0x3f7f8000.
    EXPECT_EQ(QvMatrixCode::invSqrt(1.0f, 0), 0.998046875f);
    // One Newton step brings the start error of about 0.002 down to 1.5 * 0.002 * 0.002 = 6e-6.
    EXPECT_NEAR(QvMatrixCode::invSqrt(1.0f), 1.0f, 1e-5);
    EXPECT_NEAR(QvMatrixCode::invSqrt(4.0f), 0.5f, 1e-5);
    EXPECT_NEAR(QvMatrixCode::msqrt(4.0f), 2.0f, 1e-4);
    // The default is one Newton step. Exact equality shows that both calls run the same
    // computation.
    EXPECT_EQ(QvMatrixCode::invSqrt(7.3f), QvMatrixCode::invSqrt(7.3f, 1));
    // msqrt is the reciprocal of invSqrt and thus carries its relative error over to the root.
    EXPECT_EQ(QvMatrixCode::msqrt(7.3f), 1.0f / QvMatrixCode::invSqrt(7.3f));
    EXPECT_EQ(QvMatrixCode::msqrt(7.3f, 0), 1.0f / QvMatrixCode::invSqrt(7.3f, 0));
}

TEST(QvMatrixCodeInvSqrt, AccuracyWithZeroOneAndTwoNewtonSteps)
{
    // The start value: a 6-bit index (up to 2^-7 relative in the root) and an 8-bit entry
    // rounded at three quarters of its last bit. Each Newton step squares the error (times 1.5).
    struct Step {
        // mustExceed is a lower bound on the error. It shows that the step count is honoured and
        // that extra steps are not run unnoticed.
        int n;
        double maxError, mustExceed;
    };
    const Step steps[] = {{0, 0.011, 1e-3}, {1, 1.5e-4, 1e-6}, {2, 2e-7, 0.0}};
    for (const Step& step : steps) {
        double worst = 0.0, worstRoot = 0.0;
        // Multiplying by a constant factor spreads about 66,000 samples evenly over the exponents,
        // so even and odd exponents and the table entries are all met many times.
        for (float x = 1e-30f; x < 1e30f; x *= 1.0021f) {
            const double root = std::sqrt(double(x));
            // The product with the true root would be exactly 1, so its distance from 1 is the
            // relative error.
            worst = std::max(worst, std::fabs(QvMatrixCode::invSqrt(x, step.n) * root - 1.0));
            worstRoot = std::max(worstRoot, std::fabs(QvMatrixCode::msqrt(x, step.n) / root - 1.0));
        }
        EXPECT_LT(worst, step.maxError) << step.n << " steps";
        EXPECT_GT(worst, step.mustExceed) << step.n << " steps";
        // Taking the reciprocal turns an error e into roughly e + e * e, hence the small extra
        // allowance.
        EXPECT_LT(worstRoot, step.maxError * 1.01) << step.n << " steps";
    }
}

TEST(QvMatrixCodeInvSqrt, FourTimesTheInputHalvesTheResult)
{
    std::mt19937 rng(41);
    // The range covers one even and one odd exponent, which together use the whole table.
    std::uniform_real_distribution<float> u(0.5f, 2.0f);
    for (int k = 0; k < 200; ++k) {
        // Multiplying by 4 adds 2 to the exponent and leaves the mantissa and the exponent's
        // lowest bit alone. The same table entry is used, and halving a float is exact, so the
        // results match bit for bit.
        const float x = u(rng);
        for (int n : {0, 1})
            EXPECT_EQ(QvMatrixCode::invSqrt(4.0f * x, n), 0.5f * QvMatrixCode::invSqrt(x, n)) << x;
    }
}

// --- Export ---------------------------------------------------------------------------------

TEST(QvMatrixCodeDecompositionExport, TableIsReadyBeforeAnyCall)
{
    PluginLoader plugin;
    // Read straight after loading: no call of the copy has asked for it.
    const unsigned char* table = plugin.variable<const unsigned char*>("_ZN12QvMatrixCode14m_invSqrtTableE");
    // The variable is a pointer, so it must be non-null before the entries are read. That also
    // shows that loading alone ran the initialisation.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[64], 255);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(table[i], QvMatrixCode::m_invSqrtTable[i]);

    using InvSqrt = float (*)(float, int);
    using FactorD = bool (*)(double*, double*, double*, double*, double*, const double*);
    // Static member functions have no object argument, so they can be called through ordinary
    // function pointers. The cast checks nothing: the type must match the mangled signature by
    // hand.
    auto invSqrt = reinterpret_cast<InvSqrt>(plugin.symbol("_ZN12QvMatrixCode7invSqrtEfi"));
    // The Pd in the name selects the double overload of factor.
    auto factorD = reinterpret_cast<FactorD>(plugin.symbol("_ZN12QvMatrixCode6factorEPdS0_S0_S0_S0_PKd"));
    ASSERT_NE(invSqrt, nullptr);
    ASSERT_NE(factorD, nullptr);
    EXPECT_EQ(invSqrt(1.0f, 0), 0.998046875f);
    const Mat<double> m = diagonal(2.0, 3.0, 4.0);
    double so[16], s[3], r[16], t[3], proj[16];
    // Calling through the pointer checks that the exported function works with its own table and
    // helpers, beyond its name being present.
    EXPECT_TRUE(factorD(so, s, r, t, proj, m.data()));
    EXPECT_EQ(s[1], 3.0);
    EXPECT_NE(plugin.symbol("_ZN12QvMatrixCode36computeEigenPairsSymmetric3x3_JacobiEPdPA3_dRiPA3_Kdbid"), nullptr);
    EXPECT_NE(plugin.symbol("_ZN12QvMatrixCode10jacobi4x4fEPfPA3_fRiPKf"), nullptr);
}
