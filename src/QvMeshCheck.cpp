// QvMeshCheck: the edge buckets, the shells and the figures of one mesh.
#include "QvMeshCheck.h"

#include <algorithm>
#include <cmath>

#include "QvAssert.h"
#include "QvFace4.h"

namespace {

// A half-edge is face << 3 | slot, the slot naming the corners it joins. Slots 0 to 3 are a
// quad's sides (or a triangle's first two), 5 the side c, a of the triangle a, b, c, 6 the side
// a, c of the triangle a, c, d, and 4 the diagonal a, c of a quad whose two triangles are both
// kept: it stands for both of its uses, which always run in opposite directions.
constexpr int s_slotBits = 3;
constexpr uint32_t s_pairSlot = 4;
constexpr int s_fromCorner[8] = {0, 1, 2, 3, 0, 2, 0, 0};
constexpr int s_toCorner[8] = {1, 2, 3, 0, 2, 0, 2, 0};
// Buckets up to this size are sorted in place; larger ones (fans) are grouped through a table.
constexpr uint32_t s_smallBucket = 32;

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

uint32_t findRoot(uint32_t* parent, uint32_t x)
{
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

void unite(uint32_t* parent, uint32_t x, uint32_t y)
{
    x = findRoot(parent, x);
    y = findRoot(parent, y);
    if (x < y)
        parent[y] = x;
    else if (y < x)
        parent[x] = y;
}

// The triangles' geometry, in double from the float corners.
struct Geometry {
    double volume = 0.0;
    double area = 0.0;
    uint64_t degenerate = 0;
    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};

    [[gnu::always_inline]] void corner(const QvVector3f& p)
    {
        min[0] = p.x < min[0] ? p.x : min[0];
        min[1] = p.y < min[1] ? p.y : min[1];
        min[2] = p.z < min[2] ? p.z : min[2];
        max[0] = p.x > max[0] ? p.x : max[0];
        max[1] = p.y > max[1] ? p.y : max[1];
        max[2] = p.z > max[2] ? p.z : max[2];
    }

    [[gnu::always_inline]] void triangle(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, bool distinct)
    {
        corner(a);
        corner(b);
        corner(c);
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        const float cx = uy * wz - uz * wy, cy = uz * wx - ux * wz, cz = ux * wy - uy * wx;
        degenerate += !distinct || (cx == 0.0f && cy == 0.0f && cz == 0.0f);
        const double ax = a.x, ay = a.y, az = a.z;
        const double bx = b.x, by = b.y, bz = b.z;
        const double qx = c.x, qy = c.y, qz = c.z;
        volume += ax * (by * qz - bz * qy) + ay * (bz * qx - bx * qz) + az * (bx * qy - by * qx);
        const double dux = bx - ax, duy = by - ay, duz = bz - az;
        const double dwx = qx - ax, dwy = qy - ay, dwz = qz - az;
        const double nx = duy * dwz - duz * dwy, ny = duz * dwx - dux * dwz, nz = dux * dwy - duy * dwx;
        area += std::sqrt(nx * nx + ny * ny + nz * nz);
    }
};

// The half-edges of face k: emit(vertex, vertex, half-edge) for each. kept tells which of its
// triangles have three distinct indices.
template <class Emit>
[[gnu::always_inline]] inline void forEachHalfEdge(const int* f, uint32_t k, bool quad, bool kept1, bool kept2,
                                                   Emit emit)
{
    const uint32_t base = k << s_slotBits;
    if (kept1 && kept2) {
        emit(f[0], f[1], base | 0);
        emit(f[1], f[2], base | 1);
        emit(f[2], f[3], base | 2);
        emit(f[3], f[0], base | 3);
        emit(f[0], f[2], base | s_pairSlot);
        return;
    }
    if (kept1) {
        emit(f[0], f[1], base | 0);
        emit(f[1], f[2], base | 1);
        emit(f[2], f[0], base | 5);
    }
    if (quad && kept2) {
        emit(f[0], f[2], base | 6);
        emit(f[2], f[3], base | 2);
        emit(f[3], f[0], base | 3);
    }
}

struct FaceKind {
    bool valid, quad, kept1, kept2;
};

[[gnu::always_inline]] inline FaceKind kindOf(const int* f, int numVertices)
{
    FaceKind kind;
    kind.valid = QvFace4::valid(f, numVertices);
    kind.quad = f[3] != -1;
    kind.kept1 = f[0] != f[1] && f[1] != f[2] && f[2] != f[0];
    kind.kept2 = kind.quad && f[0] != f[2] && f[2] != f[3] && f[3] != f[0];
    return kind;
}

} // namespace

