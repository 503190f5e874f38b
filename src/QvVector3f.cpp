// QvVector3f: normalisation, cross product, orthogonal vectors, tolerant comparison, angle.
#include "QvVector3f.h"

#include <cmath>

#include "QvAssert.h"
#include "QvIndexedSort.h"

namespace {

// Constant-initialised, so m_axis can be used even by initialisers that run before main. The order
// X, Y, Z is the index findOrthogonalVector picks by.
constinit const QvVector3f s_axisTable[3] = {
    QvVector3f(1.0f, 0.0f, 0.0f),
    QvVector3f(0.0f, 1.0f, 0.0f),
    QvVector3f(0.0f, 0.0f, 1.0f),
};

} // namespace

constinit const QvVector3f QvVector3f::m_zero(0.0f, 0.0f, 0.0f);
constinit const QvVector3f* const QvVector3f::m_axis = s_axisTable;

QvVector3f QvVector3f::operator/(float s) const
{
    return QvVector3f(x / s, y / s, z / s);
}

QvVector3f& QvVector3f::operator/=(float s)
{
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

float QvVector3f::length() const
{
    return std::sqrt(squaredLength());
}

float QvVector3f::normalize()
{
    const float len = length();
    // A NaN length fails this test and so reaches the divisions, which spread it to all three
    // components.
    if (len < 1e-24f)
        return 1.0f;
    x /= len;
    y /= len;
    z /= len;
    return len;
}

void QvVector3f::cross(QvVector3f& out, const QvVector3f& a, const QvVector3f& b)
{
    QV_ASSERT(&out != &a && &out != &b, "QvVector3f::cross: the output is an input");
    // out.x is written while a.x and b.x are still to be read for the other two components, hence
    // the ban on aliasing.
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

void QvVector3f::sub(QvVector3f& out, const QvVector3f& a, const QvVector3f& b)
{
    out.x = a.x - b.x;
    out.y = a.y - b.y;
    out.z = a.z - b.z;
}

void QvVector3f::findOrthogonalVector(QvVector3f& out) const
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float az = std::fabs(z);
    int axis;
    // Of equally small components the lower index wins, so the result is the same on every run.
    // For (3, 1, 2) the axis is Y and the result (2, 0, -3).
    if (ax > ay)
        axis = ay > az ? 2 : 1;
    else
        axis = ax > az ? 2 : 0;
    // Through a copy, so that out may be this vector.
    const QvVector3f self = *this;
    cross(out, m_axis[axis], self);
}

bool QvVector3f::makeOrthogonalTo(const QvVector3f& n)
{
    // Taken before sub overwrites this vector: (3, 4, 0) against n = (1, 0, 0) gives d = 3 and
    // leaves (0, 4, 0).
    const float d = dot(n);
    sub(*this, *this, n * d);
    return true;
}

int QvVector3f::compareEps(const QvVector3f& o, float eps) const
{
    const float d[3] = {x - o.x, y - o.y, z - o.z};
    for (float di : d) {
        if (di < -eps)
            return -1;
        if (di > eps)
            return 1;
    }
    return 0;
}

double QvVector3f::angleD(const QvVector3f& o) const
{
    const double la = std::sqrt(static_cast<double>(squaredLength()));
    const double lb = std::sqrt(static_cast<double>(o.squaredLength()));
    const double p = la * lb;
    if (p == 0.0)
        return 0.0;
    const double c = static_cast<double>(dot(o)) / p;
    // Rounding can push the quotient just past -1 or 1, where acos would return NaN.
    if (c <= -1.0)
        return 3.141592653589793;
    if (c >= 1.0)
        return 0.0;
    return std::acos(c);
}

void QvVector3f::indexedSort(QvArray<int>& order, const QvArray<QvVector3f>& points, float eps)
{
    ::indexedSort(order, points, QvVector3fComp{eps});
}
