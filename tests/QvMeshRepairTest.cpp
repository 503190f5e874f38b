// QvMeshRepair: the table of broken meshes and their known repairs, what a repair keeps of a
// mesh, and what it leaves alone.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "BrokenMeshes.h"
#include "QvMeshCheck.h"
#include "QvMeshRepair.h"
#include "QvOrvSource.h"
#include "StanfordBunny.h"
#include "TempDir.h"

namespace {

QvMeshCheck::Figures figuresOf(const QvIndexedMesh& mesh)
{
    QvMeshCheck check;
    QvMeshCheck::Figures f;
    EXPECT_TRUE(check.check(mesh, f));
    return f;
}

void expectSound(const QvMeshCheck::Figures& f, const std::string& name)
{
    EXPECT_GT(f.triangles, 0u) << name;
    EXPECT_EQ(f.openEdges, 0u) << name;
    EXPECT_EQ(f.nonManifoldEdges, 0u) << name;
    EXPECT_EQ(f.flippedEdges, 0u) << name;
    EXPECT_EQ(f.degenerateTriangles, 0u) << name;
    EXPECT_GT(f.volume, 0.0) << name;
}

void expectCounts(const QvMeshRepair::Counts& got, const QvMeshRepair::Counts& want, const std::string& name)
{
    EXPECT_EQ(got.welded, want.welded) << name;
    EXPECT_EQ(got.degenerate, want.degenerate) << name;
    EXPECT_EQ(got.duplicates, want.duplicates) << name;
    EXPECT_EQ(got.splits, want.splits) << name;
    EXPECT_EQ(got.turned, want.turned) << name;
    EXPECT_EQ(got.holes, want.holes) << name;
    EXPECT_EQ(got.added, want.added) << name;
}

// The box's triangles joined back into its quads, with texture coordinates made from each face
// and corner and a colour a vertex: what a sculpting host's mesh file holds.
QvIndexedMesh texturedQuadBox()
{
    const TestMesh box = TestMesh::box(6, {0, 0, 0}, {6, 6, 6});
    QvIndexedMesh mesh;
    mesh.vertices.assign(box.points.begin(), box.points.end());
    for (size_t k = 0; k < box.faces.size(); k += 2) {
        const auto& p = box.faces[k];
        mesh.faces.insert(mesh.faces.end(), {p[0], p[1], p[2], box.faces[k + 1][2]});
        for (int c = 0; c < 4; ++c)
            mesh.uvs.push_back(QvVector2f(static_cast<float>(k) / 1000.0f, static_cast<float>(c) / 4.0f));
    }
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
        mesh.colours.push_back(0xff000000u | static_cast<uint32_t>(v * 7919u));
    return mesh;
}

using Point = std::tuple<float, float, float>;

Point pointOf(const QvVector3f& p)
{
    return {p.x, p.y, p.z};
}

} // namespace

TEST(QvMeshRepair, RepairsEachBrokenMeshAsKnown)
{
    const double torusVolume = figuresOf(TestMesh::torus(48, 24).indexed()).volume;
    for (const BrokenMesh& c : brokenMeshes()) {
        QvIndexedMesh mesh = c.mesh.indexed();
        // Not printable, or warned of its degenerate triangles.
        const QvMeshCheck::Figures before = figuresOf(mesh);
        EXPECT_TRUE(!before.printable() || before.degenerateTriangles > 0) << c.name;
        QvMeshRepair::Counts counts;
        ASSERT_TRUE(QvMeshRepair().repair(mesh, counts)) << c.name;
        expectCounts(counts, c.counts, c.name);
        const QvMeshCheck::Figures f = figuresOf(mesh);
        expectSound(f, c.name);
        EXPECT_EQ(f.shells, c.shells) << c.name;
        if (c.volume > 0) {
            EXPECT_NEAR(f.volume, c.volume, 1e-9 * c.volume) << c.name;
        } else {
            // The flat patch cuts a little off the tube.
            EXPECT_LT(f.volume, torusVolume) << c.name;
            EXPECT_GT(f.volume, 0.995 * torusVolume) << c.name;
        }
    }
}

