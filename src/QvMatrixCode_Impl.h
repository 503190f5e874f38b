// QvMatrixCode_Impl: the kernel's algorithms, written once over the element type.
//
// Only QvMatrixCode.cpp and QvMatrixCode_Double.cpp include this header; each instantiates
// the templates for its family. T is the family's element type; where a transform takes
// vectors of another type, V is that type. Conventions and precision are those stated in
// QvMatrixCode.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "QvAssert.h"

namespace QvMatrixCodeImpl {

// Whether n elements at out and n at in are the same array or do not overlap at all.
template <class T>
bool sameOrApart(const T* out, const T* in, std::size_t n)
{
    const auto o = reinterpret_cast<std::uintptr_t>(out);
    const auto i = reinterpret_cast<std::uintptr_t>(in);
    return o == i || o + n * sizeof(T) <= i || i + n * sizeof(T) <= o;
}

// --- Construction -------------------------------------------------------------------------

template <class T>
void setIdentity(T* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? T(1) : T(0);
}

template <class T>
void setScale(T* m, const T* s)
{
    for (int i = 0; i < 16; ++i)
        m[i] = T(0);
    m[0] = s[0];
    m[5] = s[1];
    m[10] = s[2];
    m[15] = T(1);
}

template <class T>
void setTranslate(T* m, const T* t)
{
    setIdentity(m);
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
}

// --- Element-wise operations ----------------------------------------------------------------

template <class T>
void addMatrices(T* out, const T* a, const T* b)
{
    for (int i = 0; i < 16; ++i)
        out[i] = a[i] + b[i];
}

template <class T>
void subMatrices(T* out, const T* a, const T* b)
{
    for (int i = 0; i < 16; ++i)
        out[i] = a[i] - b[i];
}

template <class T>
void multMatrixScalar(T* out, const T* m, T k)
{
    for (int i = 0; i < 16; ++i)
        out[i] = m[i] * k;
}

template <class T>
void neg(T* out, const T* m)
{
    for (int i = 0; i < 16; ++i)
        out[i] = -m[i];
}

template <class T>
void abs(T* out, const T* m)
{
    for (int i = 0; i < 16; ++i)
        out[i] = std::fabs(m[i]);
}

template <class T>
void transpose(T* out, const T* m)
{
    QV_ASSERT(out != m, "QvMatrixCode::transpose: the output is the input");
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = m[4 * r + c];
}

template <class T>
void transposeAffine(T* out, const T* m)
{
    QV_ASSERT(out != m, "QvMatrixCode::transposeAffine: the output is the input");
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[4 * c + r] = m[4 * r + c];
}

template <class T>
void transposeMatrix3x3(T* out, const T* m)
{
    QV_ASSERT(out != m, "QvMatrixCode::transposeMatrix3x3: the output is the input");
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[3 * c + r] = m[3 * r + c];
}

// --- Products -------------------------------------------------------------------------------

template <class T>
void multMatrices(T* out, const T* a, const T* b)
{
    QV_ASSERT(out != a && out != b, "QvMatrixCode::multMatrices: the output is an input");
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] =
                a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
}

template <class T>
void multAffineMatrices(T* out, const T* a, const T* b)
{
    QV_ASSERT(out != a && out != b, "QvMatrixCode::multAffineMatrices: the output is an input");
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r) {
            T sum = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2];
            if (c == 3)
                sum = sum + a[12 + r];
            out[4 * c + r] = sum;
        }
        out[4 * c + 3] = (c == 3) ? T(1) : T(0);
    }
}

template <class T>
void multMatrices3x3(T* out, const T* a, const T* b)
{
    QV_ASSERT(out != a && out != b, "QvMatrixCode::multMatrices3x3: the output is an input");
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[3 * c + r] = a[r] * b[3 * c] + a[3 + r] * b[3 * c + 1] + a[6 + r] * b[3 * c + 2];
}

template <class T>
void multColRow(T* out, const T* col, const T* row)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            if (r < 3 && c < 3)
                out[4 * c + r] = col[r] * row[c];
            else
                out[4 * c + r] = (r == 3 && c == 3) ? T(1) : T(0);
        }
}

template <class T>
void multColRow3x3(T* out, const T* col, const T* row)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[3 * c + r] = col[r] * row[c];
}

