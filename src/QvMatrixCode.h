// QvMatrixCode: the matrix kernel, plain functions over float and double arrays.
//
// Array conventions, the same in both families:
// - 4x4 matrix: 16 elements, points are column vectors (p' = M p), row r and column c at
//   index 4c + r. Elements 0-2, 4-6, 8-10 are the images of the X, Y, Z axes, 12-14 the
//   translation, 3, 7, 11, 15 the bottom (projective) row; an affine matrix has 0, 0, 0, 1 there.
// - 3x3 matrix: 9 elements, row r and column c at index 3c + r.
// - Vector: 3 elements x, y, z (4 for a homogeneous x, y, z, w).
// - A . B applies B first. An affine product multiplies the upper 3x4 parts, ignores both
//   bottom rows and writes 0, 0, 0, 1 there.
// - Output arrays are written in index order. Unless a function is in-place, its output must
//   not be one of its inputs.
// Precision: point and vector transforms compute in double whatever the family, with one
// conversion per stored result; inversion, the determinant expansion and the rotation sines
// and cosines use double; element-wise operations, products and single-factor multiplications
// compute in the family's type.
//
// The float family is defined in QvMatrixCode.cpp, the double family in QvMatrixCode_Double.cpp;
// both instantiate the shared algorithms of QvMatrixCode_Impl.h.
#pragma once

class QvMatrixCode {
public:
    QvMatrixCode() = delete;

    // --- Float family --------------------------------------------------------------------

    static void setIdentity(float* m);
    // diag(s.x, s.y, s.z, 1).
    static void setScale(float* m, const float* s);
    // The identity with translation t.
    static void setTranslate(float* m, const float* t);
    // The oblique projection along dir onto the plane n . x + d = 0; m is left unchanged when
    // dir is parallel to the plane (dir . n == 0).
    static void setProjection(float* m, const float* n, float d, const float* dir);

    static void addMatrices(float* out, const float* a, const float* b);
    static void subMatrices(float* out, const float* a, const float* b);
    static void multMatrixScalar(float* out, const float* m, float k);
    static void neg(float* out, const float* m);
    static void abs(float* out, const float* m);
    static void transpose(float* out, const float* m);
    // Transposes the upper-left 3x3 into out; out's other 7 elements are not written.
    static void transposeAffine(float* out, const float* m);

    static void multMatrices(float* out, const float* a, const float* b);
    static void multAffineMatrices(float* out, const float* a, const float* b);
    // Upper-left 3x3 = col row^T, translation 0, bottom row 0, 0, 0, 1.
    static void multColRow(float* out, const float* col, const float* row);
    static void multMatrices3x3(float* out, const float* a, const float* b);
    static void transposeMatrix3x3(float* out, const float* m);

    // Projective point transform; w == 0 gives (0, 0, 0).
    static void multMatrixVec3f(float* out, const float* m, const float* v);
    static void multMatrixVec3d(double* out, const float* m, const double* v);
    // out = m v with all four rows.
    static void multMatrixVec4f(float* out, const float* m, const float* v);
    static void multMatrixVec4d(double* out, const float* m, const double* v);
    // Affine point transform: the translation added, no division.
    static void multAffineMatrixVec3f(float* out, const float* m, const float* v);
    static void multAffineMatrixVec3d(double* out, const float* m, const double* v);
    // Direction transform: the upper-left 3x3 only.
    static void multAffineMatrixVec3fAsDir(float* out, const float* m, const float* v);
    static void multAffineMatrixVec3dAsDir(double* out, const float* m, const double* v);

    // In place, m = T(t) . m: the translation grows by t.
    static void multLeftByTranslate(float* m, const float* t);
    // In place, m = m . T(t), for affine m.
    static void multRightByTranslate(float* m, const float* t);
    // In place, m = S(s) . m: rows 0, 1, 2 (all four columns) times s.x, s.y, s.z.
    static void multLeftByScale(float* m, const float* s);
    // In place, m = m . S(s): the three axis columns times s.x, s.y, s.z.
    static void multRightByScale(float* m, const float* s);
    // In place, m = R(a) . m about the X, Y or Z axis; a in radians. Row 3 is not touched.
    static void multLeftByRotateX(float* m, float a);
    static void multLeftByRotateY(float* m, float a);
    static void multLeftByRotateZ(float* m, float a);
    // In place, m = m . R(a); all four rows take part.
    static void multRightByRotateX(float* m, float a);
    static void multRightByRotateY(float* m, float a);
    static void multRightByRotateZ(float* m, float a);

