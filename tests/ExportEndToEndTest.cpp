// The exports through the loaded plug-in: placement, the declared files, and the results.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "NoThreads.h"
#include "Occurrences.h"
#include "OrvFileBuilder.h"
#include "PluginLoader.h"
#include "QvMeshStages.h"
#include "StlFile.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using Face = std::array<int32_t, 4>;

// Every writer and form of output: the format setting and the entry point.
struct Output {
    // Passed to DeclareBinaryOrASCII before the call. That setting stays in force for later
    // exports, so a loop over the outputs has to set it every round.
    const char* format;
    // The plug-in function to call with the output path; 0 means the export succeeded and -1 that
    // it failed.
    const char* call;
};
// The position in this list numbers the output files and the failure bits in the test without
// threads.
const Output kEveryOutput[] = {{"binary", "ExportSTLAllDeclaredOrv"},
                               {"ascii", "ExportSTLAllDeclaredOrv"},
                               {"ascii", "ExportVRMLAllDeclaredOrv"},
                               {"binary", "Export3MFAllDeclaredOrv"}};

// What the tests share: a directory for inputs and outputs, the loaded plug-in, and helpers that
// write meshes, declare them and export them. The plug-in's settings carry over from one call to
// the next within a test, so the order of calls matters.
struct Export : ::testing::Test {
    TempDir dir;
    PluginLoader plugin;

    // Writes a mesh file into the test's directory and returns its path. The points block is
    // always written, the others only when they have content, so a test gets a file without faces,
    // texture coordinates or colours by passing none. A face is four point numbers, with -1 in the
    // fourth place for a triangle. Texture coordinates go four to a face, colours one to a point.
    // A name used before is written anew.
    std::string mesh(const std::string& name, const std::vector<QvVector3f>& points, const std::vector<Face>& faces,
                     const std::vector<QvVector2f>& uvs = {}, const std::vector<uint32_t>& colours = {})
    {
        OrvFileBuilder file;
        file.points(points);
        if (!faces.empty())
            file.face4(faces);
        if (!uvs.empty())
            file.uv4(uvs);
        if (!colours.empty())
            file.mrgb(colours);
        file.end();
        const std::string path = dir.file(name);
        EXPECT_TRUE(file.writeTo(path));
        return path;
    }

    // A wavy strip of n coloured points and its faces, quads and triangles with texture
    // coordinates, every ninth naming a point beyond the last (left out).
    std::string strip(const std::string& name, int n, int numFaces)
    {
        std::vector<QvVector3f> points;
        std::vector<Face> faces;
        std::vector<QvVector2f> uvs;
        std::vector<uint32_t> colours;
        // The height climbs by 1/7 a point from 0, so the strip has an extent along Y as soon as n
        // is above 1, and the height setting takes effect.
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i);
            points.push_back({std::sin(t) * 1.37f, t / 7.0f, std::cos(t * 0.3f) / 3.0f});
            // The unsigned product wraps around, which spreads neighbouring numbers over very
            // different colours. The shift leaves 24 bits and the top byte is set to ff: point 1
            // gives 0x9e3779b1, then 0xff9e3779.
            colours.push_back(0xff000000u | static_cast<uint32_t>(i * 2654435761u >> 8));
        }
        for (int k = 0; k < numFaces; ++k) {
            // Needs n above 10. The first point is at most n - 11, so a + 7 is at most n - 4 and
            // the corners stay within the points, apart from the one put out of range on purpose.
            const int a = k % (n - 10);
            // Odd faces are triangles, even ones quads. Face 1 is {1, 4, 8, -1}; face 4 is {4, 7,
            // n, 5}, where n is one past the last point, so that face has to be left out.
            faces.push_back({a, a + 3, k % 9 == 4 ? n : a + 7, k % 2 ? -1 : a + 1});
            // Triangles get four coordinates too, so those of face k start at 4 * k whatever the
            // faces before it are.
            for (int c = 0; c < 4; ++c)
                uvs.push_back({static_cast<float>(k) / static_cast<float>(numFaces), static_cast<float>(c) / 3.0f});
        }
        return mesh(name, points, faces, uvs, colours);
    }

    // Starts a new list, which replaces the one declared before, and adds the files in the order
    // given. Tests that set something for the last file added make these calls themselves, since
    // such a setting has to come right after its file.
    void declare(const std::vector<std::string>& files)
    {
        plugin.call("StartDeclareOrvFiles");
        for (const std::string& f : files)
            plugin.call("AddOneOrvFile", f.c_str());
        plugin.call("EndDeclareOrvFiles");
    }

    // Exports the declared files to out.stl and returns the parsed result. The file stays in the
    // directory for tests that compare bytes, until the next call overwrites it. The binary format
    // and the height also stay set for whatever export follows.
    StlFile exportBinary(float height)
    {
        plugin.call("DeclareBinaryOrASCII", "binary");
        plugin.call("DeclareHeight", nullptr, height);
        EXPECT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("out.stl").c_str()), 0.0f);
        StlFile stl;
        EXPECT_TRUE(stl.parse(TempDir::read(dir.file("out.stl"))));
        return stl;
    }
};

