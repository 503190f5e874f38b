// BrokenMeshes: the boxes and the torus, and the faults made in them.
#include "BrokenMeshes.h"

#include <cmath>
#include <map>
#include <numbers>

#include "OrvFileBuilder.h"

TestMesh& TestMesh::append(const TestMesh& other)
{
    const int shift = static_cast<int>(points.size());
    points.insert(points.end(), other.points.begin(), other.points.end());
    for (std::array<int, 4> f : other.faces) {
        for (int k = 0; k < 4; ++k)
            if (k < 3 || f[3] != -1)
                f[k] += shift;
        faces.push_back(f);
    }
    return *this;
}

TestMesh& TestMesh::welded()
{
    std::map<std::array<float, 3>, int> first;
    std::vector<int> to(points.size());
    for (size_t v = 0; v < points.size(); ++v)
        to[v] = first.emplace(std::array<float, 3>{points[v].x, points[v].y, points[v].z}, static_cast<int>(v))
                    .first->second;
    for (std::array<int, 4>& f : faces)
        for (int k = 0; k < 4; ++k)
            if (f[k] >= 0)
                f[k] = to[f[k]];
    return *this;
}

TestMesh& TestMesh::turned()
{
    for (std::array<int, 4>& f : faces)
        std::swap(f[1], f[2]);
    return *this;
}

QvIndexedMesh TestMesh::indexed() const
{
    QvIndexedMesh mesh;
    mesh.vertices.assign(points.begin(), points.end());
    for (const std::array<int, 4>& f : faces)
        mesh.faces.insert(mesh.faces.end(), f.begin(), f.end());
    return mesh;
}

bool TestMesh::writeOrv(const std::string& path) const
{
    return OrvFileBuilder().points(points).face4(faces).end().writeTo(path);
}

TestMesh TestMesh::box(int n, const QvVector3f& lo, const QvVector3f& hi)
{
    TestMesh m;
    std::map<std::array<int, 3>, int> index;
    const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
    const auto point = [&](std::array<int, 3> g) {
        const auto [at, added] = index.emplace(g, static_cast<int>(m.points.size()));
        if (added) {
            float p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = low[k] + (high[k] - low[k]) * static_cast<float>(g[k]) / static_cast<float>(n);
            m.points.emplace_back(p[0], p[1], p[2]);
        }
        return at->second;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // Along u then w runs anticlockwise seen from +axis: the far side faces out that way.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    int q[4];
                    const int corner[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                    for (int c = 0; c < 4; ++c) {
                        std::array<int, 3> g;
                        g[axis] = side ? n : 0;
                        g[u] = corner[c][0];
                        g[w] = corner[c][1];
                        q[c] = point(g);
                    }
                    if (!side)
                        std::swap(q[1], q[3]);
                    m.faces.push_back({q[0], q[1], q[2], -1});
                    m.faces.push_back({q[0], q[2], q[3], -1});
                }
        }
    return m;
}

TestMesh TestMesh::torus(int ring, int tube)
{
    TestMesh m;
    const double pi = std::numbers::pi;
    for (int i = 0; i < ring; ++i)
        for (int j = 0; j < tube; ++j) {
            const double a = 2 * pi * i / ring, b = 2 * pi * j / tube;
            const double r = 1.0 + 0.35 * std::cos(b);
            m.points.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(0.35 * std::sin(b)),
                                  static_cast<float>(-r * std::sin(a)));
        }
    const auto at = [&](int i, int j) { return (i % ring) * tube + j % tube; };
    for (int i = 0; i < ring; ++i)
        for (int j = 0; j < tube; ++j) {
            const int q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            m.faces.push_back({q[0], q[1], q[2], -1});
            m.faces.push_back({q[0], q[2], q[3], -1});
        }
    return m;
}

