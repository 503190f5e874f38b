// QvOrientation: the filtered signs against an exact rational evaluation, on configurations built
// to defeat double arithmetic: nearly coplanar points with full float mantissas, exactly coplanar
// points on tilted planes, and coordinates from subnormals to the largest floats.
#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "QvOrientation.h"

namespace {

using Rational = boost::multiprecision::cpp_rational;

Rational exact(float f)
{
    // A float is m * 2^e with an integer m of 24 bits.
    int e;
    const double m = std::frexp(static_cast<double>(f), &e);
    Rational r(static_cast<long long>(std::ldexp(m, 24)));
    const Rational two(2);
    for (; e > 24; --e)
        r *= two;
    for (; e < 24; ++e)
        r /= two;
    return r;
}

int reference3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d)
{
    const Rational adx = exact(a.x) - exact(d.x), ady = exact(a.y) - exact(d.y), adz = exact(a.z) - exact(d.z);
    const Rational bdx = exact(b.x) - exact(d.x), bdy = exact(b.y) - exact(d.y), bdz = exact(b.z) - exact(d.z);
    const Rational cdx = exact(c.x) - exact(d.x), cdy = exact(c.y) - exact(d.y), cdz = exact(c.z) - exact(d.z);
    // The determinant expanded along its first row, not as the code groups it.
    const Rational det = adx * (bdy * cdz - bdz * cdy) - ady * (bdx * cdz - bdz * cdx) + adz * (bdx * cdy - bdy * cdx);
    return det.sign();
}

int reference2d(float ax, float ay, float bx, float by, float cx, float cy)
{
    const Rational det =
        (exact(bx) - exact(ax)) * (exact(cy) - exact(ay)) - (exact(by) - exact(ay)) * (exact(cx) - exact(ax));
    return det.sign();
}

int naive3d(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d)
{
    const double adx = double(a.x) - d.x, ady = double(a.y) - d.y, adz = double(a.z) - d.z;
    const double bdx = double(b.x) - d.x, bdy = double(b.y) - d.y, bdz = double(b.z) - d.z;
    const double cdx = double(c.x) - d.x, cdy = double(c.y) - d.y, cdz = double(c.z) - d.z;
    const double det = adx * (bdy * cdz - bdz * cdy) - ady * (bdx * cdz - bdz * cdx) + adz * (bdx * cdy - bdy * cdx);
    return (det > 0) - (det < 0);
}

void expectAgrees(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d)
{
    const int r = reference3d(a, b, c, d);
    EXPECT_EQ(QvOrientation::orient3d(a, b, c, d), r)
        << a.x << " " << a.y << " " << a.z << " / " << b.x << " " << b.y << " " << b.z << " / " << c.x << " " << c.y
        << " " << c.z << " / " << d.x << " " << d.y << " " << d.z;
    EXPECT_EQ(QvOrientation::exactOrient3d(a, b, c, d), r);
    // An odd permutation turns the sign, an even one keeps it.
    EXPECT_EQ(QvOrientation::orient3d(b, a, c, d), -r);
    EXPECT_EQ(QvOrientation::orient3d(c, a, b, d), r);
}

float ulpsAway(float f, int ulps)
{
    for (; ulps > 0; --ulps)
        f = std::nextafter(f, INFINITY);
    for (; ulps < 0; ++ulps)
        f = std::nextafter(f, -INFINITY);
    return f;
}

} // namespace

TEST(QvOrientation, NearlyCoplanarGridAgreesWithRationals)
{
    // Three points of the tilted plane x = y, far apart in exponent so that the double
    // differences round, and points moved ulp by ulp across it.
    const QvVector3f a(0.001234567f, 0.001234567f, 5.5f), b(12345678.0f, 12345678.0f, -0.3f),
        c(-3.3333333f, -3.3333333f, 7777.7f);
    int on = 0;
    for (const float w : {0.7f, -123.456f, 9.87654e-7f})
        for (int i = -6; i <= 6; ++i)
            for (int j = -6; j <= 6; ++j)
                for (const float z : {0.1f, 1234.567f}) {
                    const QvVector3f d(ulpsAway(w, i), ulpsAway(w, j), z);
                    expectAgrees(a, b, c, d);
                    on += reference3d(a, b, c, d) == 0;
                }
    EXPECT_EQ(on, 3 * 13 * 2);
}

TEST(QvOrientation, ExactlyCoplanarPointsOnTiltedPlanesGiveZero)
{
    // Every point (t, -t, z) lies on the plane x + y = 0, and (t, t, z) on x = y, whatever the
    // magnitudes: the filter cannot decide them, the exact evaluation must give 0; one ulp off the
    // plane it must give the side.
    const std::vector<float> values = {1e-45f, 3e-39f,      1.17549435e-38f, 0.1f,         1.0f / 3,
                                       7.0f,   16777215.0f, 1e20f,           3.4028235e38f};
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
    std::uniform_int_distribution<int> signOf(0, 1);
    const auto any = [&] { return signOf(rng) ? values[pick(rng)] : -values[pick(rng)]; };
    for (int n = 0; n < 400; ++n) {
        // Halved so that no difference overflows a float's range when read exactly.
        const float t[4] = {any() / 2, any() / 2, any() / 2, any() / 2};
        const float z[4] = {any() / 2, any() / 2, any() / 2, any() / 2};
        QvVector3f p[4], q[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = QvVector3f(t[i], -t[i], z[i]);
            q[i] = QvVector3f(t[i], t[i], z[i]);
        }
        EXPECT_EQ(QvOrientation::orient3d(p[0], p[1], p[2], p[3]), 0);
        EXPECT_EQ(QvOrientation::orient3d(q[0], q[1], q[2], q[3]), 0);
        QvVector3f off = q[3];
        off.x = std::nextafter(off.x, INFINITY);
        expectAgrees(q[0], q[1], q[2], off);
    }
}

