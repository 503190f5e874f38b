// QvSelfIntersections: the exact test of two triangles on touching, coplanar and nearly
// degenerate cases, each seen in every corner order, both ways round, turned, mirrored and scaled
// to large and small exponents; then the counts of whole meshes.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "IntersectingMeshes.h"
#include "QvIndexedMesh.h"
#include "QvMeshCheck.h"
#include "QvOrvSource.h"
#include "QvSelfIntersections.h"
#include "QvString.h"
#include "StanfordBunny.h"
#include "TempDir.h"

namespace {

using P = QvVector3f;

struct Pair {
    std::string name;
    P t[3], u[3];
    bool intersect;
    // Cases one subnormal step apart hold only at their own scale.
    bool scales = true;
};

// Offsets of one and two float steps near 1.
constexpr float kStep = 0x1p-21f;

std::vector<Pair> pairs()
{
    const P a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    std::vector<Pair> p = {
        {"crossing", {a, b, c}, {{1, 1, -1}, {1, 1, 1}, {-2, -2, 0}}, true},
        {"apart", {a, b, c}, {{1, 1, 1}, {1, 1, 3}, {-2, -2, 2}}, false},
        {"a corner touching the face", {a, b, c}, {{1, 1, 0}, {1, 1, 2}, {2, -1, 2}}, true},
        {"a corner a subnormal above the face", {a, b, c}, {{1, 1, 1e-45f}, {1, 1, 2}, {2, -1, 2}}, false, false},
        {"a corner touching an edge", {a, b, c}, {{2, 0, 0}, {2, 1, 2}, {2, -1, 2}}, true},
        {"an edge touching an edge", {a, b, c}, {{2, -1, 1}, {2, 1, -1}, {2, -3, -5}}, true},
        {"an edge passing an edge a step away",
         {a, b, c},
         {{2, -1 - kStep, 1}, {2, 1 - kStep, -1}, {2, -3 - kStep, -5}},
         false},
        {"coplanar, overlapping", {a, b, c}, {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, true},
        {"coplanar, one inside the other", {a, b, c}, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}}, true},
        {"coplanar, touching along an edge", {a, b, c}, {{1, 0, 0}, {3, 0, 0}, {2, -2, 0}}, true},
        {"coplanar, touching at a corner", {a, b, c}, {{2, 0, 0}, {3, -2, 0}, {1, -2, 0}}, true},
        {"coplanar, a step apart", {a, b, c}, {{1, -kStep, 0}, {3, -kStep, 0}, {2, -2, 0}}, false},
        {"a shared corner, coplanar, apart", {a, b, c}, {a, {-4, 0, 0}, {0, -4, 0}}, false},
        {"a shared corner, coplanar, overlapping", {a, b, c}, {a, {4, 1, 0}, {1, 4, 0}}, true},
        {"a shared corner, coplanar, side by side", {a, b, c}, {a, c, {-4, 4, 0}}, false},
        {"a shared corner, an edge along an edge", {a, b, c}, {a, {2, 0, 0}, {2, 0, 2}}, true},
        {"a shared corner, apart", {a, b, c}, {a, {1, 1, 3}, {-1, 2, 3}}, false},
        {"a shared corner, the far edge through the face", {a, b, c}, {a, {1, 1, -1}, {1, 1, 1}}, true},
        {"a shared corner, the far edge touching a corner", {a, b, c}, {a, {4, 0, -1}, {4, 0, 1}}, true},
        {"a shared corner, crossing its plane beside it", {a, b, c}, {a, {-1, -1, -1}, {-1, -2, 1}}, false},
        {"a shared edge, a hinge", {a, b, c}, {a, b, {2, -1, 3}}, false},
        {"a shared edge, flat neighbours", {a, b, c}, {b, a, {2, -3, 0}}, false},
        {"a shared edge, folded flat", {a, b, c}, {a, b, {3, 1, 0}}, true},
        {"a shared edge, folded almost flat", {a, b, c}, {a, b, {3, 1, 1e-45f}}, false, false},
        {"the same triangle twice", {a, b, c}, {a, c, b}, true},
    };
    // A sliver 2^-20 high, crossed through its middle, at its tip, and a step past its tip.
    const P s[3] = {{0, 0, 0}, {4, 0, 0}, {2, 0x1p-20f, 0}};
    const float tip = 0x1p-20f, past = std::nextafter(tip, 1.0f);
    p.push_back({"a sliver crossed", {s[0], s[1], s[2]}, {{2, tip / 2, -1}, {2, tip / 2, 1}, {2, 5, 0}}, true});
    p.push_back({"a sliver touched at its tip", {s[0], s[1], s[2]}, {{2, tip, -1}, {2, tip, 1}, {2, 5, 0}}, true});
    p.push_back({"a sliver passed a step away", {s[0], s[1], s[2]}, {{2, past, -1}, {2, past, 1}, {2, 5, 0}}, false});
    // Two slivers of one plane, one along the other's long edge.
    p.push_back(
        {"two slivers overlapping", {s[0], s[1], s[2]}, {{1, 0x1p-22f, 0}, {3, 0x1p-22f, 0}, {2, -1, 0}}, true});
    // Full mantissas on the tilted plane x = y (each point (w, w, z) lies on it exactly).
    const P q[3] = {{0.1f, 0.1f, 0.3f}, {12.345f, 12.345f, -1.5f}, {3.3f, 3.3f, 9.7f}};
    p.push_back(
        {"a tilted face touched by a corner", {q[0], q[1], q[2]}, {{5, 5, 2}, {7, 3, 2.5f}, {6, 2, 1.5f}}, true});
    p.push_back({"a tilted face passed a step away",
                 {q[0], q[1], q[2]},
                 {{std::nextafter(5.0f, 6.0f), 5, 2}, {7, 3, 2.5f}, {6, 2, 1.5f}},
                 false});
    p.push_back({"a tilted face, a coplanar neighbour overlapping",
                 {q[0], q[1], q[2]},
                 {{5, 5, 2}, {4.75f, 4.75f, -7.5f}, {20.125f, 20.125f, 1}},
                 true});
    return p;
}

