// QvSelfIntersections: the exact test of two triangles, and the tree of boxes that finds the
// pairs to test.
#include "QvSelfIntersections.h"

#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "QvArray.h"
#include "QvAssert.h"
#include "QvFace4.h"
#include "QvOrientation.h"
#include "QvThreads.h"

namespace {

using P = QvVector3f;

bool same(const P& p, const P& q)
{
    return p.x == q.x && p.y == q.y && p.z == q.z;
}

int o3(const P& a, const P& b, const P& c, const P& d)
{
    return QvOrientation::orient3d(a, b, c, d);
}

// The points of a plane seen along one axis, where a triangle of the plane keeps an area: there
// the view keeps every point of the plane apart, and orientations within the plane are
// orientations of the view.
struct View {
    int axis;

    int o2(const P& a, const P& b, const P& c) const { return QvOrientation::orient2d(a, b, c, axis); }

    // Whether q lies within the box of p and r; on their line, whether it lies on the segment.
    bool between(const P& p, const P& q, const P& r) const
    {
        for (int k = 1; k <= 2; ++k) {
            const int i = (axis + k) % 3;
            if (q[i] < std::min(p[i], r[i]) || q[i] > std::max(p[i], r[i]))
                return false;
        }
        return true;
    }

    bool segmentsMeet(const P& p1, const P& p2, const P& q1, const P& q2) const
    {
        const int a = o2(p1, p2, q1), b = o2(p1, p2, q2), c = o2(q1, q2, p1), d = o2(q1, q2, p2);
        if (a * b < 0 && c * d < 0)
            return true;
        return (a == 0 && between(p1, q1, p2)) || (b == 0 && between(p1, q2, p2)) || (c == 0 && between(q1, p1, q2)) ||
               (d == 0 && between(q1, p2, q2));
    }

    // Whether x lies in the closed triangle t, whose orientation in the view is sigma.
    bool inside(const P& x, const P* t, int sigma) const
    {
        return o2(t[0], t[1], x) * sigma >= 0 && o2(t[1], t[2], x) * sigma >= 0 && o2(t[2], t[0], x) * sigma >= 0;
    }

    // Whether the closed segment d, e meets the closed triangle t, all in the plane.
    bool segmentMeetsTriangle(const P& d, const P& e, const P* t) const
    {
        const int sigma = o2(t[0], t[1], t[2]);
        return inside(d, t, sigma) || inside(e, t, sigma) || segmentsMeet(d, e, t[0], t[1]) ||
               segmentsMeet(d, e, t[1], t[2]) || segmentsMeet(d, e, t[2], t[0]);
    }

    // Whether two closed triangles of the plane have a point in common: an edge of one meets the
    // other, or one lies inside the other.
    bool trianglesMeet(const P* t, const P* u) const
    {
        for (int i = 0; i < 3; ++i)
            if (segmentMeetsTriangle(t[i], t[(i + 1) % 3], u))
                return true;
        return inside(u[0], t, o2(t[0], t[1], t[2]));
    }
};

// The view of triangle t's plane: the axis of the largest normal component first, then the
// others, until one keeps the area (one does, for a triangle with area).
View viewOf(const P* t)
{
    const double ux = static_cast<double>(t[1].x) - t[0].x, uy = static_cast<double>(t[1].y) - t[0].y,
                 uz = static_cast<double>(t[1].z) - t[0].z;
    const double wx = static_cast<double>(t[2].x) - t[0].x, wy = static_cast<double>(t[2].y) - t[0].y,
                 wz = static_cast<double>(t[2].z) - t[0].z;
    const double n[3] = {std::fabs(uy * wz - uz * wy), std::fabs(uz * wx - ux * wz), std::fabs(ux * wy - uy * wx)};
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&n](int a, int b) { return n[a] > n[b]; });
    for (int axis : order)
        if (QvOrientation::orient2d(t[0], t[1], t[2], axis) != 0)
            return View{axis};
    QV_ASSERT(false, "a triangle without area has no view");
    return View{2};
}

