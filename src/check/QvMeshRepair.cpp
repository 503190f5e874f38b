// QvMeshRepair: the six steps over a triangle list with per-corner texture coordinates. The hole
// fill is the minimum-area triangulation of a polygon by dynamic programming (Barequet and
// Sharir's form, as in Liepa's hole filling), without its refinement.
#include "QvMeshRepair.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QvArray.h"
#include "QvAssert.h"
#include "QvFace4.h"
#include "QvIndexedMesh.h"
#include "QvMeshCheck.h"
#include "QvPointKey.h"
#include "QvThreads.h"

namespace {

constexpr uint32_t s_none = UINT32_MAX;

uint64_t hashOf(const QvVector3f& p)
{
    return QvPointKey::hashOf(p);
}

bool samePoint(const QvVector3f& a, const QvVector3f& b)
{
    return QvPointKey::same(a, b);
}

uint64_t edgeKey(uint32_t a, uint32_t b)
{
    return a < b ? uint64_t(a) << 32 | b : uint64_t(b) << 32 | a;
}

size_t tableSize(size_t n)
{
    size_t size = 16;
    while (size < 2 * n)
        size *= 2;
    return size;
}

// n copies of value, the memory mapped in by one call rather than a page fault at a time: the
// steps' arrays are as large as the mesh, and faults took a third of a repair's time.
template <class T>
std::vector<T> mapped(size_t n, const T& value = T())
{
    std::vector<T> v;
    v.reserve(n);
    qvMapInNow(v.data(), n * sizeof(T));
    v.assign(n, value);
    return v;
}

// Room for the triangles that the fill adds after n, not mapped in until used: growing the
// arrays by them would copy them whole.
size_t withFill(size_t n)
{
    return n + n / 8 + 1024;
}

// Calls run(first, end) for consecutive ranges of [0, n) of chunk items each, on the workers.
template <class Run>
void inChunks(int workers, size_t n, size_t chunk, const Run& run)
{
    QvThreads::forEach(workers, (n + chunk - 1) / chunk, [&](size_t k, size_t) {
        run(k * chunk, std::min(n, (k + 1) * chunk));
        return true;
    });
}

constexpr size_t s_chunk = size_t(1) << 16;

// The items 0 to n - 1 in order of key(i), below keys, items of one key in their order (a stable
// counting sort): start[k] to start[k + 1] the places of key k's, put(place, i) called once an
// item. On workers, the items go first into groups of keys, chunk by chunk in order (into
// grouped, an array the caller has no use for yet), then each group's are counted and placed
// alone; the order is the same whatever the workers.
template <class Key, class Put>
void countingSort(int workers, size_t n, size_t keys, const Key& key, std::vector<uint32_t>& start,
                  std::vector<uint32_t>& grouped, const Put& put)
{
    start.assign(keys + 1, 0);
    if (workers <= 1 || n < 4 * s_chunk) {
        for (size_t i = 0; i < n; ++i)
            ++start[key(i) + 1];
        for (size_t k = 0; k < keys; ++k)
            start[k + 1] += start[k];
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i)
            put(fill[key(i)]++, i);
        return;
    }
    constexpr size_t s_groups = 256;
    const size_t perGroup = (keys + s_groups - 1) / s_groups;
    const size_t chunks = (n + s_chunk - 1) / s_chunk;
    std::vector<uint32_t> count(chunks * s_groups, 0);
    inChunks(workers, n, s_chunk, [&](size_t first, size_t end) {
        uint32_t* c = &count[first / s_chunk * s_groups];
        for (size_t i = first; i < end; ++i)
            ++c[key(i) / perGroup];
    });
    // Group by group, chunk by chunk: where each chunk's items of each group go.
    std::vector<uint32_t> groupStart(s_groups + 1, 0);
    uint32_t at = 0;
    for (size_t g = 0; g < s_groups; ++g) {
        groupStart[g] = at;
        for (size_t k = 0; k < chunks; ++k) {
            const uint32_t c = count[k * s_groups + g];
            count[k * s_groups + g] = at;
            at += c;
        }
    }
    groupStart[s_groups] = at;
    if (grouped.size() < n)
        grouped = mapped<uint32_t>(n);
    inChunks(workers, n, s_chunk, [&](size_t first, size_t end) {
        uint32_t* c = &count[first / s_chunk * s_groups];
        for (size_t i = first; i < end; ++i)
            grouped[c[key(i) / perGroup]++] = static_cast<uint32_t>(i);
    });
    QvThreads::forEach(workers, s_groups, [&](size_t g, size_t) {
        const size_t low = std::min(keys, g * perGroup), high = std::min(keys, (g + 1) * perGroup);
        std::vector<uint32_t> local(high - low + 1, 0);
        for (uint32_t j = groupStart[g]; j < groupStart[g + 1]; ++j)
            ++local[key(grouped[j]) - low + 1];
        local[0] = groupStart[g];
        for (size_t k = 0; k < high - low; ++k)
            local[k + 1] += local[k];
        std::copy(local.begin(), local.end() - 1, start.begin() + static_cast<ptrdiff_t>(low));
        for (uint32_t j = groupStart[g]; j < groupStart[g + 1]; ++j)
            put(local[key(grouped[j]) - low]++, grouped[j]);
        return true;
    });
    start[keys] = static_cast<uint32_t>(n);
}

struct Vec {
    double x, y, z;
};

