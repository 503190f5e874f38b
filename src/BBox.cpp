// BBox: growing, measuring, overlap and distance queries of axis-aligned boxes.
#include "BBox.h"

#include "QvAssert.h"

#include <cstring>

void BBox::clear()
{
    m_min.x = 0.0f;
    m_max.x = -1.0f;
}

namespace {

// BBox::add of one point; local so that the loops over many points take it in line.
inline void grow(BBox& box, const QvVector3f& p)
{
    if (!box.isInitialized()) {
        box.m_min = p;
        box.m_max = p;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (box.m_min[i] > p[i])
            box.m_min[i] = p[i];
        else if (p[i] > box.m_max[i])
            box.m_max[i] = p[i];
    }
}

} // namespace

void BBox::add(const QvVector3f& p)
{
    grow(*this, p);
}

void BBox::add(const QvVector3f* points, std::size_t n)
{
    QV_ASSERT(n == 0 || points, "BBox::add: no points to add");
    // Once min <= max on every axis (no NaN), a point below min is below max too, so the two
    // sides grow independently; and the box stays so, as no NaN ever enters it.
    const auto ordered = [this] { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; };
    std::size_t i = 0;
    for (; i < n && !ordered(); ++i)
        grow(*this, points[i]);
    if (i == n)
        return;
    // Four lanes at a time, the point's three and the next point's x, which is ignored: each
    // lane is v < bound ? v : bound, the minimum instruction's own rule, NaN included.
    using Lanes = float __attribute__((vector_size(16)));
    const auto load = [points](std::size_t k) {
        Lanes p;
        std::memcpy(&p, &points[k], sizeof p);
        return p;
    };
    const auto lower = [](Lanes v, Lanes bound) { return v < bound ? v : bound; };
    const auto higher = [](Lanes v, Lanes bound) { return v > bound ? v : bound; };
    Lanes low = {m_min.x, m_min.y, m_min.z, 0.0f};
    Lanes high = {m_max.x, m_max.y, m_max.z, 0.0f};
    // Four blocks in step, each from the box as it is, so that no step waits for the one before.
    // A later block's bound replaces an earlier one's only when beyond it: the bits of adding
    // the blocks one after the other, zeros of either sign included.
    const std::size_t block = (n - i - 1) / 4;
    Lanes low0 = low, low1 = low, low2 = low, low3 = low;
    Lanes high0 = high, high1 = high, high2 = high, high3 = high;
    for (std::size_t k = i; k < i + block; ++k) {
        const Lanes p0 = load(k), p1 = load(k + block), p2 = load(k + 2 * block), p3 = load(k + 3 * block);
        low0 = lower(p0, low0);
        low1 = lower(p1, low1);
        low2 = lower(p2, low2);
        low3 = lower(p3, low3);
        high0 = higher(p0, high0);
        high1 = higher(p1, high1);
        high2 = higher(p2, high2);
        high3 = higher(p3, high3);
    }
    low = lower(low3, lower(low2, lower(low1, lower(low0, low))));
    high = higher(high3, higher(high2, higher(high1, higher(high0, high))));
    for (i += 4 * block; i + 1 < n; ++i) {
        low = lower(load(i), low);
        high = higher(load(i), high);
    }
    const Lanes last = {points[i].x, points[i].y, points[i].z, 0.0f};
    low = lower(last, low);
    high = higher(last, high);
    m_min = QvVector3f(low[0], low[1], low[2]);
    m_max = QvVector3f(high[0], high[1], high[2]);
}

void BBox::add(const BBox& other)
{
    if (isInitialized()) {
        const BBox o = other;
        add(o.m_min);
        add(o.m_max);
    } else {
        *this = other;
    }
}

void BBox::add(const QvArray<QvVector3f>& points)
{
    add(points.data(), points.size());
}

QvVector3f BBox::getCenter() const
{
    return (m_min + m_max) / 2.0f;
}