// Whether the closed segment d, e meets the closed triangle t, given the sides of t's plane its
// ends lie on.
bool segmentMeetsTriangle(const P& d, const P& e, const P* t, int od, int oe)
{
    if (od * oe > 0)
        return false;
    if (od == 0 && oe == 0)
        return viewOf(t).segmentMeetsTriangle(d, e, t);
    // The line through d and e crosses the plane at one point of the segment; it lies in t when
    // the line passes no edge of t on the far side of another.
    const int a = o3(d, e, t[0], t[1]), b = o3(d, e, t[1], t[2]), c = o3(d, e, t[2], t[0]);
    return !((a > 0 || b > 0 || c > 0) && (a < 0 || b < 0 || c < 0));
}

} // namespace

bool QvSelfIntersections::withoutArea(const QvVector3f* t)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(t[i].x) || !std::isfinite(t[i].y) || !std::isfinite(t[i].z))
            return true;
    for (int axis = 0; axis < 3; ++axis)
        if (QvOrientation::orient2d(t[0], t[1], t[2], axis) != 0)
            return false;
    return true;
}

namespace {

// A triangle with its plane, whose sides are asked for again and again.
struct Triangle {
    QvOrientation::Plane plane;

    Triangle() = default;
    explicit Triangle(const P* t) : plane(t[0], t[1], t[2]) {}
    const P* c() const { return plane.corners(); }
};

bool meet(const Triangle& tt, const Triangle& uu)
{
    const P* t = tt.c();
    const P* u = uu.c();
    // The corners shared: each corner of a triangle with area matches at most one of the other's.
    int ti[3], ui[3], shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (same(t[i], u[j])) {
                ti[shared] = i;
                ui[shared++] = j;
            }
    if (shared == 3)
        return true;
    if (shared == 2) {
        // Across their shared edge the planes meet in the edge's line alone, unless they are one
        // plane: then the far corners lie on one side of the edge (folded over) or on both.
        const P& s0 = t[ti[0]];
        const P& s1 = t[ti[1]];
        const P& a = t[3 - ti[0] - ti[1]];
        const P& p = u[3 - ui[0] - ui[1]];
        if (tt.plane.side(p) != 0)
            return false;
        const P tri[3] = {s0, s1, a};
        const View view = viewOf(tri);
        return view.o2(s0, s1, a) == view.o2(s0, s1, p);
    }
    if (shared == 1) {
        // Beyond the shared corner s, the triangles s, a, b and s, p, q meet exactly when the far
        // edge of one meets the other: a point of both other than s is joined to s within both,
        // and the farthest such point lies on a far edge.
        const P& a = t[(ti[0] + 1) % 3];
        const P& b = t[(ti[0] + 2) % 3];
        const P& p = u[(ui[0] + 1) % 3];
        const P& q = u[(ui[0] + 2) % 3];
        const int op = tt.plane.side(p), oq = tt.plane.side(q);
        if (op * oq > 0)
            return false;
        const int oa = uu.plane.side(a), ob = uu.plane.side(b);
        if (oa * ob > 0)
            return false;
        if (op == 0 && oq == 0) {
            const View view = viewOf(t);
            return view.segmentMeetsTriangle(a, b, u) || view.segmentMeetsTriangle(p, q, t);
        }
        return segmentMeetsTriangle(a, b, u, oa, ob) || segmentMeetsTriangle(p, q, t, op, oq);
    }
    // Nothing shared: they meet when an edge of one meets the other (the points they have in
    // common form a segment or a polygon, whose ends or corners lie on edges).
    int ou[3], ot[3];
    for (int i = 0; i < 3; ++i)
        ou[i] = tt.plane.side(u[i]);
    if ((ou[0] > 0 && ou[1] > 0 && ou[2] > 0) || (ou[0] < 0 && ou[1] < 0 && ou[2] < 0))
        return false;
    for (int i = 0; i < 3; ++i)
        ot[i] = uu.plane.side(t[i]);
    if ((ot[0] > 0 && ot[1] > 0 && ot[2] > 0) || (ot[0] < 0 && ot[1] < 0 && ot[2] < 0))
        return false;
    if (ou[0] == 0 && ou[1] == 0 && ou[2] == 0)
        return viewOf(t).trianglesMeet(t, u);
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (segmentMeetsTriangle(t[i], t[j], u, ot[i], ot[j]) || segmentMeetsTriangle(u[i], u[j], t, ou[i], ou[j]))
            return true;
    }
    return false;
}

} // namespace