Vec operator-(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec vec(const QvVector3f& p)
{
    return {p.x, p.y, p.z};
}

// Union-find over indices, each root the smallest index of its set.
struct Sets {
    std::vector<uint32_t> parent;

    explicit Sets(size_t n) : parent(n)
    {
        for (size_t i = 0; i < n; ++i)
            parent[i] = static_cast<uint32_t>(i);
    }
    uint32_t find(uint32_t x)
    {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void unite(uint32_t a, uint32_t b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

// The mesh under repair: triangles of three vertex indices, the texture coordinates of their
// corners when the mesh has them, and the vertices' positions and colours.
struct Work {
    QvArray<QvVector3f>& positions;
    QvArray<uint32_t>& colours;
    bool hasUVs;
    bool hasColours;
    std::vector<uint32_t> tri;
    std::vector<QvVector2f> uv;
    QvMeshRepair::Counts counts;

    size_t triangles() const { return tri.size() / 3; }
    const QvVector3f& at(uint32_t t, int corner) const { return positions[tri[3 * t + corner]]; }

    // A new vertex at p, taking the colour of vertex like.
    uint32_t addVertex(const QvVector3f& p, uint32_t like)
    {
        positions.push_back(p);
        if (hasColours)
            colours.push_back(colours[like]);
        return static_cast<uint32_t>(positions.size() - 1);
    }

    // Keeps the triangles keep(t) gives true for, in order.
    template <class Keep>
    void keepTriangles(Keep keep)
    {
        const size_t n = triangles();
        // Those before the first dropped stay where they are.
        size_t first = 0;
        while (first < n && keep(static_cast<uint32_t>(first)))
            ++first;
        size_t out = first;
        for (size_t t = first + 1; t < n; ++t) {
            if (!keep(static_cast<uint32_t>(t)))
                continue;
            for (int c = 0; c < 3; ++c) {
                tri[3 * out + c] = tri[3 * t + c];
                if (hasUVs)
                    uv[3 * out + c] = uv[3 * t + c];
            }
            ++out;
        }
        tri.resize(3 * out);
        if (hasUVs)
            uv.resize(3 * out);
    }
};

// The triangles of the faces the writers keep, quads split as they split them: as many as the
// check counted.
void takeTriangles(const QvIndexedMesh& mesh, size_t triangles, Work& w)
{
    const int nv = static_cast<int>(mesh.vertices.size());
    const int nf = static_cast<int>(mesh.faces.size() / 4);
    w.tri.reserve(3 * withFill(triangles));
    qvMapInNow(w.tri.data(), 3 * triangles * sizeof(uint32_t));
    if (w.hasUVs) {
        w.uv.reserve(3 * withFill(triangles));
        qvMapInNow(w.uv.data(), 3 * triangles * sizeof(QvVector2f));
    }
    QvFace4::forEachTriangleCorners(nv, mesh.faces.data(), nf, [&](int k, int i, int j, int l) {
        const int* f = mesh.faces.data() + 4 * static_cast<size_t>(k);
        for (int c : {i, j, l}) {
            w.tri.push_back(static_cast<uint32_t>(f[c]));
            if (w.hasUVs)
                w.uv.push_back(mesh.uvs[4 * static_cast<size_t>(k) + c]);
        }
    });
}

// Which of nv vertices the corners use, marked by the workers (a mark is the same whoever
// makes it).
std::vector<char> usedVertices(const std::vector<uint32_t>& corners, size_t nv, int workers)
{
    std::vector<char> used(nv, 0);
    inChunks(workers, corners.size(), s_chunk, [&](size_t first, size_t end) {
        for (size_t c = first; c < end; ++c)
            std::atomic_ref<char>(used[corners[c]]).store(1, std::memory_order_relaxed);
    });
    return used;
}

// Step 1: every used vertex joined to the first used vertex at its coordinates. The hashes are
// taken on the workers, the table filled in vertex order.
void weld(Work& w, int workers)
{
    const size_t nv = w.positions.size();
    const std::vector<char> used = usedVertices(w.tri, nv, workers);
    std::vector<uint64_t> hashes = mapped<uint64_t>(nv);
    inChunks(workers, nv, s_chunk, [&](size_t first, size_t end) {
        for (size_t v = first; v < end; ++v)
            hashes[v] = hashOf(w.positions[v]);
    });
    const size_t size = tableSize(nv);
    std::vector<uint32_t> table = mapped<uint32_t>(size, s_none);
    std::vector<uint32_t> to = mapped<uint32_t>(nv);
    for (size_t v = 0; v < nv; ++v) {
        to[v] = static_cast<uint32_t>(v);
        if (!used[v])
            continue;
        for (size_t slot = hashes[v] & (size - 1);; slot = (slot + 1) & (size - 1)) {
            const uint32_t at = table[slot];
            if (at == s_none) {
                table[slot] = static_cast<uint32_t>(v);
                break;
            }
            if (hashes[at] == hashes[v] && samePoint(w.positions[at], w.positions[v])) {
                to[v] = at;
                ++w.counts.welded;
                break;
            }
        }
    }
    if (w.counts.welded == 0)
        return;
    inChunks(workers, w.tri.size(), s_chunk, [&](size_t first, size_t end) {
        for (size_t c = first; c < end; ++c)
            w.tri[c] = to[w.tri[c]];
    });
}

bool repeatsIndex(const Work& w, uint32_t t)
{
    const uint32_t* c = &w.tri[3 * t];
    return c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
}

bool zeroArea(const Work& w, uint32_t t)
{
    return QvMeshCheck::zeroArea(w.at(t, 0), w.at(t, 1), w.at(t, 2));
}

// The triangles that use each of a few edges, found in one pass over the mesh.
class EdgeUses {
public:
    void want(uint64_t key) { m_uses.emplace(key, std::vector<uint32_t>()); }
    void find(const Work& w)
    {
        if (m_uses.empty())
            return;
        for (uint32_t t = 0; t < w.triangles(); ++t)
            for (int c = 0; c < 3; ++c) {
                const auto at = m_uses.find(edgeKey(w.tri[3 * t + c], w.tri[3 * t + (c + 1) % 3]));
                if (at != m_uses.end())
                    at->second.push_back(t);
            }
    }
    const std::vector<uint32_t>& uses(uint64_t key) const { return m_uses.at(key); }

private:
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_uses;
};

// A zero-area triangle: its corners a, b (the long edge, in its winding) and c.
struct Flat {
    uint32_t t;
    int a, b, c;
    bool needle;
};

double length2(const QvVector3f& p, const QvVector3f& q)
{
    const Vec d = vec(p) - vec(q);
    return dot(d, d);
}

Flat classify(const Work& w, uint32_t t)
{
    double len[3];
    for (int c = 0; c < 3; ++c)
        len[c] = length2(w.at(t, c), w.at(t, (c + 1) % 3));
    const int longest = static_cast<int>(std::max_element(len, len + 3) - len);
    const double shortest = *std::min_element(len, len + 3);
    Flat f{t, longest, (longest + 1) % 3, (longest + 2) % 3, false};
    // Corners all but equal: flipping would leave a sliver as flat, so the short edge is joined.
    f.needle = !(shortest > 1e-8 * len[longest]);
    return f;
}

// One round of step 2's zero-area triangles: caps flipped where the neighbour across the long
// edge takes it, the rest joined at their shortest edge. Returns whether anything changed.
bool mendFlat(Work& w, int workers)
{
    // Found by the workers chunk by chunk, joined in chunk order.
    std::vector<std::vector<Flat>> flatsOf((w.triangles() + s_chunk - 1) / s_chunk);
    inChunks(workers, w.triangles(), s_chunk, [&](size_t first, size_t end) {
        for (size_t t = first; t < end; ++t)
            if (zeroArea(w, static_cast<uint32_t>(t)))
                flatsOf[first / s_chunk].push_back(classify(w, static_cast<uint32_t>(t)));
    });
    std::vector<Flat> flats;
    for (const std::vector<Flat>& f : flatsOf)
        flats.insert(flats.end(), f.begin(), f.end());
    if (flats.empty())
        return false;
    const auto corner = [&](uint32_t t, int c) { return w.tri[3 * t + c]; };

    EdgeUses longEdges;
    for (const Flat& f : flats)
        if (!f.needle)
            longEdges.want(edgeKey(corner(f.t, f.a), corner(f.t, f.b)));
    longEdges.find(w);
    // The neighbour across each cap's long edge, and the corner of it off that edge.
    struct Flip {
        uint32_t other = s_none;
        int d = 0;
    };
    std::vector<Flip> flips(flats.size());
    EdgeUses newEdges;
    for (size_t i = 0; i < flats.size(); ++i) {
        const Flat& f = flats[i];
        if (f.needle)
            continue;
        const uint32_t a = corner(f.t, f.a), b = corner(f.t, f.b);
        const std::vector<uint32_t>& uses = longEdges.uses(edgeKey(a, b));
        if (uses.size() != 2)
            continue;
        const uint32_t other = uses[0] == f.t ? uses[1] : uses[0];
        for (int c = 0; c < 3; ++c)
            if (corner(other, c) == b && corner(other, (c + 1) % 3) == a) {
                flips[i] = {other, (c + 2) % 3};
                newEdges.want(edgeKey(corner(f.t, f.c), corner(other, (c + 2) % 3)));
            }
    }
    newEdges.find(w);

    std::vector<char> touched(w.triangles(), 0);
    std::unordered_set<uint64_t> made;
    Sets joined(w.positions.size());
    for (size_t i = 0; i < flats.size(); ++i) {
        const Flat& f = flats[i];
        const Flip& flip = flips[i];
        bool flipped = false;
        if (!f.needle && flip.other != s_none && !touched[f.t] && !touched[flip.other]) {
            const uint32_t a = corner(f.t, f.a), b = corner(f.t, f.b), c = corner(f.t, f.c);
            const uint32_t d = corner(flip.other, flip.d);
            const uint64_t cd = edgeKey(c, d);
            const QvVector3f &pa = w.positions[a], &pb = w.positions[b], &pc = w.positions[c], &pd = w.positions[d];
            if (c != d && newEdges.uses(cd).empty() && !made.count(cd) && !zeroArea(w, flip.other) &&
                !QvMeshCheck::zeroArea(pc, pa, pd) && !QvMeshCheck::zeroArea(pc, pd, pb)) {
                // The cap a, b, c and its neighbour b, a, d become c, a, d and c, d, b.
                QvVector2f ua, ub, uc, ud;
                if (w.hasUVs) {
                    uc = w.uv[3 * f.t + f.c];
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t v = corner(flip.other, k);
                        (v == a ? ua : v == b ? ub : ud) = w.uv[3 * flip.other + k];
                    }
                }
                const uint32_t t3[3] = {c, a, d}, t4[3] = {c, d, b};
                const QvVector2f u3[3] = {uc, ua, ud}, u4[3] = {uc, ud, ub};
                for (int k = 0; k < 3; ++k) {
                    w.tri[3 * f.t + k] = t3[k];
                    w.tri[3 * flip.other + k] = t4[k];
                    if (w.hasUVs) {
                        w.uv[3 * f.t + k] = u3[k];
                        w.uv[3 * flip.other + k] = u4[k];
                    }
                }
                touched[f.t] = touched[flip.other] = 1;
                made.insert(cd);
                ++w.counts.degenerate;
                flipped = true;
            }
        }
        if (flipped || touched[f.t])
            continue;
        // Joined at the shortest edge: its higher vertex goes into its lower.
        double best = std::numeric_limits<double>::infinity();
        uint32_t p = 0, q = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t u = joined.find(corner(f.t, k)), v = joined.find(corner(f.t, (k + 1) % 3));
            const double len = length2(w.positions[u], w.positions[v]);
            if (len < best) {
                best = len;
                p = u;
                q = v;
            }
        }
        joined.unite(p, q);
        touched[f.t] = 1;
    }
    for (uint32_t& v : w.tri)
        v = joined.find(v);
    const size_t before = w.triangles();
    w.keepTriangles([&](uint32_t t) { return !repeatsIndex(w, t); });
    w.counts.degenerate += before - w.triangles();
    return true;
}

// Step 2.
void dropDegenerate(Work& w, int workers)
{
    const size_t before = w.triangles();
    w.keepTriangles([&](uint32_t t) { return !repeatsIndex(w, t); });
    w.counts.degenerate += before - w.triangles();
    // Each round can flatten a neighbour; a few rounds settle what can be settled.
    for (int round = 0; round < 4 && mendFlat(w, workers); ++round) {}
}

// Step 3: triangles with the same three corners, found among those whose lowest corner is the
// same vertex: a counting sort by that vertex, then each vertex's few sorted in place.
void dropDuplicates(Work& w, int workers)
{
    const size_t n = w.triangles();
    const size_t nv = w.positions.size();
    // Each triangle's corners sorted, and its winding: whether they are an even turn of those.
    std::vector<std::array<uint32_t, 3>> key = mapped<std::array<uint32_t, 3>>(n);
    std::vector<uint8_t> odd(n);
    inChunks(workers, n, s_chunk, [&](size_t first, size_t end) {
        for (size_t t = first; t < end; ++t) {
            const uint32_t* c = &w.tri[3 * t];
            std::array<uint32_t, 3>& s = key[t];
            s = {c[0], c[1], c[2]};
            std::sort(s.begin(), s.end());
            odd[t] =
                !((c[0] == s[0] && c[1] == s[1]) || (c[1] == s[0] && c[2] == s[1]) || (c[2] == s[0] && c[0] == s[1]));
        }
    });
    std::vector<uint32_t> start;
    std::vector<uint32_t> order = mapped<uint32_t>(n), grouped;
    countingSort(
        workers, n, nv, [&](size_t t) { return key[t][0]; }, start, grouped,
        [&](uint32_t at, size_t t) { order[at] = static_cast<uint32_t>(t); });
    // Each vertex's triangles are its own: the workers take ranges of vertices.
    std::vector<char> keep(n, 1);
    inChunks(workers, nv, s_chunk, [&](size_t firstVertex, size_t lastVertex) {
        for (size_t v = firstVertex; v < lastVertex; ++v) {
            uint32_t* const b = order.data() + start[v];
            uint32_t* const e = order.data() + start[v + 1];
            if (e - b < 2)
                continue;
            std::sort(b, e, [&](uint32_t x, uint32_t y) { return key[x] != key[y] ? key[x] < key[y] : x < y; });
            for (uint32_t* g = b; g < e;) {
                uint32_t* end = g + 1;
                while (end < e && key[*end] == key[*g])
                    ++end;
                // The first of each winding is kept; both windings make an internal wall, which goes.
                uint32_t first[2] = {s_none, s_none};
                for (uint32_t* t = g; t < end; ++t) {
                    if (first[odd[*t]] == s_none)
                        first[odd[*t]] = *t;
                    else
                        keep[*t] = 0;
                }
                if (first[0] != s_none && first[1] != s_none)
                    keep[first[0]] = keep[first[1]] = 0;
                g = end;
            }
        }
    });
    const size_t before = w.triangles();
    w.keepTriangles([&](uint32_t t) { return keep[t] != 0; });
    w.counts.duplicates += before - w.triangles();
}

// The half-edges: half-edge 3 t + c runs from corner c of triangle t to corner c + 1; twin is
// the half-edge of the other triangle across its edge, or none on a boundary.
struct HalfEdges {
    std::vector<uint32_t> twin;
};

uint32_t fromOf(const Work& w, uint32_t h)
{
    return w.tri[h];
}

uint32_t toOf(const Work& w, uint32_t h)
{
    return w.tri[h - h % 3 + (h % 3 + 1) % 3];
}

// Step 4's pairing of the uses of one edge: two uses make an edge, and uses of one shell
// running opposite ways pair first, then any running opposite ways, then the rest in order.
void pairUses(const Work& w, std::vector<uint32_t>& uses, Sets& shells, HalfEdges& he)
{
    const uint32_t low = std::min(fromOf(w, uses[0]), toOf(w, uses[0]));
    std::sort(uses.begin(), uses.end(), [&](uint32_t a, uint32_t b) {
        const uint32_t sa = shells.find(a / 3), sb = shells.find(b / 3);
        return sa != sb ? sa < sb : a < b;
    });
    const size_t n = uses.size();
    std::vector<char> paired(n, 0), fromLow(n);
    for (size_t i = 0; i < n; ++i)
        fromLow[i] = fromOf(w, uses[i]) == low;
    // Each use from first to end in order takes the first free use after it (running the other
    // way when opposite). A use passed over for a direction stays so, so one cursor a direction
    // walks the range once: an edge of thousands of uses costs no more than their sort.
    const auto pass = [&](size_t first, size_t end, bool opposite) {
        size_t next[2] = {first, first};
        for (size_t i = first; i < end; ++i) {
            if (paired[i])
                continue;
            const int way = opposite ? !fromLow[i] : 0;
            size_t& j = next[way];
            j = std::max(j, i + 1);
            while (j < end && (paired[j] || (opposite && fromLow[j] != way)))
                ++j;
            if (j == end)
                continue;
            paired[i] = paired[j] = 1;
            he.twin[uses[i]] = uses[j];
            he.twin[uses[j]] = uses[i];
        }
    };
    // The uses of one shell lie together.
    for (size_t first = 0; first < n;) {
        size_t end = first + 1;
        while (end < n && shells.find(uses[end] / 3) == shells.find(uses[first] / 3))
            ++end;
        pass(first, end, true);
        first = end;
    }
    pass(0, n, true);
    pass(0, n, false);
}

// Step 4: the half-edges grouped by edge through a counting sort by their lower vertex, each
// edge's uses paired, then each vertex split into one vertex per fan of corners joined across
// paired edges. The buckets and the fans are each a vertex's own, so the workers take them by
// ranges of vertices.
HalfEdges splitNonManifold(Work& w, int workers)
{
    const size_t nh = w.tri.size();
    const size_t nv = w.positions.size();
    std::vector<uint32_t> start;
    // The half-edges by bucket, each bucket then sorted by their higher vertices.
    std::vector<uint32_t> sortedHalfEdges = mapped<uint32_t>(nh);
    // The twins' array, before they are found, holds the sort's groups.
    HalfEdges he;
    he.twin = mapped<uint32_t>(nh);
    countingSort(
        workers, nh, nv,
        [&](size_t h) { return std::min(fromOf(w, static_cast<uint32_t>(h)), toOf(w, static_cast<uint32_t>(h))); },
        start, he.twin, [&](uint32_t at, size_t h) { sortedHalfEdges[at] = static_cast<uint32_t>(h); });
    std::fill(he.twin.begin(), he.twin.end(), s_none);
    // The edges of three or more uses, in vertex order: each chunk's, then joined in chunk order.
    const size_t chunks = (nv + s_chunk - 1) / s_chunk;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> crowdedOf(chunks);
    inChunks(workers, nh > 0 ? nv : 0, s_chunk, [&](size_t first, size_t last) {
        std::vector<std::pair<uint32_t, uint32_t>>& crowded = crowdedOf[first / s_chunk];
        // A bucket's half-edges beside their higher vertices, sorted, then written back in order.
        std::vector<uint64_t> keys;
        for (size_t v = first; v < last; ++v) {
            keys.clear();
            for (uint32_t k = start[v]; k < start[v + 1]; ++k) {
                const uint32_t h = sortedHalfEdges[k];
                keys.push_back(uint64_t(std::max(fromOf(w, h), toOf(w, h))) << 32 | h);
            }
            if (keys.empty())
                continue;
            uint64_t* const b = keys.data();
            uint64_t* const e = b + keys.size();
            if (e - b > 32)
                std::sort(b, e);
            else
                for (uint64_t* i = b + 1; i < e; ++i)
                    for (uint64_t* j = i; j > b && j[-1] > *j; --j)
                        std::swap(j[-1], *j);
            for (uint64_t* g = b; g < e;) {
                uint64_t* end = g + 1;
                while (end < e && *end >> 32 == *g >> 32)
                    ++end;
                if (end - g == 2) {
                    he.twin[static_cast<uint32_t>(g[0])] = static_cast<uint32_t>(g[1]);
                    he.twin[static_cast<uint32_t>(g[1])] = static_cast<uint32_t>(g[0]);
                } else if (end - g > 2) {
                    crowded.emplace_back(start[v] + static_cast<uint32_t>(g - b),
                                         start[v] + static_cast<uint32_t>(end - b));
                }
                g = end;
            }
            for (size_t k = 0; k < keys.size(); ++k)
                sortedHalfEdges[start[v] + k] = static_cast<uint32_t>(keys[k]);
        }
    });
    bool anyCrowded = false;
    for (const auto& c : crowdedOf)
        anyCrowded |= !c.empty();
    if (anyCrowded) {
        // The shells as the edges of two uses join them.
        Sets shells(w.triangles());
        for (size_t h = 0; h < nh; ++h)
            if (he.twin[h] != s_none)
                shells.unite(static_cast<uint32_t>(h / 3), he.twin[h] / 3);
        std::vector<uint32_t> uses;
        for (const auto& crowded : crowdedOf)
            for (const auto& [from, to] : crowded) {
                uses.clear();
                for (uint32_t k = from; k < to; ++k)
                    uses.push_back(sortedHalfEdges[k]);
                pairUses(w, uses, shells, he);
            }
    }
    std::vector<uint32_t>().swap(sortedHalfEdges);

    // The fans: corners (numbered as half-edges, by the vertex they start at) joined across each
    // paired edge at both of its ends, so only with corners at the same vertex. Each corner's fan
    // is named by its first corner. The corners grouped by vertex through a counting sort.
    // The fans' array holds the sort's groups first.
    std::vector<uint32_t> cornersAt = mapped<uint32_t>(nh), fanOf = mapped<uint32_t>(nh);
    countingSort(
        workers, nh, nv, [&](size_t c) { return w.tri[c]; }, start, fanOf,
        [&](uint32_t at, size_t c) { cornersAt[at] = static_cast<uint32_t>(c); });
    inChunks(workers, nv, s_chunk, [&](size_t first, size_t last) {
        std::vector<uint32_t> parent;
        for (size_t v = first; v < last; ++v) {
            const uint32_t* const b = cornersAt.data() + start[v];
            const uint32_t* const e = cornersAt.data() + start[v + 1];
            const size_t k = static_cast<size_t>(e - b);
            if (k == 0)
                continue;
            // Union-find over the vertex's corners, by their place in its sorted list.
            parent.resize(k);
            for (size_t i = 0; i < k; ++i)
                parent[i] = static_cast<uint32_t>(i);
            const auto find = [&](uint32_t x) {
                while (parent[x] != x) {
                    parent[x] = parent[parent[x]];
                    x = parent[x];
                }
                return x;
            };
            const auto place = [&](uint32_t c) { return static_cast<uint32_t>(std::lower_bound(b, e, c) - b); };
            const auto unite = [&](uint32_t i, uint32_t c) {
                const uint32_t x = find(i), y = find(place(c));
                if (x != y)
                    parent[std::max(x, y)] = std::min(x, y);
            };
            for (size_t i = 0; i < k; ++i) {
                const uint32_t c = b[i];
                // Across the edge that leaves the vertex at c, and the one that comes in to it.
                const uint32_t out = he.twin[c];
                if (out != s_none)
                    unite(static_cast<uint32_t>(i), fromOf(w, out) == v ? out : out - out % 3 + (out % 3 + 1) % 3);
                const uint32_t p = c - c % 3 + (c % 3 + 2) % 3, in = he.twin[p];
                if (in != s_none)
                    unite(static_cast<uint32_t>(i),
                          fromOf(w, in) == fromOf(w, p) ? in - in % 3 + (in % 3 + 1) % 3 : in);
            }
            for (size_t i = 0; i < k; ++i)
                fanOf[b[i]] = b[find(static_cast<uint32_t>(i))];
        }
    });
    // The first fan of a vertex keeps it; each later fan gets a copy, in the order of their
    // first corners.
    std::vector<char> taken(nv, 0);
    // In the corners' list, written over.
    std::vector<uint32_t>& vertexOf = cornersAt;
    vertexOf.assign(nh, s_none);
    for (uint32_t c = 0; c < nh; ++c) {
        if (fanOf[c] != c)
            continue;
        const uint32_t v = w.tri[c];
        if (!taken[v]) {
            taken[v] = 1;
            vertexOf[c] = v;
        } else {
            vertexOf[c] = w.addVertex(w.positions[v], v);
            ++w.counts.splits;
        }
    }
    inChunks(workers, nh, s_chunk, [&](size_t first, size_t last) {
        for (size_t c = first; c < last; ++c)
            w.tri[c] = vertexOf[fanOf[c]];
    });
    return he;
}

// The shells and windings of steps 5 and 6: flip[t] tells that triangle t is to be turned.
struct Shells {
    std::vector<uint32_t> shellOf;
    std::vector<char> flip;
    uint32_t count = 0;
};

// Step 5's walk: each shell wound as its first triangle, then turned whole when that turns
// fewer triangles. A shell that cannot be wound one way (a one-sided surface) keeps the
// windings the walk first gave.
Shells orient(const Work& w, const HalfEdges& he)
{
    const uint32_t n = static_cast<uint32_t>(w.triangles());
    Shells s;
    s.shellOf.reserve(withFill(n));
    s.flip.reserve(withFill(n));
    qvMapInNow(s.shellOf.data(), n * sizeof(uint32_t));
    s.shellOf.assign(n, s_none);
    s.flip.assign(n, 0);
    std::vector<uint32_t> stack, members;
    for (uint32_t seed = 0; seed < n; ++seed) {
        if (s.shellOf[seed] != s_none)
            continue;
        const uint32_t shell = s.count++;
        s.shellOf[seed] = shell;
        stack.assign(1, seed);
        members.clear();
        while (!stack.empty()) {
            const uint32_t t = stack.back();
            stack.pop_back();
            members.push_back(t);
            for (int c = 0; c < 3; ++c) {
                const uint32_t h = 3 * t + c, g = he.twin[h];
                if (g == s_none)
                    continue;
                const uint32_t u = g / 3;
                const char want = s.flip[t] ^ (fromOf(w, h) == fromOf(w, g));
                if (s.shellOf[u] == s_none) {
                    s.shellOf[u] = shell;
                    s.flip[u] = want;
                    stack.push_back(u);
                }
            }
        }
        size_t turned = 0;
        for (uint32_t t : members)
            turned += s.flip[t];
        if (2 * turned > members.size())
            for (uint32_t t : members)
                s.flip[t] ^= 1;
    }
    return s;
}

// A loop of the boundary, in its winding: vertices, and for each the texture coordinates of
// the corner that starts its boundary edge.
struct Loop {
    std::vector<uint32_t> vertices;
    std::vector<QvVector2f> uvs;
    uint32_t shell;
};

// The boundary loops, as the wound triangles run along them; a loop that does not close (at a
// vertex where two boundary edges leave) is left open.
std::vector<Loop> boundaryLoops(const Work& w, const HalfEdges& he, const Shells& s, std::vector<char>& openShell)
{
    const uint32_t nh = static_cast<uint32_t>(w.tri.size());
    constexpr uint32_t s_twice = s_none - 1;
    std::unordered_map<uint32_t, uint32_t> leaving;
    const auto ends = [&](uint32_t h, uint32_t& from, uint32_t& to) {
        from = fromOf(w, h);
        to = toOf(w, h);
        if (s.flip[h / 3])
            std::swap(from, to);
    };
    for (uint32_t h = 0; h < nh; ++h) {
        if (he.twin[h] != s_none)
            continue;
        uint32_t from, to;
        ends(h, from, to);
        const auto [at, inserted] = leaving.emplace(from, h);
        if (!inserted)
            at->second = s_twice;
    }
    std::vector<Loop> loops;
    std::vector<char> walked(nh, 0);
    for (uint32_t h0 = 0; h0 < nh; ++h0) {
        if (he.twin[h0] != s_none || walked[h0])
            continue;
        Loop loop;
        loop.shell = s.shellOf[h0 / 3];
        bool closed = false;
        for (uint32_t h = h0;;) {
            walked[h] = 1;
            uint32_t from, to;
            ends(h, from, to);
            loop.vertices.push_back(from);
            if (w.hasUVs) {
                // The corner at from: the start of h, or its end when the triangle is turned.
                const uint32_t c = s.flip[h / 3] ? h - h % 3 + (h % 3 + 1) % 3 : h;
                loop.uvs.push_back(w.uv[c]);
            }
            const auto next = leaving.find(to);
            if (next == leaving.end() || next->second == s_twice)
                break;
            if (next->second == h0) {
                closed = true;
                break;
            }
            if (walked[next->second])
                break;
            h = next->second;
        }
        if (closed && loop.vertices.size() >= 3)
            loops.push_back(std::move(loop));
        else
            openShell[loop.shell] = 1;
    }
    return loops;
}

// The minimum-area triangulation of a polygon, given in the winding its triangles take, that
// uses no edge of used and no flat triangle; false when there is none. Triangles go to out as
// polygon positions.
class AreaTable {
public:
    bool triangulate(const std::vector<QvVector3f>& p, const std::unordered_set<uint64_t>& used,
                     const std::vector<uint32_t>& ids, std::vector<std::array<int, 3>>& out)
    {
        const int n = static_cast<int>(p.size());
        QV_ASSERT(n >= 3 && n <= QvMeshRepair::s_maxTableLoop + 2, "QvMeshRepair: a loop the table takes");
        constexpr double inf = std::numeric_limits<double>::infinity();
        m_cost.assign(static_cast<size_t>(n) * n, inf);
        m_split.assign(static_cast<size_t>(n) * n, 0);
        const auto at = [n](int i, int j) { return static_cast<size_t>(i) * n + j; };
        for (int i = 0; i + 1 < n; ++i)
            m_cost[at(i, i + 1)] = 0.0;
        for (int len = 2; len < n; ++len)
            for (int i = 0; i + len < n; ++i) {
                const int j = i + len;
                const bool diagonal = !(i == 0 && j == n - 1);
                if (diagonal && used.count(edgeKey(ids[i], ids[j])))
                    continue;
                // Between triangulations of equal area (a flat hole) the shorter diagonals win.
                const double extra = diagonal ? 1e-3 * length2(p[i], p[j]) : 0.0;
                double best = inf;
                int split = 0;
                for (int k = i + 1; k < j; ++k) {
                    const double sub = m_cost[at(i, k)] + m_cost[at(k, j)];
                    if (!(sub < best))
                        continue;
                    const double area = flatOrArea(p[i], p[k], p[j]);
                    if (sub + area < best) {
                        best = sub + area;
                        split = k;
                    }
                }
                m_cost[at(i, j)] = best + extra;
                m_split[at(i, j)] = static_cast<uint16_t>(split);
            }
        if (!(m_cost[at(0, n - 1)] < inf))
            return false;
        std::vector<std::pair<int, int>> todo{{0, n - 1}};
        while (!todo.empty()) {
            const auto [i, j] = todo.back();
            todo.pop_back();
            if (j - i < 2)
                continue;
            const int k = m_split[at(i, j)];
            out.push_back({i, k, j});
            todo.push_back({i, k});
            todo.push_back({k, j});
        }
        return true;
    }

private:
    // The area of a, b, c, or infinity for a triangle the check would call degenerate or whose
    // angle at some corner is below about 1e-6 radians.
    static double flatOrArea(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c)
    {
        if (QvMeshCheck::zeroArea(a, b, c))
            return std::numeric_limits<double>::infinity();
        const Vec u = vec(b) - vec(a), v = vec(c) - vec(a), x = vec(c) - vec(b);
        const Vec n = cross(u, v);
        const double n2 = dot(n, n);
        const double uu = dot(u, u), vv = dot(v, v), xx = dot(x, x);
        const double longest = std::max(uu, std::max(vv, xx));
        // |n| = |e1| |e2| sin at their corner; the smallest angle lies between the two longest.
        if (!(n2 > 1e-12 * longest * (uu + vv + xx - longest)))
            return std::numeric_limits<double>::infinity();
        return 0.5 * std::sqrt(n2);
    }

    std::vector<double> m_cost;
    std::vector<uint16_t> m_split;
};

struct NewTriangle {
    uint32_t v[3];
    QvVector2f uv[3];
    uint32_t shell;
};

// The table's triangulation of a loop of up to s_maxTableLoop edges, as fillLoop takes it:
// false when it has none.
bool tableFill(const Work& w, const Loop& loop, const std::unordered_set<uint64_t>& used, AreaTable& table,
               std::vector<std::array<int, 3>>& out)
{
    const int n = static_cast<int>(loop.vertices.size());
    if (n > QvMeshRepair::s_maxTableLoop)
        return false;
    std::vector<uint32_t> q(loop.vertices.rbegin(), loop.vertices.rend());
    std::vector<QvVector3f> p(n);
    for (int i = 0; i < n; ++i)
        p[i] = w.positions[q[i]];
    return table.triangulate(p, used, q, out);
}

// Step 6 for one loop: the fill's triangles in the loop's reverse winding, so that each meets
// its boundary edge the other way; tabled, when given, its table's triangulation found before.
// Returns whether it added a vertex and edges to used, which the loops after it must see.
bool fillLoop(Work& w, const Loop& loop, std::unordered_set<uint64_t>& used, AreaTable& table,
              std::vector<NewTriangle>& added, const std::vector<std::array<int, 3>>* tabled, bool withTable)
{
    const int n = static_cast<int>(loop.vertices.size());
    std::vector<uint32_t> q(loop.vertices.rbegin(), loop.vertices.rend());
    std::vector<QvVector2f> quv(loop.uvs.rbegin(), loop.uvs.rend());
    const auto emit = [&](const std::vector<uint32_t>& ids, const std::vector<QvVector2f>& uvs,
                          const std::array<int, 3>& t) {
        NewTriangle nt;
        for (int k = 0; k < 3; ++k) {
            nt.v[k] = ids[t[k]];
            nt.uv[k] = w.hasUVs ? uvs[t[k]] : QvVector2f();
        }
        nt.shell = loop.shell;
        added.push_back(nt);
    };
    std::vector<QvVector3f> p(n);
    for (int i = 0; i < n; ++i)
        p[i] = w.positions[q[i]];
    std::vector<std::array<int, 3>> out;
    if (tabled || (withTable && n <= QvMeshRepair::s_maxTableLoop && table.triangulate(p, used, q, out))) {
        for (const auto& t : tabled ? *tabled : out)
            emit(q, quv, t);
        return false;
    }
    // A new vertex at the centre, taking the nearest loop vertex's colour and coordinates, and
    // each stretch of the loop triangulated with it (fanned where the table finds nothing).
    double sx = 0, sy = 0, sz = 0;
    for (const QvVector3f& v : p)
        sx += v.x, sy += v.y, sz += v.z;
    const QvVector3f centre(static_cast<float>(sx / n), static_cast<float>(sy / n), static_cast<float>(sz / n));
    int nearest = 0;
    for (int i = 1; i < n; ++i)
        if (length2(p[i], centre) < length2(p[nearest], centre))
            nearest = i;
    const uint32_t c = w.addVertex(centre, q[nearest]);
    const int stretches = (n + QvMeshRepair::s_maxTableLoop - 1) / QvMeshRepair::s_maxTableLoop;
    for (int r = 0; r < stretches; ++r) {
        const int from = r * n / stretches, to = (r + 1) * n / stretches;
        std::vector<uint32_t> ids;
        std::vector<QvVector2f> uvs;
        std::vector<QvVector3f> sp;
        for (int i = from; i <= to; ++i) {
            ids.push_back(q[i % n]);
            uvs.push_back(w.hasUVs ? quv[i % n] : QvVector2f());
            sp.push_back(p[i % n]);
        }
        ids.push_back(c);
        uvs.push_back(w.hasUVs ? quv[nearest] : QvVector2f());
        sp.push_back(centre);
        out.clear();
        if (!withTable || !table.triangulate(sp, used, ids, out)) {
            const int m = static_cast<int>(ids.size()) - 1;
            for (int i = 0; i + 1 < m; ++i)
                out.push_back({i, i + 1, m});
        }
        // A diagonal of this stretch is an edge the next ones must not add again.
        for (const auto& t : out) {
            emit(ids, uvs, t);
            for (int k = 0; k < 3; ++k)
                used.insert(edgeKey(ids[t[k]], ids[t[(k + 1) % 3]]));
        }
    }
    return true;
}

// Whether shell inner lies inside shell outer: the winding number of outer's triangles about a
// point of inner, from their solid angles (van Oosterom and Strackee).
template <class Corners>
bool inside(const Vec& point, const uint32_t* first, const uint32_t* end, const Corners& corners)
{
    double sum = 0.0;
    for (const uint32_t* t = first; t < end; ++t) {
        const std::array<Vec, 3> c = corners(*t);
        const Vec a = c[0] - point, b = c[1] - point, d = c[2] - point;
        const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b)), ld = std::sqrt(dot(d, d));
        const double num = dot(a, cross(b, d));
        const double den = la * lb * ld + dot(a, b) * ld + dot(b, d) * la + dot(d, a) * lb;
        sum += 2.0 * std::atan2(num, den);
    }
    return std::fabs(sum) > 2.0 * std::numbers::pi;
}