    // General inverse by Gauss-Jordan elimination with partial pivoting in double. False on a
    // zero pivot, with out unchanged.
    static bool inverseMatrix(float* out, const float* m);
    // The upper-left 3x3 inverted, translation 0, bottom row 0, 0, 0, 1. False, with out
    // unchanged, when the 3x3 part is singular.
    static bool inverse3(float* out, const float* m);
    // inverse3, then the translation -(A^-1 t). False, with out unchanged, when singular.
    static bool inverseAffine(float* out, const float* m);
    // The upper-left 3x3 transposed; out's other 7 elements are not written. True.
    static bool inverseRotate(float* out, const float* m);
    // Rigid inverse: transposed 3x3 and translation -R^T t; out's bottom row is not written.
    static bool inverseRotateAndTr(float* out, const float* m);
    // diag(1/m0, 1/m5, 1/m10, 1). False, with out unchanged, when a diagonal element is 0.
    static bool inverseScale(float* out, const float* m);
    // In place: m0, m5, m10 become their reciprocals, nothing else changes. False, with m
    // unchanged, when one of them is 0.
    static bool inverseScale(float* m);
    // The identity with translation -(m12, m13, m14). True.
    static bool inverseTranslate(float* out, const float* m);
    // In place: the translation negated, nothing else. True.
    static bool inverseTranslate(float* m);
    // Determinant, expanded along m0, m4, m8, m12.
    static float det4(const float* m);

    // --- Double family -------------------------------------------------------------------

    static void setIdentity(double* m);
    static void setScale(double* m, const double* s);
    static void setTranslate(double* m, const double* t);
    static void setProjection(double* m, const double* n, double d, const double* dir);

    static void addMatrices(double* out, const double* a, const double* b);
    static void subMatrices(double* out, const double* a, const double* b);
    static void multMatrixScalar(double* out, const double* m, double k);
    static void transpose(double* out, const double* m);
    static void transposeAffine(double* out, const double* m);

    static void multMatrices(double* out, const double* a, const double* b);
    static void multAffineMatrices(double* out, const double* a, const double* b);
    static void multColRow(double* out, const double* col, const double* row);
    static void multMatrices3x3(double* out, const double* a, const double* b);
    static void transposeMatrix3x3(double* out, const double* m);
    // 3x3 outer product col row^T.
    static void multColRow3x3(double* out, const double* col, const double* row);

    static void multMatrixVec3d(double* out, const double* m, const double* v);
    static void multMatrixVec4d(double* out, const double* m, const double* v);
    static void multAffineMatrixVec3d(double* out, const double* m, const double* v);
    static void multAffineMatrixVec3dAsDir(double* out, const double* m, const double* v);

    static void multLeftByTranslate(double* m, const double* t);
    static void multRightByTranslate(double* m, const double* t);
    static void multLeftByScale(double* m, const double* s);
    static void multRightByScale(double* m, const double* s);
    static void multLeftByRotateX(double* m, double a);
    static void multLeftByRotateY(double* m, double a);
    static void multLeftByRotateZ(double* m, double a);
    static void multRightByRotateX(double* m, double a);
    static void multRightByRotateY(double* m, double a);
    static void multRightByRotateZ(double* m, double a);

    static bool inverseMatrix(double* out, const double* m);
    // 3x3 inverse by Gauss-Jordan elimination with partial pivoting. False on a zero pivot,
    // with out unchanged.
    static bool inverseMatrix3x3(double* out, const double* m);
    static bool inverse3(double* out, const double* m);
    static bool inverseAffine(double* out, const double* m);
    static bool inverseRotate(double* out, const double* m);
    static bool inverseRotateAndTr(double* out, const double* m);
    static bool inverseScale(double* out, const double* m);
    static bool inverseScale(double* m);
    static bool inverseTranslate(double* out, const double* m);
    static bool inverseTranslate(double* m);
    static double det4(const double* m);

    // --- Precision conversions -----------------------------------------------------------

    static void copyMat3fToMat3d(double* out, const float* m);
    static void copyMat3dToMat3f(float* out, const double* m);
    static void copyMat4fToMat4d(double* out, const float* m);
    static void copyMat4dToMat4f(float* out, const double* m);
    // The upper-left 3x3 block of a 4x4.
    static void copyMat4fToMat3d(double* out, const float* m);
    static void copyMat4fToMat3f(float* out, const float* m);
    static void copyMat4dToMat3d(double* out, const double* m);
    // A 3x3 into the upper-left block; translation 0, bottom row 0, 0, 0, 1.
    static void copyMat3fToMat4f(float* out, const float* m);
    static void copyMat3dToMat4f(float* out, const double* m);
    static void copyMat3dToMat4d(double* out, const double* m);
};
