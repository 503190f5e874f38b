// QvMatrixCode_Rotation: Euler angles, quaternions and axis-angle in both kernel families.
#include "QvMatrixCode.h"

#include "QvMatrixCode_Rotation_Impl.h"

namespace K = QvMatrixCodeImpl;

// --- Float family --------------------------------------------------------------------------------

void QvMatrixCode::setRotate(float* m, const float* e)
{
    // The status is dropped without loss: K::eulerToMatrix returns 0 on its one path.
    K::eulerToMatrix(m, e);
}
// The axis need not have unit length, since K::setRotate goes through axisToQuaternionU. An axis
// shorter than 1e-7 gives the identity.
void QvMatrixCode::setRotate(float* m, const float* axis, float angle)
{
    K::setRotate(m, axis, angle);
}
// out = R . m, so the translation of m is rotated too. out must not be m, which multAffineMatrices
// asserts, and its bottom row is written as 0, 0, 0, 1 whatever m holds there.
void QvMatrixCode::multLeftByRotate(float* out, const float* m, const float* axis, float angle)
{
    K::multLeftByRotate(out, m, axis, angle);
}
// out = m . R: R has no translation, so that of m carries over unrotated.
void QvMatrixCode::multRightByRotate(float* out, const float* m, const float* axis, float angle)
{
    K::multRightByRotate(out, m, axis, angle);
}
int QvMatrixCode::eulerToMatrix(float* m, const float* e)
{
    return K::eulerToMatrix(m, e);
}
// Returns -1 when the chosen angles rebuild m with a summed error above 0.01; e is written even
// then.
int QvMatrixCode::matrixToEuler(float* e, const float* m)
{
    return K::matrixToEuler(e, m);
}
void QvMatrixCode::eulerToQuaternion(float* q, const float* e)
{
    K::eulerToQuaternion(q, e);
}
// Goes through a matrix, so q must have unit length and the status is that of matrixToEuler.
int QvMatrixCode::quaternionToEuler(float* e, const float* q)
{
    return K::quaternionToEuler(e, q);
}
void QvMatrixCode::quaternionToMatrix(float* m, const float* q)
{
    K::quaternionToMatrix(m, q);
}
// The identity gives (1.414, 0, 0, 0): trace 3, ww = 2, w = sqrt(2). Passed unscaled to
// quaternionToMatrix, that would put 3 on the diagonal instead of 1.
int QvMatrixCode::RotMatrixToQuaternion(float* q, const float* m)
{
    return K::RotMatrixToQuaternion(q, m);
}
// The axis is used as given, so it must already have unit length.
void QvMatrixCode::axisToQuaternion(float* q, const float* axis, float angle)
{
    K::axisToQuaternion(q, axis, angle);
}
void QvMatrixCode::axisToQuaternionU(float* q, const float* axis, float angle)
{
    K::axisToQuaternionU(q, axis, angle);
}
void QvMatrixCode::quaternionToAxis(float* axis, float& angle, const float* q)
{
    K::quaternionToAxis(axis, angle, q);
}
void QvMatrixCode::addQuaternions(float* out, const float* a, const float* b)
{
    K::addQuaternions(out, a, b);
}
void QvMatrixCode::subQuaternions(float* out, const float* a, const float* b)
{
    K::subQuaternions(out, a, b);
}
// Both inputs are read into locals first, so out may be a or b.
void QvMatrixCode::multQuaternions(float* out, const float* a, const float* b)
{
    K::multQuaternions(out, a, b);
}
// Multiplies a by the conjugate of b, which is a true division just for a unit b.
void QvMatrixCode::divQuaternionsU(float* out, const float* a, const float* b)
{
    K::divQuaternionsU(out, a, b);
}
void QvMatrixCode::conjugateQuaternion(float* out, const float* q)
{
    K::conjugateQuaternion(out, q);
}
void QvMatrixCode::inverseQuaternionU(float* out, const float* q)
{
    K::conjugateQuaternion(out, q);
}
void QvMatrixCode::inverseQuaternion(float* out, const float* q)
{
    K::inverseQuaternion(out, q);
}
void QvMatrixCode::dotQuaternions(float* out, const float* a, const float* b)
{
    out[0] = K::dot4(a, b);
}
// A q that is not of unit length also scales v by its squared length: (2, 0, 0, 0) gives 4 v.
void QvMatrixCode::applyQuatOn(float* out, const float* q, const float* v)
{
    K::applyQuatOn(out, q, v);
}
// b is negated when the dot product is negative, since q and -q are the same rotation and this
// takes the shorter way. The result is not normalized: halfway between perpendicular unit
// quaternions its length is about 0.707.
void QvMatrixCode::quaternionLERP(float* out, const float* a, const float* b, float t)
{
    K::quaternionLERP(out, a, b, t);
}
void QvMatrixCode::quaternionSLERP(float* out, const float* a, const float* b, float t)
{
    K::quaternionSLERP(out, a, b, t);
}