TEST(QvMeshRepair, LeavesASoundMeshAsItIs)
{
    QvIndexedMesh quads = texturedQuadBox();
    // A vertex no face uses, and a face the writers leave out, which the check skips too.
    quads.vertices.push_back(QvVector3f(50, 50, 50));
    quads.colours.push_back(1);
    quads.faces.insert(quads.faces.end(), {0, 1, 1000, -1});
    quads.uvs.insert(quads.uvs.end(), 4, QvVector2f(0.5f, 0.5f));
    for (QvIndexedMesh mesh : {quads, TestMesh::torus(48, 24).indexed()}) {
        const QvIndexedMesh before = mesh;
        QvMeshRepair::Counts counts;
        counts.holes = 99;
        ASSERT_TRUE(QvMeshRepair().repair(mesh, counts));
        expectCounts(counts, QvMeshRepair::Counts(), "sound");
        EXPECT_EQ(mesh.vertices, before.vertices);
        EXPECT_EQ(mesh.faces, before.faces);
        EXPECT_EQ(mesh.uvs, before.uvs);
        EXPECT_EQ(mesh.colours, before.colours);
    }
}

TEST(QvMeshRepair, KeepsTheCornersTextureCoordinatesAndColours)
{
    QvIndexedMesh mesh = texturedQuadBox();
    const QvIndexedMesh before = mesh;
    // A quad out, another turned round with its corners' coordinates, a third listed twice.
    mesh.faces.erase(mesh.faces.begin() + 4 * 10, mesh.faces.begin() + 4 * 11);
    mesh.uvs.erase(mesh.uvs.begin() + 4 * 10, mesh.uvs.begin() + 4 * 11);
    std::swap(mesh.faces[4 * 40 + 1], mesh.faces[4 * 40 + 3]);
    std::swap(mesh.uvs[4 * 40 + 1], mesh.uvs[4 * 40 + 3]);
    mesh.faces.insert(mesh.faces.end(), mesh.faces.begin() + 4 * 60, mesh.faces.begin() + 4 * 61);
    mesh.uvs.insert(mesh.uvs.end(), mesh.uvs.begin() + 4 * 60, mesh.uvs.begin() + 4 * 61);

    QvMeshRepair::Counts counts;
    ASSERT_TRUE(QvMeshRepair().repair(mesh, counts));
    EXPECT_EQ(counts.holes, 1u);
    EXPECT_EQ(counts.added, 2u);
    EXPECT_EQ(counts.turned, 2u);
    EXPECT_EQ(counts.duplicates, 2u);
    expectSound(figuresOf(mesh), "textured box");
    ASSERT_EQ(mesh.uvs.size(), mesh.faces.size());
    ASSERT_EQ(mesh.colours.size(), mesh.vertices.size());

    // Each vertex keeps the colour of the vertex where it lies.
    std::map<Point, uint32_t> colourAt;
    for (size_t v = 0; v < before.vertices.size(); ++v)
        colourAt[pointOf(before.vertices[v])] = before.colours[v];
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
        EXPECT_EQ(mesh.colours[v], colourAt.at(pointOf(mesh.vertices[v])));
    // Each triangle that was a face's keeps that face's coordinates at its corners; a new one
    // takes, at each corner, the coordinates of a corner at that vertex.
    std::map<std::tuple<Point, Point, Point>, std::array<QvVector2f, 3>> kept;
    std::map<Point, std::vector<QvVector2f>> atPoint;
    for (size_t k = 0; k < before.faces.size() / 4; ++k)
        for (const std::array<int, 3>& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            const int* f = &before.faces[4 * k];
            const auto p = [&](int c) { return pointOf(before.vertices[f[t[c]]]); };
            kept[{p(0), p(1), p(2)}] = {before.uvs[4 * k + t[0]], before.uvs[4 * k + t[1]], before.uvs[4 * k + t[2]]};
            for (int c = 0; c < 4; ++c)
                atPoint[pointOf(before.vertices[f[c]])].push_back(before.uvs[4 * k + c]);
        }
    size_t same = 0;
    for (size_t k = 0; k < mesh.faces.size() / 4; ++k) {
        ASSERT_EQ(mesh.faces[4 * k + 3], -1);
        const auto p = [&](int c) { return pointOf(mesh.vertices[mesh.faces[4 * k + c]]); };
        const auto found = kept.find({p(0), p(1), p(2)});
        for (int c = 0; c < 3; ++c) {
            const QvVector2f uv = mesh.uvs[4 * k + c];
            if (found != kept.end()) {
                EXPECT_EQ(uv, found->second[c]) << "triangle " << k;
            } else {
                const std::vector<QvVector2f>& options = atPoint.at(p(c));
                EXPECT_NE(std::find(options.begin(), options.end(), uv), options.end()) << "triangle " << k;
            }
        }
        same += found != kept.end();
    }
    // Of the box's 432 triangles the 2 left out come back new; the 2 turned come back as they were.
    EXPECT_EQ(same, 430u);
}