// Compares exactly, without a tolerance, so the expected positions have to be values a float holds
// exactly.
void expectCorner(const StlTriangle& t, int corner, float x, float y, float z)
{
    EXPECT_EQ(t.corner[corner][0], x);
    EXPECT_EQ(t.corner[corner][1], y);
    EXPECT_EQ(t.corner[corner][2], z);
}

} // namespace

TEST_F(Export, PlacementMovesTheMinimumToTheOriginAndScalesTheHeight)
{
    // A mesh of two points and the height asked for, with the places expected. The scale is the
    // height over the extent along Y, applied to all three axes: in the first case 10 / 4 = 2.5
    // takes {2, 4, 6} to {5, 10, 15}. In the second the minimum {-1, -2, -3} moves to the origin
    // first, then the scale is 8 / 4 = 2. A height of 0 collapses the mesh, and a negative one
    // mirrors it.
    struct Case {
        QvVector3f a, b;
        float height;
        QvVector3f placedA, placedB;
    } cases[] = {
        {{0, 0, 0}, {2, 4, 6}, 10, {0, 0, 0}, {5, 10, 15}},
        {{-1, -2, -3}, {1, 2, 3}, 8, {0, 0, 0}, {4, 8, 12}},
        {{1, 1, 1}, {3, 5, 2}, 0, {0, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {1, 2, 1}, -4, {0, 0, 0}, {-2, -4, -2}},
        // No extent along Y: the identity, whatever the height.
        {{1, 7, 1}, {3, 7, 2}, 50, {1, 7, 1}, {3, 7, 2}},
    };
    for (const Case& c : cases) {
        // The face repeats its second point, so one triangle shows both: corner 0 is a, corner 1
        // is b.
        declare({mesh("m.orv", {c.a, c.b}, {{0, 1, 1, -1}})});
        const StlFile stl = exportBinary(c.height);
        // Stops here on a wrong count, as the next lines index the first triangle.
        ASSERT_EQ(stl.count, 1u);
        expectCorner(stl.triangles[0], 0, c.placedA.x, c.placedA.y, c.placedA.z);
        expectCorner(stl.triangles[0], 1, c.placedB.x, c.placedB.y, c.placedB.z);
    }
}

TEST_F(Export, FilesKeepTheirPlacesRelativeToEachOther)
{
    const std::string low = mesh("low.orv", {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, -1}});
    // Only a path, with no file behind it: the export still has to succeed and write the other
    // meshes.
    const std::string missing = dir.file("missing.orv");
    const std::string high = mesh("high.orv", {{0, 5, 0}, {1, 6, 0}, {0, 6, 0}}, {{0, 1, 2, -1}});
    // Vertices without faces still widen the common box.
    const std::string pointsOnly = mesh("points.orv", {{0, -6, 0}}, {});
    declare({low, missing, high, pointsOnly});
    const StlFile stl = exportBinary(24);
    ASSERT_EQ(stl.count, 2u);
    // The common box runs from -6 to 6 along Y, so a height of 24 gives a scale of 2. The low
    // mesh's point at 0 lands at (0 + 6) * 2 = 12, the high one's at 6 lands at 24.
    expectCorner(stl.triangles[0], 0, 0, 12, 0);
    expectCorner(stl.triangles[1], 2, 0, 24, 0);
    const auto call = std::find(plugin.logLines.begin(), plugin.logLines.end(),
                                "ExportSTLAllDeclaredOrv called : compAllBBox + buildMatrix + writeAllYMesh");
    ASSERT_NE(call, plugin.logLines.end());
    EXPECT_EQ(*(call + 1), " -> " + dir.file("out.stl"));
}