// --- Point and vector transforms, in double -------------------------------------------------

template <class T, class V>
void multMatrixVec3(V* out, const T* m, const V* v)
{
    const double x = v[0], y = v[1], z = v[2];
    const double w = double(m[3]) * x + double(m[7]) * y + double(m[11]) * z + double(m[15]);
    if (w == 0.0) {
        out[0] = V(0);
        out[1] = V(0);
        out[2] = V(0);
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = V((double(m[i]) * x + double(m[4 + i]) * y + double(m[8 + i]) * z + double(m[12 + i])) / w);
}

// Two doubles in one vector register.
typedef double Double2 __attribute__((vector_size(16)));

// multMatrixVec3 (Projective) or multAffineMatrixVec3 over n points of 3 floats each, in place
// or not. Two rows of a point are computed at once, x and y in one register, z and w in the
// other: each lane does the double operations of those functions in the same order, so the
// results are theirs, in about half the instructions.
template <bool Projective, class T>
void overPoints(float* out, const T* m, const float* v, std::size_t n)
{
    QV_ASSERT(n == 0 || (out && v), "QvMatrixCode: no points to transform");
    QV_ASSERT(sameOrApart(out, v, 3 * n), "QvMatrixCode: the output points partly overlap the input ones");
    const auto rows = [m](int column, int row) {
        return Double2{double(m[4 * column + row]), double(m[4 * column + row + 1])};
    };
    const Double2 xy0 = rows(0, 0), xy1 = rows(1, 0), xy2 = rows(2, 0), xy3 = rows(3, 0);
    const Double2 zw0 = rows(0, 2), zw1 = rows(1, 2), zw2 = rows(2, 2), zw3 = rows(3, 2);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = v[3 * i], y = v[3 * i + 1], z = v[3 * i + 2];
        const Double2 px = {x, x}, py = {y, y}, pz = {z, z};
        Double2 xy = xy0 * px + xy1 * py + xy2 * pz + xy3;
        Double2 zw = zw0 * px + zw1 * py + zw2 * pz + zw3;
        float* o = out + 3 * i;
        if (Projective) {
            const double w = zw[1];
            if (w == 0.0) {
                o[0] = o[1] = o[2] = 0.0f;
                continue;
            }
            // Dividing by exactly 1 changes no bit, and an affine matrix on finite points
            // gives 1: the division is the slowest step of a placement.
            if (w != 1.0) {
                xy /= w;
                zw /= w;
            }
        }
        o[0] = float(xy[0]);
        o[1] = float(xy[1]);
        o[2] = float(zw[0]);
    }
}

template <class T, class V>
void multMatrixVec4(V* out, const T* m, const V* v)
{
    const double x = v[0], y = v[1], z = v[2], w = v[3];
    for (int i = 0; i < 4; ++i)
        out[i] = V(double(m[i]) * x + double(m[4 + i]) * y + double(m[8 + i]) * z + double(m[12 + i]) * w);
}

template <class T, class V>
void multAffineMatrixVec3(V* out, const T* m, const V* v)
{
    const double x = v[0], y = v[1], z = v[2];
    for (int i = 0; i < 3; ++i)
        out[i] = V(double(m[i]) * x + double(m[4 + i]) * y + double(m[8 + i]) * z + double(m[12 + i]));
}

template <class T, class V>
void multAffineMatrixVec3AsDir(V* out, const T* m, const V* v)
{
    const double x = v[0], y = v[1], z = v[2];
    for (int i = 0; i < 3; ++i)
        out[i] = V(double(m[i]) * x + double(m[4 + i]) * y + double(m[8 + i]) * z);
}

// --- Single-factor multiplications, in place ------------------------------------------------

template <class T>
void multLeftByTranslate(T* m, const T* t)
{
    m[12] += t[0];
    m[13] += t[1];
    m[14] += t[2];
}

template <class T>
void multRightByTranslate(T* m, const T* t)
{
    for (int i = 0; i < 3; ++i)
        m[12 + i] += m[i] * t[0] + m[4 + i] * t[1] + m[8 + i] * t[2];
}

template <class T>
void multLeftByScale(T* m, const T* s)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            m[4 * c + r] *= s[r];
}