TEST(QvMeshRepair, FillsALongLoopRoundANewVertex)
{
    // A side of 80 x 80 quads out: a loop of 320 edges, longer than the table takes.
    TestMesh box = TestMesh::box(80, {0, 0, 0}, {1, 1, 1});
    box.faces.erase(box.faces.begin(), box.faces.begin() + 2 * 80 * 80);
    QvIndexedMesh mesh = box.indexed();
    QvMeshRepair::Counts counts;
    ASSERT_TRUE(QvMeshRepair().repair(mesh, counts));
    EXPECT_EQ(counts.holes, 1u);
    expectSound(figuresOf(mesh), "long loop");
    EXPECT_NEAR(figuresOf(mesh).volume, 1.0, 1e-6);
    // The side's inner vertices go with it, and the centre joins the loop's stretches.
    EXPECT_EQ(mesh.vertices.size(), box.points.size() - 79 * 79 + 1);
    EXPECT_GE(counts.added, 320u);
}

TEST(QvMeshRepair, HolesPastTheTableBudgetAreFannedAndStillClosed)
{
    // Twelve boxes apart, each without a side of 20 x 20 quads: loops of 80 edges, 85,333 table
    // steps each. With room for five tables, the other seven loops are fanned round their centre.
    TestMesh m;
    for (int k = 0; k < 12; ++k) {
        TestMesh box =
            TestMesh::box(20, {3.0f * static_cast<float>(k), 0, 0}, {3.0f * static_cast<float>(k) + 1, 1, 1});
        box.faces.erase(box.faces.begin(), box.faces.begin() + 2 * 20 * 20);
        m.append(box);
    }
    constexpr uint64_t perLoop = 80 * 80 * 80 / 6;
    for (uint64_t budget : {QvMeshRepair::s_tableBudget, 5 * perLoop}) {
        QvIndexedMesh mesh = m.indexed();
        QvMeshRepair repair;
        repair.setTableBudget(budget);
        QvMeshRepair::Counts counts;
        ASSERT_TRUE(repair.repair(mesh, counts));
        EXPECT_EQ(counts.holes, 12u);
        EXPECT_LE(repair.effort().tables, budget);
        const QvMeshCheck::Figures f = figuresOf(mesh);
        expectSound(f, "budget " + std::to_string(budget));
        EXPECT_NEAR(f.volume, 12.0, 1e-5);
        // A fanned loop adds its centre.
        const size_t centres = budget == QvMeshRepair::s_tableBudget ? 0 : 7;
        EXPECT_EQ(repair.effort().tables, (12 - centres) * perLoop);
        EXPECT_EQ(mesh.vertices.size(),
                  12 * (TestMesh::box(20, {0, 0, 0}, {1, 1, 1}).points.size() - 19 * 19) + centres);
    }
}

