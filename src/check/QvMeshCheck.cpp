// QvMeshCheck: the edge buckets, the shells and the figures of one mesh.
#include "QvMeshCheck.h"

#include <algorithm>
#include <cmath>

#include "QvArray.h"
#include "QvAssert.h"
#include "QvFace4.h"
#include "QvMatrix4f.h"
#include "QvOrvIO.h"
#include "QvOrvSource.h"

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
            qvMapInNow(m_data.get(), n * sizeof(T));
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

typedef double Double2 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline bool zeroCross(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c)
{
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
    return uy * wz - uz * wy == 0.0f && uz * wx - ux * wz == 0.0f && ux * wy - uy * wx == 0.0f;
}

// The faces' geometry, in double from the float corners: a face's two triangles a, b, c and
// a, c, d side by side, one in each lane.
struct Geometry {
    Double2 volume = {0.0, 0.0};
    Double2 area = {0.0, 0.0};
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

    // A triangle passes d = c: its second lane then adds nothing.
    [[gnu::always_inline]] void face(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c, const QvVector3f& d)
    {
        corner(a);
        corner(b);
        corner(c);
        corner(d);
        const Double2 ax = {a.x, a.x}, ay = {a.y, a.y}, az = {a.z, a.z};
        const Double2 bx = {b.x, c.x}, by = {b.y, c.y}, bz = {b.z, c.z};
        const Double2 qx = {c.x, d.x}, qy = {c.y, d.y}, qz = {c.z, d.z};
        volume += ax * (by * qz - bz * qy) + ay * (bz * qx - bx * qz) + az * (bx * qy - by * qx);
        const Double2 ux = bx - ax, uy = by - ay, uz = bz - az;
        const Double2 wx = qx - ax, wy = qy - ay, wz = qz - az;
        const Double2 nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        const Double2 n2 = nx * nx + ny * ny + nz * nz;
        area += Double2{std::sqrt(n2[0]), std::sqrt(n2[1])};
    }
};

