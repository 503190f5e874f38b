// QvMatrixCode_Decomposition: affine decomposition, symmetric 3x3 eigen-solvers and the table
// driven inverse square root.
#include "QvMatrixCode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "QvMatrixCode_Decomposition_Impl.h"

namespace K = QvMatrixCodeImpl;

// --- Affine decomposition -------------------------------------------------------------------

bool QvMatrixCode::factor(float* so, float* s, float* r, float* t, float* proj, const float* m)
{
    return K::factor(so, s, r, t, proj, m);
}

bool QvMatrixCode::factor(double* so, double* s, double* r, double* t, double* proj, const double* m)
{
    return K::factor(so, s, r, t, proj, m);
}

void QvMatrixCode::jacobi4x4f(float* values, float (*vectors)[3], int& rots, const float* m)
{
    const double rows[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    double dValues[3];
    double dVectors[3][3];
    jacobi3d_(dValues, dVectors, rots, rows);
    for (int i = 0; i < 3; ++i) {
        values[i] = float(dValues[i]);
        for (int j = 0; j < 3; ++j)
            vectors[i][j] = float(dVectors[i][j]);
        vectors[3][i] = values[i];
    }
    values[3] = m[15];
}

void QvMatrixCode::jacobi3d_(double* values, double (*vectors)[3], int& rots, const double (*rows)[3])
{
    for (int i = 0; i < 3; ++i) {
        values[i] = rows[i][i];
        for (int j = 0; j < 3; ++j)
            vectors[i][j] = i == j ? 1.0 : 0.0;
    }
    rots = 0;
}

// --- Symmetric 3x3 eigen-problems -----------------------------------------------------------

// The roots of the characteristic polynomial by the trigonometric method. For a symmetric
// matrix p >= 0 and r^2 <= p^3 hold exactly, but rounding can put p just below 0 (a multiple of
// the identity) or r / sigma^3 just outside [-1, 1]; both are clamped, so that such input gives
// the nearby real roots instead of NaN.
void QvMatrixCode::computeEigenValuesSymmetric3x3(double a, double b, double c, double d, double e, double f,
                                                  double& l1, double& l2, double& l3)
{
    const double s2 = a * f + a * d + d * f - b * b - c * c - e * e;
    const double q = (-a - d - f) / 3.0;
    const double p = s2 / -3.0 + q * q;
    const double r =
        (-a - d - f) * s2 / 6.0 - q * q * q - 0.5 * (a * e * e + b * b * f + d * c * c - 2.0 * b * c * e - a * d * f);

    if (p == 0.0 && r == 0.0) {
        l1 = l2 = l3 = -q;
        return;
    }
    const double sigma = std::sqrt(std::max(p, 0.0));
    if (r * r < p * p * p) {
        const double ms = -sigma;
        const double theta = std::acos(std::clamp(r / (ms * ms * ms), -1.0, 1.0)) / 3.0;
        const double twoThirdsPi = 2.0943951023931953;
        l1 = -2.0 * sigma * std::cos(theta) - q;
        l2 = -2.0 * sigma * std::cos(theta + twoThirdsPi) - q;
        l3 = -2.0 * sigma * std::cos(theta - twoThirdsPi) - q;
        if (std::fabs(l1) > std::fabs(l2))
            std::swap(l1, l2);
        if (std::fabs(l2) > std::fabs(l3)) {
            std::swap(l2, l3);
            if (std::fabs(l1) > std::fabs(l2))
                std::swap(l1, l2);
        }
    } else if (r < 0.0) {
        l1 = -2.0 * sigma - q;
        l2 = l3 = sigma - q;
    } else {
        l1 = l2 = -sigma - q;
        l3 = 2.0 * sigma - q;
    }
}

namespace {

// The plane rotation of the Jacobi method on one pair of elements.
void jacobiRotate(double& x, double& y, double sn, double tau)
{
    const double g = x, h = y;
    x = g - sn * (h + g * tau);
    y = h + sn * (g - h * tau);
}

// Upper-triangle element (i, j) of the symmetric working matrix.
double& upper(double (*a)[3], int i, int j)
{
    return i < j ? a[i][j] : a[j][i];
}

} // namespace

void QvMatrixCode::computeEigenPairsSymmetric3x3_Jacobi(double* values, double (*vectors)[3], int& rots,
                                                        const double (*rows)[3], bool sort, int maxSweeps, double eps)
{
    double a[3][3], v[3][3];
    double bw[3], z[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            a[i][j] = rows[i][j];
            v[i][j] = i == j ? 1.0 : 0.0;
        }
        values[i] = bw[i] = a[i][i];
        z[i] = 0.0;
    }
    rots = 0;

    static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int n = 1; n - 1 < maxSweeps; ++n) {
        const double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sm < eps)
            break;
        // Early sweeps rotate only the larger elements.
        const double threshold = n <= 3 ? 0.2 * sm / 9.0 : 0.0;
        for (const auto& pair : kPairs) {
            const int p = pair[0], q = pair[1];
            const double apq = a[p][q];
            const double g = 100.0 * std::fabs(apq);
            if (n > 4 && g < eps) {
                a[p][q] = 0.0;
                continue;
            }
            if (!(std::fabs(apq) > threshold))
                continue;
            double h = values[q] - values[p];
            double t;
            if (g < eps) {
                t = apq / h;
            } else {
                const double theta = 0.5 * h / apq;
                t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                if (theta < 0.0)
                    t = -t;
            }
            const double cs = 1.0 / std::sqrt(t * t + 1.0);
            const double sn = t * cs;
            const double tau = sn / (1.0 + cs);
            h = t * apq;
            z[p] -= h;
            z[q] += h;
            values[p] -= h;
            values[q] += h;
            a[p][q] = 0.0;
            const int other = 3 - p - q;
            jacobiRotate(upper(a, other, p), upper(a, other, q), sn, tau);
            for (int j = 0; j < 3; ++j)
                jacobiRotate(v[j][p], v[j][q], sn, tau);
            ++rots;
        }
        for (int i = 0; i < 3; ++i) {
            bw[i] += z[i];
            values[i] = bw[i];
            z[i] = 0.0;
        }
    }

    // The columns of v are the eigenvectors.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            vectors[i][j] = v[j][i];

    if (sort) {
        auto order = [values, vectors](int i, int j) {
            if (std::fabs(values[i]) > std::fabs(values[j])) {
                std::swap(values[i], values[j]);
                for (int k = 0; k < 3; ++k)
                    std::swap(vectors[i][k], vectors[j][k]);
            }
        };
        order(0, 1);
        order(1, 2);
        order(0, 1);
    }
}