// The boxes of the closed shells in a tree, each node the box of those below it: a box can lie
// in a shell's box only inside every node above that shell, so a query goes down only those
// nodes, and a mesh of scattered shells costs about the logarithm of their number a shell.
class BoxTree {
public:
    BoxTree(const std::vector<Vec>& low, const std::vector<Vec>& high, std::vector<uint32_t> items)
        : m_low(low), m_high(high), m_items(std::move(items))
    {
        if (m_items.empty())
            return;
        m_nodes.push_back({0, static_cast<uint32_t>(m_items.size()), 0});
        for (size_t k = 0; k < m_nodes.size(); ++k) {
            Node& node = m_nodes[k];
            const uint32_t first = node.first, end = node.end;
            node.low = m_low[m_items[first]];
            node.high = m_high[m_items[first]];
            Vec clo = centre(m_items[first]), chi = clo;
            for (uint32_t i = first; i < end; ++i) {
                const uint32_t b = m_items[i];
                node.low = lower(node.low, m_low[b]);
                node.high = upper(node.high, m_high[b]);
                clo = lower(clo, centre(b));
                chi = upper(chi, centre(b));
            }
            if (end - first <= s_leaf)
                continue;
            // Halved at the median centre along the widest spread of centres.
            const Vec spread = chi - clo;
            const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
            const uint32_t middle = first + (end - first) / 2;
            std::nth_element(m_items.begin() + first, m_items.begin() + middle, m_items.begin() + end,
                             [&](uint32_t a, uint32_t b) {
                                 const double ca = along(centre(a), axis), cb = along(centre(b), axis);
                                 return ca != cb ? ca < cb : a < b;
                             });
            node.children = static_cast<uint32_t>(m_nodes.size());
            m_nodes.push_back({first, middle, 0});
            m_nodes.push_back({middle, end, 0});
        }
    }