template <class T>
void multRightByScale(T* m, const T* s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[4 * c + r] *= s[c];
}

// The pair (p, q) becomes (c p - s q, s p + c q), in double: the plane rotation that the three
// axis rotations share, applied to two rows or two columns.
template <class T>
void rotatePair(T& p, T& q, double c, double s)
{
    const double dp = p, dq = q;
    p = T(c * dp - s * dq);
    q = T(s * dp + c * dq);
}

// Rows i and j of every column, or columns i and j of every row, rotated by (c, s).
template <class T>
void rotateRows(T* m, int i, int j, double c, double s)
{
    for (int col = 0; col < 4; ++col)
        rotatePair(m[4 * col + i], m[4 * col + j], c, s);
}

template <class T>
void rotateColumns(T* m, int i, int j, double c, double s)
{
    for (int row = 0; row < 4; ++row)
        rotatePair(m[4 * i + row], m[4 * j + row], c, s);
}

// Rx(a) . m: rows 1, 2 become (c r1 - s r2, s r1 + c r2).
template <class T>
void multLeftByRotateX(T* m, T a)
{
    rotateRows(m, 1, 2, std::cos(double(a)), std::sin(double(a)));
}

// Ry(a) . m: rows 0, 2 become (c r0 + s r2, c r2 - s r0), the pair (r2, r0) rotated by (c, s).
template <class T>
void multLeftByRotateY(T* m, T a)
{
    rotateRows(m, 2, 0, std::cos(double(a)), std::sin(double(a)));
}

// Rz(a) . m: rows 0, 1 become (c r0 - s r1, s r0 + c r1).
template <class T>
void multLeftByRotateZ(T* m, T a)
{
    rotateRows(m, 0, 1, std::cos(double(a)), std::sin(double(a)));
}

// m . Rx(a): columns 1, 2 become (c c1 + s c2, c c2 - s c1), the pair rotated by (c, -s).
template <class T>
void multRightByRotateX(T* m, T a)
{
    rotateColumns(m, 1, 2, std::cos(double(a)), -std::sin(double(a)));
}

// m . Ry(a): columns 0, 2 become (c c0 - s c2, c c2 + s c0).
template <class T>
void multRightByRotateY(T* m, T a)
{
    rotateColumns(m, 0, 2, std::cos(double(a)), std::sin(double(a)));
}

// m . Rz(a): columns 0, 1 become (c c0 + s c1, c c1 - s c0).
template <class T>
void multRightByRotateZ(T* m, T a)
{
    rotateColumns(m, 0, 1, std::cos(double(a)), -std::sin(double(a)));
}

// --- Inversion ------------------------------------------------------------------------------

// Gauss-Jordan elimination with partial pivoting in double on [m | I], m read N elements at a
// time as the rows of the left half. out receives the right half, read back the same way; a
// pivot that is exactly 0 returns false before out is written.
template <int N, class T>
bool gaussJordan(T* out, const T* m)
{
    double a[N][2 * N];
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            a[r][c] = double(m[N * r + c]);
            a[r][N + c] = (r == c) ? 1.0 : 0.0;
        }

    for (int j = 0; j < N; ++j) {
        int p = j;
        for (int i = j + 1; i < N; ++i)
            if (std::fabs(a[i][j]) > std::fabs(a[p][j]))
                p = i;
        if (a[p][j] == 0.0)
            return false;
        if (p != j)
            for (int c = 0; c < 2 * N; ++c) {
                const double t = a[p][c];
                a[p][c] = a[j][c];
                a[j][c] = t;
            }
        for (int i = j + 1; i < N; ++i) {
            const double f = a[i][j] / a[j][j];
            for (int c = j + 1; c < N; ++c)
                a[i][c] -= f * a[j][c];
            for (int c = N; c < 2 * N; ++c)
                if (a[j][c] != 0.0)
                    a[i][c] -= f * a[j][c];
        }
    }

    for (int j = N - 1; j >= 0; --j) {
        const double s = 1.0 / a[j][j];
        for (int c = N; c < 2 * N; ++c)
            a[j][c] *= s;
        for (int i = 0; i < j; ++i) {
            const double f = a[i][j];
            for (int c = N; c < 2 * N; ++c)
                a[i][c] -= f * a[j][c];
        }
    }

    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            out[N * r + c] = T(a[r][N + c]);
    return true;
}