float BBox::getMaxSize() const
{
    const QvVector3f d = m_max - m_min;
    float size = d.x;
    if (d.y > size)
        size = d.y;
    if (d.z > size)
        size = d.z;
    return size;
}

float BBox::getMinSize() const
{
    const QvVector3f d = m_max - m_min;
    float size = d.x;
    if (d.y < size)
        size = d.y;
    if (d.z < size)
        size = d.z;
    return size;
}

float BBox::getDiameter() const
{
    return (m_max - m_min).length();
}

float BBox::getArea() const
{
    const QvVector3f d = m_max - m_min;
    return 2.0f * (d.x * d.y + d.y * d.z + d.z * d.x);
}

bool BBox::intersectBBox(const BBox& o) const
{
    return o.m_max.x >= m_min.x && m_max.x >= o.m_min.x && o.m_max.y >= m_min.y && m_max.y >= o.m_min.y &&
           o.m_max.z >= m_min.z && m_max.z >= o.m_min.z;
}

bool BBox::intersectSegment(const QvVector3f& a, const QvVector3f& b, float& t) const
{
    QvVector3f A = a;
    QvVector3f B = b;
    QvVector3f D = B - A;
    float t0 = 0.0f;
    float f = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float lo = m_min[i];
        const float hi = m_max[i];
        if (lo > A[i] || A[i] > hi) {
            // A lies outside the slab: move it onto the near face, or give up when B lies
            // beyond the same face.
            float s;
            if (lo > A[i]) {
                if (lo > B[i])
                    return false;
                s = (lo - A[i]) / D[i];
            } else {
                if (B[i] > hi)
                    return false;
                s = (hi - A[i]) / D[i];
            }
            A += D * s;
            t0 += s * f;
            f -= s * f;
            D = B - A;
        } else {
            // A inside the slab: pull B back onto the face it passes.
            float s;
            if (lo > B[i])
                s = (lo - B[i]) / D[i];
            else if (B[i] > hi)
                s = (hi - B[i]) / D[i];
            else
                continue;
            B += D * s;
            f += s * f;
            D = B - A;
        }
    }
    t = t0;
    return true;
}

bool BBox::getMinMaxDistance2(const QvVector3f& p, float& near2, float& far2) const
{
    if (!isInitialized())
        return false;
    float n = 0.0f;
    float f = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d1 = p[i] - m_min[i];
        const float d2 = p[i] - m_max[i];
        const float e1 = d1 * d1;
        const float e2 = d2 * d2;
        if (e2 > e1) {
            n += e1;
            f += e2;
        } else {
            n += e2;
            f += e1;
        }
    }
    near2 = n;
    far2 = f;
    return true;
}

bool BBox::getNearestPointInBBoxMinMaxDistance2(const QvVector3f& p, float& min2, float& minmax2) const
{
    if (!isInitialized())
        return false;
    float dist2 = 0.0f;
    float nearD[3];
    float farD[3];
    for (int i = 0; i < 3; ++i) {
        const float lo = p[i] - m_min[i];
        const float hi = m_max[i] - p[i];
        if (lo < 0.0f) {
            dist2 += lo * lo;
            nearD[i] = -lo;
            farD[i] = hi;
        } else if (hi < 0.0f) {
            dist2 += hi * hi;
            nearD[i] = -hi;
            farD[i] = lo;
        } else if (lo < hi) {
            nearD[i] = lo;
            farD[i] = hi;
        } else {
            nearD[i] = hi;
            farD[i] = lo;
        }
    }
    const float dx = farD[0] - nearD[0];
    const float dy = farD[1] - nearD[1];
    const float dz = farD[2] - nearD[2];
    int k;
    if (dx >= dy && dx >= dz)
        k = 0;
    else if (dy > dx && dy >= dz)
        k = 1;
    else
        k = 2;
    const int a = k == 0 ? 1 : 0;
    const int b = k == 2 ? 1 : 2;
    minmax2 = nearD[k] * nearD[k] + (farD[a] * farD[a] + farD[b] * farD[b]);
    min2 = dist2;
    return true;
}
