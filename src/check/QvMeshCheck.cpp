// QvMeshCheck: the edge buckets, the shells and the figures of one mesh.
#include "QvMeshCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "QvArray.h"
#include "QvAssert.h"
#include "QvFace4.h"
#include "QvIndexedMesh.h"
#include "QvMatrix4f.h"
#include "QvMeshStages.h"
#include "QvOrvIO.h"
#include "QvOrvSource.h"
#include "QvSelfIntersections.h"
#include "QvThreads.h"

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
    // mapIn: the pages mapped in by the calling thread now; otherwise as the first writes come,
    // which several threads take in parallel.
    T* get(size_t n, bool mapIn = true)
    {
        if (n > m_capacity) {
            m_data.reset();
            m_data.reset(new T[n]);
            m_capacity = n;
            if (mapIn)
                qvMapInNow(m_data.get(), n * sizeof(T));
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

// Union-find over the faces with path halving, a root always linked under the smaller one, so
// that parent[x] <= x. Shared: several threads join at once, each link a compare-and-swap on a
// root, each halving a store of an ancestor (any ancestor keeps the path to the root).
template <bool Shared>
struct Shells {
    uint32_t* parent;

    uint32_t get(uint32_t x) const
    {
        if constexpr (Shared)
            return __atomic_load_n(parent + x, __ATOMIC_RELAXED);
        return parent[x];
    }
    uint32_t root(uint32_t x)
    {
        for (uint32_t p = get(x); p != x; p = get(x)) {
            const uint32_t g = get(p);
            if constexpr (Shared)
                __atomic_store_n(parent + x, g, __ATOMIC_RELAXED);
            else
                parent[x] = g;
            x = g;
        }
        return x;
    }
    void unite(uint32_t x, uint32_t y)
    {
        for (;;) {
            x = root(x);
            y = root(y);
            if (x == y)
                return;
            if (x < y)
                std::swap(x, y);
            if constexpr (!Shared) {
                parent[x] = y;
                return;
            } else {
                uint32_t expected = x;
                if (__atomic_compare_exchange_n(parent + x, &expected, y, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
                    return;
            }
        }
    }
};

// A count another thread may bump at the same time when Shared; returns the count before.
template <bool Shared>
[[gnu::always_inline]] inline uint32_t bump(uint32_t& count, uint32_t n)
{
    if constexpr (Shared)
        return __atomic_fetch_add(&count, n, __ATOMIC_RELAXED);
    const uint32_t before = count;
    count = before + n;
    return before;
}

typedef double Double2 __attribute__((vector_size(16)));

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

    void add(const Geometry& other)
    {
        volume += other.volume;
        area += other.area;
        degenerate += other.degenerate;
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], other.min[i]);
            max[i] = std::max(max[i], other.max[i]);
        }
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
template <bool Shared>
struct Edges {
    Shells<Shared> shells;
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
            shells.unite(group[0] >> s_slotBits, group[i] >> s_slotBits);
    }
};

// The large buckets' storage: lists per other index through a table over the vertices.
struct LargeBuckets {
    Buffer<uint32_t> groupHead;
    size_t groupHeadSize = 0;
    Buffer<uint32_t> keys, next, grouped, groupedKeys;
};

// The faces are taken in chunks and the buckets in slices of this many, whatever the threads:
// the figures of each are summed in order, so the sums are the same for any number of threads.
constexpr uint32_t s_chunk = 1 << 14;

// A chunk's geometry and triangles.
struct FacePart {
    Geometry geometry;
    uint64_t triangles = 0;
};

// The mesh being checked and its working arrays.
struct Work {
    const QvVector3f* vertices;
    int numVertices;
    const int* faces;
    uint32_t nv, nf;
    uint32_t* bucketEnd;
    uint32_t* parent;
    uint32_t* halfEdges;
};

// First pass over faces [from, to): the geometry, each face its own shell (none when it keeps no
// triangle), and the number of half-edges per smaller index in bucketEnd.
template <bool Shared>
void countHalfEdges(const Work& w, uint32_t from, uint32_t to, FacePart& part)
{
    Geometry g;
    uint64_t triangles = 0;
    uint32_t* const bucketEnd = w.bucketEnd;
    for (uint32_t k = from; k < to; ++k) {
        const int* f = w.faces + 4 * static_cast<size_t>(k);
        const FaceKind kind = kindOf(f, w.numVertices);
        w.parent[k] = UINT32_MAX;
        if (!kind.valid)
            continue;
        const QvVector3f& a = w.vertices[f[0]];
        const QvVector3f& b = w.vertices[f[1]];
        const QvVector3f& c = w.vertices[f[2]];
        const QvVector3f& d = w.vertices[kind.quad ? f[3] : f[2]];
        g.face(a, b, c, d);
        g.degenerate += !kind.kept1 || QvMeshCheck::zeroArea(a, b, c);
        ++triangles;
        if (kind.quad) {
            g.degenerate += !kind.kept2 || QvMeshCheck::zeroArea(a, c, d);
            ++triangles;
        }
        if (kind.kept1 || kind.kept2)
            w.parent[k] = k;
        forEachHalfEdge(
            f, k, kind.quad, kind.kept1, kind.kept2,
            [bucketEnd](int p, int q, uint32_t) { bump<Shared>(bucketEnd[std::min(p, q)], 1); },
            [bucketEnd](int a, uint32_t) { bump<Shared>(bucketEnd[a], 3); });
    }
    part.geometry = g;
    part.triangles = triangles;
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

// Second pass over faces [from, to): each half-edge into its bucket; once every face is placed,
// bucketEnd[v] ends bucket v. Shared, the order within a bucket depends on the threads, which no
// figure does.
template <bool Shared>
void placeHalfEdges(const Work& w, uint32_t from, uint32_t to)
{
    uint32_t* const bucketEnd = w.bucketEnd;
    uint32_t* const halfEdges = w.halfEdges;
    for (uint32_t k = from; k < to; ++k) {
        const int* f = w.faces + 4 * static_cast<size_t>(k);
        const FaceKind kind = kindOf(f, w.numVertices);
        if (!kind.valid)
            continue;
        forEachHalfEdge(
            f, k, kind.quad, kind.kept1, kind.kept2,
            [bucketEnd, halfEdges](int p, int q, uint32_t h) {
                halfEdges[bump<Shared>(bucketEnd[std::min(p, q)], 1)] = h;
            },
            [bucketEnd, halfEdges](int a, uint32_t base) {
                uint32_t* const at = halfEdges + bump<Shared>(bucketEnd[a], 3);
                at[0] = base | 0;
                at[1] = base | 3;
                at[2] = base | s_pairSlot;
            });
    }
}

// A small bucket of index a, sorted in place by key: one run per edge.
template <class Edges>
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
                      Edges<false>& edges)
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

// The small buckets of indices [from, to), each grouped by its other index: one group per edge.
template <bool Shared>
void groupSmallBuckets(const Work& w, uint32_t from, uint32_t to, Edges<Shared>& edges)
{
    uint32_t start = from == 0 ? 0 : w.bucketEnd[from - 1];
    for (uint32_t a = from; a < to; ++a) {
        const uint32_t d = w.bucketEnd[a] - start;
        if (d <= s_smallBucket)
            groupSmallBucket(w.faces, a, w.halfEdges + start, d, edges);
        start = w.bucketEnd[a];
    }
}

// The large buckets, on the calling thread: they share one table over the vertices.
void groupLargeBuckets(const Work& w, LargeBuckets& large, Edges<false>& edges)
{
    uint32_t start = 0;
    for (uint32_t a = 0; a < w.nv; ++a) {
        const uint32_t d = w.bucketEnd[a] - start;
        if (d > s_smallBucket)
            groupLargeBucket(w.faces, w.nv, a, w.halfEdges + start, d, large, edges);
        start = w.bucketEnd[a];
    }
}

size_t chunks(uint32_t n)
{
    return (static_cast<size_t>(n) + s_chunk - 1) / s_chunk;
}

uint32_t chunkEnd(size_t k, uint32_t n)
{
    return static_cast<uint32_t>(std::min<size_t>(n, (k + 1) * s_chunk));
}

// The passes of one check of w on up to threads threads, Shared when there are several.
template <bool Shared>
void runPasses(Work& w, int threads, Buffer<uint32_t>& halfEdges, LargeBuckets& large, Geometry& geometry,
               uint64_t& triangles, Edges<false>& edges)
{
    const size_t faceChunks = chunks(w.nf);
    std::vector<FacePart> faceParts(faceChunks);
    QvThreads::forEach(threads, faceChunks, [&](size_t k, size_t) {
        countHalfEdges<Shared>(w, static_cast<uint32_t>(k * s_chunk), chunkEnd(k, w.nf), faceParts[k]);
        return true;
    });
    w.halfEdges = halfEdges.get(startBuckets(w.bucketEnd, w.nv), !Shared);
    QvThreads::forEach(threads, faceChunks, [&](size_t k, size_t) {
        placeHalfEdges<Shared>(w, static_cast<uint32_t>(k * s_chunk), chunkEnd(k, w.nf));
        return true;
    });
    const size_t slices = chunks(w.nv);
    std::vector<Edges<Shared>> edgeParts(slices, Edges<Shared>{{w.parent}});
    QvThreads::forEach(threads, slices, [&](size_t k, size_t) {
        groupSmallBuckets<Shared>(w, static_cast<uint32_t>(k * s_chunk), chunkEnd(k, w.nv), edgeParts[k]);
        return true;
    });
    groupLargeBuckets(w, large, edges);

    for (const FacePart& part : faceParts) {
        geometry.add(part.geometry);
        triangles += part.triangles;
    }
    for (const Edges<Shared>& part : edgeParts) {
        edges.open += part.open;
        edges.nonManifold += part.nonManifold;
        edges.flipped += part.flipped;
    }
}

} // namespace

