// QvMeshCheck: the counts, measures and verdict of small meshes with known answers.
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

#include "PluginLoader.h"
#include "QvMeshCheck.h"

namespace {

using Face = std::array<int, 4>;

struct Mesh {
    std::vector<QvVector3f> points;
    std::vector<Face> faces;

    // Another mesh's points and faces after this one's, its indices moved past these points.
    Mesh& append(const Mesh& other)
    {
        // Taken before the insert, which changes points.size().
        const int shift = static_cast<int>(points.size());
        points.insert(points.end(), other.points.begin(), other.points.end());
        for (Face f : other.faces) {
            // Appended to four points, {0, 2, 1, -1} becomes {4, 6, 5, -1}: the triangle mark
            // stays. The first three are moved unchecked, so a -1 among them would turn into the
            // valid index 3.
            for (int k = 0; k < 4; ++k)
                if (k < 3 || f[3] != -1)
                    f[k] += shift;
            faces.push_back(f);
        }
        return *this;
    }
};

struct Expected {
    uint64_t triangles, shells, open, nonManifold, flipped, degenerate, intersecting;
    // NaN for an open mesh.
    double volume;
    unsigned reasons, warnings;

    Expected& operator+=(const Expected& o)
    {
        triangles += o.triangles;
        shells += o.shells;
        open += o.open;
        nonManifold += o.nonManifold;
        flipped += o.flipped;
        degenerate += o.degenerate;
        intersecting += o.intersecting;
        volume += o.volume;
        reasons |= o.reasons;
        warnings |= o.warnings;
        return *this;
    }
};

// The unit corner tetrahedron, wound outwards: volume 1/6.
const std::vector<QvVector3f> kTetraPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<Face> kTetraFaces = {{0, 2, 1, -1}, {0, 1, 3, -1}, {0, 3, 2, -1}, {1, 2, 3, -1}};
// Three right triangles of area 1/2, and one equilateral triangle of side sqrt(2) with area
// sqrt(3) / 2.
const double kTetraArea = 1.5 + std::sqrt(3.0) / 2;

Mesh tetra()
{
    return {kTetraPoints, kTetraFaces};
}

// Two cones on a ring of n points around the Z axis: every spoke of both apexes lands in one
// bucket, larger than the ones sorted in place.
Mesh bipyramid(int n)
{
    Mesh m;
    m.points = {{0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        m.points.push_back(QvVector3f(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0));
    }
    for (int i = 0; i < n; ++i) {
        // The ring starts at index 2, after the two apexes, and closes on itself: for n = 40 the
        // last pair is r = 41, s = 2.
        const int r = 2 + i, s = 2 + (i + 1) % n;
        m.faces.push_back({0, r, s, -1});
        // The lower apex takes the ring edge the other way round, so both cones face outwards and
        // the shared edge is walked once in each direction.
        m.faces.push_back({1, s, r, -1});
    }
    return m;
}

double bipyramidVolume(const Mesh& m)
{
    // Two cones of height 1 over the ring polygon, from its float corners.
    double area = 0;
    // Skips the apexes and takes every later point as a ring corner, so m must be a plain
    // bipyramid; one more point added to it would change the area.
    for (size_t i = 2; i < m.points.size(); ++i) {
        const QvVector3f& p = m.points[i];
        const QvVector3f& q = m.points[i + 1 < m.points.size() ? i + 1 : 2];
        area += (static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y) / 2;
    }
    return 2 * area / 3;
}

constexpr unsigned kOpen = QvMeshCheck::openEdges, kNonManifold = QvMeshCheck::nonManifoldEdges,
                   kFlipped = QvMeshCheck::flippedEdges, kDegenerate = QvMeshCheck::degenerateTriangles,
                   kVolume = QvMeshCheck::volumeNotPositive, kEmpty = QvMeshCheck::noTriangles,
                   kIntersecting = QvMeshCheck::selfIntersections, kNotFinite = QvMeshCheck::coordinatesNotFinite;

struct Case {
    std::string name;
    Mesh mesh;
    Expected expected;
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    c.push_back({"tetrahedron", tetra(), {4, 1, 0, 0, 0, 0, 0, 1.0 / 6, 0, 0}});
    // The quad 1, 0, 2, 3 is the triangles 1, 0, 2 and 1, 2, 3 only when split along 1-2.
    c.push_back({"quad split along its first diagonal",
                 {kTetraPoints, {{1, 0, 2, 3}, {0, 1, 3, -1}, {0, 3, 2, -1}}},
                 {4, 1, 0, 0, 0, 0, 0, 1.0 / 6, 0, 0}});
    // Here the quad starts at its smallest index, whose bucket takes three of its half-edges.
    c.push_back({"quad starting at its smallest index",
                 {kTetraPoints, {{0, 2, 1, 3}, {0, 3, 2, -1}, {1, 2, 3, -1}}},
                 {4, 1, 0, 0, 0, 0, 0, 1.0 / 6, 0, 0}});
    Mesh insideOut = tetra();
    for (Face& f : insideOut.faces)
        std::swap(f[1], f[2]);
    c.push_back({"inside out", insideOut, {4, 1, 0, 0, 0, 0, 0, -1.0 / 6, kVolume, 0}});
    c.push_back({"one face missing",
                 {kTetraPoints, {kTetraFaces.begin(), kTetraFaces.end() - 1}},
                 {3, 1, 3, 0, 0, 0, 0, NAN, kOpen, 0}});
    Mesh flipped = tetra();
    flipped.faces[0] = {0, 1, 2, -1};
    c.push_back({"one face turned over", flipped, {4, 1, 0, 0, 3, 0, 0, 1.0 / 6, kFlipped, 0}});
    c.push_back({"repeated index", {kTetraPoints, {{0, 1, 1, -1}}}, {1, 0, 0, 0, 0, 1, 0, 0.0, kVolume, kDegenerate}});
    // A quad with a repeated corner: its first triangle is degenerate, its second an open one.
    c.push_back({"quad with a repeated corner",
                 {kTetraPoints, {{0, 1, 1, 2}}},
                 {2, 1, 3, 0, 0, 1, 0, NAN, kOpen, kDegenerate}});
    Mesh sliver = tetra();
    sliver.append({{{0, 0, 5}, {1, 1, 5}, {2, 2, 5}}, {{0, 1, 2, -1}, {0, 2, 1, -1}}});
    c.push_back({"collinear corners", sliver, {6, 2, 0, 0, 0, 2, 0, 1.0 / 6, 0, kDegenerate}});
    Mesh fin = tetra();
    fin.points.push_back({1, 1, -1});
    fin.faces.push_back({0, 1, 4, -1});
    c.push_back({"three triangles on one edge", fin, {5, 1, 2, 1, 0, 0, 0, NAN, kOpen | kNonManifold, 0}});
    // The same tetrahedron twice: every triangle lies on another.
    c.push_back({"two tetrahedra", tetra().append(tetra()), {8, 2, 0, 0, 0, 0, 8, 2.0 / 6, 0, kIntersecting}});
    Mesh apart = tetra();
    for (QvVector3f& p : apart.points)
        p.x += 10;
    c.push_back({"two tetrahedra apart", tetra().append(apart), {8, 2, 0, 0, 0, 0, 0, 2.0 / 6, 0, 0}});
    Mesh leftOut = tetra();
    leftOut.faces.push_back({0, 1, 4, -1});
    leftOut.faces.push_back({0, 1, 2, -2});
    leftOut.faces.push_back({-1, 1, 2, -1});
    c.push_back({"faces the writers leave out", leftOut, {4, 1, 0, 0, 0, 0, 0, 1.0 / 6, 0, 0}});
    c.push_back({"empty", {kTetraPoints, {}}, {0, 0, 0, 0, 0, 0, 0, 0.0, kEmpty | kVolume, 0}});
    // A corner that is not a number, or at infinity: no volume, and that is why.
    for (float bad : {NAN, INFINITY}) {
        Mesh m = tetra();
        m.points[3].y = bad;
        c.push_back({std::string("a corner ") + (std::isnan(bad) ? "not a number" : "at infinity"),
                     m,
                     {4, 1, 0, 0, 0, 0, 0, NAN, kNotFinite, 0}});
    }

    const Mesh fan = bipyramid(40);
    c.push_back({"fan", fan, {80, 1, 0, 0, 0, 0, 0, bipyramidVolume(fan), 0, 0}});
    Mesh spoke = fan;
    spoke.points.push_back({0, -3, 3});
    spoke.faces.push_back({0, 2, 42, -1});
    c.push_back({"fan with a third triangle on a spoke", spoke, {81, 1, 2, 1, 0, 0, 0, NAN, kOpen | kNonManifold, 0}});
    Mesh turned = fan;
    std::swap(turned.faces[0][1], turned.faces[0][2]);
    const double lost = 2 * (bipyramidVolume(fan) / 80);
    c.push_back(
        {"fan with a triangle turned over", turned, {80, 1, 0, 0, 3, 0, 0, bipyramidVolume(fan) - lost, kFlipped, 0}});

    // Every fault at once: the counts of the pieces add up.
    Case together{"every fault together", {}, {0, 0, 0, 0, 0, 0, 0, 0.0, 0, 0}};
    for (const char* name :
         {"inside out", "one face missing", "one face turned over", "repeated index", "three triangles on one edge"})
        for (const Case& one : c)
            if (one.name == name) {
                together.mesh.append(one.mesh);
                together.expected += one.expected;
            }
    together.expected.reasons &= ~kVolume;
    // Laid on one another, the four tetrahedra's 15 triangles with area lie on each other's.
    together.expected.intersecting = 15;
    together.expected.warnings |= kIntersecting;
    c.push_back(together);
    return c;
}

void expectFigures(const QvMeshCheck::Figures& f, const Expected& e, const std::string& name)
{
    EXPECT_EQ(f.triangles, e.triangles) << name;
    EXPECT_EQ(f.shells, e.shells) << name;
    EXPECT_EQ(f.openEdges, e.open) << name;
    EXPECT_EQ(f.nonManifoldEdges, e.nonManifold) << name;
    EXPECT_EQ(f.flippedEdges, e.flipped) << name;
    EXPECT_EQ(f.degenerateTriangles, e.degenerate) << name;
    EXPECT_EQ(f.selfIntersectingTriangles, e.intersecting) << name;
    if (std::isnan(e.volume)) {
        EXPECT_TRUE(std::isnan(f.volume)) << name;
    } else {
        EXPECT_NEAR(f.volume, e.volume, 1e-6) << name;
    }
    EXPECT_EQ(f.reasons(), e.reasons) << name;
    EXPECT_EQ(f.warnings(), e.warnings) << name;
    EXPECT_EQ(f.printable(), e.reasons == 0) << name;
}

QvMeshCheck::Figures checked(QvMeshCheck& checker, const Mesh& m)
{
    QvMeshCheck::Figures f;
    // The faces are passed as one flat run of ints, four for each. An empty vector has no
    // faces[0], hence the null.
    EXPECT_TRUE(checker.check(m.points.data(), static_cast<int>(m.points.size()),
                              m.faces.empty() ? nullptr : m.faces[0].data(), static_cast<int>(m.faces.size()), f));
    return f;
}

} // namespace

TEST(QvMeshCheck, KnownMeshesGiveTheirCountsAndVerdict)
{
    const std::vector<Case> all = cases();
    // One checker for every case, forwards then backwards: its kept memory carries nothing over.
    QvMeshCheck checker;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < all.size(); ++i) {
            const Case& c = all[pass == 0 ? i : all.size() - 1 - i];
            expectFigures(checked(checker, c.mesh), c.expected, c.name);
        }
    // Without self-intersections: the same figures, none counted.
    QvMeshCheck shape(0, false);
    for (const Case& c : all) {
        Expected e = c.expected;
        e.intersecting = 0;
        e.warnings &= ~kIntersecting;
        expectFigures(checked(shape, c.mesh), e, c.name + ", self-intersections not counted");
    }
}

