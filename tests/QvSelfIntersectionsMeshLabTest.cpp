// QvSelfIntersections against MeshLab, a tool nobody on the team wrote: its selection of
// self-intersecting faces, counted as the faces its deletion removes, on the same triangles.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Command.h"
#include "IntersectingMeshes.h"
#include "QvIndexedMesh.h"
#include "QvOrvSource.h"
#include "QvSelfIntersections.h"
#include "QvString.h"
#include "StanfordBunny.h"
#include "TempDir.h"

namespace {

// The shell's && gives status 0 only if both lookups succeed, so one missing program counts as not
// installed.
bool meshlabInstalled()
{
    return Command::run("command -v meshlabserver && command -v xvfb-run").status == 0;
}

// The triangles as the check reads them, as an ASCII PLY file whose numbers read back as the
// same floats; returns the number of triangles.
size_t writePly(const std::string& path, const std::vector<QvVector3f>& points, const std::vector<int>& faces)
{
    std::vector<std::array<int, 3>> triangles;
    // Faces come in groups of four indices, with -1 in the fourth place marking a triangle. The
    // bound k + 3 skips an incomplete group at the end, and an empty list gives no triangles.
    for (size_t k = 0; k + 3 < faces.size(); k += 4) {
        const int* f = faces.data() + k;
        triangles.push_back({f[0], f[1], f[2]});
        // A quad is split along the diagonal from its first to its third corner: 0 1 2 3 becomes 0
        // 1 2 and 0 2 3.
        if (f[3] != -1)
            triangles.push_back({f[0], f[2], f[3]});
    }
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(points.size()) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(triangles.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    char line[128];
    for (const QvVector3f& p : points) {
        // Nine significant digits are enough to tell any two floats apart; with fewer,
        // neighbouring values could merge and a near miss become a touch.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
        text += line;
    }
    for (const auto& t : triangles)
        text += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    // EXPECT, not ASSERT, because ASSERT returns without a value and this function must return a
    // count.
    EXPECT_TRUE(f) << path;
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return triangles.size();
}

// The faces MeshLab selects as self-intersecting: the faces its deletion of them removes.
long meshlabSelected(const TempDir& dir, const std::string& ply, size_t faces)
{
    const std::string script = dir.file("select.mlx"), out = dir.file("left.ply");
    FILE* f = std::fopen(script.c_str(), "wb");
    EXPECT_TRUE(f);
    // No real count is negative, so -1 also fails the caller's comparison.
    if (!f)
        return -1;
    std::fputs("<!DOCTYPE FilterScript>\n<FilterScript>\n <filter name=\"Select Self Intersecting Faces\"/>\n"
               " <filter name=\"Delete Selected Faces\"/>\n</FilterScript>\n",
               f);
    std::fclose(f);
    // The directory is shared by all meshes of the test, so without this a run that writes nothing
    // would leave the previous mesh's result to be read as this one's.
    std::remove(out.c_str());
    const Command run = Command::run("xvfb-run -a meshlabserver -i " + Command::quoted(ply) + " -o " +
                                     Command::quoted(out) + " -s " + Command::quoted(script) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    // The face count stands in the text header at the start of the file, so the vertex and face
    // data need no search.
    const std::string header = TempDir::read(out).substr(0, 512);
    const size_t at = header.find("element face ");
    EXPECT_NE(at, std::string::npos) << run.out;
    if (at == std::string::npos)
        return -1;
    // With 24 faces written and 20 left, 4 were selected. atol stops at the end of the header
    // line.
    return static_cast<long>(faces) - std::atol(header.c_str() + at + std::strlen("element face "));
}

void expectAgreement(const TempDir& dir, const std::string& name, const std::vector<QvVector3f>& points,
                     const std::vector<int>& faces)
{
    const std::string ply = dir.file("mesh.ply");
    const size_t triangles = writePly(ply, points, faces);
    QvSelfIntersections counter;
    // The counter takes the groups of four, hence the division, while MeshLab's figure is worked
    // out from the triangles written, where a quad counts as two.
    const uint64_t ours =
        counter.count(points.data(), static_cast<int>(points.size()), faces.data(), static_cast<int>(faces.size() / 4));
    EXPECT_EQ(meshlabSelected(dir, ply, triangles), static_cast<long>(ours)) << name;
}

} // namespace

TEST(QvSelfIntersectionsMeshLab, TableAndBunnyAgree)
{
    if (!meshlabInstalled()) {
        // Only CI set to exactly "true" turns missing programs into a failure; elsewhere the test
        // is skipped.
        if (const char* ci = std::getenv("CI"); ci && std::strcmp(ci, "true") == 0)
            FAIL() << "meshlabserver or xvfb-run is not installed (Debian packages meshlab, xvfb)";
        GTEST_SKIP() << "meshlabserver or xvfb-run is not installed (Debian packages meshlab, xvfb)";
    }
    TempDir dir;
    for (const IntersectingMesh& m : IntersectingMeshes::table()) {
        // Joins the faces end to end into the flat list of four indices each that writePly and the
        // counter read.
        std::vector<int> faces;
        for (const auto& f : m.faces)
            faces.insert(faces.end(), f.begin(), f.end());
        expectAgreement(dir, m.name, m.points, faces);
    }

    const std::string orv = dir.file("bunny.orv");
    std::string why;
    ASSERT_TRUE(StanfordBunny::writeOrv(orv, why)) << why;
    QvOrvSource source;
    ASSERT_TRUE(source.openPointsAndFaces(QvString(orv.c_str())));
    QvIndexedMesh bunny;
    ASSERT_TRUE(bunny.load(source, nullptr, QvIndexedMesh::shape));
    const std::vector<QvVector3f> points(bunny.vertices.begin(), bunny.vertices.end());
    const std::vector<int> faces(bunny.faces.begin(), bunny.faces.end());
    expectAgreement(dir, "bunny", points, faces);
}