TEST(QvMeshRepair, SameWhateverTheWorkers)
{
    // Enough vertices for the weld's hashing to split among the workers.
    TestMesh torus = TestMesh::torus(400, 200);
    for (int k = 0; k < 40; ++k)
        torus.faces.erase(torus.faces.begin() + 1000 * k, torus.faces.begin() + 1000 * k + 7);
    torus.append(TestMesh::torus(400, 200).turned());
    QvIndexedMesh one = torus.indexed(), many = torus.indexed();
    QvMeshRepair::Counts a, b;
    ASSERT_TRUE(QvMeshRepair(0).repair(one, a));
    ASSERT_TRUE(QvMeshRepair(4).repair(many, b));
    expectCounts(a, b, "workers");
    EXPECT_GT(a.welded, 0u);
    EXPECT_EQ(a.holes, 40u);
    EXPECT_EQ(one.vertices, many.vertices);
    EXPECT_EQ(one.faces, many.faces);
}

// A scanned mesh nobody here made, with holes of its own, given more faults by the test: the
// triangles round a few vertices punched out, the fans of others turned, and some faces twice.
TEST(QvMeshRepair, RepairsTheStanfordBunnyWithMoreFaults)
{
    TempDir dir;
    const std::string orv = dir.file("bunny.orv");
    std::string why;
    if (!StanfordBunny::writeOrv(orv, why))
        GTEST_SKIP() << why;
    QvOrvSource source;
    QvIndexedMesh bunny;
    ASSERT_TRUE(source.open(QvString(orv.c_str())));
    ASSERT_TRUE(bunny.load(source, nullptr, QvIndexedMesh::shape));
    const QvMeshCheck::Figures intact = figuresOf(bunny);

    QvIndexedMesh mesh = bunny;
    const size_t n = mesh.faces.size() / 4;
    std::vector<char> punch(n, 0), turn(n, 0);
    const auto uses = [&](size_t k, int v) {
        return mesh.faces[4 * k] == v || mesh.faces[4 * k + 1] == v || mesh.faces[4 * k + 2] == v;
    };
    size_t punched = 0, turned = 0;
    for (size_t k = 0; k < n; ++k) {
        punch[k] = uses(k, 100) || uses(k, 700) || uses(k, 1300);
        turn[k] = !punch[k] && (uses(k, 400) || uses(k, 1000));
        punched += punch[k];
        turned += turn[k];
    }
    QvArray<int> faces;
    size_t doubled = 0;
    for (size_t k = 0; k < n; ++k) {
        if (punch[k])
            continue;
        const int* f = &mesh.faces[4 * k];
        faces.insert(faces.end(), {f[0], turn[k] ? f[2] : f[1], turn[k] ? f[1] : f[2], -1});
        if (k % 500 == 0 && ++doubled)
            faces.insert(faces.end(), {f[0], turn[k] ? f[2] : f[1], turn[k] ? f[1] : f[2], -1});
    }
    mesh.faces = faces;
    ASSERT_GT(punched, 10u);
    ASSERT_GT(turned, 8u);

    QvMeshRepair::Counts counts;
    ASSERT_TRUE(QvMeshRepair().repair(mesh, counts));
    const QvMeshCheck::Figures f = figuresOf(mesh);
    expectSound(f, "bunny");
    EXPECT_EQ(f.shells, 1u);
    EXPECT_EQ(counts.turned, turned);
    EXPECT_EQ(counts.duplicates, doubled);
    // Its own holes and the three punched.
    EXPECT_GE(counts.holes, 3u + (intact.openEdges > 0 ? 1u : 0u));
    EXPECT_EQ(f.triangles, n - punched + counts.added);
    EXPECT_NEAR(f.volume, intact.volume, 0.05 * std::fabs(intact.volume));
}

