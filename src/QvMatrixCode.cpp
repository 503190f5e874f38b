// QvMatrixCode: the float family of the matrix kernel and the precision conversions.
#include "QvMatrixCode.h"

#include "QvMatrixCode_Impl.h"

namespace K = QvMatrixCodeImpl;

// Provides the float entry points of the matrix kernel and the conversions between float and
// double. Each function passes its arguments straight to a shared template in QvMatrixCodeImpl,
// where the element type follows from the pointer types, so a float matrix can also transform
// double vectors. No state is kept and no argument is checked here, so array sizes and the rule
// against overlapping outputs are up to the caller.
void QvMatrixCode::setIdentity(float* m)
{
    K::setIdentity(m);
}
void QvMatrixCode::setScale(float* m, const float* s)
{
    K::setScale(m, s);
}
void QvMatrixCode::setTranslate(float* m, const float* t)
{
    K::setTranslate(m, t);
}
// With n = (0, 0, 1), d = -2 and dir along Z, the point (1, 1, 5) lands on (1, 1, 2). A parallel
// dir leaves m unwritten, so m should hold something usable beforehand.
void QvMatrixCode::setProjection(float* m, const float* n, float d, const float* dir)
{
    K::setProjection(m, n, d, dir);
}

void QvMatrixCode::addMatrices(float* out, const float* a, const float* b)
{
    K::addMatrices(out, a, b);
}
void QvMatrixCode::subMatrices(float* out, const float* a, const float* b)
{
    K::subMatrices(out, a, b);
}
void QvMatrixCode::multMatrixScalar(float* out, const float* m, float k)
{
    K::multMatrixScalar(out, m, k);
}
void QvMatrixCode::neg(float* out, const float* m)
{
    K::neg(out, m);
}
void QvMatrixCode::abs(float* out, const float* m)
{
    K::abs(out, m);
}
void QvMatrixCode::transpose(float* out, const float* m)
{
    K::transpose(out, m);
}
void QvMatrixCode::transposeAffine(float* out, const float* m)
{
    K::transposeAffine(out, m);
}

void QvMatrixCode::multMatrices(float* out, const float* a, const float* b)
{
    K::multMatrices(out, a, b);
}
// A projective row in either factor is lost, unlike in multMatrices. Both QvMatrix4f products come
// through here.
void QvMatrixCode::multAffineMatrices(float* out, const float* a, const float* b)
{
    K::multAffineMatrices(out, a, b);
}
void QvMatrixCode::multColRow(float* out, const float* col, const float* row)
{
    K::multColRow(out, col, row);
}
void QvMatrixCode::multMatrices3x3(float* out, const float* a, const float* b)
{
    K::multMatrices3x3(out, a, b);
}
void QvMatrixCode::transposeMatrix3x3(float* out, const float* m)
{
    K::transposeMatrix3x3(out, m);
}

// Divides by the transformed w: a result of (2, 4, 6) with w = 2 is stored as (1, 2, 3).
void QvMatrixCode::multMatrixVec3f(float* out, const float* m, const float* v)
{
    K::multMatrixVec3(out, m, v);
}
void QvMatrixCode::multMatrixVec3d(double* out, const float* m, const double* v)
{
    K::multMatrixVec3(out, m, v);
}
// The template flag selects the projective transform for the whole run of points; false, as in the
// next function, selects the affine one.
void QvMatrixCode::multMatrixVec3fArray(float* out, const float* m, const float* v, std::size_t n)
{
    K::overPoints<true>(out, m, v, n);
}
void QvMatrixCode::multAffineMatrixVec3fArray(float* out, const float* m, const float* v, std::size_t n)
{
    K::overPoints<false>(out, m, v, n);
}
void QvMatrixCode::multMatrixVec4f(float* out, const float* m, const float* v)
{
    K::multMatrixVec4(out, m, v);
}
void QvMatrixCode::multMatrixVec4d(double* out, const float* m, const double* v)
{
    K::multMatrixVec4(out, m, v);
}
void QvMatrixCode::multAffineMatrixVec3f(float* out, const float* m, const float* v)
{
    K::multAffineMatrixVec3(out, m, v);
}
void QvMatrixCode::multAffineMatrixVec3d(double* out, const float* m, const double* v)
{
    K::multAffineMatrixVec3(out, m, v);
}
void QvMatrixCode::multAffineMatrixVec3fAsDir(float* out, const float* m, const float* v)
{
    K::multAffineMatrixVec3AsDir(out, m, v);
}
void QvMatrixCode::multAffineMatrixVec3dAsDir(double* out, const float* m, const double* v)
{
    K::multAffineMatrixVec3AsDir(out, m, v);
}