struct QvMeshCheck::Scratch {
    Buffer<uint32_t> bucketEnd;
    Buffer<uint32_t> halfEdges;
    Buffer<uint32_t> parent;
    LargeBuckets large;
    QvSelfIntersections selfIntersections;
    // The mesh of a file being checked.
    QvIndexedMesh mesh;

    explicit Scratch(int workers) : selfIntersections(workers) {}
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
    case selfIntersections: return "self-intersecting triangles (crossing or touching another)";
    case coordinatesNotFinite: return "coordinates not finite";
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
    // A corner that is not a finite number leaves the area so too.
    if (!std::isfinite(area))
        r |= coordinatesNotFinite;
    // An open mesh has no volume to judge (NaN): its open edges, or its corners, say why it
    // cannot print.
    if (!std::isnan(volume) && !(volume > 0.0))
        r |= volumeNotPositive;
    return r;
}

unsigned QvMeshCheck::Figures::warnings() const
{
    unsigned w = 0;
    if (degenerateTriangles > 0)
        w |= QvMeshCheck::degenerateTriangles;
    if (selfIntersectingTriangles > 0)
        w |= selfIntersections;
    return w;
}

void QvMeshCheck::Figures::add(const Figures& other)
{
    triangles += other.triangles;
    shells += other.shells;
    openEdges += other.openEdges;
    nonManifoldEdges += other.nonManifoldEdges;
    flippedEdges += other.flippedEdges;
    degenerateTriangles += other.degenerateTriangles;
    selfIntersectingTriangles += other.selfIntersectingTriangles;
    volume += other.volume;
    area += other.area;
    if (other.box.isInitialized())
        box.add(other.box);
}