template <class Out, class In>
void copy4To3(Out* out, const In* m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[3 * c + r] = Out(m[4 * c + r]);
}

template <class Out, class In>
void copy3To4(Out* out, const In* m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            if (r < 3 && c < 3)
                out[4 * c + r] = Out(m[3 * c + r]);
            else
                out[4 * c + r] = (r == 3 && c == 3) ? Out(1) : Out(0);
        }
}

template <int N, class Out, class In>
void copyElements(Out* out, const In* m)
{
    for (int i = 0; i < N; ++i)
        out[i] = Out(m[i]);
}

template <class T>
bool inverse3(T* out, const T* m)
{
    double a[9], inv[9];
    copy4To3(a, m);
    if (!gaussJordan<3>(inv, a))
        return false;
    copy3To4(out, inv);
    return true;
}

template <class T>
bool inverseAffine(T* out, const T* m)
{
    const T t[3] = {m[12], m[13], m[14]};
    if (!inverse3(out, m))
        return false;
    for (int i = 0; i < 3; ++i)
        out[12 + i] = -out[i] * t[0] - out[4 + i] * t[1] - out[8 + i] * t[2];
    return true;
}

template <class T>
bool inverseRotate(T* out, const T* m)
{
    transposeAffine(out, m);
    return true;
}

template <class T>
bool inverseRotateAndTr(T* out, const T* m)
{
    transposeAffine(out, m);
    for (int i = 0; i < 3; ++i)
        out[12 + i] = -(m[12] * m[4 * i] + m[13] * m[4 * i + 1] + m[14] * m[4 * i + 2]);
    return true;
}

template <class T>
bool inverseScale(T* out, const T* m)
{
    if (m[0] == T(0) || m[5] == T(0) || m[10] == T(0))
        return false;
    const T d[3] = {T(1.0 / double(m[0])), T(1.0 / double(m[5])), T(1.0 / double(m[10]))};
    setScale(out, d);
    return true;
}

template <class T>
bool inverseScale(T* m)
{
    if (m[0] == T(0) || m[5] == T(0) || m[10] == T(0))
        return false;
    m[0] = T(1.0 / double(m[0]));
    m[5] = T(1.0 / double(m[5]));
    m[10] = T(1.0 / double(m[10]));
    return true;
}

template <class T>
bool inverseTranslate(T* out, const T* m)
{
    const T t[3] = {-m[12], -m[13], -m[14]};
    setTranslate(out, t);
    return true;
}

template <class T>
bool inverseTranslate(T* m)
{
    m[12] = -m[12];
    m[13] = -m[13];
    m[14] = -m[14];
    return true;
}

// The 3x3 determinant in T, expanded along its first row.
template <class T>
T det3(T a00, T a01, T a02, T a10, T a11, T a12, T a20, T a21, T a22)
{
    return a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
}

// Expansion along row 0 (m0, m4, m8, m12) with signs +, -, +, -: minors in T, the expansion
// in double.
template <class T>
T det4(const T* m)
{
    auto e = [m](int r, int c) { return m[4 * c + r]; };
    double minors[4];
    for (int skip = 0; skip < 4; ++skip) {
        int cols[3];
        for (int c = 0, k = 0; c < 4; ++c)
            if (c != skip)
                cols[k++] = c;
        minors[skip] = double(det3(e(1, cols[0]), e(1, cols[1]), e(1, cols[2]), e(2, cols[0]), e(2, cols[1]),
                                   e(2, cols[2]), e(3, cols[0]), e(3, cols[1]), e(3, cols[2])));
    }
    return T(double(m[0]) * minors[0] - double(m[4]) * minors[1] + double(m[8]) * minors[2] -
             double(m[12]) * minors[3]);
}

// --- Projection -----------------------------------------------------------------------------

template <class T>
void setProjection(T* m, const T* n, T d, const T* dir)
{
    const T k = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
    if (k == T(0))
        return;
    multColRow(m, dir, n);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[4 * c + r] = ((r == c) ? T(1) : T(0)) - m[4 * c + r] / k;
    for (int i = 0; i < 3; ++i)
        m[12 + i] = (-d * dir[i]) / k;
}

} // namespace QvMatrixCodeImpl
