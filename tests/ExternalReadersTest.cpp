// The exported files read back by readers nobody on the team wrote: assimp and admesh for
// STL, tovrmlx3d for VRML. Each test skips when its reader is not installed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "Occurrences.h"
#include "OrvFileBuilder.h"
#include "PluginLoader.h"
#include "TempDir.h"
#include "ToolReport.h"

namespace {

bool installed(const char* tool)
{
    // The shell's command -v exits with 0 only when it can resolve the name. The name goes in
    // unquoted, so it must be a plain word.
    return Command::run(std::string("command -v ") + tool).status == 0;
}

// A reader's report, from either of its output streams.
std::string output(const std::string& line)
{
    const Command run = Command::run(line);
    return run.out + run.err;
}

// The corners listed in every coordinate node of VRML or X3D text.
std::vector<std::array<double, 3>> coordinatePoints(const std::string& text)
{
    std::vector<std::array<double, 3>> points;
    // The search is case-sensitive, so "texCoord TextureCoordinate" does not match and texture
    // coordinates stay out of the result. Searching on from at + 1 keeps the loop from finding the
    // same node again.
    for (size_t at = text.find("coord Coordinate"); at != std::string::npos;
         at = text.find("coord Coordinate", at + 1)) {
        const size_t open = text.find("point [", at);
        const size_t close = text.find(']', open);
        // This one check covers both a missing "point [" and a missing bracket: when open is npos,
        // the search for ']' starts past the end and gives npos too.
        if (close == std::string::npos)
            break;
        // 7 is the length of "point [", so the list starts right behind the bracket. Commas become
        // blanks because stream extraction would stop at them: "1 2 3, 4 5 6" then reads as six
        // numbers.
        std::string list = text.substr(open + 7, close - open - 7);
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream in(list);
        std::array<double, 3> p;
        // A corner is stored only when all three of its numbers were read, so an incomplete triple
        // at the end is dropped.
        while (in >> p[0] >> p[1] >> p[2])
            points.push_back(p);
    }
    return points;
}

// Two meshes of a wavy grid of quads (200 x 2 triangles each), with texture coordinates and
// colours, placed to height 10: their common box spans y 0..10.
struct Readers : ::testing::Test {
    // Declared before the plug-in, so it is destroyed after it.
    TempDir dir;
    PluginLoader plugin;

    void SetUp() override
    {
        plugin.call("StartDeclareOrvFiles");
        for (int m = 0; m < 2; ++m) {
            std::vector<QvVector3f> points;
            std::vector<std::array<int32_t, 4>> faces;
            std::vector<QvVector2f> uvs;
            std::vector<uint32_t> colours;
            for (int j = 0; j <= 10; ++j)
                for (int i = 0; i <= 20; ++i) {
                    // Points go row by row, 21 to a row and 11 rows, so point (i, j) has index j *
                    // 21 + i. The second mesh starts at y 10, where the first ends, so together
                    // they span x 0..20 and y 0..20 before placing.
                    points.push_back(QvVector3f(static_cast<float>(i), static_cast<float>(j + 10 * m),
                                                0.5f * std::sin(0.7f * static_cast<float>(i + j))));
                    // One colour per point. At i = 20 the sum is 0x0024486C, so no byte carries
                    // into the next.
                    colours.push_back(static_cast<uint32_t>(0x00102030 + i * 0x010203));
                }
            for (int j = 0; j < 10; ++j)
                for (int i = 0; i < 20; ++i) {
                    // The quad's corner with the lowest index; +1 steps along the row and +21 to
                    // the next row. The last quad has a = 208 and corners 208, 209, 230, 229, and
                    // 230 is the last of the 231 points.
                    const int a = j * 21 + i;
                    faces.push_back({a, a + 1, a + 22, a + 21});
                    // Texture coordinates belong to face corners, not to points, so each quad adds
                    // four, here all equal.
                    for (int c = 0; c < 4; ++c)
                        uvs.push_back(QvVector2f(static_cast<float>(i) / 20, static_cast<float>(j) / 10));
                }
            const std::string path = dir.file("m" + std::to_string(m) + ".orv");
            // A fatal failure in SetUp makes the test framework skip the test body, so no reader
            // runs on a half-built scene.
            ASSERT_TRUE(OrvFileBuilder().points(points).face4(faces).uv4(uvs).mrgb(colours).end().writeTo(path));
            plugin.call("AddOneOrvFile", path.c_str());
            // This applies to the file added last, so it has to follow AddOneOrvFile inside the
            // loop.
            plugin.call("SetTextureFileNameForLastOrv", "/textures/wave skin.png");
        }
        // The declared meshes are 20 high together, so height 10 halves them; that is why the
        // tests expect x to end at 10 as well.
        plugin.call("DeclareHeight", nullptr, 10);
        plugin.call("DeclareExportVertexColors", "yes");
    }

