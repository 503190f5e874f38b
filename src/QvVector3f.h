// QvVector3f: a plain triple of floats, the vertex, normal and direction of the system.
//
// Exactly three floats: an array of n vectors is 3n consecutive floats, read from and written
// to files as such. The operations defined out of line fix thresholds and tie-breaks that the
// writers and the placement rely on.
#pragma once

#include <type_traits>

#include "QvArray.h"
#include "QvVector2f.h"

class QvVector3f {
public:
    float x;
    float y;
    float z;

    QvVector3f() = default;
    constexpr QvVector3f(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    constexpr explicit QvVector3f(const QvVector2f& v) : x(v.x), y(v.y), z(0.0f) {}

    void setValue(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }

    // Index 0 is x, 1 is y, 2 is z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    QvVector3f operator+(const QvVector3f& o) const { return QvVector3f(x + o.x, y + o.y, z + o.z); }
    QvVector3f operator-(const QvVector3f& o) const { return QvVector3f(x - o.x, y - o.y, z - o.z); }
    QvVector3f operator-() const { return QvVector3f(-x, -y, -z); }
    QvVector3f operator*(float s) const { return QvVector3f(x * s, y * s, z * s); }
    // A true division per component, not a multiplication by 1/s.
    QvVector3f operator/(float s) const;
    QvVector3f& operator+=(const QvVector3f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    QvVector3f& operator-=(const QvVector3f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    QvVector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    QvVector3f& operator/=(float s);
    bool operator==(const QvVector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const QvVector3f& o) const { return !(*this == o); }

    // x*o.x + y*o.y + z*o.z, in float, summed in that order.
    float dot(const QvVector3f& o) const { return x * o.x + y * o.y + z * o.z; }
    float squaredLength() const { return x * x + y * y + z * z; }
    float length() const;

    // Scales to unit length and returns the former length; a vector shorter than 1e-24 is
    // left as it is and the result is 1. A NaN component makes every component NaN.
    float normalize();

    // out = a x b in float. out must be neither a nor b.
    static void cross(QvVector3f& out, const QvVector3f& a, const QvVector3f& b);
    // out = a - b, component by component; out may be a or b.
    static void sub(QvVector3f& out, const QvVector3f& a, const QvVector3f& b);

    // out = e x this, with e the unit axis of this vector's smallest absolute component.
    // Not normalised; the zero vector gives the zero vector.
    void findOrthogonalVector(QvVector3f& out) const;
    // Removes this vector's component along n, which must be of unit length: a longer n
    // removes |n|^2 times the projection. Always true.
    bool makeOrthogonalTo(const QvVector3f& n);
    // Lexicographic -1, 0 or 1 over x, y, z; differences within [-eps, eps] count as equal.
    int compareEps(const QvVector3f& o, float eps) const;
    // The angle to o in radians, in [0, pi]; 0 when either vector is zero.
    double angleD(const QvVector3f& o) const;

    // order becomes the permutation of the points sorted lexicographically by x, y, z, where
    // coordinates within eps count as equal; ties keep their index order.
    static void indexedSort(QvArray<int>& order, const QvArray<QvVector3f>& points, float eps);

    static const QvVector3f m_zero;
    // The X, Y and Z unit axes, in that order.
    static const QvVector3f* const m_axis;
};

inline QvVector3f operator*(float s, const QvVector3f& v)
{
    return v * s;
}

// The three-way comparison of points with a tolerance, for indexedSort.
struct QvVector3fComp {
    float eps;
    int operator()(const QvVector3f& a, const QvVector3f& b) const { return a.compareEps(b, eps); }
};

static_assert(sizeof(QvVector3f) == 12);
static_assert(std::is_trivially_copyable_v<QvVector3f>);
static_assert(std::is_standard_layout_v<QvVector3f>);
