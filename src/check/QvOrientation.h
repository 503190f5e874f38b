// QvOrientation: exact orientation signs over float points, on which every decision of the
// self-intersection test rests.
//
// Each sign is first taken from a double evaluation with a bound on its rounding error
// (Shewchuk's static filters, "Adaptive Precision Floating-Point Arithmetic and Fast Robust
// Geometric Predicates", 1997); the cases the bound cannot decide are evaluated again exactly in
// integers (Boost.Multiprecision), since every finite float is an integer multiple of 2^-149.
// Float inputs keep every product of the filter far from double underflow and overflow, so the
// bound holds over the whole float range, subnormals included.
#pragma once

#include <cmath>

#include "QvVector3f.h"

class QvOrientation {
public:
    // The sign of det[a - d; b - d; c - d]: 0 when the four points lie on one plane, and the
    // opposite signs for points on either side of the plane through a, b and c. Every coordinate
    // finite.
    static inline int orient3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d);

    // The sign of (a - c) x (b - c) of points in the plane: +1 when a, b, c turn counter-clockwise,
    // 0 when they lie on one line. Every coordinate finite.
    static int orient2d(float ax, float ay, float bx, float by, float cx, float cy);

    // orient2d of the points seen along an axis: the other two coordinates in order (axis 0: y, z;
    // 1: z, x; 2: x, y), so that the sign is that of the cross product's component on the axis.
    static int orient2d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, int axis);

    // The same signs from the exact evaluation alone, for the tests of the filters.
    static int exactOrient3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d);
    static int exactOrient2d(float ax, float ay, float bx, float by, float cx, float cy);

    // orient3d(a, b, c, d) for many d against one plane: the minors of a, b, c worked out once.
    // The determinant is expanded along d's row rather than a's, which keeps the filter's bound.
    class Plane {
    public:
        Plane() = default;
        Plane(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c);
        // orient3d(a, b, c, d).
        inline int side(const QvVector3f& d) const;
        // a, b and c.
        const QvVector3f* corners() const { return m_corners; }

    private:
        QvVector3f m_corners[3];
        double m_n[3], m_permanent[3];
    };

private:
    static constexpr double s_epsilon = 0x1p-53;
    // Shewchuk's bounds on the rounding error of the double evaluations relative to their
    // permanents.
    static constexpr double s_orient3dBound = (7.0 + 56.0 * s_epsilon) * s_epsilon;
    static constexpr double s_orient2dBound = (3.0 + 16.0 * s_epsilon) * s_epsilon;
};

// The filters are inline: nearly every sign the self-intersection test asks for is decided by
// them, and a call per sign costs as much as the sign.
inline int QvOrientation::orient3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d)
{
    const double adx = static_cast<double>(a.x) - d.x, ady = static_cast<double>(a.y) - d.y,
                 adz = static_cast<double>(a.z) - d.z;
    const double bdx = static_cast<double>(b.x) - d.x, bdy = static_cast<double>(b.y) - d.y,
                 bdz = static_cast<double>(b.z) - d.z;
    const double cdx = static_cast<double>(c.x) - d.x, cdy = static_cast<double>(c.y) - d.y,
                 cdz = static_cast<double>(c.z) - d.z;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
    const double bound = s_orient3dBound * permanent;
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    // Every product zero (points on a plane of constant coordinate, say): a double difference of
    // floats is zero only when they are equal, so the determinant is exactly zero.
    if (permanent == 0.0)
        return 0;
    return exactOrient3d(a, b, c, d);
}

inline QvOrientation::Plane::Plane(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c) : m_corners{a, b, c}
{
    const double e1[3] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y,
                          static_cast<double>(b.z) - a.z};
    const double e2[3] = {static_cast<double>(c.x) - a.x, static_cast<double>(c.y) - a.y,
                          static_cast<double>(c.z) - a.z};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double p = e1[j] * e2[k], q = e1[k] * e2[j];
        m_n[i] = p - q;
        m_permanent[i] = std::fabs(p) + std::fabs(q);
    }
}

inline int QvOrientation::Plane::side(const QvVector3f& d) const
{
    // det[b - a; c - a; d - a], the opposite of orient3d's det[a - d; b - d; c - d]: each term a
    // difference times a minor of differences, as in orient3d, so the same bound holds.
    const QvVector3f& a = m_corners[0];
    const double ex = static_cast<double>(d.x) - a.x, ey = static_cast<double>(d.y) - a.y,
                 ez = static_cast<double>(d.z) - a.z;
    const double det = ez * m_n[2] + ex * m_n[0] + ey * m_n[1];
    const double permanent =
        std::fabs(ez) * m_permanent[2] + std::fabs(ex) * m_permanent[0] + std::fabs(ey) * m_permanent[1];
    const double bound = s_orient3dBound * permanent;
    if (det > bound)
        return -1;
    if (-det > bound)
        return 1;
    if (permanent == 0.0)
        return 0;
    return exactOrient3d(a, m_corners[1], m_corners[2], d);
}
