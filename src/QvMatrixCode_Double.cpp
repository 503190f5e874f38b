// QvMatrixCode_Double: the double family of the matrix kernel.
#include "QvMatrixCode.h"

#include "QvMatrixCode_Impl.h"

namespace K = QvMatrixCodeImpl;

// Each wrapper in the double family passes its arguments unchanged to a kernel in
// QvMatrixCodeImpl, and the double pointers select the element type there. The K:: qualifier is
// essential wherever the kernel has the member's own name: an unqualified call would find the
// class member first and recurse without end.
void QvMatrixCode::setIdentity(double* m)
{
    K::setIdentity(m);
}
void QvMatrixCode::setScale(double* m, const double* s)
{
    K::setScale(m, s);
}
void QvMatrixCode::setTranslate(double* m, const double* t)
{
    K::setTranslate(m, t);
}
void QvMatrixCode::setProjection(double* m, const double* n, double d, const double* dir)
{
    K::setProjection(m, n, d, dir);
}

void QvMatrixCode::addMatrices(double* out, const double* a, const double* b)
{
    K::addMatrices(out, a, b);
}
void QvMatrixCode::subMatrices(double* out, const double* a, const double* b)
{
    K::subMatrices(out, a, b);
}
void QvMatrixCode::multMatrixScalar(double* out, const double* m, double k)
{
    K::multMatrixScalar(out, m, k);
}
void QvMatrixCode::transpose(double* out, const double* m)
{
    K::transpose(out, m);
}
void QvMatrixCode::transposeAffine(double* out, const double* m)
{
    K::transposeAffine(out, m);
}

// The left factor comes first: out = a . b. factor relies on this order when it builds r as ((a .
// sot) . si) . so from three calls to the same kernel, so a change to that kernel also alters the
// decomposition.
void QvMatrixCode::multMatrices(double* out, const double* a, const double* b)
{
    K::multMatrices(out, a, b);
}
void QvMatrixCode::multAffineMatrices(double* out, const double* a, const double* b)
{
    K::multAffineMatrices(out, a, b);
}
void QvMatrixCode::multColRow(double* out, const double* col, const double* row)
{
    K::multColRow(out, col, row);
}
void QvMatrixCode::multMatrices3x3(double* out, const double* a, const double* b)
{
    K::multMatrices3x3(out, a, b);
}
void QvMatrixCode::transposeMatrix3x3(double* out, const double* m)
{
    K::transposeMatrix3x3(out, m);
}
void QvMatrixCode::multColRow3x3(double* out, const double* col, const double* row)
{
    K::multColRow3x3(out, col, row);
}

// The d suffix belongs to the member name only. The kernel is called without it, and the double
// arguments settle the element type.
void QvMatrixCode::multMatrixVec3d(double* out, const double* m, const double* v)
{
    K::multMatrixVec3(out, m, v);
}
void QvMatrixCode::multMatrixVec4d(double* out, const double* m, const double* v)
{
    K::multMatrixVec4(out, m, v);
}
void QvMatrixCode::multAffineMatrixVec3d(double* out, const double* m, const double* v)
{
    K::multAffineMatrixVec3(out, m, v);
}
void QvMatrixCode::multAffineMatrixVec3dAsDir(double* out, const double* m, const double* v)
{
    K::multAffineMatrixVec3AsDir(out, m, v);
}

// There is no separate output: m is both the operand and the result, so a caller that still needs
// the old matrix must copy it first.
void QvMatrixCode::multLeftByTranslate(double* m, const double* t)
{
    K::multLeftByTranslate(m, t);
}
void QvMatrixCode::multRightByTranslate(double* m, const double* t)
{
    K::multRightByTranslate(m, t);
}
void QvMatrixCode::multLeftByScale(double* m, const double* s)
{
    K::multLeftByScale(m, s);
}
void QvMatrixCode::multRightByScale(double* m, const double* s)
{
    K::multRightByScale(m, s);
}
void QvMatrixCode::multLeftByRotateX(double* m, double a)
{
    K::multLeftByRotateX(m, a);
}
void QvMatrixCode::multLeftByRotateY(double* m, double a)
{
    K::multLeftByRotateY(m, a);
}
void QvMatrixCode::multLeftByRotateZ(double* m, double a)
{
    K::multLeftByRotateZ(m, a);
}
void QvMatrixCode::multRightByRotateX(double* m, double a)
{
    K::multRightByRotateX(m, a);
}
void QvMatrixCode::multRightByRotateY(double* m, double a)
{
    K::multRightByRotateY(m, a);
}
void QvMatrixCode::multRightByRotateZ(double* m, double a)
{
    K::multRightByRotateZ(m, a);
}

// The template argument is the order of the system, 4 here and 3 in inverseMatrix3x3, so both
// inverses run the same elimination code. The kernel's bool is returned as it is, and callers have
// to test it before using out.
bool QvMatrixCode::inverseMatrix(double* out, const double* m)
{
    return K::gaussJordan<4>(out, m);
}
bool QvMatrixCode::inverseMatrix3x3(double* out, const double* m)
{
    return K::gaussJordan<3>(out, m);
}
bool QvMatrixCode::inverse3(double* out, const double* m)
{
    return K::inverse3(out, m);
}
bool QvMatrixCode::inverseAffine(double* out, const double* m)
{
    return K::inverseAffine(out, m);
}
bool QvMatrixCode::inverseRotate(double* out, const double* m)
{
    return K::inverseRotate(out, m);
}
bool QvMatrixCode::inverseRotateAndTr(double* out, const double* m)
{
    return K::inverseRotateAndTr(out, m);
}
bool QvMatrixCode::inverseScale(double* out, const double* m)
{
    return K::inverseScale(out, m);
}
// The one-argument overload inverts m in place, while the two-argument one reads m as const and
// writes to out.
bool QvMatrixCode::inverseScale(double* m)
{
    return K::inverseScale(m);
}
bool QvMatrixCode::inverseTranslate(double* out, const double* m)
{
    return K::inverseTranslate(out, m);
}
bool QvMatrixCode::inverseTranslate(double* m)
{
    return K::inverseTranslate(m);
}
// The determinant is returned with no tolerance applied at this level. By contrast, factor rejects
// a 3x3 determinant whose magnitude is below 1e-12, so a uniform scale of 1e-5, with determinant
// 1e-15, fails there.
double QvMatrixCode::det4(const double* m)
{
    return K::det4(m);
}