// A torus of n x n quads, its faces in a shuffled order so that the faces joined across an edge
// lie in different stretches of the face array.
Mesh torus(int n)
{
    Mesh m;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double u = 2 * std::numbers::pi * i / n, v = 2 * std::numbers::pi * j / n;
            const double r = 3 + std::cos(v);
            m.points.push_back(QvVector3f(static_cast<float>(r * std::cos(u)), static_cast<float>(r * std::sin(u)),
                                          static_cast<float>(std::sin(v))));
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int i1 = (i + 1) % n, j1 = (j + 1) % n;
            m.faces.push_back({i * n + j, i1 * n + j, i1 * n + j1, i * n + j1});
        }
    uint32_t state = 12345;
    for (size_t k = m.faces.size() - 1; k > 0; --k) {
        state = state * 1664525u + 1013904223u;
        std::swap(m.faces[k], m.faces[state % (k + 1)]);
    }
    return m;
}

TEST(QvMeshCheck, WorkersGiveTheSameFigures)
{
    // Several chunks of faces and of vertices, with every kind of fault and fans among them, each
    // copy apart from the others; and the closed ones alone, whose volume is defined.
    Mesh scene = torus(300), closed = torus(300);
    for (int copy = 0; copy < 40; ++copy)
        for (Case c : cases()) {
            // Corners that are not finite would leave the sums compared here not finite.
            if (c.expected.reasons & kNotFinite)
                continue;
            for (QvVector3f& p : c.mesh.points)
                p.x += static_cast<float>(10 + 4 * copy);
            scene.append(c.mesh);
            // Faces left out of one mesh name vertices of the next in a scene.
            if (!std::isnan(c.expected.volume) && c.name != "faces the writers leave out")
                closed.append(c.mesh);
        }
    ASSERT_GT(scene.faces.size(), 90000u);
    QvMeshCheck alone(0);
    for (const Mesh* m : {&scene, &closed}) {
        const QvMeshCheck::Figures expected = checked(alone, *m);
        EXPECT_GT(expected.shells, 40u);
        EXPECT_GT(expected.flippedEdges, 0u);
        EXPECT_GT(expected.selfIntersectingTriangles, 0u);
        for (int workers : {2, 3, 8, 64}) {
            QvMeshCheck checker(workers);
            for (int pass = 0; pass < 2; ++pass) {
                const QvMeshCheck::Figures f = checked(checker, *m);
                EXPECT_EQ(f.triangles, expected.triangles) << workers;
                EXPECT_EQ(f.shells, expected.shells) << workers;
                EXPECT_EQ(f.openEdges, expected.openEdges) << workers;
                EXPECT_EQ(f.nonManifoldEdges, expected.nonManifoldEdges) << workers;
                EXPECT_EQ(f.flippedEdges, expected.flippedEdges) << workers;
                EXPECT_EQ(f.degenerateTriangles, expected.degenerateTriangles) << workers;
                EXPECT_EQ(f.selfIntersectingTriangles, expected.selfIntersectingTriangles) << workers;
                // The sums, not merely close: the same bits (NaN for the open scene).
                EXPECT_EQ(std::isnan(f.volume), m == &scene) << workers;
                if (m == &closed) {
                    EXPECT_EQ(f.volume, expected.volume) << workers;
                }
                EXPECT_EQ(f.area, expected.area) << workers;
                EXPECT_TRUE(f.box.m_min == expected.box.m_min && f.box.m_max == expected.box.m_max) << workers;
            }
        }
    }
    EXPECT_GT(checked(alone, scene).openEdges, 0u);
    EXPECT_GT(checked(alone, scene).nonManifoldEdges, 0u);
    // The torus alone: one closed shell.
    const QvMeshCheck::Figures ring = checked(alone, torus(300));
    EXPECT_EQ(ring.shells, 1u);
    EXPECT_TRUE(ring.printable());
}

