// QvOrientation: the filtered double evaluations and their exact integer fallbacks.
#include "QvOrientation.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <cstdint>

#include "QvAssert.h"

namespace {

// A difference of floats is below 2^129, a product of three below 2^834 in units of 2^-447.
using Exact = boost::multiprecision::int1024_t;

// f times 2^149: an integer of at most 277 bits, with at most 24 of them significant.
Exact scaled(float f)
{
    QV_ASSERT(std::isfinite(f), "orientations take finite coordinates");
    // The smallest subnormal float becomes 1, and a double holds every scaled value exactly, since
    // only the exponent changes.
    const double v = std::ldexp(static_cast<double>(f), 149);
    int e;
    const double m = std::frexp(std::fabs(v), &e);
    Exact r;
    // Below 2^53 the cast to int64_t loses nothing; zero comes here too, as frexp gives it e = 0.
    if (e <= 53)
        r = static_cast<int64_t>(std::fabs(v));
    else {
        // For f = 1, v is 2^149, so m = 0.5 and e = 150: 2^52 shifted left by 97 gives 2^149
        // again.
        r = static_cast<int64_t>(std::ldexp(m, 53));
        r <<= e - 53;
    }
    return v < 0 ? Exact(-r) : r;
}

int sign(const Exact& x)
{
    return x.sign();
}

} // namespace

int QvOrientation::exactOrient3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d)
{
    const Exact dx = scaled(d.x), dy = scaled(d.y), dz = scaled(d.z);
    const Exact adx = scaled(a.x) - dx, ady = scaled(a.y) - dy, adz = scaled(a.z) - dz;
    const Exact bdx = scaled(b.x) - dx, bdy = scaled(b.y) - dy, bdz = scaled(b.z) - dz;
    const Exact cdx = scaled(c.x) - dx, cdy = scaled(c.y) - dy, cdz = scaled(c.z) - dz;
    // Scaling multiplies the determinant by 2^447, which is positive, so its sign is that of the
    // unscaled points.
    const Exact det = adz * (bdx * cdy - cdx * bdy) + bdz * (cdx * ady - adx * cdy) + cdz * (adx * bdy - bdx * ady);
    return sign(det);
}

int QvOrientation::exactOrient2d(float ax, float ay, float bx, float by, float cx, float cy)
{
    const Exact x = scaled(cx), y = scaled(cy);
    const Exact det = (scaled(ax) - x) * (scaled(by) - y) - (scaled(ay) - y) * (scaled(bx) - x);
    return sign(det);
}

int QvOrientation::orient2d(float ax, float ay, float bx, float by, float cx, float cy)
{
    const double left = (static_cast<double>(ax) - cx) * (static_cast<double>(by) - cy);
    const double right = (static_cast<double>(ay) - cy) * (static_cast<double>(bx) - cx);
    const double det = left - right;
    const double permanent = std::fabs(left) + std::fabs(right);
    const double bound = s_orient2dBound * permanent;
    // Strict, so a zero bound with a zero det falls through to the test of permanent.
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    if (permanent == 0.0)
        return 0;
    // Collinear points such as (0, 0), (1, 1), (2, 2) end here: left and right are both 2, so det
    // is 0 but permanent is 4.
    return exactOrient2d(ax, ay, bx, by, cx, cy);
}

int QvOrientation::orient2d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, int axis)
{
    // The cyclic order keeps the sign: taking x before z for axis 1 would reverse it. The axis
    // must be 0, 1 or 2.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    return orient2d(a[u], a[v], b[u], b[v], c[u], c[v]);
}