    // visit(b) for each box b that holds the box lo, hi; boxes counts the boxes compared.
    template <class Visit>
    void containing(const Vec& lo, const Vec& hi, uint64_t& boxes, Visit visit) const
    {
        if (m_nodes.empty())
            return;
        std::vector<uint32_t> todo{0};
        while (!todo.empty()) {
            const Node& node = m_nodes[todo.back()];
            todo.pop_back();
            ++boxes;
            if (!holds(node.low, node.high, lo, hi))
                continue;
            if (node.children) {
                todo.push_back(node.children + 1);
                todo.push_back(node.children);
                continue;
            }
            for (uint32_t i = node.first; i < node.end; ++i) {
                ++boxes;
                if (holds(m_low[m_items[i]], m_high[m_items[i]], lo, hi))
                    visit(m_items[i]);
            }
        }
    }

    static bool holds(const Vec& outerLow, const Vec& outerHigh, const Vec& lo, const Vec& hi)
    {
        return !(lo.x < outerLow.x || lo.y < outerLow.y || lo.z < outerLow.z || hi.x > outerHigh.x ||
                 hi.y > outerHigh.y || hi.z > outerHigh.z);
    }

private:
    static constexpr uint32_t s_leaf = 4;
    struct Node {
        uint32_t first, end;
        // The first of two children, or 0 for a leaf.
        uint32_t children;
        Vec low{}, high{};
    };
    static Vec lower(const Vec& a, const Vec& b)
    {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    }
    static Vec upper(const Vec& a, const Vec& b)
    {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    static double along(const Vec& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
    Vec centre(uint32_t b) const
    {
        return {0.5 * (m_low[b].x + m_high[b].x), 0.5 * (m_low[b].y + m_high[b].y), 0.5 * (m_low[b].z + m_high[b].z)};
    }

    const std::vector<Vec>& m_low;
    const std::vector<Vec>& m_high;
    std::vector<uint32_t> m_items;
    std::vector<Node> m_nodes;
};

} // namespace

void QvMeshRepair::Counts::add(const Counts& other)
{
    welded += other.welded;
    degenerate += other.degenerate;
    duplicates += other.duplicates;
    splits += other.splits;
    turned += other.turned;
    holes += other.holes;
    added += other.added;
}

bool QvMeshRepair::repair(QvIndexedMesh& mesh, Counts& counts)
{
    m_effort = Effort();
    // Whether the mesh is sound; self-intersections the repair leaves as they are. The check's
    // memory goes before the steps take theirs.
    QvMeshCheck::Figures figures;
    if (!QvMeshCheck(m_workers, false).check(mesh, figures))
        return false;
    counts = Counts();
    const bool outward = m_mirrored ? figures.volume < 0 : figures.volume > 0;
    if (figures.triangles == 0 || (figures.openEdges == 0 && figures.nonManifoldEdges == 0 &&
                                   figures.flippedEdges == 0 && figures.degenerateTriangles == 0 && outward))
        return true;

    Work w{mesh.vertices,
           mesh.colours,
           mesh.uvs.size() == mesh.faces.size() && !mesh.uvs.empty(),
           mesh.colours.size() == mesh.vertices.size() && !mesh.colours.empty(),
           {},
           {},
           {}};
    if (!w.hasColours)
        mesh.colours.clear();
    takeTriangles(mesh, figures.triangles, w);

    weld(w, m_workers);
    dropDegenerate(w, m_workers);
    dropDuplicates(w, m_workers);
    HalfEdges he = splitNonManifold(w, m_workers);
    Shells s = orient(w, he);
    const size_t kept = w.triangles();

    std::vector<char> openShell(s.count, 0);
    const std::vector<Loop> loops = boundaryLoops(w, he, s, openShell);
    // The twins are done with: their memory goes to the steps after.
    std::vector<uint32_t>().swap(he.twin);
    std::vector<NewTriangle> added;
    if (!loops.empty()) {
        // The edges among each loop's vertices, which its fill must not add again.
        std::vector<uint32_t> loopOf(w.positions.size(), s_none);
        for (size_t l = 0; l < loops.size(); ++l)
            for (uint32_t v : loops[l].vertices)
                loopOf[v] = static_cast<uint32_t>(l);
        // Found by the workers chunk by chunk; a set has the same members in any order.
        std::vector<std::vector<uint64_t>> edgesOf((w.tri.size() + s_chunk - 1) / s_chunk);
        inChunks(m_workers, w.tri.size(), s_chunk, [&](size_t first, size_t end) {
            for (size_t h = first; h < end; ++h) {
                const uint32_t a = fromOf(w, static_cast<uint32_t>(h)), b = toOf(w, static_cast<uint32_t>(h));
                if (loopOf[a] != s_none && loopOf[a] == loopOf[b])
                    edgesOf[first / s_chunk].push_back(edgeKey(a, b));
            }
        });
        std::unordered_set<uint64_t> used;
        for (const std::vector<uint64_t>& edges : edgesOf)
            used.insert(edges.begin(), edges.end());
        // The tables on the workers, a loop each, while used is as the mesh left it: until a loop
        // adds a vertex and edges, each table finds what it would have found in its turn.
        std::vector<std::vector<std::array<int, 3>>> tabled(loops.size());
        std::vector<char> found(loops.size(), 0);
        // The loops that take tables, in their order, while the tables' steps stay in budget.
        std::vector<char> withTable(loops.size(), 0);
        for (size_t l = 0; l < loops.size(); ++l) {
            const uint64_t n = loops[l].vertices.size();
            const uint64_t stretch = std::min<uint64_t>(n, QvMeshRepair::s_maxTableLoop + 2);
            const uint64_t steps = (n + stretch - 1) / stretch * (stretch * stretch * stretch / 6);
            withTable[l] = n <= 3 || m_effort.tables + steps <= m_tableBudget;
            if (withTable[l])
                m_effort.tables += steps;
        }
        QvThreads::forEach(m_workers, loops.size(), [&](size_t l, size_t) {
            AreaTable own;
            found[l] = withTable[l] && tableFill(w, loops[l], used, own, tabled[l]);
            return true;
        });
        AreaTable table;
        bool changed = false;
        for (size_t l = 0; l < loops.size(); ++l) {
            const size_t before = added.size();
            changed |=
                fillLoop(w, loops[l], used, table, added, !changed && found[l] ? &tabled[l] : nullptr, withTable[l]);
            ++w.counts.holes;
            w.counts.added += added.size() - before;
        }
    }

    // The triangles wound as they end: kept ones as turned by the walk, then the fill's.
    const size_t total = kept + added.size();
    std::vector<uint32_t> shellOf(std::move(s.shellOf));
    std::vector<char> flip(std::move(s.flip));
    for (const NewTriangle& t : added) {
        for (int k = 0; k < 3; ++k) {
            w.tri.push_back(t.v[k]);
            if (w.hasUVs)
                w.uv.push_back(t.uv[k]);
        }
        shellOf.push_back(t.shell);
        flip.push_back(0);
    }
    const auto corners = [&](size_t t) {
        std::array<Vec, 3> c = {vec(w.at(t, 0)), vec(w.at(t, 1)), vec(w.at(t, 2))};
        if (flip[t])
            std::swap(c[1], c[2]);
        return c;
    };

    // Step 5's outward turn, once the shells are closed: each shell's volume and box, then the
    // shells each lies inside.
    std::vector<double> volume(s.count, 0.0);
    std::vector<Vec> origin(s.count), low(s.count), high(s.count);
    std::vector<uint32_t> firstOf(s.count, s_none);
    for (size_t t = 0; t < total; ++t)
        if (firstOf[shellOf[t]] == s_none)
            firstOf[shellOf[t]] = static_cast<uint32_t>(t);
    for (uint32_t sh = 0; sh < s.count; ++sh)
        origin[sh] = low[sh] = high[sh] = corners(firstOf[sh])[0];
    // Each triangle's share of its shell's volume on the workers, summed in triangle order here;
    // the boxes of each chunk's runs of one shell, joined in chunk order.
    {
        struct Run {
            uint32_t shell;
            Vec low, high;
        };
        std::vector<double> share = mapped<double>(total);
        std::vector<std::vector<Run>> runs((total + s_chunk - 1) / s_chunk);
        inChunks(m_workers, total, s_chunk, [&](size_t first, size_t end) {
            std::vector<Run>& r = runs[first / s_chunk];
            for (size_t t = first; t < end; ++t) {
                const uint32_t sh = shellOf[t];
                const std::array<Vec, 3> c = corners(t);
                const Vec a = c[0] - origin[sh], b = c[1] - origin[sh], d = c[2] - origin[sh];
                share[t] = dot(a, cross(b, d));
                if (r.empty() || r.back().shell != sh)
                    r.push_back({sh, c[0], c[0]});
                Run& run = r.back();
                for (const Vec& p : c) {
                    run.low = {std::min(run.low.x, p.x), std::min(run.low.y, p.y), std::min(run.low.z, p.z)};
                    run.high = {std::max(run.high.x, p.x), std::max(run.high.y, p.y), std::max(run.high.z, p.z)};
                }
            }
        });
        for (size_t t = 0; t < total; ++t)
            volume[shellOf[t]] += share[t];
        for (const std::vector<Run>& r : runs)
            for (const Run& run : r) {
                Vec& l = low[run.shell];
                Vec& h = high[run.shell];
                l = {std::min(l.x, run.low.x), std::min(l.y, run.low.y), std::min(l.z, run.low.z)};
                h = {std::max(h.x, run.high.x), std::max(h.y, run.high.y), std::max(h.z, run.high.z)};
            }
    }
    std::vector<uint32_t> candidates;
    for (uint32_t sh = 0; sh < s.count; ++sh)
        if (!openShell[sh] && volume[sh] != 0.0)
            candidates.push_back(sh);
    // Each shell's triangles in order, as a counting sort by shell gives them.
    std::vector<uint32_t> shellStart(s.count + 1, 0), byShell = mapped<uint32_t>(total);
    for (size_t t = 0; t < total; ++t)
        ++shellStart[shellOf[t] + 1];
    for (uint32_t sh = 0; sh < s.count; ++sh)
        shellStart[sh + 1] += shellStart[sh];
    {
        std::vector<uint32_t> fill(shellStart.begin(), shellStart.end() - 1);
        for (size_t t = 0; t < total; ++t)
            byShell[fill[shellOf[t]]++] = static_cast<uint32_t>(t);
    }
    // The pairs to test, each shell's together; past the budget the shells left are taken as
    // inside none, so that nested or overlapping shells by the thousand cannot hang the host.
    struct Pair {
        uint32_t inner, outer;
    };
    std::vector<Pair> pairs;
    {
        const BoxTree tree(low, high, candidates);
        const uint64_t budget = shellBudget(total);
        std::vector<uint32_t> outers;
        for (uint32_t inner : candidates) {
            outers.clear();
            uint64_t triangles = 0;
            tree.containing(low[inner], high[inner], m_effort.boxes, [&](uint32_t outer) {
                if (outer == inner)
                    return;
                outers.push_back(outer);
                triangles += shellStart[outer + 1] - shellStart[outer];
            });
            if (m_effort.boxes + m_effort.triangles + triangles > budget)
                break;
            m_effort.triangles += triangles;
            for (uint32_t outer : outers)
                pairs.push_back({inner, outer});
        }
    }
    // The winding numbers on the workers, each pair's alone; the depths summed in pair order.
    std::vector<char> within(pairs.size(), 0);
    constexpr size_t s_pairChunk = 64;
    QvThreads::forEach(m_workers, (pairs.size() + s_pairChunk - 1) / s_pairChunk, [&](size_t k, size_t) {
        for (size_t i = k * s_pairChunk; i < std::min(pairs.size(), (k + 1) * s_pairChunk); ++i) {
            const std::array<Vec, 3> c = corners(firstOf[pairs[i].inner]);
            const Vec point = {(c[0].x + c[1].x + c[2].x) / 3, (c[0].y + c[1].y + c[2].y) / 3,
                               (c[0].z + c[1].z + c[2].z) / 3};
            const uint32_t outer = pairs[i].outer;
            within[i] =
                inside(point, byShell.data() + shellStart[outer], byShell.data() + shellStart[outer + 1], corners);
        }
        return true;
    });
    std::vector<uint32_t> depth(s.count, 0);
    for (size_t i = 0; i < pairs.size(); ++i)
        depth[pairs[i].inner] += within[i];
    std::vector<char> turnShell(s.count, 0);
    for (uint32_t inner : candidates)
        turnShell[inner] = ((volume[inner] > 0) != m_mirrored) == (depth[inner] % 2 == 1);
    for (size_t t = 0; t < total; ++t)
        flip[t] ^= turnShell[shellOf[t]];
    for (size_t t = 0; t < kept; ++t)
        w.counts.turned += flip[t];

    // The mesh as triangles, without the vertices no triangle uses.
    const std::vector<char> used = usedVertices(w.tri, w.positions.size(), m_workers);
    std::vector<uint32_t> renumber(w.positions.size(), s_none);
    uint32_t vertices = 0;
    for (size_t v = 0; v < renumber.size(); ++v)
        if (used[v]) {
            renumber[v] = vertices;
            mesh.vertices[vertices] = mesh.vertices[v];
            if (w.hasColours)
                mesh.colours[vertices] = mesh.colours[v];
            ++vertices;
        }
    mesh.vertices.resize(vertices);
    if (w.hasColours)
        mesh.colours.resize(vertices);
    // Written afresh on the workers rather than grown, which would copy the faces first.
    QvArray<int> faces;
    faces.reserveMapped(4 * total);
    faces.resize(4 * total);
    QvArray<QvVector2f> uvs;
    if (w.hasUVs) {
        uvs.reserveMapped(4 * total);
        uvs.resize(4 * total);
    }
    inChunks(m_workers, total, s_chunk, [&](size_t first, size_t end) {
        for (size_t t = first; t < end; ++t) {
            const int order[3] = {0, flip[t] ? 2 : 1, flip[t] ? 1 : 2};
            for (int k = 0; k < 3; ++k) {
                faces[4 * t + k] = static_cast<int>(renumber[w.tri[3 * t + order[k]]]);
                if (w.hasUVs)
                    uvs[4 * t + k] = w.uv[3 * t + order[k]];
            }
            faces[4 * t + 3] = -1;
            if (w.hasUVs)
                uvs[4 * t + 3] = uvs[4 * t + 2];
        }
    });
    mesh.faces.swap(faces);
    mesh.uvs.swap(uvs);
    counts = w.counts;
    return true;
}