TEST_F(Export, TheSameDeclarationExportedTwiceAndInBothFormats)
{
    declare({mesh("q.orv", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}},
                  {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu})});
    // The comma operator runs the export first, then hands over the path, so the bytes read are
    // those just written.
    const std::string first = TempDir::read((exportBinary(1), dir.file("out.stl")));
    const std::string second = TempDir::read((exportBinary(1), dir.file("out.stl")));
    EXPECT_EQ(first, second);
    plugin.call("DeclareBinaryOrASCII", "ascii");
    EXPECT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("out.txt").c_str()), 0.0f);
    const std::string text = TempDir::read(dir.file("out.txt"));
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // text begins.
    EXPECT_EQ(text.rfind("solid object0 \n", 0), 0u);
    // The mesh is 1 high and the height is still 1 from the exports above, so the points keep
    // their coordinates.
    EXPECT_NE(text.find("vertex 1 1 0 \n"), std::string::npos);

    // The same declaration is exported with the setting on, then off; no file is declared again in
    // between.
    for (const char* colours : {"yes", "no"}) {
        plugin.call("DeclareExportVertexColors", colours);
        EXPECT_EQ(plugin.call("ExportVRMLAllDeclaredOrv", dir.file("out.wrl").c_str()), 0.0f);
        const std::string vrml = TempDir::read(dir.file("out.wrl"));
        EXPECT_NE(vrml.find("    coordIndex [ 0, 1, 2, 3]\n"), std::string::npos);
        EXPECT_NE(vrml.find("texCoordIndex [ 0, 1, 2, 3]"), std::string::npos);
        // The texture name defaults to the mesh file's path, reduced to its name.
        EXPECT_NE(vrml.find("url \"q.orv\""), std::string::npos);
        EXPECT_EQ(vrml.find("colorPerVertex") != std::string::npos, std::string(colours) == "yes") << colours;
    }
}

TEST_F(Export, VrmlTexturesAndMissingBlocksPerFile)
{
    const std::string withUV = mesh("a.orv", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, -1}},
                                    {{0, 0}, {1, 0}, {0, 1}, {0, 0}}, {0xFFu, 0xFFu, 0xFFu});
    const std::string withoutUV = mesh("b.orv", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, -1}});
    // Spelled out instead of using declare(), because each texture name applies to the file added
    // just before it.
    plugin.call("StartDeclareOrvFiles");
    plugin.call("AddOneOrvFile", withUV.c_str());
    plugin.call("SetTextureFileNameForLastOrv", "/tex/skin.jpg");
    plugin.call("AddOneOrvFile", dir.file("missing.orv").c_str());
    plugin.call("AddOneOrvFile", withoutUV.c_str());
    plugin.call("SetTextureFileNameForLastOrv", "");
    plugin.call("DeclareExportVertexColors", "YES");
    plugin.call("DeclareHeight", nullptr, 1);
    ASSERT_EQ(plugin.call("ExportVRMLAllDeclaredOrv", dir.file("out.wrl").c_str()), 0.0f);
    const std::string vrml = TempDir::read(dir.file("out.wrl"));
    // One shape for each file that could be read; the missing one adds none.
    EXPECT_EQ(occurrences(vrml, "Shape {"), 2u);
    EXPECT_NE(vrml.find("url \"skin.jpg\""), std::string::npos);
    // The index list's name also starts with texCoord, so the text occurs more than once even for
    // a single mesh. The first occurrence being the last coordinate node shows that no other mesh
    // has such a node.
    EXPECT_EQ(vrml.find("texCoord"), vrml.rfind("texCoord TextureCoordinate")) << "only the first mesh has them";
    // When the searches from both ends meet at one place, the text occurs no more than once.
    EXPECT_EQ(vrml.find("colorPerVertex"), vrml.rfind("colorPerVertex"));
    EXPECT_EQ(vrml.find("appearance"), vrml.rfind("appearance"));
}

