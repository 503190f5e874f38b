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

#include "QvVector3f.h"

class QvOrientation {
public:
    // The sign of det[a - d; b - d; c - d]: 0 when the four points lie on one plane, and the
    // opposite signs for points on either side of the plane through a, b and c. Every coordinate
    // finite.
    static int orient3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d);

    // The sign of (a - c) x (b - c) of points in the plane: +1 when a, b, c turn counter-clockwise,
    // 0 when they lie on one line. Every coordinate finite.
    static int orient2d(float ax, float ay, float bx, float by, float cx, float cy);

    // orient2d of the points seen along an axis: the other two coordinates in order (axis 0: y, z;
    // 1: z, x; 2: x, y), so that the sign is that of the cross product's component on the axis.
    static int orient2d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, int axis);

    // The same signs from the exact evaluation alone, for the tests of the filters.
    static int exactOrient3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d);
    static int exactOrient2d(float ax, float ay, float bx, float by, float cx, float cy);
};