struct QvMeshCheck::Scratch {
    Buffer<uint32_t> bucketEnd;
    Buffer<uint32_t> halfEdges;
    Buffer<uint32_t> parent;
    // The large buckets: the other index of each half-edge, its list link, the grouped copy.
    Buffer<uint32_t> groupHead;
    size_t groupHeadSize = 0;
    Buffer<uint32_t> otherOf, next, groupedOther, grouped;
};

const char* QvMeshCheck::describe(Reason reason)
{
    switch (reason) {
    case noTriangles: return "no triangles";
    case openEdges: return "open edges (the surface has holes)";
    case nonManifoldEdges: return "non-manifold edges (used by three or more triangles)";
    case flippedEdges: return "flipped edges (neighbouring triangles wound the opposite way)";
    case degenerateTriangles: return "degenerate triangles (a repeated corner or no area)";
    case volumeNotPositive: return "volume not positive (inside out, or flat)";
    }
    return "";
}

unsigned QvMeshCheck::Figures::reasons() const
{
    unsigned r = 0;
    if (triangles == 0)
        r |= noTriangles;
    if (openEdges > 0)
        r |= QvMeshCheck::openEdges;
    if (nonManifoldEdges > 0)
        r |= QvMeshCheck::nonManifoldEdges;
    if (flippedEdges > 0)
        r |= QvMeshCheck::flippedEdges;
    if (degenerateTriangles > 0)
        r |= QvMeshCheck::degenerateTriangles;
    if (!(volume > 0.0))
        r |= volumeNotPositive;
    return r;
}

void QvMeshCheck::Figures::add(const Figures& other)
{
    triangles += other.triangles;
    shells += other.shells;
    openEdges += other.openEdges;
    nonManifoldEdges += other.nonManifoldEdges;
    flippedEdges += other.flippedEdges;
    degenerateTriangles += other.degenerateTriangles;
    volume += other.volume;
    area += other.area;
    if (other.box.isInitialized())
        box.add(other.box);
}

QvMeshCheck::QvMeshCheck() : m_scratch(std::make_unique<Scratch>())
{
}

QvMeshCheck::~QvMeshCheck() = default;