namespace {

QvMeshRepair::Counts counts(uint64_t welded, uint64_t degenerate, uint64_t duplicates, uint64_t splits, uint64_t turned,
                            uint64_t holes, uint64_t added)
{
    QvMeshRepair::Counts c;
    c.welded = welded;
    c.degenerate = degenerate;
    c.duplicates = duplicates;
    c.splits = splits;
    c.turned = turned;
    c.holes = holes;
    c.added = added;
    return c;
}

std::vector<BrokenMesh> make()
{
    // Integer corners 0 to 6: the midpoints and lines the faults below use are exact in float.
    const TestMesh box = TestMesh::box(6, {0, 0, 0}, {6, 6, 6});
    std::vector<BrokenMesh> t;
    const auto add = [&](const char* name, TestMesh mesh, QvMeshRepair::Counts c, uint64_t shells, double volume) {
        t.push_back({name, std::move(mesh), c, shells, volume});
    };

    TestMesh m = box;
    m.faces.erase(m.faces.begin() + 100);
    add("box missing a triangle", m, counts(0, 0, 0, 0, 0, 1, 1), 1, 216);
    m = box;
    m.faces.erase(m.faces.begin() + 100, m.faces.begin() + 102);
    add("box missing a quad's two triangles", m, counts(0, 0, 0, 0, 0, 1, 2), 1, 216);
    m = box;
    // The first side's 72 triangles: a loop of 24 edges, 22 triangles.
    m.faces.erase(m.faces.begin(), m.faces.begin() + 72);
    add("box missing a side", m, counts(0, 0, 0, 0, 0, 1, 22), 1, 216);
    m = box;
    add("box turned over", m.turned(), counts(0, 0, 0, 0, 432, 0, 0), 1, 216);
    m = box;
    std::swap(m.faces[100][1], m.faces[100][2]);
    add("box with one triangle turned", m, counts(0, 0, 0, 0, 1, 0, 0), 1, 216);
    m = box;
    m.faces.push_back(m.faces[100]);
    add("box with a triangle twice", m, counts(0, 0, 1, 0, 0, 0, 0), 1, 216);
    m = box;
    // Joined by index, since boxes that only touch are sound to the check, which joins corners
    // by index: the side x = 6 of each, facing its own box, makes a wall of 72 triangles each
    // way, which goes.
    m.append(TestMesh::box(6, {6, 0, 0}, {12, 6, 6})).welded();
    add("two boxes glued face to face", m, counts(0, 0, 144, 0, 0, 0, 0), 1, 432);

    // Triangle 100 is a, b, c with a to b along one axis and b to c along another: a vertex m
    // beside b and two needles a, b, m and m, b, c that close the gap between them.
    const auto needle = [&](const QvVector3f& beside) {
        TestMesh n = box;
        const std::array<int, 4> f = n.faces[100];
        const int mid = static_cast<int>(n.points.size());
        n.points.push_back(beside);
        n.faces[100] = {f[0], mid, f[2], -1};
        n.faces.push_back({f[0], f[1], mid, -1});
        n.faces.push_back({mid, f[1], f[2], -1});
        return n;
    };
    const std::array<int, 4> f100 = box.faces[100];
    const QvVector3f a = box.points[f100[0]], b = box.points[f100[1]];
    add("needle of two equal corners", needle(b), counts(1, 2, 0, 0, 0, 0, 0), 1, 216);
    // m on a to b a hair short of b: a, b, m has no area, and joining b and m flattens m, b, c.
    const QvVector3f hair = b - (b - a) * 1e-6f;
    add("needle of two corners all but equal", needle(hair), counts(0, 2, 0, 0, 0, 0, 0), 1, 216);

    // Triangles 100 and 101 are a, b, c and a, c, d: the midpoint m of a, c, and the cap a, c, m
    // flipped into a, b, c.
    m = box;
    {
        const std::array<int, 4> p = m.faces[100], q = m.faces[101];
        const QvVector3f mid = (m.points[p[0]] + m.points[p[2]]) * 0.5f;
        const int c = static_cast<int>(m.points.size());
        m.points.push_back(mid);
        m.faces[101] = {q[0], c, q[2], -1};
        m.faces.push_back({c, q[1], q[2], -1});
        m.faces.push_back({p[0], p[2], c, -1});
    }
    add("cap", m, counts(0, 1, 0, 0, 0, 0, 0), 1, 216);

    m = box;
    // The edge x = y = 6 of both, by index: its 7 corners split apart.
    m.append(TestMesh::box(6, {6, 6, 0}, {12, 12, 6})).welded();
    add("two boxes sharing an edge", m, counts(0, 0, 0, 7, 0, 0, 0), 2, 432);
    // A shared vertex alone is no fault the check sees, and a mesh it finds sound is kept as it
    // is: here the second box also lacks a triangle.
    m = box;
    m.append(TestMesh::box(6, {6, 6, 6}, {12, 12, 12}));
    m.faces.pop_back();
    add("two boxes sharing a vertex", m, counts(1, 0, 0, 1, 0, 1, 1), 2, 432);

    // A patch of 3 x 3 quads out of the tube: a loop of 12 edges.
    const int ring = 48, tube = 24;
    m = TestMesh::torus(ring, tube);
    std::vector<std::array<int, 4>> kept;
    for (int i = 0; i < ring; ++i)
        for (int j = 0; j < tube; ++j)
            if (!(i >= 10 && i < 13 && j >= 4 && j < 7))
                for (int k = 0; k < 2; ++k)
                    kept.push_back(m.faces[2 * (i * tube + j) + k]);
    m.faces = kept;
    // Its volume: the intact torus's, less what the flat patch cuts off.
    add("torus with a hole in its tube", m, counts(0, 0, 0, 0, 0, 1, 10), 1, 0);

    // An inner box wound outwards, which is to face in (a cavity): the outer box turned over or
    // missing a triangle, since with both facing out the check finds the volume positive and the
    // mesh sound.
    m = TestMesh::box(6, {0, 0, 0}, {12, 12, 12}).turned();
    m.append(TestMesh::box(6, {3, 3, 3}, {9, 9, 9}));
    add("box inside a box, inside out", m, counts(0, 0, 0, 0, 864, 0, 0), 2, 1728 - 216);
    m = TestMesh::box(6, {0, 0, 0}, {12, 12, 12});
    m.faces.pop_back();
    m.append(TestMesh::box(6, {3, 3, 3}, {9, 9, 9}));
    add("box inside a box, open", m, counts(0, 0, 0, 0, 432, 1, 1), 2, 1728 - 216);
    return t;
}

} // namespace

const std::vector<BrokenMesh>& brokenMeshes()
{
    static const std::vector<BrokenMesh> table = make();
    return table;
}