TEST(QvMeshCheck, AreaAndBoxComeFromTheTrianglesKept)
{
    QvMeshCheck checker;
    Mesh m = tetra();
    // A far point that only a left-out face uses stays out of the box.
    m.points.push_back({50, 50, 50});
    m.faces.push_back({0, 1, 5, -1});
    const QvMeshCheck::Figures f = checked(checker, m);
    EXPECT_NEAR(f.area, kTetraArea, 1e-6);
    ASSERT_TRUE(f.box.isInitialized());
    EXPECT_EQ(f.box.m_min.x, 0.0f);
    EXPECT_EQ(f.box.m_max.x, 1.0f);
    EXPECT_EQ(f.box.m_max.z, 1.0f);
    EXPECT_FALSE(checked(checker, {kTetraPoints, {}}).box.isInitialized());
}

TEST(QvMeshCheck, ZeroAreaIsJudgedInFloat)
{
    QvMeshCheck checker;
    // In double these corners span a tiny area; in float the cross product underflows to zero.
    const Mesh tiny{{{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}}, {{0, 1, 2, -1}}};
    // 1e-30 * 1e-30 = 1e-60 is below the smallest float, about 1.4e-45; the 1e-20 of the next mesh
    // is not.
    EXPECT_EQ(checked(checker, tiny).degenerateTriangles, 1u);
    const Mesh small{{{0, 0, 0}, {1e-10f, 0, 0}, {0, 1e-10f, 0}}, {{0, 1, 2, -1}}};
    EXPECT_EQ(checked(checker, small).degenerateTriangles, 0u);
}