bool QvMeshCheck::check(const QvVector3f* vertices, int numVertices, const int* faces, int numFaces, Figures& figures)
{
    figures = Figures();
    if (numFaces > s_maxFaces)
        return false;
    QV_ASSERT(numFaces <= 0 || faces, "faces to check need their array");
    const uint32_t nv = static_cast<uint32_t>(std::max(numVertices, 0));
    const uint32_t nf = static_cast<uint32_t>(std::max(numFaces, 0));
    Scratch& s = *m_scratch;

    // First pass: the geometry, and the number of half-edges per smaller index.
    uint32_t* const bucketEnd = s.bucketEnd.get(nv + 1);
    std::fill(bucketEnd, bucketEnd + nv + 1, 0u);
    uint32_t* const parent = s.parent.get(nf);
    Geometry g;
    uint64_t triangles = 0;
    for (uint32_t k = 0; k < nf; ++k) {
        const int* f = faces + 4 * static_cast<size_t>(k);
        const FaceKind kind = kindOf(f, numVertices);
        parent[k] = UINT32_MAX;
        if (!kind.valid)
            continue;
        g.triangle(vertices[f[0]], vertices[f[1]], vertices[f[2]], kind.kept1);
        ++triangles;
        if (kind.quad) {
            g.triangle(vertices[f[0]], vertices[f[2]], vertices[f[3]], kind.kept2);
            ++triangles;
        }
        if (kind.kept1 || kind.kept2)
            parent[k] = k;
        forEachHalfEdge(f, k, kind.quad, kind.kept1, kind.kept2,
                        [bucketEnd](int p, int q, uint32_t) { ++bucketEnd[std::min(p, q)]; });
    }
    uint32_t total = 0;
    for (uint32_t v = 0; v < nv; ++v) {
        const uint32_t n = bucketEnd[v];
        bucketEnd[v] = total;
        total += n;
    }

    // Second pass: each half-edge into its bucket; bucketEnd[v] then ends bucket v.
    uint32_t* const halfEdges = s.halfEdges.get(total);
    for (uint32_t k = 0; k < nf; ++k) {
        const int* f = faces + 4 * static_cast<size_t>(k);
        const FaceKind kind = kindOf(f, numVertices);
        if (!kind.valid)
            continue;
        forEachHalfEdge(f, k, kind.quad, kind.kept1, kind.kept2, [bucketEnd, halfEdges](int p, int q, uint32_t h) {
            halfEdges[bucketEnd[std::min(p, q)]++] = h;
        });
    }

    // Each bucket's half-edges grouped by their other index: one group per edge.
    uint64_t open = 0, nonManifold = 0, flipped = 0;
    const auto corner = [faces](uint32_t h, const int* table) {
        return faces[4 * static_cast<size_t>(h >> s_slotBits) + table[h & 7]];
    };
    const auto edge = [&](uint32_t a, const uint32_t* group, uint32_t n) {
        uint32_t uses = 0;
        for (uint32_t i = 0; i < n; ++i)
            uses += (group[i] & 7) == s_pairSlot ? 2 : 1;
        if (uses == 1) {
            ++open;
            return;
        }
        if (uses >= 3)
            ++nonManifold;
        else if (n == 2 && (corner(group[0], s_fromCorner) == static_cast<int>(a)) ==
                               (corner(group[1], s_fromCorner) == static_cast<int>(a)))
            ++flipped;
        for (uint32_t i = 1; i < n; ++i)
            unite(parent, group[0] >> s_slotBits, group[i] >> s_slotBits);
    };
    const auto other = [&](uint32_t a, uint32_t h) {
        const int from = corner(h, s_fromCorner);
        return static_cast<uint32_t>(from == static_cast<int>(a) ? corner(h, s_toCorner) : from);
    };
    uint32_t start = 0;
    for (uint32_t a = 0; a < nv; ++a) {
        uint32_t* bucket = halfEdges + start;
        const uint32_t d = bucketEnd[a] - start;
        start = bucketEnd[a];
        if (d <= s_smallBucket) {
            uint32_t key[s_smallBucket];
            for (uint32_t i = 0; i < d; ++i) {
                const uint32_t h = bucket[i], o = other(a, h);
                uint32_t j = i;
                for (; j > 0 && key[j - 1] > o; --j) {
                    key[j] = key[j - 1];
                    bucket[j] = bucket[j - 1];
                }
                key[j] = o;
                bucket[j] = h;
            }
            for (uint32_t i = 0; i < d;) {
                uint32_t j = i + 1;
                while (j < d && key[j] == key[i])
                    ++j;
                edge(a, bucket + i, j - i);
                i = j;
            }
            continue;
        }
        // A large bucket: lists per other index through a table over the vertices, each list
        // then copied out whole, and the table entry cleared for the next bucket.
        if (s.groupHeadSize < nv) {
            std::fill(s.groupHead.get(nv), s.groupHead.get(nv) + nv, 0u);
            s.groupHeadSize = nv;
        }
        uint32_t* const head = s.groupHead.get(nv);
        uint32_t* const otherOf = s.otherOf.get(d);
        uint32_t* const next = s.next.get(d);
        uint32_t* const grouped = s.grouped.get(d);
        for (uint32_t i = 0; i < d; ++i) {
            otherOf[i] = other(a, bucket[i]);
            next[i] = head[otherOf[i]];
            head[otherOf[i]] = i + 1;
        }
        for (uint32_t i = 0; i < d; ++i) {
            const uint32_t o = otherOf[i];
            if (head[o] == 0)
                continue;
            uint32_t n = 0;
            for (uint32_t j = head[o]; j != 0; j = next[j - 1])
                grouped[n++] = bucket[j - 1];
            head[o] = 0;
            edge(a, grouped, n);
        }
    }

    uint64_t shells = 0;
    for (uint32_t k = 0; k < nf; ++k)
        shells += parent[k] == k;

    figures.triangles = triangles;
    figures.shells = shells;
    figures.openEdges = open;
    figures.nonManifoldEdges = nonManifold;
    figures.flippedEdges = flipped;
    figures.degenerateTriangles = g.degenerate;
    figures.volume = g.volume / 6.0;
    figures.area = g.area / 2.0;
    if (triangles > 0)
        figures.box = BBox(QvVector3f(g.min[0], g.min[1], g.min[2]), QvVector3f(g.max[0], g.max[1], g.max[2]));
    return true;
}