TEST_F(Export, AMeshDeclaredInvisibleIsExportedLikeTheOthers)
{
    // The low mesh sets the box's minimum: leaving it out would move the other one too.
    const std::string low = mesh("low.orv", {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, -1}});
    // Together the two meshes span 0 to 3 along Y, so at height 3 this one stays at 2 to 3. Placed
    // alone it would be moved down and stretched to 0 to 3.
    const std::string high = mesh("high.orv", {{0, 2, 0}, {1, 3, 0}, {0, 3, 1}}, {{0, 1, 2, -1}});
    // Declares both files afresh, so that the invisible mark of one run cannot reach the other,
    // and returns the STL bytes with the VRML text.
    auto exportBoth = [&](bool lowInvisible) {
        plugin.call("StartDeclareOrvFiles");
        plugin.call("AddOneOrvFile", low.c_str());
        if (lowInvisible)
            plugin.call("DeclareLastOrvInvisible");
        plugin.call("AddOneOrvFile", high.c_str());
        plugin.call("EndDeclareOrvFiles");
        EXPECT_EQ(exportBinary(3).count, 2u);
        EXPECT_EQ(plugin.call("ExportVRMLAllDeclaredOrv", dir.file("out.wrl").c_str()), 0.0f);
        return std::make_pair(TempDir::read(dir.file("out.stl")), TempDir::read(dir.file("out.wrl")));
    };
    const auto visible = exportBoth(false);
    const auto invisible = exportBoth(true);
    EXPECT_EQ(invisible.first, visible.first);
    EXPECT_EQ(invisible.second, visible.second);
    EXPECT_EQ(occurrences(invisible.second, "Shape {"), 2u);
}

TEST_F(Export, NoDeclaredFile)
{
    declare({});
    const StlFile stl = exportBinary(10);
    EXPECT_EQ(stl.count, 0u);
    // A binary STL file opens with an 80-byte header, before the triangle count; here it is all
    // spaces.
    EXPECT_EQ(stl.header, std::string(80, ' '));
    ASSERT_EQ(plugin.call("ExportVRMLAllDeclaredOrv", dir.file("out.wrl").c_str()), 0.0f);
    EXPECT_EQ(TempDir::read(dir.file("out.wrl")),
              "#VRML V2.0 utf8\n\n#Created by Yaldir VRML exporter\n\n\n\n#End of Yaldir VRML export\n");
}

TEST_F(Export, FlipAndSwitchChangesNothing)
{
    declare({mesh("m.orv", {{0, 0, 0}, {2, 4, 6}, {1, 1, 1}}, {{0, 1, 2, -1}})});
    // Kept as a copy, since the second export overwrites the same file.
    const std::string plain = TempDir::read((exportBinary(3), dir.file("out.stl")));
    plugin.call("DeclareFlipAndSwitch", nullptr, 5);
    EXPECT_EQ(TempDir::read((exportBinary(3), dir.file("out.stl"))), plain);
}

