// QvVector2f: a plain pair of floats, the texture coordinate of the system.
#pragma once

#include <type_traits>

class QvVector2f {
public:
    float x;
    float y;

    QvVector2f() = default;
    constexpr QvVector2f(float ax, float ay) : x(ax), y(ay) {}

    void setValue(float ax, float ay)
    {
        x = ax;
        y = ay;
    }

    // Index 0 is x, 1 is y.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    QvVector2f operator+(const QvVector2f& o) const { return QvVector2f(x + o.x, y + o.y); }
    QvVector2f operator-(const QvVector2f& o) const { return QvVector2f(x - o.x, y - o.y); }
    QvVector2f operator-() const { return QvVector2f(-x, -y); }
    QvVector2f operator*(float s) const { return QvVector2f(x * s, y * s); }
    QvVector2f operator/(float s) const { return QvVector2f(x / s, y / s); }
    QvVector2f& operator+=(const QvVector2f& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    QvVector2f& operator-=(const QvVector2f& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    QvVector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    QvVector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    bool operator==(const QvVector2f& o) const { return x == o.x && y == o.y; }
    bool operator!=(const QvVector2f& o) const { return !(*this == o); }

    float dot(const QvVector2f& o) const { return x * o.x + y * o.y; }
    float length() const;

    // Unit length; a vector no longer than 1e-6 is left as it is.
    void normalize();
    // Scales to length len; a vector no longer than 1e-6 is left as it is.
    void normalize(float len);
    // Each component within eps (exclusive) of its integer part, truncated toward zero,
    // becomes that integer.
    void snapToIntegerValues(float eps);

    static const QvVector2f m_zero;
};

inline QvVector2f operator*(float s, const QvVector2f& v)
{
    return v * s;
}

static_assert(sizeof(QvVector2f) == 8);
static_assert(std::is_trivially_copyable_v<QvVector2f>);
static_assert(std::is_standard_layout_v<QvVector2f>);