// Step 5 on many shells, by what it spends rather than how long it takes: scattered shells cost
// about a tree descent each, nested ones the triangles of the shells round them, and nesting
// past any use stays within the budget.
TEST(QvMeshRepair, FindsTheShellsInsideOthersWithoutTestingEveryPair)
{
    // Open tetrahedra on a grid, none in another's box: a test of every pair compares 4000^2 boxes.
    {
        constexpr int n = 4000;
        TestMesh m;
        for (int k = 0; k < n; ++k) {
            const float x = static_cast<float>(k % 50) * 3.0f, y = static_cast<float>(k / 50) * 3.0f;
            const int b = static_cast<int>(m.points.size());
            m.points.insert(m.points.end(), {{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}, {x, y, 1}});
            m.faces.insert(m.faces.end(), {{b, b + 2, b + 1, -1}, {b, b + 1, b + 3, -1}, {b, b + 3, b + 2, -1}});
        }
        QvIndexedMesh mesh = m.indexed();
        QvMeshRepair repair(4);
        QvMeshRepair::Counts counts;
        ASSERT_TRUE(repair.repair(mesh, counts));
        EXPECT_EQ(counts.holes, uint64_t(n));
        const QvMeshCheck::Figures f = figuresOf(mesh);
        expectSound(f, "scattered");
        EXPECT_EQ(f.shells, uint64_t(n));
        EXPECT_EQ(repair.effort().triangles, 0u);
        EXPECT_LT(repair.effort().boxes, 64u * n);
    }
    // Three open boxes in an open box and one beside it: each inner sums the big box's 432
    // triangles once, and is wound as a cavity.
    {
        TestMesh m = TestMesh::box(6, {0, 0, 0}, {12, 12, 12});
        m.faces.pop_back();
        for (float x : {1.0f, 5.0f, 9.0f, 20.0f}) {
            TestMesh small = TestMesh::box(6, {x, 1, 1}, {x + 2, 3, 3});
            small.faces.pop_back();
            m.append(small);
        }
        QvIndexedMesh mesh = m.indexed();
        QvMeshRepair repair;
        QvMeshRepair::Counts counts;
        ASSERT_TRUE(repair.repair(mesh, counts));
        EXPECT_EQ(counts.holes, 5u);
        const QvMeshCheck::Figures f = figuresOf(mesh);
        expectSound(f, "nested");
        EXPECT_NEAR(f.volume, 1728.0 - 2 * 8.0, 1e-6);
        EXPECT_EQ(repair.effort().triangles, 3u * 432u);
    }
    // 300 cubes one inside the next, each open: every pair to test, 12 * 300^2 / 2 triangles,
    // more than the budget.
    {
        TestMesh m;
        for (int k = 0; k < 300; ++k) {
            const float lo = static_cast<float>(k), hi = static_cast<float>(1000 - k);
            TestMesh cube = TestMesh::box(1, {lo, lo, lo}, {hi, hi, hi});
            cube.faces.pop_back();
            m.append(cube);
        }
        QvIndexedMesh mesh = m.indexed();
        QvMeshRepair repair(4);
        QvMeshRepair::Counts counts;
        ASSERT_TRUE(repair.repair(mesh, counts));
        EXPECT_EQ(counts.holes, 300u);
        const QvMeshCheck::Figures f = figuresOf(mesh);
        EXPECT_EQ(f.openEdges, 0u);
        EXPECT_EQ(f.nonManifoldEdges, 0u);
        EXPECT_EQ(f.flippedEdges, 0u);
        EXPECT_GT(repair.effort().triangles, 0u);
        EXPECT_LE(repair.effort().boxes + repair.effort().triangles, QvMeshRepair::shellBudget(f.triangles));
    }
}