// --- Inverse square root ----------------------------------------------------------------------

namespace {

__extension__ typedef unsigned __int128 U128;

// floor(sqrt(x)), digit by digit.
constexpr U128 integerSqrt(U128 x)
{
    U128 root = 0;
    U128 bit = U128(1) << 126;
    while (bit > x)
        bit >>= 2;
    while (bit != 0) {
        if (x >= root + bit) {
            x -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

// sqrt(n / 128) rounded to the nearest double, for an integer n in [64, 256): the root lies in
// [2^-0.5, 2^0.5), its 53-bit significand is the rounded integer root of n 2^99 below 1 and of
// n 2^97 from 1 on. Computed exactly so that the table can be built at compile time.
constexpr double sqrtOfEighth128(int n)
{
    const bool belowOne = n < 128;
    const U128 x = U128(n) << (belowOne ? 99 : 97);
    U128 k = integerSqrt(x);
    if (x - k * k > k)
        ++k;
    return double(std::uint64_t(k)) * (belowOne ? 0x1p-53 : 0x1p-52);
}

// Entry i: the float f with bits (i << 17) | 0x3f000000, in [0.5, 2); g = 1 / sqrt(f) in double,
// as a float; the entry is the low 8 bits of (bits of g + 0x2000) >> 15. Entry 64 (f = 1) is
// then 255.
constexpr std::array<unsigned char, 128> buildInvSqrtTable()
{
    std::array<unsigned char, 128> table{};
    for (std::uint32_t i = 0; i < 128; ++i) {
        const float f = std::bit_cast<float>((i << 17) | 0x3f000000u);
        const int n = int(f * 128.0f);
        const float g = float(1.0 / sqrtOfEighth128(n));
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(g);
        table[i] = static_cast<unsigned char>(((bits + 0x2000u) >> 15) & 0xffu);
    }
    table[64] = 255;
    return table;
}

constexpr std::array<unsigned char, 128> s_invSqrtTable = buildInvSqrtTable();

static_assert(sqrtOfEighth128(128) == 1.0 && sqrtOfEighth128(200) == 1.25);
static_assert(sqrtOfEighth128(64) == 0x1.6a09e667f3bcdp-1); // sqrt(0.5)
static_assert(s_invSqrtTable[64] == 255);

} // namespace

constinit const unsigned char* const QvMatrixCode::m_invSqrtTable = s_invSqrtTable.data();

const unsigned char* QvMatrixCode::initInvSqrtTable()
{
    return m_invSqrtTable;
}

float QvMatrixCode::invSqrt(float x, int n)
{
    const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t exponent = (380u - ((b >> 23) & 255u)) >> 1;
    const std::uint32_t mantissa = std::uint32_t(m_invSqrtTable[(b >> 17) & 127u]) << 15;
    float y = std::bit_cast<float>((exponent << 23) | mantissa);
    for (int i = 0; i < n; ++i) {
        const float xyy = x * y * y;
        y = float((3.0 - double(xyy)) * double(y) * 0.5);
    }
    return y;
}

float QvMatrixCode::invSqrt(float x)
{
    return invSqrt(x, 1);
}

float QvMatrixCode::msqrt(float x)
{
    return 1.0f / invSqrt(x);
}

float QvMatrixCode::msqrt(float x, int n)
{
    return 1.0f / invSqrt(x, n);
}