QvMeshCheck::QvMeshCheck(int workers, bool selfIntersections)
    : m_workers(workers), m_selfIntersections(selfIntersections), m_scratch(std::make_unique<Scratch>(workers))
{
}

QvMeshCheck::~QvMeshCheck() = default;

bool QvMeshCheck::check(const QvVector3f* vertices, int numVertices, const int* faces, int numFaces, Figures& figures)
{
    figures = Figures();
    if (numFaces > s_maxFaces)
        return false;
    QV_ASSERT(numFaces <= 0 || faces, "faces to check need their array");
    Scratch& s = *m_scratch;
    Work w;
    w.vertices = vertices;
    w.numVertices = numVertices;
    w.faces = faces;
    w.nv = static_cast<uint32_t>(std::max(numVertices, 0));
    w.nf = static_cast<uint32_t>(std::max(numFaces, 0));
    // The half-edges counting-sorted into buckets by their smaller index.
    w.bucketEnd = s.bucketEnd.get(w.nv + 1);
    std::fill(w.bucketEnd, w.bucketEnd + w.nv + 1, 0u);
    w.parent = s.parent.get(w.nf);
    w.halfEdges = nullptr;

    Geometry g;
    uint64_t triangles = 0;
    Edges<false> edges{{w.parent}};
    if (m_workers > 1)
        runPasses<true>(w, m_workers, s.halfEdges, s.large, g, triangles, edges);
    else
        runPasses<false>(w, 1, s.halfEdges, s.large, g, triangles, edges);

    uint64_t shells = 0;
    for (uint32_t k = 0; k < w.nf; ++k)
        shells += w.parent[k] == k;

    figures.triangles = triangles;
    figures.shells = shells;
    figures.openEdges = edges.open;
    figures.nonManifoldEdges = edges.nonManifold;
    figures.flippedEdges = edges.flipped;
    figures.degenerateTriangles = g.degenerate;
    if (m_selfIntersections) {
        // The edge passes' arrays go before the count takes its own, so that the two do not add up.
        for (Buffer<uint32_t>* b : {&s.bucketEnd, &s.halfEdges, &s.parent, &s.large.groupHead, &s.large.keys,
                                    &s.large.next, &s.large.grouped, &s.large.groupedKeys})
            b->release();
        s.large.groupHeadSize = 0;
        figures.selfIntersectingTriangles = s.selfIntersections.count(vertices, numVertices, faces, numFaces);
    }
    figures.area = (g.area[0] + g.area[1]) / 2.0;
    // Neither an open surface nor one with a corner that is not a finite number encloses a volume.
    figures.volume = edges.open > 0 || !std::isfinite(figures.area) ? std::nan("") : (g.volume[0] + g.volume[1]) / 6.0;
    if (triangles > 0)
        figures.box = BBox(QvVector3f(g.min[0], g.min[1], g.min[2]), QvVector3f(g.max[0], g.max[1], g.max[2]));
    return true;
}

bool QvMeshCheck::check(const QvIndexedMesh& mesh, Figures& figures)
{
    if (mesh.vertices.size() > static_cast<size_t>(INT32_MAX) ||
        mesh.faces.size() / 4 > static_cast<size_t>(s_maxFaces)) {
        figures = Figures();
        return false;
    }
    return check(mesh.vertices.data(), static_cast<int>(mesh.vertices.size()), mesh.faces.data(),
                 static_cast<int>(mesh.faces.size() / 4), figures);
}

bool QvMeshCheck::checkOrvFile(const QvString& path, const QvMatrix4f* placement, Figures& figures,
                               const QvMeshStages* stages)
{
    figures = Figures();
    QvIndexedMesh& mesh = m_scratch->mesh;
    mesh.clear();
    QvOrvSource source;
    if (!source.openPointsAndFaces(path))
        return false;
    const auto place = [placement](QvVector3f* points, size_t n) { placement->multVec3f(points, points, n); };
    if (!mesh.load(source, placement ? QvIndexedMesh::Place(place) : nullptr, QvIndexedMesh::shape, m_workers))
        return false;
    if (stages && !stages->apply(mesh, m_workers))
        return false;
    return check(mesh, figures);
}
