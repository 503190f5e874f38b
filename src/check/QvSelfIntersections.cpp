// QvSelfIntersections: the exact test of two triangles, and the tree of boxes that finds the
// pairs to test.
#include "QvSelfIntersections.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

bool QvSelfIntersections::intersect(const QvVector3f* t, const QvVector3f* u)
{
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
        if (o3(s0, s1, a, p) != 0)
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
        const int op = o3(t[0], t[1], t[2], p), oq = o3(t[0], t[1], t[2], q);
        if (op * oq > 0)
            return false;
        const int oa = o3(u[0], u[1], u[2], a), ob = o3(u[0], u[1], u[2], b);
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
        ou[i] = o3(t[0], t[1], t[2], u[i]);
    if ((ou[0] > 0 && ou[1] > 0 && ou[2] > 0) || (ou[0] < 0 && ou[1] < 0 && ou[2] < 0))
        return false;
    for (int i = 0; i < 3; ++i)
        ot[i] = o3(u[0], u[1], u[2], t[i]);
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

namespace {

// The tree's fan-out: eight triangles to a leaf node, eight nodes to a node above.
constexpr int s_fanBits = 3;
constexpr size_t s_fan = size_t(1) << s_fanBits;
// Faces and triangles are taken in chunks of this many, whatever the threads.
constexpr size_t s_chunk = 1 << 13;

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

private:
    std::unique_ptr<T[]> m_data;
    size_t m_capacity = 0;
};

size_t chunks(size_t n)
{
    return (n + s_chunk - 1) / s_chunk;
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

} // namespace

struct QvSelfIntersections::Scratch {
    Buffer<uint8_t> parts;
    Buffer<uint32_t> keys, order, keysOut, orderOut;
    // The triangles' corner indices in tree order, their marks, the nodes' boxes level by level.
    Buffer<int> corners;
    Buffer<uint8_t> marked;
    Buffer<Box> nodes;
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

    // Each triangle's Morton code, 10 bits an axis over the centres' box, beside its number
    // (face << 1 | half).
    uint32_t* keys = s.keys.get(n);
    uint32_t* order = s.order.get(n);
    double scale[3];
    for (int i = 0; i < 3; ++i) {
        const double extent = static_cast<double>(all.max[i]) - all.min[i];
        scale[i] = extent > 0 ? 1023.0 / extent : 0.0;
    }
    QvThreads::forEach(threads, faceChunks, [&](size_t c, size_t) {
        size_t at = firstOfChunk[c];
        for (size_t k = c * s_chunk, end = std::min(nf, k + s_chunk); k < end; ++k) {
            const int* f = faces + 4 * k;
            for (int half = 0; half < 2; ++half) {
                if (!(parts[k] >> half & 1))
                    continue;
                const Box t = Box::of(vertices[f[0]], vertices[f[half + 1]], vertices[f[half + 2]]);
                uint32_t code = 0;
                for (int i = 0; i < 3; ++i) {
                    const double centre = 0.5 * t.min[i] + 0.5 * t.max[i];
                    const double q = std::min(1023.0, std::max(0.0, (centre - all.min[i]) * scale[i]));
                    code |= spread(static_cast<uint32_t>(q)) << i;
                }
                keys[at] = code;
                order[at++] = static_cast<uint32_t>(k << 1 | half);
            }
        }
        return true;
    });

    // Ordered by code, equal codes in face order: three stable counting passes of 10 bits.
    uint32_t* keysOut = s.keysOut.get(n);
    uint32_t* orderOut = s.orderOut.get(n);
    for (int shift = 0; shift < 30; shift += 10) {
        std::vector<size_t> start(1025, 0);
        for (size_t i = 0; i < n; ++i)
            ++start[(keys[i] >> shift & 1023) + 1];
        for (size_t d = 0; d < 1024; ++d)
            start[d + 1] += start[d];
        for (size_t i = 0; i < n; ++i) {
            const size_t to = start[keys[i] >> shift & 1023]++;
            keysOut[to] = keys[i];
            orderOut[to] = order[i];
        }
        std::swap(keys, keysOut);
        std::swap(order, orderOut);
    }

    // The triangles' corners in that order, and the tree's levels: level 1 boxes eight
    // triangles, each level above eight nodes of the one below, up to one node.
    int* const corners = s.corners.get(3 * n);
    uint8_t* const marked = s.marked.get(n);
    std::vector<size_t> levelStart{0};
    for (size_t count = n; count > 1;) {
        count = (count + s_fan - 1) >> s_fanBits;
        levelStart.push_back(levelStart.back() + count);
    }
    Box* const nodes = s.nodes.get(levelStart.back());
    const size_t triangleChunks = chunks(n);
    QvThreads::forEach(threads, triangleChunks, [&](size_t c, size_t) {
        // A chunk is a whole number of leaf nodes.
        for (size_t i = c * s_chunk, end = std::min(n, i + s_chunk); i < end; ++i) {
            const int* f = faces + 4 * static_cast<size_t>(order[i] >> 1);
            const int half = order[i] & 1;
            int* t = corners + 3 * i;
            t[0] = f[0];
            t[1] = f[half + 1];
            t[2] = f[half + 2];
            marked[i] = 0;
            const Box b = Box::of(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
            Box& leaf = nodes[i >> s_fanBits];
            if ((i & (s_fan - 1)) == 0)
                leaf = b;
            else
                leaf.add(b);
        }
        return true;
    });
    for (size_t level = 1; level + 1 < levelStart.size(); ++level) {
        const size_t below = levelStart[level - 1], count = levelStart[level] - below;
        Box* const up = nodes + levelStart[level];
        QvThreads::forEach(threads, chunks(count), [&](size_t c, size_t) {
            for (size_t i = c * s_chunk, end = std::min(count, i + s_chunk); i < end; ++i) {
                Box& b = up[i >> s_fanBits];
                if ((i & (s_fan - 1)) == 0)
                    b = nodes[below + i];
                else
                    b.add(nodes[below + i]);
            }
            return true;
        });
    }

    // Each leaf's triangles against those after them in the order whose boxes touch their own,
    // the tree walked once for the leaf's box; a pair that intersects marks both. A pair already
    // marked twice is not tested again: the marks, and so the count, come out the same whatever
    // the threads.
    const size_t top = levelStart.size() - 1;
    const size_t leaves = levelStart[1];
    QvThreads::forEach(threads, chunks(leaves), [&](size_t c, size_t) {
        struct Node {
            uint32_t level, index;
        };
        Node stack[s_fan * 16];
        P t[s_fan][3];
        Box boxes[s_fan];
        for (size_t leaf = c * s_chunk, end = std::min(leaves, leaf + s_chunk); leaf < end; ++leaf) {
            const size_t first = leaf << s_fanBits, count = std::min(s_fan, n - first);
            for (size_t k = 0; k < count; ++k) {
                const int* ti = corners + 3 * (first + k);
                for (int m = 0; m < 3; ++m)
                    t[k][m] = vertices[ti[m]];
                boxes[k] = Box::of(t[k][0], t[k][1], t[k][2]);
            }
            const Box& box = nodes[leaf];
            size_t depth = 0;
            stack[depth++] = {static_cast<uint32_t>(top), 0};
            while (depth > 0) {
                const Node node = stack[--depth];
                const size_t shift = node.level * s_fanBits;
                // Nodes wholly before the leaf hold no pair left to test.
                if (((static_cast<size_t>(node.index) + 1) << shift) <= first)
                    continue;
                if (node.level > 0) {
                    if (!nodes[levelStart[node.level - 1] + node.index].touches(box))
                        continue;
                    const size_t below = node.level == 1 ? n : levelStart[node.level - 1] - levelStart[node.level - 2];
                    const size_t from = static_cast<size_t>(node.index) << s_fanBits;
                    for (size_t k = std::min(from + s_fan, below); k-- > from;)
                        stack[depth++] = {node.level - 1, static_cast<uint32_t>(k)};
                    continue;
                }
                const size_t j = node.index;
                const int* uj = corners + 3 * j;
                const P u[3] = {vertices[uj[0]], vertices[uj[1]], vertices[uj[2]]};
                const Box ub = Box::of(u[0], u[1], u[2]);
                if (!ub.touches(box))
                    continue;
                for (size_t k = 0; k < count && first + k < j; ++k) {
                    const size_t i = first + k;
                    if (!boxes[k].touches(ub) || (__atomic_load_n(marked + i, __ATOMIC_RELAXED) &&
                                                  __atomic_load_n(marked + j, __ATOMIC_RELAXED)))
                        continue;
                    if (!intersect(t[k], u))
                        continue;
                    __atomic_store_n(marked + i, 1, __ATOMIC_RELAXED);
                    __atomic_store_n(marked + j, 1, __ATOMIC_RELAXED);
                }
            }
        }
        return true;
    });
    uint64_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += marked[i];
    return count;
}
