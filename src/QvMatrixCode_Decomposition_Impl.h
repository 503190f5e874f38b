// QvMatrixCode_Decomposition_Impl: the affine decomposition, written once over the element type
// T of a kernel family.
//
// Only QvMatrixCode_Decomposition.cpp includes this header. Conventions are those stated in
// QvMatrixCode.h.
#pragma once

#include <cmath>

#include "QvMatrixCode.h"
#include "QvMatrixCode_Impl.h"

namespace QvMatrixCodeImpl {

// The eigen stage of factor on the symmetric Gram matrix b: jacobi4x4f in the float family,
// jacobi3d_ on b's three rows in the double family.
inline void factorEigenStage(float* values, float (*vectors)[3], const float* b)
{
    float values4[4];
    float vectors4[4][3];
    int rots = 0;
    QvMatrixCode::jacobi4x4f(values4, vectors4, rots, b);
    for (int i = 0; i < 3; ++i) {
        values[i] = values4[i];
        for (int j = 0; j < 3; ++j)
            vectors[i][j] = vectors4[i][j];
    }
}

inline void factorEigenStage(double* values, double (*vectors)[3], const double* b)
{
    const double rows[3][3] = {{b[0], b[1], b[2]}, {b[4], b[5], b[6]}, {b[8], b[9], b[10]}};
    int rots = 0;
    QvMatrixCode::jacobi3d_(values, vectors, rots, rows);
}

// 3x3(m) = r . transpose(so) . diag(s) . so, with the products in T and the square roots and
// reciprocals in double.
template <class T>
bool factor(T* so, T* s, T* r, T* t, T* proj, const T* m)
{
    T a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i];
    a[3] = a[7] = a[11] = T(0);
    a[12] = a[13] = a[14] = T(0);
    a[15] = T(1);
    t[0] = m[12];
    t[1] = m[13];
    t[2] = m[14];
    setIdentity(proj);

    const T det = det3(a[0], a[4], a[8], a[1], a[5], a[9], a[2], a[6], a[10]);
    const T sign = det < T(0) ? T(-1) : T(1);
    if (sign * det < 1e-12)
        return false;

    // The Gram matrix of a's columns.
    T at[16], b[16];
    transpose(at, a);
    multMatrices(b, at, a);

    T values[3];
    T vectors[3][3];
    factorEigenStage(values, vectors, b);

    setIdentity(so);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            so[4 * i + j] = vectors[i][j];

    T si[16];
    setIdentity(si);
    for (int i = 0; i < 3; ++i) {
        s[i] = T(double(sign) * std::sqrt(double(values[i])));
        si[5 * i] = T(1.0 / double(s[i]));
    }

    T sot[16], p1[16], p2[16];
    transpose(sot, so);
    multMatrices(p1, a, sot);
    multMatrices(p2, p1, si);
    multMatrices(r, p2, so);
    return true;
}

} // namespace QvMatrixCodeImpl