bool QvSelfIntersections::intersect(const QvVector3f* t, const QvVector3f* u)
{
    return meet(Triangle(t), Triangle(u));
}

namespace {

// The tree's fan-out: eight triangles to a leaf node, eight nodes to a node above.
constexpr int s_fanBits = 3;
constexpr size_t s_fan = size_t(1) << s_fanBits;
// Faces and triangles are taken in chunks of this many, whatever the threads; a chunk of
// triangles is a whole number of groups of eight leaves.
constexpr size_t s_chunk = 1 << 13;
// Morton codes of 10 bits an axis; the first ordering pass buckets them by their top bits.
constexpr int s_keyBits = 30;
constexpr int s_bucketBits = 11;
constexpr size_t s_buckets = size_t(1) << s_bucketBits;

struct Box {
    float min[3], max[3];

    static Box of(const P& a, const P& b, const P& c)
    {
        return {{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
                {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})}};
    }
    static Box empty() { return {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}}; }
    void add(const Box& o)
    {
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], o.min[i]);
            max[i] = std::max(max[i], o.max[i]);
        }
    }
    // Closed boxes: triangles that touch have touching boxes.
    bool touches(const Box& o) const
    {
        return min[0] <= o.max[0] && o.min[0] <= max[0] && min[1] <= o.max[1] && o.min[1] <= max[1] &&
               min[2] <= o.max[2] && o.min[2] <= max[2];
    }
};

// Four lanes of floats, and of their comparisons.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

F4 splat(float v)
{
    return F4{v, v, v, v};
}

// Bit k set when lane k of a comparison is true.
unsigned bitsOf(I4 t)
{
#if defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(t)));
#else
    const I4 bits = t & I4{1, 2, 4, 8};
    return static_cast<unsigned>(bits[0] | bits[1] | bits[2] | bits[3]);
#endif
}

// Eight boxes bound by bound, so that one box is tested against all eight at once; a slot left
// empty touches nothing.
struct Boxes8 {
    F4 lo[3][2], hi[3][2];

    void clear()
    {
        for (int i = 0; i < 3; ++i)
            for (int h = 0; h < 2; ++h) {
                lo[i][h] = splat(INFINITY);
                hi[i][h] = splat(-INFINITY);
            }
    }
    void set(size_t k, const Box& b)
    {
        for (int i = 0; i < 3; ++i) {
            lo[i][k >> 2][k & 3] = b.min[i];
            hi[i][k >> 2][k & 3] = b.max[i];
        }
    }
    Box get(size_t k) const
    {
        Box b;
        for (int i = 0; i < 3; ++i) {
            b.min[i] = lo[i][k >> 2][k & 3];
            b.max[i] = hi[i][k >> 2][k & 3];
        }
        return b;
    }
    Box all() const
    {
        Box b = Box::empty();
        for (size_t k = 0; k < s_fan; ++k)
            b.add(get(k));
        return b;
    }
    // Bit k set when box k touches b.
    unsigned touching(const Box& b) const
    {
        const F4 minX = splat(b.min[0]), minY = splat(b.min[1]), minZ = splat(b.min[2]);
        const F4 maxX = splat(b.max[0]), maxY = splat(b.max[1]), maxZ = splat(b.max[2]);
        unsigned mask = 0;
        for (int h = 0; h < 2; ++h) {
            const I4 t = (lo[0][h] <= maxX) & (minX <= hi[0][h]) & (lo[1][h] <= maxY) & (minY <= hi[1][h]) &
                         (lo[2][h] <= maxZ) & (minZ <= hi[2][h]);
            mask |= bitsOf(t) << (4 * h);
        }
        return mask;
    }
};