// Adds t as it is, while multRightByTranslate first passes t through the 3x3. For a scale by 2 and
// t.x = 1 the x translation grows by 1 here and by 2 there.
void QvMatrixCode::multLeftByTranslate(float* m, const float* t)
{
    K::multLeftByTranslate(m, t);
}
void QvMatrixCode::multRightByTranslate(float* m, const float* t)
{
    K::multRightByTranslate(m, t);
}
// The rows include the translation, so an x translation of 3 becomes 6 for s.x = 2;
// multRightByScale leaves it at 3.
void QvMatrixCode::multLeftByScale(float* m, const float* s)
{
    K::multLeftByScale(m, s);
}
void QvMatrixCode::multRightByScale(float* m, const float* s)
{
    K::multRightByScale(m, s);
}
// The left rotations turn the translation along with the axes; the right ones leave it alone,
// because the rotation factor has none.
void QvMatrixCode::multLeftByRotateX(float* m, float a)
{
    K::multLeftByRotateX(m, a);
}
void QvMatrixCode::multLeftByRotateY(float* m, float a)
{
    K::multLeftByRotateY(m, a);
}
void QvMatrixCode::multLeftByRotateZ(float* m, float a)
{
    K::multLeftByRotateZ(m, a);
}
void QvMatrixCode::multRightByRotateX(float* m, float a)
{
    K::multRightByRotateX(m, a);
}
void QvMatrixCode::multRightByRotateY(float* m, float a)
{
    K::multRightByRotateY(m, a);
}
void QvMatrixCode::multRightByRotateZ(float* m, float a)
{
    K::multRightByRotateZ(m, a);
}

// Only a zero pivot counts as singular, so a nearly singular matrix still returns true.
// QvMatrix4f::inverse comes here for every code but 0 and 2.
bool QvMatrixCode::inverseMatrix(float* out, const float* m)
{
    return K::gaussJordan<4>(out, m);
}
bool QvMatrixCode::inverse3(float* out, const float* m)
{
    return K::inverse3(out, m);
}
// A scale by 2 with x translation 4 inverts to a scale by 0.5 with x translation -(0.5 * 4) = -2.
bool QvMatrixCode::inverseAffine(float* out, const float* m)
{
    return K::inverseAffine(out, m);
}
bool QvMatrixCode::inverseRotate(float* out, const float* m)
{
    return K::inverseRotate(out, m);
}
// Because the bottom row is not written, out must already hold a valid one; QvMatrix4f::inverse
// meets this by passing its own elements.
bool QvMatrixCode::inverseRotateAndTr(float* out, const float* m)
{
    return K::inverseRotateAndTr(out, m);
}
bool QvMatrixCode::inverseScale(float* out, const float* m)
{
    return K::inverseScale(out, m);
}
// The result is the inverse of m only when m is a pure scale, since a translation or an
// off-diagonal element stays as it was.
bool QvMatrixCode::inverseScale(float* m)
{
    return K::inverseScale(m);
}
bool QvMatrixCode::inverseTranslate(float* out, const float* m)
{
    return K::inverseTranslate(out, m);
}
bool QvMatrixCode::inverseTranslate(float* m)
{
    return K::inverseTranslate(m);
}
float QvMatrixCode::det4(const float* m)
{
    return K::det4(m);
}

void QvMatrixCode::copyMat3fToMat3d(double* out, const float* m)
{
    K::copyElements<9>(out, m);
}
// Narrowing rounds each element, so a trip through float need not give back the same doubles.
void QvMatrixCode::copyMat3dToMat3f(float* out, const double* m)
{
    K::copyElements<9>(out, m);
}
void QvMatrixCode::copyMat4fToMat4d(double* out, const float* m)
{
    K::copyElements<16>(out, m);
}
void QvMatrixCode::copyMat4dToMat4f(float* out, const double* m)
{
    K::copyElements<16>(out, m);
}
// The column stride shrinks from 4 to 3: row 2 of column 1 is read at index 6 and written at index
// 5.
void QvMatrixCode::copyMat4fToMat3d(double* out, const float* m)
{
    K::copy4To3(out, m);
}
void QvMatrixCode::copyMat4fToMat3f(float* out, const float* m)
{
    K::copy4To3(out, m);
}
void QvMatrixCode::copyMat4dToMat3d(double* out, const double* m)
{
    K::copy4To3(out, m);
}
// The stride grows from 3 to 4, so index 5 goes to index 6, and all 16 elements are set without
// preparing out.
void QvMatrixCode::copyMat3fToMat4f(float* out, const float* m)
{
    K::copy3To4(out, m);
}
void QvMatrixCode::copyMat3dToMat4f(float* out, const double* m)
{
    K::copy3To4(out, m);
}
void QvMatrixCode::copyMat3dToMat4d(double* out, const double* m)
{
    K::copy3To4(out, m);
}