TEST(QvMeshCheck, ScenesAddTheirMeshes)
{
    QvMeshCheck checker;
    QvMeshCheck::Figures scene;
    scene.add(checked(checker, tetra()));
    Mesh moved = tetra();
    for (QvVector3f& p : moved.points)
        p.x += 10;
    scene.add(checked(checker, moved));
    EXPECT_EQ(scene.triangles, 8u);
    EXPECT_EQ(scene.shells, 2u);
    EXPECT_NEAR(scene.volume, 2.0 / 6, 1e-9);
    EXPECT_NEAR(scene.area, 2 * kTetraArea, 1e-9);
    EXPECT_EQ(scene.box.m_min.x, 0.0f);
    EXPECT_EQ(scene.box.m_max.x, 11.0f);
    EXPECT_TRUE(scene.printable());
}

TEST(QvMeshCheck, TooManyFacesAreRefusedBeforeAnyIsRead)
{
    QvMeshCheck checker;
    QvMeshCheck::Figures f;
    // A stale value, to show that a refused check clears the figures too.
    f.triangles = 7;
    const int face[4] = {0, 1, 2, -1};
    // Only one face stands behind the pointer, so reading by the given count would run past the
    // array.
    EXPECT_FALSE(checker.check(kTetraPoints.data(), 4, face, QvMeshCheck::s_maxFaces + 1, f));
    EXPECT_EQ(f.triangles, 0u);
}

TEST(QvMeshCheck, EveryReasonHasWords)
{
    // Stops at the first bit outside the set, so it reaches every reason only while the bits run
    // from 1 without a gap.
    for (unsigned bit = 1; bit & QvMeshCheck::s_allReasons; bit <<= 1)
        EXPECT_STRNE(QvMeshCheck::describe(QvMeshCheck::Reason(bit)), "") << bit;
}

TEST(QvMeshCheck, IsExportedByThePlugin)
{
    PluginLoader plugin;
    plugin.expectExports({"_ZN11QvMeshCheck5checkEPK10QvVector3fiPKiiRNS_7FiguresE",
                          "_ZNK11QvMeshCheck7Figures7reasonsEv", "_ZN11QvMeshCheck7Figures3addERKS0_"});
}