// Storage that keeps its capacity and is not filled when it grows.
template <class T>
class Buffer {
public:
    T* get(size_t n)
    {
        if (n > m_capacity) {
            m_data.reset();
            m_data.reset(new T[n]);
            m_capacity = n;
        }
        return m_data.get();
    }
    void release()
    {
        m_data.reset();
        m_capacity = 0;
    }

private:
    std::unique_ptr<T[]> m_data;
    size_t m_capacity = 0;
};

size_t chunks(size_t n, size_t size = s_chunk)
{
    return (n + size - 1) / size;
}

// 10 bits spread to every third place.
uint32_t spread(uint32_t v)
{
    v = (v | v << 16) & 0x030000FFu;
    v = (v | v << 8) & 0x0300F00Fu;
    v = (v | v << 4) & 0x030C30C3u;
    v = (v | v << 2) & 0x09249249u;
    return v;
}

// Which of face k's triangles take part: bit 0 the first (a, b, c), bit 1 the second (a, c, d).
uint8_t partsOf(const P* vertices, int numVertices, const int* f)
{
    if (!QvFace4::valid(f, numVertices))
        return 0;
    const auto part = [vertices](int a, int b, int c) {
        if (a == b || b == c || c == a)
            return false;
        const P t[3] = {vertices[a], vertices[b], vertices[c]};
        return !QvSelfIntersections::withoutArea(t);
    };
    return static_cast<uint8_t>(part(f[0], f[1], f[2]) | (f[3] != -1 && part(f[0], f[2], f[3])) << 1);
}

// The corners of triangle id (face << 1 | half); inline, as a call costs about what the reads do.
[[gnu::always_inline]] inline void cornersOf(const P* vertices, const int* faces, uint32_t id, P* t)
{
    const int* f = faces + 4 * static_cast<size_t>(id >> 1);
    const int half = id & 1;
    t[0] = vertices[f[0]];
    t[1] = vertices[f[half + 1]];
    t[2] = vertices[f[half + 2]];
}

// A leaf's triangles as the pair tests take them, kept by each thread for the leaves after it
// in the order, which the next leaves meet again.
struct Leaf {
    size_t index = SIZE_MAX, first = 0, count = 0;
    Triangle tri[s_fan];
    Boxes8 boxes;
};
constexpr size_t s_cachedLeaves = 128;

} // namespace

struct QvSelfIntersections::Scratch {
    Buffer<uint8_t> parts;
    // Each triangle's Morton code, then its box in its leaf's steps, above its number.
    Buffer<uint32_t> items;
    Buffer<uint32_t> histogram;
    // A bit a triangle: a byte a leaf.
    Buffer<uint8_t> marked;
    // The nodes' boxes level by level, eight to a group: group g of a level holds the children
    // of node g of the level above.
    Buffer<Boxes8> groups;
};

QvSelfIntersections::QvSelfIntersections(int workers) : m_workers(workers), m_scratch(std::make_unique<Scratch>())
{
}

QvSelfIntersections::~QvSelfIntersections() = default;