// The half-edges of face k: emit(vertex, vertex, half-edge) for each, or emitThree(vertex,
// face << 3) for the three half-edges 0, 3 and 4 that all lie in that vertex's bucket. kept tells
// which of its triangles have three distinct indices.
template <class Emit, class EmitThree>
[[gnu::always_inline]] inline void forEachHalfEdge(const int* f, uint32_t k, bool quad, bool kept1, bool kept2,
                                                   Emit emit, EmitThree emitThree)
{
    const uint32_t base = k << s_slotBits;
    if (kept1 && kept2) {
        // Most quads start at their smallest index: then three of their half-edges share a
        // bucket, and one count and one run of stores do for them.
        if (f[0] < f[1] && f[0] < f[2] && f[0] < f[3]) {
            emitThree(f[0], base);
            emit(f[1], f[2], base | 1);
            emit(f[2], f[3], base | 2);
            return;
        }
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

// The key of half-edge h in the bucket of index a: its other index and, below it, whether it
// leaves a.
[[gnu::always_inline]] inline uint32_t keyOf(const int* faces, uint32_t a, uint32_t h)
{
    const int* f = faces + 4 * static_cast<size_t>(h >> s_slotBits);
    const int from = f[s_fromCorner[h & 7]];
    return from == static_cast<int>(a) ? static_cast<uint32_t>(f[s_toCorner[h & 7]]) << 1 | 1u
                                       : static_cast<uint32_t>(from) << 1;
}

// The edges' figures, each edge given as the group of its half-edges with their keys; the faces
// across a used edge join one shell.
struct Edges {
    uint32_t* parent;
    uint64_t open = 0, nonManifold = 0, flipped = 0;

    void add(const uint32_t* group, const uint32_t* keys, uint32_t n)
    {
        uint32_t uses = 0;
        for (uint32_t i = 0; i < n; ++i)
            uses += (group[i] & 7) == s_pairSlot ? 2 : 1;
        if (uses == 1) {
            ++open;
            return;
        }
        if (uses >= 3)
            ++nonManifold;
        else if (n == 2 && (keys[0] & 1) == (keys[1] & 1))
            ++flipped;
        for (uint32_t i = 1; i < n; ++i)
            unite(parent, group[0] >> s_slotBits, group[i] >> s_slotBits);
    }
};

// The large buckets' storage: lists per other index through a table over the vertices.
struct LargeBuckets {
    Buffer<uint32_t> groupHead;
    size_t groupHeadSize = 0;
    Buffer<uint32_t> keys, next, grouped, groupedKeys;
};

// First pass: the geometry, each face its own shell (none when it keeps no triangle), and the
// number of half-edges per smaller index in bucketEnd. Returns the triangles.
uint64_t countHalfEdges(const QvVector3f* vertices, int numVertices, const int* faces, uint32_t nf, uint32_t* bucketEnd,
                        uint32_t* parent, Geometry& g)
{
    uint64_t triangles = 0;
    for (uint32_t k = 0; k < nf; ++k) {
        const int* f = faces + 4 * static_cast<size_t>(k);
        const FaceKind kind = kindOf(f, numVertices);
        parent[k] = UINT32_MAX;
        if (!kind.valid)
            continue;
        const QvVector3f& a = vertices[f[0]];
        const QvVector3f& b = vertices[f[1]];
        const QvVector3f& c = vertices[f[2]];
        const QvVector3f& d = vertices[kind.quad ? f[3] : f[2]];
        g.face(a, b, c, d);
        g.degenerate += !kind.kept1 || zeroCross(a, b, c);
        ++triangles;
        if (kind.quad) {
            g.degenerate += !kind.kept2 || zeroCross(a, c, d);
            ++triangles;
        }
        if (kind.kept1 || kind.kept2)
            parent[k] = k;
        forEachHalfEdge(
            f, k, kind.quad, kind.kept1, kind.kept2,
            [bucketEnd](int p, int q, uint32_t) { ++bucketEnd[std::min(p, q)]; },
            [bucketEnd](int a, uint32_t) { bucketEnd[a] += 3; });
    }
    return triangles;
}

// The counts of bucketEnd turned into each bucket's start; returns the half-edges in all.
uint32_t startBuckets(uint32_t* bucketEnd, uint32_t nv)
{
    uint32_t total = 0;
    for (uint32_t v = 0; v < nv; ++v) {
        const uint32_t n = bucketEnd[v];
        bucketEnd[v] = total;
        total += n;
    }
    return total;
}

// Second pass: each half-edge into its bucket; bucketEnd[v] then ends bucket v.
void placeHalfEdges(const int* faces, int numVertices, uint32_t nf, uint32_t* bucketEnd, uint32_t* halfEdges)
{
    for (uint32_t k = 0; k < nf; ++k) {
        const int* f = faces + 4 * static_cast<size_t>(k);
        const FaceKind kind = kindOf(f, numVertices);
        if (!kind.valid)
            continue;
        forEachHalfEdge(
            f, k, kind.quad, kind.kept1, kind.kept2,
            [bucketEnd, halfEdges](int p, int q, uint32_t h) { halfEdges[bucketEnd[std::min(p, q)]++] = h; },
            [bucketEnd, halfEdges](int a, uint32_t base) {
                uint32_t* const at = halfEdges + bucketEnd[a];
                at[0] = base | 0;
                at[1] = base | 3;
                at[2] = base | s_pairSlot;
                bucketEnd[a] += 3;
            });
    }
}

// A small bucket of index a, sorted in place by key: one run per edge.
void groupSmallBucket(const int* faces, uint32_t a, uint32_t* bucket, uint32_t d, Edges& edges)
{
    uint32_t key[s_smallBucket];
    for (uint32_t i = 0; i < d; ++i) {
        const uint32_t h = bucket[i], k = keyOf(faces, a, h);
        uint32_t j = i;
        for (; j > 0 && key[j - 1] > k; --j) {
            key[j] = key[j - 1];
            bucket[j] = bucket[j - 1];
        }
        key[j] = k;
        bucket[j] = h;
    }
    for (uint32_t i = 0; i < d;) {
        uint32_t j = i + 1;
        while (j < d && key[j] >> 1 == key[i] >> 1)
            ++j;
        edges.add(bucket + i, key + i, j - i);
        i = j;
    }
}

// A large bucket (a fan): lists per other index through a table over the vertices, each list then
// copied out whole, and its table entry cleared for the next bucket.
void groupLargeBucket(const int* faces, uint32_t nv, uint32_t a, const uint32_t* bucket, uint32_t d, LargeBuckets& s,
                      Edges& edges)
{
    if (s.groupHeadSize < nv) {
        uint32_t* const table = s.groupHead.get(nv);
        std::fill(table, table + nv, 0u);
        s.groupHeadSize = nv;
    }
    uint32_t* const head = s.groupHead.get(nv);
    uint32_t* const keys = s.keys.get(d);
    uint32_t* const next = s.next.get(d);
    uint32_t* const grouped = s.grouped.get(d);
    uint32_t* const groupedKeys = s.groupedKeys.get(d);
    for (uint32_t i = 0; i < d; ++i) {
        keys[i] = keyOf(faces, a, bucket[i]);
        next[i] = head[keys[i] >> 1];
        head[keys[i] >> 1] = i + 1;
    }
    for (uint32_t i = 0; i < d; ++i) {
        const uint32_t o = keys[i] >> 1;
        if (head[o] == 0)
            continue;
        uint32_t n = 0;
        for (uint32_t j = head[o]; j != 0; j = next[j - 1]) {
            grouped[n] = bucket[j - 1];
            groupedKeys[n++] = keys[j - 1];
        }
        head[o] = 0;
        edges.add(grouped, groupedKeys, n);
    }
}

} // namespace

struct QvMeshCheck::Scratch {
    Buffer<uint32_t> bucketEnd;
    Buffer<uint32_t> halfEdges;
    Buffer<uint32_t> parent;
    LargeBuckets large;
    // The mesh of a file being checked.
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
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

    // The half-edges counting-sorted into buckets by their smaller index.
    uint32_t* const bucketEnd = s.bucketEnd.get(nv + 1);
    std::fill(bucketEnd, bucketEnd + nv + 1, 0u);
    uint32_t* const parent = s.parent.get(nf);
    Geometry g;
    const uint64_t triangles = countHalfEdges(vertices, numVertices, faces, nf, bucketEnd, parent, g);
    uint32_t* const halfEdges = s.halfEdges.get(startBuckets(bucketEnd, nv));
    placeHalfEdges(faces, numVertices, nf, bucketEnd, halfEdges);

    // Each bucket's half-edges grouped by their other index: one group per edge.
    Edges edges{parent};
    uint32_t start = 0;
    for (uint32_t a = 0; a < nv; ++a) {
        const uint32_t d = bucketEnd[a] - start;
        if (d <= s_smallBucket)
            groupSmallBucket(faces, a, halfEdges + start, d, edges);
        else
            groupLargeBucket(faces, nv, a, halfEdges + start, d, s.large, edges);
        start = bucketEnd[a];
    }

    uint64_t shells = 0;
    for (uint32_t k = 0; k < nf; ++k)
        shells += parent[k] == k;

    figures.triangles = triangles;
    figures.shells = shells;
    figures.openEdges = edges.open;
    figures.nonManifoldEdges = edges.nonManifold;
    figures.flippedEdges = edges.flipped;
    figures.degenerateTriangles = g.degenerate;
    figures.volume = (g.volume[0] + g.volume[1]) / 6.0;
    figures.area = (g.area[0] + g.area[1]) / 2.0;
    if (triangles > 0)
        figures.box = BBox(QvVector3f(g.min[0], g.min[1], g.min[2]), QvVector3f(g.max[0], g.max[1], g.max[2]));
    return true;
}

bool QvMeshCheck::checkOrvFile(const QvString& path, const QvMatrix4f* placement, Figures& figures)
{
    figures = Figures();
    using Array = QvMeshSource::Array;
    Scratch& s = *m_scratch;
    s.vertices.clear();
    s.faces.clear();
    QvOrvSource source;
    if (!source.openPointsAndFaces(path))
        return false;
    // The arrays are mapped in whole before the pieces come, and never filled first.
    s.vertices.reserveMapped(static_cast<size_t>(source.count(Array::points)));
    s.faces.reserveMapped(4 * static_cast<size_t>(source.count(Array::faces)));
    const bool whole =
        source.forEachPiece<QvVector3f>(Array::points, QvOrvIO::s_streamPiece,
                                        [&](const QvVector3f* points, int n) {
                                            const size_t at = s.vertices.size();
                                            s.vertices.insert(s.vertices.end(), points, points + n);
                                            if (placement)
                                                placement->multVec3f(s.vertices.data() + at, s.vertices.data() + at,
                                                                     static_cast<size_t>(n));
                                        }) &&
        source.forEachPiece<int>(Array::faces, QvOrvIO::s_streamPiece, [&](const int* faces, int n) {
            s.faces.insert(s.faces.end(), faces, faces + 4 * static_cast<size_t>(n));
        });
    if (!whole)
        return false;
    return check(s.vertices.data(), static_cast<int>(s.vertices.size()), s.faces.data(),
                 static_cast<int>(s.faces.size() / 4), figures);
}
