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

#include <cstddef>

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
    // The two point transforms over n points of 3 floats each, in place or not.
    static void multMatrixVec3fArray(float* out, const float* m, const float* v, std::size_t n);
    static void multAffineMatrixVec3fArray(float* out, const float* m, const float* v, std::size_t n);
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

    // === Rotations, quaternions, decompositions, eigen-solvers, inverse square root ========
    //
    // Quaternions are 4 elements w, x, y, z (scalar part first). Euler angles are 3 elements
    // e0, e1, e2 in radians standing for R = Rz(e2) . Ry(e1) . Rx(e0): e0 about X first, then
    // e1 about Y, then e2 about Z, with right-hand rotation matrices. Conversions use double
    // for the trigonometry, square roots, divisions and sums; the quaternion algebra and
    // applyQuatOn compute in the family's type. Outputs must not be inputs unless stated.
    // Both families are defined in QvMatrixCode_Rotation.cpp and QvMatrixCode_Decomposition.cpp
    // from the shared templates of QvMatrixCode_Rotation_Impl.h and
    // QvMatrixCode_Decomposition_Impl.h.

    // --- Rotations and quaternions, float family -------------------------------------------

    // eulerToMatrix(m, e).
    static void setRotate(float* m, const float* e);
    // The rotation by angle about axis (any length; shorter than 1e-7 gives the identity).
    static void setRotate(float* m, const float* axis, float angle);
    // out = R . m and out = m . R, affine products, R as setRotate(axis, angle) builds it.
    static void multLeftByRotate(float* out, const float* m, const float* axis, float angle);
    static void multRightByRotate(float* out, const float* m, const float* axis, float angle);
    // All 16 elements written: the rotation in the upper-left 3x3, translation 0, bottom row
    // 0, 0, 0, 1. Returns 0.
    static int eulerToMatrix(float* m, const float* e);
    // The Euler angles of a rotation matrix, chosen among eight candidates: the one that
    // best reproduces m, preferring smaller angles among near equals. 0 when the chosen
    // angles reproduce elements 0, 4, 8, 5, 9, 10 of m within a summed error of 0.01,
    // otherwise -1; e is written either way.
    static int matrixToEuler(float* e, const float* m);
    static void eulerToQuaternion(float* q, const float* e);
    // quaternionToMatrix, then matrixToEuler; its result.
    static int quaternionToEuler(float* e, const float* q);
    // The rotation of a unit quaternion; all 16 elements written.
    static void quaternionToMatrix(float* m, const float* q);
    // For a rotation matrix, sqrt(2) times its unit quaternion, with w >= 0. Returns 0.
    static int RotMatrixToQuaternion(float* q, const float* m);
    // axis must be of unit length.
    static void axisToQuaternion(float* q, const float* axis, float angle);
    // axis of any length; shorter than 1e-7 gives (1, 0, 0, 0).
    static void axisToQuaternionU(float* q, const float* axis, float angle);
    // angle = 2 acos(w) (w not clamped: |w| > 1 gives NaN); axis of unit length, or angle 0
    // and axis (0, 0, 0) when the vector part is zero.
    static void quaternionToAxis(float* axis, float& angle, const float* q);
    static void addQuaternions(float* out, const float* a, const float* b);
    static void subQuaternions(float* out, const float* a, const float* b);
    // Hamilton product a b.
    static void multQuaternions(float* out, const float* a, const float* b);
    // a times the conjugate of b; b must be of unit length.
    static void divQuaternionsU(float* out, const float* a, const float* b);
    // (w, -x, -y, -z); the inverse of a unit quaternion.
    static void conjugateQuaternion(float* out, const float* q);
    static void inverseQuaternionU(float* out, const float* q);
    // The conjugate divided by the squared norm; a zero quaternion gives (0, 0, 0, 0).
    static void inverseQuaternion(float* out, const float* q);
    // out[0] = the four-component dot product.
    static void dotQuaternions(float* out, const float* a, const float* b);
    // v rotated by q; q must be of unit length. out may be v.
    static void applyQuatOn(float* out, const float* q, const float* v);
    // (1 - t) a + t b, with -b in place of b when a . b < 0. Not normalised.
    static void quaternionLERP(float* out, const float* a, const float* b, float t);
    // sin((1 - t) theta) a + sin(t theta) b, theta = acos(a . b), with -b (and acos(-a . b))
    // when a . b < 0. The weights are not divided by sin theta: for unit a and b the result
    // points the way of the spherical interpolation with length sin theta, and a = b gives
    // the zero quaternion.
    static void quaternionSLERP(float* out, const float* a, const float* b, float t);

    // --- Rotations and quaternions, double family ------------------------------------------

    static void setRotate(double* m, const double* e);
    static void setRotate(double* m, const double* axis, double angle);
    static void multLeftByRotate(double* out, const double* m, const double* axis, double angle);
    static void multRightByRotate(double* out, const double* m, const double* axis, double angle);
    static int eulerToMatrix(double* m, const double* e);
    static int matrixToEuler(double* e, const double* m);
    static void eulerToQuaternion(double* q, const double* e);
    static int quaternionToEuler(double* e, const double* q);
    static void quaternionToMatrix(double* m, const double* q);
    static int RotMatrixToQuaternion(double* q, const double* m);
    static void axisToQuaternion(double* q, const double* axis, double angle);
    static void axisToQuaternionU(double* q, const double* axis, double angle);
    static void quaternionToAxis(double* axis, double& angle, const double* q);
    static void addQuaternions(double* out, const double* a, const double* b);
    static void subQuaternions(double* out, const double* a, const double* b);
    static void multQuaternions(double* out, const double* a, const double* b);
    static void divQuaternionsU(double* out, const double* a, const double* b);
    static void conjugateQuaternion(double* out, const double* q);
    static void inverseQuaternionU(double* out, const double* q);
    static void inverseQuaternion(double* out, const double* q);
    static void dotQuaternions(double* out, const double* a, const double* b);
    static void applyQuatOn(double* out, const double* q, const double* v);
    static void quaternionLERP(double* out, const double* a, const double* b, double t);
    static void quaternionSLERP(double* out, const double* a, const double* b, double t);

    // --- Affine decomposition ----------------------------------------------------------------

    // Takes the affine part of m apart: t = m's translation, proj = the identity, and, when
    // the absolute determinant of m's 3x3 is at least 1e-12, so (scale orientation), s (three
    // scale factors carrying the determinant's sign) and r with
    // 3x3(m) = r . transpose(so) . diag(s) . so; otherwise false with so, s, r not written.
    // The eigen stage keeps so the identity: s holds the column lengths and r the columns
    // divided by them (a rotation only when m's columns are orthogonal).
    static bool factor(float* so, float* s, float* r, float* t, float* proj, const float* m);
    static bool factor(double* so, double* s, double* r, double* t, double* proj, const double* m);
    // The eigen stage of factor on m's 3x3 (through jacobi3d_): values[0..2] and vectors[0..2]
    // its values and vectors, vectors[3] the three values again, values[3] = m[15].
    static void jacobi4x4f(float* values, float (*vectors)[3], int& rots, const float* m);
    // values[i] = rows[i][i], vectors the identity, rots 0: no rotation is performed.
    static void jacobi3d_(double* values, double (*vectors)[3], int& rots, const double (*rows)[3]);

    // --- Symmetric 3x3 eigen-problems, double ---------------------------------------------

    // Closed-form eigenvalues of [[a, b, c], [b, d, e], [c, e, f]]. With three distinct
    // roots they come ordered by ascending absolute value.
    static void computeEigenValuesSymmetric3x3(double a, double b, double c, double d, double e, double f, double& l1,
                                               double& l2, double& l3);
    // Cyclic Jacobi on the symmetric 3x3 rows (only the upper triangle is read): vectors[i]
    // is the unit eigenvector of values[i]; rots counts the rotations. Stops after maxSweeps
    // sweeps or when the off-diagonal sum falls below eps, returning the current estimates.
    // sort orders the pairs by ascending absolute value.
    static void computeEigenPairsSymmetric3x3_Jacobi(double* values, double (*vectors)[3], int& rots,
                                                     const double (*rows)[3], bool sort, int maxSweeps, double eps);

    // --- Fast inverse square root, float --------------------------------------------------

    // The 128-byte start table of invSqrt. It is built at compile time, so it exists before
    // any caller runs; initInvSqrtTable returns it.
    static const unsigned char* const m_invSqrtTable;
    static const unsigned char* initInvSqrtTable();
    // Approximate 1/sqrt(x) from the table, then one Newton step (or exactly n steps; n = 0
    // is the table value alone). x must be a positive, finite float; nothing is validated.
    static float invSqrt(float x);
    static float invSqrt(float x, int n);
    // 1 / invSqrt(x), divided in float; x as for invSqrt.
    static float msqrt(float x);
    static float msqrt(float x, int n);
};