TEST_F(Export, AnOutputThatCannotBeWrittenGivesMinusOneAndKeepsTheEarlierFile)
{
    declare({mesh("m.orv", {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}}, {{0, 1, 2, -1}})});
    // The folder does not exist, so the output cannot even be created.
    EXPECT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("no/folder/out.stl").c_str()), -1.0f);
    EXPECT_EQ(plugin.call("ExportVRMLAllDeclaredOrv", dir.file("no/folder/out.wrl").c_str()), -1.0f);
    EXPECT_EQ(plugin.call("ExportSTLAllDeclaredOrv", nullptr), -1.0f);

    // A write failing part-way, in a child whose files cannot grow past 64 KiB.
    std::vector<QvVector3f> points;
    std::vector<Face> faces;
    // Enough to pass the limit: 3000 triangles take 84 + 3000 * 50 = 150084 bytes even as binary
    // STL. The remainders keep the last faces within the points, face 2999 being {2999, 0, 1}.
    for (int i = 0; i < 3000; ++i) {
        points.push_back(QvVector3f(static_cast<float>(i), static_cast<float>(i % 7), 0));
        faces.push_back({i, (i + 1) % 3000, (i + 2) % 3000, -1});
    }
    declare({mesh("big.orv", points, faces)});
    const std::string target = dir.write("out.stl", "earlier export");
    for (const char* entry : {"ExportSTLAllDeclaredOrv", "ExportVRMLAllDeclaredOrv"}) {
        // The outcome comes back as the child's status, 0 when the export reported its failure
        // with -1.
        const int status = runWithFileSizeLimit(64 << 10, [&] {
            const float result = plugin.call(entry, target.c_str());
            return result == -1.0f ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << entry;
        // Read after the child has ended: the earlier content must still be there in full, not cut
        // short or half replaced.
        EXPECT_EQ(TempDir::read(target), "earlier export") << entry;
    }
    // Counts names that start with a dot, the form a leftover temporary file would have. The
    // iterator skips the directory's own "." and "..", so these do not add to the count.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0u) << "a temporary file was left behind";
}

TEST_F(Export, AnExportOntoItsOwnInputKeepsTheInputUntilItIsDone)
{
    const std::string input = mesh("m.orv", {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}}, {{0, 1, 2, -1}});
    // Declared twice, so the input is needed again after its first reading.
    declare({input, input});
    plugin.call("DeclareHeight", nullptr, 1);
    EXPECT_EQ(plugin.call("ExportSTLAllDeclaredOrv", input.c_str()), 0.0f);
    StlFile stl;
    // The input's path now holds the export, with one triangle for each declaration.
    ASSERT_TRUE(stl.parse(TempDir::read(input)));
    EXPECT_EQ(stl.count, 2u) << "both declarations read the mesh before it was replaced";
}

// Through the entry points, the files streamed in pieces: every output is the same with no
// workers and with some, across files, a file that fails part-way, and faces left out.
TEST_F(Export, WorkersLeaveTheOutputsAsTheyAre)
{
    const std::string big = strip("big.orv", 12000, 20000);
    const std::string small = mesh("small.orv", {{0, 0, 0}, {1, 2, 0}, {0, 2, 1}}, {{0, 1, 2, -1}});
    std::string cut = TempDir::read(big);
    // Losing its last 5000 bytes leaves a file that starts like the big one and then ends too
    // early.
    cut.resize(cut.size() - 5000);
    const std::string broken = dir.write("cut.orv", cut);
    // The big mesh comes first and last, so output has to stay in order after both the small file
    // and the broken one. The texture name set next belongs to the last one only.
    declare({big, small, broken, big});
    plugin.call("SetTextureFileNameForLastOrv", "/t/skin.png");
    plugin.call("DeclareExportVertexColors", "yes");
    plugin.call("DeclareHeight", nullptr, 40);
    for (const char* format : {"binary", "ascii", "vrml"}) {
        const bool vrml = std::string(format) == "vrml";
        // "vrml" is this loop's own word, not a format setting, so the plug-in is given "ascii"
        // for it.
        plugin.call("DeclareBinaryOrASCII", vrml ? "ascii" : format);
        std::string alone;
        // 0 has to come first: its output is the one the others are compared with.
        for (const int workers : {0, 2, 6}) {
            plugin.call("DeclareWorkerThreads", nullptr, workers);
            const std::string out = dir.file(vrml ? "out.wrl" : "out.stl");
            EXPECT_EQ(plugin.call(vrml ? "ExportVRMLAllDeclaredOrv" : "ExportSTLAllDeclaredOrv", out.c_str()), 0.0f);
            const std::string text = TempDir::read(out);
            if (workers == 0)
                alone = text;
            // Without this, runs that agreed on a nearly empty output would pass.
            EXPECT_GT(text.size(), 2000000u);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of output.
            EXPECT_TRUE(text == alone) << format << ", " << workers << " workers";
        }
    }
}

