// QvVector4f: a plain quadruple of floats, the homogeneous point handed to the 4x4 matrix.
#pragma once

#include <type_traits>

#include "QvVector3f.h"

// The operators treat w as a plain fourth component: nothing here divides by it or keeps it at 1.
class QvVector4f {
public:
    float x;
    float y;
    float z;
    float w;

    // Leaves the four floats uninitialised in a plain local declaration, which keeps the type
    // trivially copyable and cheap in arrays.
    QvVector4f() = default;
    constexpr QvVector4f(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // The caller chooses aw: under an affine matrix 1 lets a translation apply, and 0 leaves it
    // out.
    constexpr QvVector4f(const QvVector3f& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}

    void setValue(float ax, float ay, float az, float aw)
    {
        x = ax;
        y = ay;
        z = az;
        w = aw;
    }

    // Index 0 is x, 1 is y, 2 is z, 3 is w.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    // Any index other than 0, 1 or 2 reads w; there is no range check.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // w is summed too, so adding two points with w = 1 gives w = 2.
    QvVector4f operator+(const QvVector4f& o) const { return QvVector4f(x + o.x, y + o.y, z + o.z, w + o.w); }
    QvVector4f operator-(const QvVector4f& o) const { return QvVector4f(x - o.x, y - o.y, z - o.z, w - o.w); }
    QvVector4f operator-() const { return QvVector4f(-x, -y, -z, -w); }
    QvVector4f operator*(float s) const { return QvVector4f(x * s, y * s, z * s, w * s); }
    QvVector4f operator/(float s) const { return QvVector4f(x / s, y / s, z / s, w / s); }
    QvVector4f& operator+=(const QvVector4f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    QvVector4f& operator-=(const QvVector4f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    QvVector4f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    // s must not be zero if finite components are wanted: the float division then yields
    // infinities or NaN.
    QvVector4f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    // Exact and per component: (1, 2, 3, 1) and (2, 4, 6, 2) differ although they stand for the
    // same homogeneous point, and a NaN makes a vector unequal to itself.
    bool operator==(const QvVector4f& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const QvVector4f& o) const { return !(*this == o); }

    float dot(const QvVector4f& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    float length() const;

    // Unit length; a vector shorter than 1e-24 is left as it is.
    void normalize();
};

inline QvVector4f operator*(float s, const QvVector4f& v)
{
    return v * s;
}

// Together these let an array of n vectors be copied or passed on as 4n consecutive floats.
static_assert(sizeof(QvVector4f) == 16);
static_assert(std::is_trivially_copyable_v<QvVector4f>);
static_assert(std::is_standard_layout_v<QvVector4f>);