    // The format is declared in a call of its own before the export. Each format has its own file
    // name, so one export cannot pass for the other. The check is an EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    std::string exportSTL(bool binary)
    {
        plugin.call("DeclareBinaryOrASCII", binary ? "binary" : "ascii");
        const std::string path = dir.file(binary ? "out.stl" : "ascii.stl");
        EXPECT_EQ(plugin.call("ExportSTLAllDeclaredOrv", path.c_str()), 0.0f);
        return path;
    }
};

} // namespace

TEST_F(Readers, AssimpReadsTheBinaryAndAsciiStl)
{
    if (!installed("assimp"))
        GTEST_SKIP() << "assimp is not installed (Debian package assimp-utils)";
    for (bool binary : {true, false}) {
        const std::string info = output("assimp info " + Command::quoted(exportSTL(binary)));
        // 2 meshes x 200 quads x 2 triangles = 800.
        EXPECT_EQ(firstNumberAfter(info, "Faces:"), 800) << info;
        const std::vector<double> min = numbersAfter(info, "Minimum point", 3),
                                  max = numbersAfter(info, "Maximum point", 3);
        // The sizes are asserted first, because indexing a shorter result would read past its end.
        ASSERT_EQ(min.size(), 3u) << info;
        ASSERT_EQ(max.size(), 3u) << info;
        EXPECT_NEAR(min[0], 0.0, 1e-4);
        EXPECT_NEAR(min[1], 0.0, 1e-4);
        EXPECT_NEAR(max[0], 10.0, 1e-4);
        EXPECT_NEAR(max[1], 10.0, 1e-4);
    }
}

TEST_F(Readers, AdmeshReadsTheBinaryAndAsciiStl)
{
    if (!installed("admesh"))
        GTEST_SKIP() << "admesh is not installed (Debian package admesh)";
    for (bool binary : {true, false}) {
        const std::string report = output("admesh -c " + Command::quoted(exportSTL(binary)));
        // The report names the format that admesh detected itself, so this also shows that the
        // requested format was the one written.
        EXPECT_NE(report.find(binary ? "Binary STL file" : "ASCII STL file"), std::string::npos) << report;
        EXPECT_EQ(firstNumberAfter(report, "Number of facets"), 800) << report;
        EXPECT_NEAR(firstNumberAfter(report, "Min Y ="), 0.0, 1e-4) << report;
        EXPECT_NEAR(firstNumberAfter(report, "Max Y ="), 10.0, 1e-4) << report;
        EXPECT_NEAR(firstNumberAfter(report, "Max X ="), 10.0, 1e-4) << report;
    }
}

TEST_F(Readers, Tovrmlx3dParsesTheVrmlWithoutComplaint)
{
    if (!installed("tovrmlx3d"))
        GTEST_SKIP() << "tovrmlx3d is not installed (Debian package view3dscene)";
    const std::string path = dir.file("out.wrl");
    ASSERT_EQ(plugin.call("ExportVRMLAllDeclaredOrv", path.c_str()), 0.0f);
    // It exits with 0 whatever it read, and tells what it could not parse as a warning.
    const Command convert = Command::run("tovrmlx3d " + Command::quoted(path));
    EXPECT_EQ(convert.status, 0) << convert.err;
    // Since the exit status tells nothing about parsing, an empty error stream is the real check
    // here.
    EXPECT_EQ(convert.err, "");
    const std::string& x3d = convert.out;
    EXPECT_EQ(occurrences(x3d, "Shape {"), 2u) << x3d.substr(0, 2000);
    const std::vector<std::array<double, 3>> points = coordinatePoints(x3d);
    // 21 x 11 = 231 points per mesh: points shared by neighbouring quads are listed once, not once
    // per corner, which would give 800.
    EXPECT_EQ(points.size(), 2u * 21 * 11);
    // Starting from the infinities lets the first point replace both bounds. With no points at all
    // they stay infinite and the checks below fail.
    std::array<double, 3> min = {INFINITY, INFINITY, INFINITY}, max = {-INFINITY, -INFINITY, -INFINITY};
    for (const std::array<double, 3>& p : points)
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], p[k]);
            max[k] = std::max(max[k], p[k]);
        }
    EXPECT_NEAR(min[0], 0.0, 1e-4);
    EXPECT_NEAR(min[1], 0.0, 1e-4);
    // The source z swings to both sides of zero, so a lowest z of 0 shows that the placing moved
    // the meshes up.
    EXPECT_NEAR(min[2], 0.0, 1e-4);
    EXPECT_NEAR(max[0], 10.0, 1e-4);
    EXPECT_NEAR(max[1], 10.0, 1e-4);
    // Only the file name of the declared texture path is written, with its blank kept.
    EXPECT_NE(x3d.find("url \"wave skin.png\""), std::string::npos);
    EXPECT_NE(x3d.find("texCoordIndex"), std::string::npos);
    EXPECT_NE(x3d.find("color Color"), std::string::npos);
}