// The transforms that keep every coordinate exact: a turn of the axes, a mirror, a power of two.
P transformed(const P& p, int turn, bool mirror, float scale)
{
    const float v[3] = {p.x, p.y, p.z};
    P r(v[turn % 3], v[(turn + 1) % 3], v[(turn + 2) % 3]);
    if (mirror)
        r.x = -r.x;
    return r * scale;
}

} // namespace

TEST(QvSelfIntersections, HardPairsInEveryPose)
{
    for (const Pair& c : pairs()) {
        ASSERT_FALSE(QvSelfIntersections::withoutArea(c.t)) << c.name;
        ASSERT_FALSE(QvSelfIntersections::withoutArea(c.u)) << c.name;
        for (const float scale : {1.0f, 0x1p-100f, 0x1p120f}) {
            if (scale != 1.0f && !c.scales)
                continue;
            for (int turn = 0; turn < 3; ++turn)
                for (const bool mirror : {false, true})
                    for (int start = 0; start < 3; ++start)
                        for (const bool reversed : {false, true}) {
                            P t[3], u[3];
                            for (int k = 0; k < 3; ++k) {
                                const int i = reversed ? (start + 3 - k) % 3 : (start + k) % 3;
                                t[k] = transformed(c.t[i], turn, mirror, scale);
                                u[k] = transformed(c.u[(i + 1) % 3], turn, mirror, scale);
                            }
                            const std::string pose = c.name + " (scale " + std::to_string(std::ilogb(scale)) +
                                                     ", turn " + std::to_string(turn) + ", start " +
                                                     std::to_string(start) + (mirror ? ", mirrored" : "") +
                                                     (reversed ? ", reversed" : "") + ")";
                            EXPECT_EQ(QvSelfIntersections::intersect(t, u), c.intersect) << pose;
                            EXPECT_EQ(QvSelfIntersections::intersect(u, t), c.intersect) << pose;
                        }
        }
    }
}

TEST(QvSelfIntersections, TrianglesWithoutAreaTakeNoPart)
{
    const P line[3] = {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, {5, 5, 5}};
    EXPECT_TRUE(QvSelfIntersections::withoutArea(line));
    // On one line exactly, with full mantissas: (t, 2t, 3t) for floats t whose multiples are exact.
    const P collinear[3] = {{0.375f, 0.75f, 1.125f}, {1.5f, 3, 4.5f}, {-3, -6, -9}};
    EXPECT_TRUE(QvSelfIntersections::withoutArea(collinear));
    P nearly[3] = {collinear[0], collinear[1], collinear[2]};
    nearly[2].z = std::nextafter(nearly[2].z, 0.0f);
    EXPECT_FALSE(QvSelfIntersections::withoutArea(nearly));
    const P infinite[3] = {{0, 0, 0}, {1, 0, 0}, {0, INFINITY, 0}};
    EXPECT_TRUE(QvSelfIntersections::withoutArea(infinite));
    const P nan[3] = {{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}};
    EXPECT_TRUE(QvSelfIntersections::withoutArea(nan));

    // A mesh of them counts nothing, nor do repeated indices and faces the writers leave out;
    // a needle lying across a clean box is no intersection of the box either.
    IntersectingMesh m = IntersectingMeshes::box({0, 0, 0}, {1, 1, 1});
    m.points.push_back({-1, 0.5f, 0.5f});
    m.points.push_back({2, 0.5f, 0.5f});
    m.points.push_back({0.5f, 0.5f, 0.5f});
    m.faces.push_back({8, 9, 10, -1});
    m.faces.push_back({0, 1, 1, -1});
    m.faces.push_back({0, 1, 99, -1});
    QvSelfIntersections counter;
    EXPECT_EQ(counter.count(m.points.data(), static_cast<int>(m.points.size()), m.faceData(),
                            static_cast<int>(m.faces.size())),
              0u);
}