// --- Double family -------------------------------------------------------------------------------

void QvMatrixCode::setRotate(double* m, const double* e)
{
    K::eulerToMatrix(m, e);
}
void QvMatrixCode::setRotate(double* m, const double* axis, double angle)
{
    K::setRotate(m, axis, angle);
}
void QvMatrixCode::multLeftByRotate(double* out, const double* m, const double* axis, double angle)
{
    K::multLeftByRotate(out, m, axis, angle);
}
void QvMatrixCode::multRightByRotate(double* out, const double* m, const double* axis, double angle)
{
    K::multRightByRotate(out, m, axis, angle);
}
int QvMatrixCode::eulerToMatrix(double* m, const double* e)
{
    return K::eulerToMatrix(m, e);
}
int QvMatrixCode::matrixToEuler(double* e, const double* m)
{
    // The 1e-21 in the candidate test matters once the best error is 0: another exact candidate
    // can then still win by having smaller angles.
    return K::matrixToEuler(e, m);
}
void QvMatrixCode::eulerToQuaternion(double* q, const double* e)
{
    K::eulerToQuaternion(q, e);
}
int QvMatrixCode::quaternionToEuler(double* e, const double* q)
{
    return K::quaternionToEuler(e, q);
}
void QvMatrixCode::quaternionToMatrix(double* m, const double* q)
{
    K::quaternionToMatrix(m, q);
}
int QvMatrixCode::RotMatrixToQuaternion(double* q, const double* m)
{
    // A half turn about x, diagonal (1, -1, -1), has ww = 0 and xx = 2, so the x branch gives (0,
    // 1.414, 0, 0).
    return K::RotMatrixToQuaternion(q, m);
}
void QvMatrixCode::axisToQuaternion(double* q, const double* axis, double angle)
{
    K::axisToQuaternion(q, axis, angle);
}
void QvMatrixCode::axisToQuaternionU(double* q, const double* axis, double angle)
{
    K::axisToQuaternionU(q, axis, angle);
}
void QvMatrixCode::quaternionToAxis(double* axis, double& angle, const double* q)
{
    K::quaternionToAxis(axis, angle, q);
}
void QvMatrixCode::addQuaternions(double* out, const double* a, const double* b)
{
    K::addQuaternions(out, a, b);
}
void QvMatrixCode::subQuaternions(double* out, const double* a, const double* b)
{
    K::subQuaternions(out, a, b);
}
void QvMatrixCode::multQuaternions(double* out, const double* a, const double* b)
{
    K::multQuaternions(out, a, b);
}
void QvMatrixCode::divQuaternionsU(double* out, const double* a, const double* b)
{
    K::divQuaternionsU(out, a, b);
}
void QvMatrixCode::conjugateQuaternion(double* out, const double* q)
{
    K::conjugateQuaternion(out, q);
}
void QvMatrixCode::inverseQuaternionU(double* out, const double* q)
{
    // No division by the squared length, so this inverts unit quaternions; inverseQuaternion
    // handles other lengths.
    K::conjugateQuaternion(out, q);
}
void QvMatrixCode::inverseQuaternion(double* out, const double* q)
{
    // A zero q gives zeros instead of a division by 0. (2, 0, 0, 0) has n = 4 and gives (0.5, 0,
    // 0, 0).
    K::inverseQuaternion(out, q);
}
void QvMatrixCode::dotQuaternions(double* out, const double* a, const double* b)
{
    out[0] = K::dot4(a, b);
}
void QvMatrixCode::applyQuatOn(double* out, const double* q, const double* v)
{
    K::applyQuatOn(out, q, v);
}
void QvMatrixCode::quaternionLERP(double* out, const double* a, const double* b, double t)
{
    K::quaternionLERP(out, a, b, t);
}
void QvMatrixCode::quaternionSLERP(double* out, const double* a, const double* b, double t)
{
    // For unit inputs a dot product of -0.5 is flipped to 0.5, so theta is pi/3 and the weight of
    // b turns negative; theta thus stays within pi/2.
    K::quaternionSLERP(out, a, b, t);
}
