// QvQuaternion: construction and products, through the kernel's float quaternion functions.
#include "QvQuaternion.h"

#include <cmath>

#include "QvMatrix4f.h"
#include "QvMatrixCode.h"
#include "QvVector3f_Kernel.h"

using QvVector3fKernel::kHalfPi;
using QvVector3fKernel::Vec3;

namespace {

// The four components as a kernel quaternion array, and back.
struct Quat {
    // The scalar part sits in q[0]. The default constructor leaves the array unset, so a Quat made
    // as an output must be filled by a kernel call before value() reads it.
    float q[4];
    Quat() = default;
    explicit Quat(const QvQuaternion& a) : q{a.w, a.x, a.y, a.z} {}
    QvQuaternion value() const
    {
        QvQuaternion out;
        out.w = q[0];
        out.x = q[1];
        out.y = q[2];
        out.z = q[3];
        return out;
    }
};

// Both operands are copied into temporaries and the result is built in out, so callers can assign
// it over either operand.
QvQuaternion product(const QvQuaternion& a, const QvQuaternion& b)
{
    Quat out;
    QvMatrixCode::multQuaternions(out.q, Quat(a).q, Quat(b).q);
    return out.value();
}

// Multiplies by the conjugate without dividing by b's squared length: with b of length 2 the
// result is 2 times a's length, not half of it.
QvQuaternion quotient(const QvQuaternion& a, const QvQuaternion& b)
{
    Quat out;
    QvMatrixCode::divQuaternionsU(out.q, Quat(a).q, Quat(b).q);
    return out.value();
}

QvQuaternion fromAxis(const QvVector3f& axis, float angle)
{
    Quat out;
    QvMatrixCode::axisToQuaternionU(out.q, Vec3(axis).v, angle);
    return out.value();
}

} // namespace

QvQuaternion::QvQuaternion(const QvMatrix4f& m)
{
    Quat out;
    QvMatrixCode::RotMatrixToQuaternion(out.q, m.getValue());
    *this = out.value();
}

QvQuaternion::QvQuaternion(const QvVector3f& axis, float angle)
{
    *this = fromAxis(axis, angle);
}

QvQuaternion::QvQuaternion(float e0, float e1, float e2)
{
    const float e[3] = {e0, e1, e2};
    Quat out;
    QvMatrixCode::eulerToQuaternion(out.q, e);
    *this = out.value();
}

QvQuaternion::QvQuaternion(const QvVector3f& from, const QvVector3f& to)
{
    setValue(from, to);
}

// The cross product vanishes for equal and for opposite directions alike, so the angle tells them
// apart. From (1, 0, 0) to (-2, 0, 0) the cross product is zero and the angle is pi, which takes
// the half-turn branch.
void QvQuaternion::setValue(const QvVector3f& from, const QvVector3f& to)
{
    QvVector3f axis;
    QvVector3f::cross(axis, from, to);
    const float angle = float(from.angleD(to));
    if (double(axis.length()) >= 1e-7) {
        *this = fromAxis(axis, angle);
    } else if (angle > kHalfPi) {
        // The cross product is too short to give an axis here, and a half turn about any
        // orthogonal axis reverses from.
        QvVector3f orthogonal;
        from.findOrthogonalVector(orthogonal);
        *this = fromAxis(orthogonal, float(3.141592653589793));
    } else {
        *this = QvQuaternion();
    }
}

// The length is computed before any component changes: (0, 0, 0, 2) becomes (0, 0, 0, 1) and
// returns 2.
float QvQuaternion::normalize()
{
    const float len = std::sqrt(w * w + x * x + y * y + z * z);
    w /= len;
    x /= len;
    y /= len;
    z /= len;
    return len;
}

void QvQuaternion::multLeftBy(const QvQuaternion& q)
{
    *this = product(q, *this);
}

void QvQuaternion::multRightBy(const QvQuaternion& q)
{
    *this = product(*this, q);
}

// Multiplies on the right, so a *= b matches a = a * b; the order matters because quaternion
// products do not commute.
QvQuaternion& QvQuaternion::operator*=(const QvQuaternion& q)
{
    multRightBy(q);
    return *this;
}

void QvQuaternion::div(const QvQuaternion& q)
{
    *this = quotient(*this, q);
}

QvQuaternion& QvQuaternion::operator/=(const QvQuaternion& q)
{
    div(q);
    return *this;
}

QvQuaternion QvQuaternion::operator*(const QvQuaternion& q) const
{
    return product(*this, q);
}

QvQuaternion QvQuaternion::operator/(const QvQuaternion& q) const
{
    return quotient(*this, q);
}

// The sum is returned as the kernel leaves it; nothing here normalises it.
QvQuaternion QvQuaternion::operator+(const QvQuaternion& q) const
{
    Quat out;
    QvMatrixCode::addQuaternions(out.q, Quat(*this).q, Quat(q).q);
    return out.value();
}

QvQuaternion QvQuaternion::operator-(const QvQuaternion& q) const
{
    Quat out;
    QvMatrixCode::subQuaternions(out.q, Quat(*this).q, Quat(q).q);
    return out.value();
}