TEST(QvOrientation, RandomMagnitudesAgreeWithRationals)
{
    // Points from the whole float range, and points near the plane of the first three.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> exponent(-149, 125);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    const auto any = [&] { return std::ldexp(mantissa(rng), exponent(rng)); };
    int naiveWrong = 0;
    for (int n = 0; n < 2000; ++n) {
        const QvVector3f a(any(), any(), any()), b(any(), any(), any()), c(any(), any(), any());
        expectAgrees(a, b, c, QvVector3f(any(), any(), any()));
        // Near the line through a and b (in float), or at a corner: the sign is 0 or tiny.
        const float s = mantissa(rng);
        const QvVector3f d(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z));
        expectAgrees(a, b, c, d);
        expectAgrees(a, b, c, b);
        naiveWrong += naive3d(a, b, c, d) != reference3d(a, b, c, d);
    }
    EXPECT_GT(naiveWrong, 0) << "these should be hard for doubles";
}

TEST(QvOrientation, Orient2dAgreesWithRationals)
{
    // Nearly collinear points moved ulp by ulp, at scales from subnormal to huge, and a point far
    // from the others in exponent, where the double differences round.
    for (const float scale : {0x1p-140f, 0x1p-60f, 1.0f, 0x1p60f, 0x1p100f}) {
        const float ax = 0.1f * scale, ay = 0.3f * scale, bx = 12.7f * scale, by = 38.1f * scale;
        for (int i = -8; i <= 8; ++i)
            for (int j = -8; j <= 8; ++j) {
                const float cx = ulpsAway(6.4f * scale, i), cy = ulpsAway(19.2f * scale, j);
                const int r = reference2d(ax, ay, bx, by, cx, cy);
                EXPECT_EQ(QvOrientation::orient2d(ax, ay, bx, by, cx, cy), r) << scale << " " << i << " " << j;
                EXPECT_EQ(QvOrientation::exactOrient2d(ax, ay, bx, by, cx, cy), r);
                EXPECT_EQ(QvOrientation::orient2d(bx, by, ax, ay, cx, cy), -r);
            }
    }
    const float tiny = 1e-45f, huge = 3e38f;
    EXPECT_EQ(QvOrientation::orient2d(huge, huge, -huge, -huge, tiny, tiny), 0);
    EXPECT_EQ(QvOrientation::orient2d(huge, huge, -huge, -huge, tiny, 0.0f),
              reference2d(huge, huge, -huge, -huge, tiny, 0));
    EXPECT_NE(reference2d(huge, huge, -huge, -huge, tiny, 0), 0);
    // Seen along each axis, a triangle's sign is its cross product's component there.
    const QvVector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    EXPECT_EQ(QvOrientation::orient2d(a, b, c, 2), 1);
    EXPECT_EQ(QvOrientation::orient2d(a, b, c, 0), 0);
    EXPECT_EQ(QvOrientation::orient2d(a, QvVector3f(0, 0, 1), b, 1), 1);
}

TEST(QvOrientation, PlaneSidesAgreeWithRationals)
{
    // One plane's sides for many points, as the self-intersection test asks for them: points moved
    // ulp by ulp across a tilted plane, points exactly on planes of any magnitude, and points from
    // the whole float range near a line of the plane.
    const QvVector3f a(0.001234567f, 0.001234567f, 5.5f), b(12345678.0f, 12345678.0f, -0.3f),
        c(-3.3333333f, -3.3333333f, 7777.7f);
    const QvOrientation::Plane tilted(a, b, c);
    for (const float w : {0.7f, -123.456f, 9.87654e-7f})
        for (int i = -6; i <= 6; ++i)
            for (int j = -6; j <= 6; ++j) {
                const QvVector3f d(ulpsAway(w, i), ulpsAway(w, j), 1234.567f);
                EXPECT_EQ(tilted.side(d), reference3d(a, b, c, d)) << w << " " << i << " " << j;
            }
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> exponent(-149, 125);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    const auto any = [&] { return std::ldexp(mantissa(rng), exponent(rng)); };
    for (int n = 0; n < 2000; ++n) {
        const QvVector3f p(any(), any(), any()), q(any(), any(), any()), r(any(), any(), any());
        const QvOrientation::Plane plane(p, q, r);
        const float s = mantissa(rng);
        const QvVector3f near(p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), p.z + s * (q.z - p.z));
        for (const QvVector3f& d : {QvVector3f(any(), any(), any()), near, p, q, r})
            EXPECT_EQ(plane.side(d), reference3d(p, q, r, d));
        // On the plane x = y whatever the magnitudes, and one ulp off it.
        const float t[4] = {any() / 2, any() / 2, any() / 2, any() / 2}, z[4] = {any(), any(), any(), any()};
        const QvOrientation::Plane diagonal({t[0], t[0], z[0]}, {t[1], t[1], z[1]}, {t[2], t[2], z[2]});
        EXPECT_EQ(diagonal.side({t[3], t[3], z[3]}), 0);
        const QvVector3f off(std::nextafter(t[3], INFINITY), t[3], z[3]);
        EXPECT_EQ(diagonal.side(off), reference3d({t[0], t[0], z[0]}, {t[1], t[1], z[1]}, {t[2], t[2], z[2]}, off));
    }
}
