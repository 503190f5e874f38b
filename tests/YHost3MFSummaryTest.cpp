// yhost with 3MF packages: "export --3mf" and "--z-up", and "summary" of a package, which reads
// the model part from the zip directory, ZIP64 records included.
#include <gtest/gtest.h>
#include <string>

#include "Command.h"
#include "Qv3MFExport.h"
#include "TempDir.h"

namespace {

const std::string s_yhost = QV_YHOST_PATH;

// Runs the orvtool to write the named sample into the directory and returns its path. A failure is
// recorded with EXPECT, because ASSERT returns without a value and so does not compile in a
// function that returns one.
std::string sample(const TempDir& dir, const char* name)
{
    const std::string path = dir.file(std::string(name) + ".orv");
    EXPECT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample " + name + " " + Command::quoted(path)).status, 0);
    return path;
}

} // namespace

TEST(YHost3MFSummary, ExportPrintsWhatThePackageHoldsAndWarnsOfAnUnreadableTexture)
{
    TempDir dir;
    const std::string cube = sample(dir, "cube"), sphere = sample(dir, "sphere");
    // The PNG signature with no real image after it is enough for skin.png to count as a texture;
    // none.png is never written, and it costs a warning, not the export.
    const std::string png = dir.write("skin.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    const std::string out = dir.file("scene.3mf");
    const Command run = Command::run(s_yhost + " export --3mf --colors --height 20 -o " + Command::quoted(out) + " " +
                                     Command::quoted(cube) + " --texture " + Command::quoted(png) + " " +
                                     Command::quoted(sphere) + " --texture " + Command::quoted(dir.file("none.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    // The cube alone has 192 triangles, as the plain export below shows, so the sphere adds 960.
    // Without --height the cube's box is 2 high, and --height 20 scales all three sides to 20.
    EXPECT_EQ(run.out,
              "wrote " + out +
                  ": 3MF, 2 objects, 1152 triangles, colours, textures, placed box (0, 0, 0) - (20, 20, 20)\n");
    EXPECT_NE(run.err.find("warning: cannot read '" + dir.file("none.png") + "' as a PNG or JPEG image"),
              std::string::npos)
        << run.err;

    const Command plain =
        Command::run(s_yhost + " export --3mf -o " + Command::quoted(out) + " " + Command::quoted(cube));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "wrote " + out +
                  ": 3MF, 1 objects, 192 triangles, no colours, no textures, placed box (0, 0, 0) - (2, 2, 2)\n");
    EXPECT_NE(Command::run(s_yhost + " export --3mf --vrml -o x " + Command::quoted(cube)).status, 0);
}

TEST(YHost3MFSummary, ZUpStlAndPackagesWithZip64Records)
{
    TempDir dir;
    // A flat mesh, 4 wide along X, 1 high along Y, 2 deep along Z, in a package whose sizes and
    // offsets past 100 bytes are in ZIP64 records.
    Qv3MFExport writer;
    writer.m_zipLimits.field32 = 100;
    QvArray<QvVector3f> points;
    // The loops number the corners by 4 for x, 2 for y and 1 for z, so point 5 is (4, 0, 2).
    for (float x : {0.0f, 4.0f})
        for (float y : {0.0f, 1.0f})
            for (float z : {0.0f, 2.0f})
                points.push_back(QvVector3f(x, y, z));
    QvArray<int> faces;
    // Four indices make one face: 0 1 3 2 lies at x = 0 and 4 6 7 5 at x = 4. Two faces of two
    // triangles each give the 4 in the summary.
    for (int v : {0, 1, 3, 2, 4, 6, 7, 5})
        faces.push_back(v);
    const std::string wide = dir.file("wide.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(wide.c_str()));
    writer.writeYMesh(points, faces, {}, nullptr, "flat", "");
    ASSERT_TRUE(writer.endExportYMeshes());
    const Command summary = Command::run(s_yhost + " summary " + Command::quoted(wide));
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out,
              "read " + wide +
                  ": 3MF, 1 objects, 4 triangles, no colours, no textures, placed box (0, 0, 0) - (4, 1, 2)\n");

    // The file opens like a zip but has no directory, so the summary must fail and not take the
    // first bytes as proof of a package.
    const std::string stored = dir.write("notes.zip", "PK\x03\x04 not a package");
    EXPECT_NE(Command::run(s_yhost + " summary " + Command::quoted(stored)).status, 0);

    const std::string torus = sample(dir, "torus");
    const Command yUp = Command::run(s_yhost + " export --height 10 -o " + Command::quoted(dir.file("y.stl")) + " " +
                                     Command::quoted(torus));
    const Command zUp = Command::run(s_yhost + " export --z-up --height 10 -o " + Command::quoted(dir.file("z.stl")) +
                                     " " + Command::quoted(torus));
    ASSERT_EQ(yUp.status, 0) << yUp.err;
    ASSERT_EQ(zUp.status, 0) << zUp.err;
    // The torus lies in the XZ plane: Y up it is 10 high along Y, Z up along Z.
    EXPECT_NE(yUp.out.find(", 10, "), std::string::npos) << yUp.out;
    // The box ends with its upper corner, so 10 before the closing bracket is the height along Z,
    // and 10 between commas, above, is the height along Y.
    EXPECT_NE(zUp.out.find(", 10)\n"), std::string::npos) << zUp.out;
}