uint64_t QvSelfIntersections::count(const QvVector3f* vertices, int numVertices, const int* faces, int numFaces)
{
    QV_ASSERT(numFaces <= 0 || faces, "faces to count need their array");
    Scratch& s = *m_scratch;
    const size_t nf = static_cast<size_t>(std::max(numFaces, 0));
    const int threads = std::max(m_workers, 1);

    // The triangles that take part, chunk by chunk, and the box of their boxes' centres.
    uint8_t* const parts = s.parts.get(nf);
    const size_t faceChunks = chunks(nf);
    std::vector<size_t> firstOfChunk(faceChunks + 1, 0);
    std::vector<Box> centres(faceChunks, Box::empty());
    QvThreads::forEach(threads, faceChunks, [&](size_t c, size_t) {
        size_t n = 0;
        Box& b = centres[c];
        for (size_t k = c * s_chunk, end = std::min(nf, k + s_chunk); k < end; ++k) {
            const int* f = faces + 4 * k;
            parts[k] = partsOf(vertices, numVertices, f);
            for (int half = 0; half < 2; ++half) {
                if (!(parts[k] >> half & 1))
                    continue;
                ++n;
                const Box t = Box::of(vertices[f[0]], vertices[f[half + 1]], vertices[f[half + 2]]);
                for (int i = 0; i < 3; ++i) {
                    const float centre = 0.5f * t.min[i] + 0.5f * t.max[i];
                    b.min[i] = std::min(b.min[i], centre);
                    b.max[i] = std::max(b.max[i], centre);
                }
            }
        }
        firstOfChunk[c + 1] = n;
        return true;
    });
    Box all = Box::empty();
    for (size_t c = 0; c < faceChunks; ++c) {
        firstOfChunk[c + 1] += firstOfChunk[c];
        all.add(centres[c]);
    }
    const size_t n = firstOfChunk[faceChunks];
    if (n < 2)
        return 0;

    // Each triangle's Morton code, 10 bits an axis over the centres' box.
    double scale[3];
    for (int i = 0; i < 3; ++i) {
        const double extent = static_cast<double>(all.max[i]) - all.min[i];
        scale[i] = extent > 0 ? 1023.0 / extent : 0.0;
    }
    const auto codeOf = [&](const Box& t) {
        uint32_t code = 0;
        for (int i = 0; i < 3; ++i) {
            const double centre = 0.5 * t.min[i] + 0.5 * t.max[i];
            const double q = std::min(1023.0, std::max(0.0, (centre - all.min[i]) * scale[i]));
            code |= spread(static_cast<uint32_t>(q)) << i;
        }
        return code;
    };
    const auto eachKey = [&](size_t c, const auto& take) {
        for (size_t k = c * s_chunk, end = std::min(nf, k + s_chunk); k < end; ++k) {
            const int* f = faces + 4 * k;
            for (int half = 0; half < 2; ++half)
                if (parts[k] >> half & 1)
                    take(codeOf(Box::of(vertices[f[0]], vertices[f[half + 1]], vertices[f[half + 2]])),
                         static_cast<uint32_t>(k << 1 | half));
        }
    };

    // Ordered by code, equal codes in face order: the codes counted by their top bits chunk by
    // chunk, each triangle's number put in its bucket in face order, then each bucket sorted by
    // code and number. The codes are made again rather than kept beside the numbers.
    uint32_t* const histogram = s.histogram.get(faceChunks * s_buckets);
    QvThreads::forEach(threads, faceChunks, [&](size_t c, size_t) {
        uint32_t* h = histogram + c * s_buckets;
        std::fill(h, h + s_buckets, 0u);
        eachKey(c, [h](uint32_t code, uint32_t) { ++h[code >> (s_keyBits - s_bucketBits)]; });
        return true;
    });
    std::vector<size_t> bucketStart(s_buckets + 1, 0);
    for (size_t b = 0, at = 0; b < s_buckets; ++b) {
        bucketStart[b] = at;
        for (size_t c = 0; c < faceChunks; ++c) {
            const uint32_t count = histogram[c * s_buckets + b];
            histogram[c * s_buckets + b] = static_cast<uint32_t>(at);
            at += count;
        }
    }
    bucketStart[s_buckets] = n;
    uint32_t* const items = s.items.get(n);
    QvThreads::forEach(threads, faceChunks, [&](size_t c, size_t) {
        uint32_t* h = histogram + c * s_buckets;
        eachKey(c, [h, items](uint32_t code, uint32_t id) { items[h[code >> (s_keyBits - s_bucketBits)]++] = id; });
        return true;
    });
    s.histogram.release();
    // Within a bucket the numbers rise, so two stable counting passes over the code's bits below
    // the bucket's give the order; a small bucket is sorted whole.
    std::vector<std::vector<uint64_t>> keyed(static_cast<size_t>(threads));
    QvThreads::forEach(threads, s_buckets, [&](size_t b, size_t thread) {
        const size_t m = bucketStart[b + 1] - bucketStart[b];
        uint32_t* const ids = items + bucketStart[b];
        std::vector<uint64_t>& v = keyed[thread];
        v.resize(2 * m);
        uint64_t* from = v.data();
        uint64_t* to = from + m;
        for (size_t i = 0; i < m; ++i) {
            P t[3];
            cornersOf(vertices, faces, ids[i], t);
            from[i] = static_cast<uint64_t>(codeOf(Box::of(t[0], t[1], t[2]))) << 32 | ids[i];
        }
        if (m < 256)
            std::sort(from, from + m);
        else
            for (int shift = 32; shift < 32 + s_keyBits - s_bucketBits; shift += 10) {
                size_t start[1025] = {};
                for (size_t i = 0; i < m; ++i)
                    ++start[(from[i] >> shift & 1023) + 1];
                for (size_t d = 0; d < 1024; ++d)
                    start[d + 1] += start[d];
                for (size_t i = 0; i < m; ++i)
                    to[start[from[i] >> shift & 1023]++] = from[i];
                std::swap(from, to);
            }
        for (size_t i = 0; i < m; ++i)
            ids[i] = static_cast<uint32_t>(from[i]);
        return true;
    });
    keyed = {};
    s.parts.release();

    // The tree's levels: level 1 boxes eight triangles, each level above eight nodes of the one
    // below, up to one node; groups of eight nodes, each group's nodes the children of a node of
    // the level above. Each triangle's box is kept in its leaf's steps.
    std::vector<size_t> levelCount{n}, groupStart{0};
    while (levelCount.back() > 1) {
        levelCount.push_back(chunks(levelCount.back(), s_fan));
        groupStart.push_back(groupStart.back() + chunks(levelCount.back(), s_fan));
    }
    const size_t top = levelCount.size() - 1;
    Boxes8* const groups = s.groups.get(groupStart.back());
    const auto group = [&](size_t level, size_t g) -> Boxes8& { return groups[groupStart[level - 1] + g]; };
    uint8_t* const marked = s.marked.get(levelCount[1]);
    const size_t leaves = levelCount[1];
    QvThreads::forEach(threads, chunks(n), [&](size_t c, size_t) {
        P t[3];
        for (size_t leaf = c * (s_chunk / s_fan), end = std::min(leaves, leaf + s_chunk / s_fan); leaf < end; ++leaf) {
            const size_t first = leaf << s_fanBits, count = std::min(s_fan, n - first);
            Box box = Box::empty();
            marked[leaf] = 0;
            for (size_t k = 0; k < count; ++k) {
                cornersOf(vertices, faces, items[first + k], t);
                box.add(Box::of(t[0], t[1], t[2]));
            }
            Boxes8& g = group(1, leaf >> s_fanBits);
            if ((leaf & (s_fan - 1)) == 0)
                g.clear();
            g.set(leaf & (s_fan - 1), box);
        }
        return true;
    });
    for (size_t level = 2; level <= top; ++level) {
        const size_t count = levelCount[level];
        QvThreads::forEach(threads, chunks(count), [&](size_t c, size_t) {
            for (size_t i = c * s_chunk, end = std::min(count, i + s_chunk); i < end; ++i) {
                Boxes8& g = group(level, i >> s_fanBits);
                if ((i & (s_fan - 1)) == 0)
                    g.clear();
                g.set(i & (s_fan - 1), group(level - 1, i).all());
            }
            return true;
        });
    }

    // Each leaf's triangles against each other, then the tree walked for the leaves after it
    // whose boxes touch its own, and its triangles against theirs whose kept boxes touch; a pair
    // that intersects marks both. A pair already marked twice is not tested again: the marks,
    // and so the count, come out the same whatever the threads.
    const auto isMarked = [marked](size_t i) {
        return __atomic_load_n(marked + (i >> s_fanBits), __ATOMIC_RELAXED) >> (i & (s_fan - 1)) & 1;
    };
    const auto mark = [marked](size_t i, size_t j) {
        __atomic_fetch_or(marked + (i >> s_fanBits), 1u << (i & (s_fan - 1)), __ATOMIC_RELAXED);
        __atomic_fetch_or(marked + (j >> s_fanBits), 1u << (j & (s_fan - 1)), __ATOMIC_RELAXED);
    };
    const auto bothMarked = [isMarked](size_t i, size_t j) { return isMarked(i) && isMarked(j); };
    std::vector<std::unique_ptr<Leaf[]>> caches(static_cast<size_t>(threads));
    const auto fill = [&](size_t index, Leaf& leaf) {
        leaf.index = index;
        leaf.first = index << s_fanBits;
        leaf.count = std::min(s_fan, n - leaf.first);
        leaf.boxes.clear();
        for (size_t k = 0; k < leaf.count; ++k) {
            P t[3];
            cornersOf(vertices, faces, items[leaf.first + k], t);
            leaf.tri[k] = Triangle(t);
            leaf.boxes.set(k, Box::of(t[0], t[1], t[2]));
        }
    };
    QvThreads::forEach(threads, chunks(leaves, s_chunk / s_fan), [&](size_t c, size_t thread) {
        struct Node {
            uint32_t level, index;
        };
        Node stack[s_fan * 16];
        std::unique_ptr<Leaf[]>& cache = caches[thread];
        if (!cache)
            cache = std::make_unique<Leaf[]>(s_cachedLeaves + 1);
        const auto load = [&](size_t index) -> const Leaf& {
            Leaf& l = cache[index % s_cachedLeaves];
            if (l.index != index)
                fill(index, l);
            return l;
        };
        for (size_t leaf = c * (s_chunk / s_fan), end = std::min(leaves, leaf + s_chunk / s_fan); leaf < end; ++leaf) {
            const Leaf& a = load(leaf);
            const size_t first = a.first, count = a.count;
            Box boxes[s_fan];
            for (size_t k = 0; k < count; ++k)
                boxes[k] = a.boxes.get(k);
            for (size_t k = 1; k < count; ++k) {
                const unsigned touching = a.boxes.touching(boxes[k]) & ((1u << k) - 1);
                for (unsigned m = touching; m; m &= m - 1) {
                    const size_t i = static_cast<size_t>(__builtin_ctz(m));
                    if (!bothMarked(first + i, first + k) && meet(a.tri[i], a.tri[k]))
                        mark(first + i, first + k);
                }
            }
            if (top < 2)
                continue;
            const Box box = group(1, leaf >> s_fanBits).get(leaf & (s_fan - 1));
            size_t depth = 0;
            stack[depth++] = {static_cast<uint32_t>(top), 0};
            while (depth > 0) {
                const Node node = stack[--depth];
                // The children, level - 1, cover leaves of 8^(level - 2) each; those wholly at or
                // before this leaf hold no pair left to test.
                const size_t shift = (node.level - 2) * s_fanBits;
                const size_t from = static_cast<size_t>(node.index) << s_fanBits;
                unsigned touching = group(node.level - 1, node.index).touching(box);
                for (; touching; touching &= touching - 1) {
                    const size_t child = from + static_cast<size_t>(__builtin_ctz(touching));
                    if (((child + 1) << shift) <= leaf + 1)
                        continue;
                    if (node.level > 2) {
                        stack[depth++] = {node.level - 1, static_cast<uint32_t>(child)};
                        continue;
                    }
                    // A leaf after this one, kept beside this one's when they would take one
                    // place.
                    const Leaf* b = &cache[s_cachedLeaves];
                    if (child % s_cachedLeaves != leaf % s_cachedLeaves)
                        b = &load(child);
                    else if (b->index != child)
                        fill(child, cache[s_cachedLeaves]);
                    for (size_t k = 0; k < count; ++k)
                        for (unsigned m = b->boxes.touching(boxes[k]); m; m &= m - 1) {
                            const size_t j = static_cast<size_t>(__builtin_ctz(m));
                            if (!bothMarked(first + k, b->first + j) && meet(a.tri[k], b->tri[j]))
                                mark(first + k, b->first + j);
                        }
                }
            }
        }
        return true;
    });
    uint64_t count = 0;
    for (size_t leaf = 0; leaf < levelCount[1]; ++leaf)
        count += static_cast<uint64_t>(__builtin_popcount(marked[leaf]));
    return count;
}