// A host at its limit of threads: with workers asked for, every export is written on the calling
// thread instead, byte for byte as without them.
TEST_F(Export, WhereNoThreadCanStartTheWorkersAskedForLeaveTheOutputsAsTheyAre)
{
    declare({strip("strip.orv", 30000, 40000)});
    plugin.call("DeclareExportVertexColors", "yes");
    plugin.call("DeclareHeight", nullptr, 40);
    // Any user may now create files here, so the exports below do not depend on which user they
    // run as.
    fs::permissions(dir.path(), fs::perms::all);
    const auto& outputs = kEveryOutput;
    // The run is part of the name, as in out0alone and out0limited, so both sets of files exist
    // side by side for the comparison.
    const auto name = [&](size_t k, const char* run) { return dir.file("out" + std::to_string(k) + run); };
    // A bit for each export that failed.
    const auto exportAll = [&](const char* run) {
        int failed = 0;
        // Goes on after a failure, so the result names every output that failed: 10, which is 2 +
        // 8, means the ASCII STL and the 3MF.
        for (size_t k = 0; k < std::size(outputs); ++k) {
            plugin.call("DeclareBinaryOrASCII", outputs[k].format);
            failed |= plugin.call(outputs[k].call, name(k, run).c_str()) == 0.0f ? 0 : 1 << k;
        }
        return failed;
    };
    // Written before workers are asked for; without these files there is nothing to compare with,
    // so the test stops on a failure.
    ASSERT_EQ(exportAll("alone"), 0);
    plugin.call("DeclareWorkerThreads", nullptr, 4);
    EXPECT_EQ(runWhereNoThreadStarts([&] { return exportAll("limited"); }), 0);
    for (size_t k = 0; k < std::size(outputs); ++k) {
        const std::string alone = TempDir::read(name(k, "alone"));
        EXPECT_GT(alone.size(), 100000u);
        EXPECT_TRUE(TempDir::read(name(k, "limited")) == alone) << outputs[k].call << " " << outputs[k].format;
    }
}

namespace {

// The plug-in's declared mesh stages, emptied again however the test ends.
class DeclaredStages {
public:
    // Looks the function up by its mangled name, which covers the name and the empty parameter
    // list but not the return type. The cast therefore has to be kept in step with the function by
    // hand.
    explicit DeclaredStages(const PluginLoader& plugin)
        : m_stages(reinterpret_cast<QvMeshStages& (*)()>(plugin.symbol("_Z21getDeclaredMeshStagesv"))())
    {
    }
    // Empties the whole list, not just the stages added through this object, so two of these must
    // not be in use at once.
    ~DeclaredStages() { m_stages.clear(); }
    // A copy would empty the list when it went away, while the first object was still in use.
    DeclaredStages(const DeclaredStages&) = delete;
    DeclaredStages& operator=(const DeclaredStages&) = delete;

    // A stage gets the mesh by reference and may change it; returning false leaves that mesh out
    // of the result.
    void add(QvMeshStages::Stage stage) { m_stages.add(std::move(stage)); }

private:
    // Refers to the plug-in's own list, so the plug-in has to outlive this object. A local in a
    // test does, as the fixture's members go later.
    QvMeshStages& m_stages;
};

} // namespace