TEST(QvSelfIntersections, MeshesGiveTheirCounts)
{
    std::vector<IntersectingMesh> meshes = IntersectingMeshes::table();
    // A seam of doubled vertices: the same torus, its two halves joined by position alone.
    IntersectingMesh seam = IntersectingMeshes::torus(16, 8);
    const size_t half = seam.points.size() / 2;
    for (size_t f = 0; f < seam.faces.size() / 2; ++f)
        for (int k = 0; k < 4; ++k)
            if (static_cast<size_t>(seam.faces[f][k]) >= half) {
                seam.points.push_back(seam.points[seam.faces[f][k]]);
                seam.faces[f][k] = static_cast<int>(seam.points.size() - 1);
            }
    seam.name = "torus with a seam";
    meshes.push_back(seam);
    // Quads whose triangles fold onto each other: a bow tie of four corners in one plane.
    meshes.push_back(
        {"a planar quad folded onto itself", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {{0, 1, 2, 3}}, 2});
    IntersectingMesh twice = IntersectingMeshes::box({0, 0, 0}, {1, 1, 1});
    twice.append(IntersectingMeshes::box({0, 0, 0}, {1, 1, 1}));
    twice.name = "a box twice";
    twice.intersecting = 24;
    meshes.push_back(twice);

    QvSelfIntersections counter;
    for (int pass = 0; pass < 2; ++pass)
        for (const IntersectingMesh& m : meshes)
            EXPECT_EQ(counter.count(m.points.data(), static_cast<int>(m.points.size()), m.faceData(),
                                    static_cast<int>(m.faces.size())),
                      m.intersecting)
                << m.name;
}

TEST(QvSelfIntersections, CountIsTheSameWhateverTheWorkersAndTheFaceOrder)
{
    // Many copies of the table's meshes apart from each other, in a shuffled face order, over
    // several chunks of faces.
    IntersectingMesh scene{"scene", {}, {}, 0};
    for (int copy = 0; copy < 40; ++copy) {
        float x = static_cast<float>(copy % 20) * 16.0f;
        for (IntersectingMesh m : IntersectingMeshes::table()) {
            for (P& p : m.points)
                p = p + P(x, static_cast<float>(copy / 20) * 4.0f, 0);
            scene.append(m);
            x += 5.0f;
        }
    }
    ASSERT_GT(scene.faces.size(), 4 * 8192u);
    QvSelfIntersections alone(1);
    const uint64_t expected = alone.count(scene.points.data(), static_cast<int>(scene.points.size()), scene.faceData(),
                                          static_cast<int>(scene.faces.size()));
    EXPECT_EQ(expected, scene.intersecting);
    uint32_t state = 99;
    for (size_t k = scene.faces.size() - 1; k > 0; --k) {
        state = state * 1664525u + 1013904223u;
        std::swap(scene.faces[k], scene.faces[state % (k + 1)]);
    }
    for (int workers : {0, 2, 3, 8, 64}) {
        QvSelfIntersections counter(workers);
        EXPECT_EQ(counter.count(scene.points.data(), static_cast<int>(scene.points.size()), scene.faceData(),
                                static_cast<int>(scene.faces.size())),
                  expected)
            << workers;
    }
}

TEST(QvSelfIntersections, StanfordBunnyHasNone)
{
    TempDir dir;
    const std::string orv = dir.file("bunny.orv");
    std::string why;
    ASSERT_TRUE(StanfordBunny::writeOrv(orv, why)) << why;
    QvMeshCheck checker(4);
    QvMeshCheck::Figures f;
    ASSERT_TRUE(checker.checkOrvFile(QvString(orv.c_str()), nullptr, f));
    EXPECT_EQ(f.triangles, 3674u);
    EXPECT_EQ(f.selfIntersectingTriangles, 0u);
}
