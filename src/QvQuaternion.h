// QvQuaternion: a rotation as four floats w, x, y, z, the scalar part first.
//
// Exactly four floats in the kernel's quaternion order, so an array of quaternions is a run of
// kernel quaternions. All arithmetic is done by QvMatrixCode. Every in-place product copies
// this object first, so its argument may be this object itself.
#pragma once

#include <type_traits>

#include "QvVector3f.h"

class QvMatrix4f;

class QvQuaternion {
public:
    float w;
    float x;
    float y;
    float z;

    // The identity rotation (1, 0, 0, 0).
    constexpr QvQuaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    QvQuaternion(const QvQuaternion&) = default;
    QvQuaternion& operator=(const QvQuaternion&) = default;
    // For a rotation matrix, sqrt(2) times its unit quaternion (the same rotation once
    // normalised), with w >= 0.
    explicit QvQuaternion(const QvMatrix4f& m);
    // The rotation by angle (radians) about axis, of any length; an axis shorter than 1e-7
    // gives the identity.
    QvQuaternion(const QvVector3f& axis, float angle);
    // The rotation of the Euler angles (radians): e0 about X first, then e1 about Y, then e2
    // about Z.
    QvQuaternion(float e0, float e1, float e2);
    // setValue(from, to).
    QvQuaternion(const QvVector3f& from, const QvVector3f& to);

    // The rotation turning direction from into direction to. Parallel directions (a cross
    // product shorter than 1e-7) give the identity, or for opposite ones a half turn about an
    // axis orthogonal to from.
    void setValue(const QvVector3f& from, const QvVector3f& to);

    // Divides the four components by the length and returns the length. A zero quaternion
    // gives NaN components.
    float normalize();

    // this = q this (Hamilton product).
    void multLeftBy(const QvQuaternion& q);
    // this = this q.
    void multRightBy(const QvQuaternion& q);
    QvQuaternion& operator*=(const QvQuaternion& q);
    // this = this conj(q); q must be of unit length.
    void div(const QvQuaternion& q);
    QvQuaternion& operator/=(const QvQuaternion& q);

    QvQuaternion operator*(const QvQuaternion& q) const;
    // this conj(q); q must be of unit length.
    QvQuaternion operator/(const QvQuaternion& q) const;
    QvQuaternion operator+(const QvQuaternion& q) const;
    QvQuaternion operator-(const QvQuaternion& q) const;
};

static_assert(sizeof(QvQuaternion) == 16);
static_assert(std::is_trivially_copyable_v<QvQuaternion>);
static_assert(std::is_standard_layout_v<QvQuaternion>);