TEST_F(Export, AStageThatChangesNothingWritesTheStreamedBytes)
{
    // The mesh held whole, placed as each writer places, carries everything the writers stream.
    const std::string a = strip("a.orv", 700, 2000), b = strip("b.orv", 300, 500);
    plugin.call("StartDeclareOrvFiles");
    plugin.call("AddOneOrvFile", a.c_str());
    plugin.call("SetTextureFileNameForLastOrv", "/tex/skin.jpg");
    plugin.call("AddOneOrvFile", b.c_str());
    plugin.call("DeclareExportVertexColors", "YES");
    plugin.call("DeclareHeight", nullptr, 7.5);
    for (int workers : {0, 3}) {
        plugin.call("DeclareWorkerThreads", nullptr, workers);
        for (const Output& o : kEveryOutput) {
            plugin.call("DeclareBinaryOrASCII", o.format);
            ASSERT_EQ(plugin.call(o.call, dir.file("streamed").c_str()), 0.0f) << o.call;
            // Counts the stage's calls, to prove that the second export really went through it.
            int staged = 0;
            {
                // The inner block ends the stages' life before the next round, whose first export
                // has to run without any.
                DeclaredStages stages(plugin);
                // The count is above 0 by the time it is compared, so the stage accepts each mesh
                // and leaves it untouched.
                stages.add([&](QvIndexedMesh&, int) { return ++staged > 0; });
                ASSERT_EQ(plugin.call(o.call, dir.file("staged").c_str()), 0.0f) << o.call;
            }
            // Once for each of the two meshes, also with workers.
            EXPECT_EQ(staged, 2) << o.call;
            EXPECT_EQ(TempDir::read(dir.file("staged")), TempDir::read(dir.file("streamed")))
                << o.call << " " << o.format << " workers " << workers;
        }
    }
}

TEST_F(Export, StagesChangeThePlacedMeshThatEveryExportAndTheCheckTake)
{
    // A closed tetrahedron. Its last face is the one the first stage removes.
    const std::string first = mesh("first.orv", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
                                   {{0, 2, 1, -1}, {0, 1, 3, -1}, {0, 3, 2, -1}, {1, 2, 3, -1}});
    const std::string second = mesh("second.orv", {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2, -1}});
    declare({first, second});
    DeclaredStages stages(plugin);
    std::vector<float> highest;
    // The first stage sees the points placed (the scene 10 high), and drops a mesh's last face;
    // the second refuses the mesh of three points.
    stages.add([&](QvIndexedMesh& m, int) {
        float top = 0;
        for (const QvVector3f& p : m.vertices)
            top = std::max(top, p.y);
        highest.push_back(top);
        // Faces lie flat in the list, four numbers each, so this removes exactly one. The second
        // mesh is left with none.
        m.faces.resize(m.faces.size() - 4);
        return true;
    });
    stages.add([](QvIndexedMesh& m, int) { return m.vertices.size() != 3; });

    const StlFile stl = exportBinary(10);
    // The tetrahedron's four faces less one; the second mesh is refused.
    ASSERT_EQ(stl.triangles.size(), 3u);
    // The scene is 2 high, so the scale is 10 / 2 = 5 and the tops are 2 * 5 and 1 * 5. Compared
    // before the check below, which runs the stages again and adds to the list.
    EXPECT_EQ(highest, (std::vector<float>{10, 5}));
    // The first face is {0, 2, 1}, so its second corner is point 2, at {0, 2, 0} before the scale
    // of 5.
    expectCorner(stl.triangles[0], 1, 0, 10, 0);
    EXPECT_NE(std::find(plugin.logLines.begin(), plugin.logLines.end(),
                        "ExportAllUtils: " + second + " is left out: a mesh stage could not take it"),
              plugin.logLines.end());

    std::vector<char> block(32);
    EXPECT_EQ(plugin.call("CheckAllDeclaredOrv", nullptr, 0, block.data(), 32), 0.0f);
    int32_t triangles = 0, open = 0;
    // The results are raw 32-bit integers in a byte buffer, the triangle count at byte 0 and the
    // open edges at byte 8; copying them out avoids relying on alignment.
    std::memcpy(&triangles, block.data() + 0, 4);
    std::memcpy(&open, block.data() + 8, 4);
    EXPECT_EQ(triangles, 3);
    // The removed face {1, 2, 3} leaves its three edges with one triangle each; the other three
    // edges still have two.
    EXPECT_EQ(open, 3);
}
