// The repair through the plug-in: DeclareRepair and the counts CheckAllDeclaredOrv writes, sound
// meshes' bytes unchanged, the repaired table read by readers nobody on the team wrote (admesh,
// PrusaSlicer, lib3mf), and yhost's and orvtool's commands.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "BrokenMeshes.h"
#include "CheckAllUtils.h"
#include "Command.h"
#include "Lib3MFPackage.h"
#include "PluginLoader.h"
#include "StanfordBunny.h"
#include "TempDir.h"
#include "ToolReport.h"

namespace {

// The shell resolves the name and the exit status alone answers, so the program itself is not
// started. The name goes into the command unquoted and has to be a plain word such as admesh.
bool installed(const char* program)
{
    return Command::run(std::string("command -v ") + program).status == 0;
}

// What one call left behind: its return value, the first block as eight ints (32 bytes) and the
// leading seven ints (28 bytes) of the second block. All are copies, so two checks can be compared
// after the plug-in has run again.
struct Checked {
    float result;
    int32_t figures[8];
    int32_t counts[7];
};

// CheckAllDeclaredOrv of every declared file, with a second block of mem2Size bytes, each int
// of it -7 before the call.
Checked checkAll(PluginLoader& plugin, int mem2Size = CheckAllUtils::s_repairBlockSize)
{
    const auto entry = reinterpret_cast<PluginLoader::EntryPoint>(plugin.symbol("CheckAllDeclaredOrv"));
    Checked c;
    char block[32] = {};
    // The buffer stays 32 bytes whatever mem2Size says, as that is only the size the plug-in is
    // told. A test can thus claim a block one byte too short while the memory behind it is whole;
    // a claim above 32 would not be covered.
    std::vector<char> second(32);
    const int32_t untouched = -7;
    // No count is negative, so a -7 found after the call shows that nothing was written there,
    // which a zero could not tell from a real count of 0.
    for (size_t k = 0; k < 8; ++k)
        std::memcpy(second.data() + 4 * k, &untouched, 4);
    char* hostData[16] = {};
    c.result = entry(nullptr, 0, block, sizeof block, second.data(), mem2Size, hostData);
    std::memcpy(c.figures, block, sizeof block);
    std::memcpy(c.counts, second.data(), sizeof c.counts);
    return c;
}

// The order matters: the texture call gives no file name and applies to the last file added, so it
// follows each AddOneOrvFile directly. The tests call this again and again on one plug-in, each
// time opening a list of its own with StartDeclareOrvFiles.
void declare(PluginLoader& plugin, const std::vector<std::string>& files, double height)
{
    plugin.call("StartDeclareOrvFiles");
    for (const std::string& f : files) {
        plugin.call("AddOneOrvFile", f.c_str());
        plugin.call("SetTextureFileNameForLastOrv", "");
    }
    plugin.call("DeclareHeight", nullptr, height);
}

// Has orvtool write the sample and returns its path. The status is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failure the path still comes
// back, and the steps that read it fail in turn.
std::string sample(TempDir& dir, const std::string& name)
{
    const std::string orv = dir.file(name + ".orv");
    EXPECT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample " + name + " " + Command::quoted(orv)).status, 0);
    return orv;
}

} // namespace

// The steps build on each other on one loaded plug-in: repair off, on, refused values, a short
// block, then off again. The same declared file serves them all, so a changed result comes from
// the setting alone.
TEST(RepairEndToEnd, DeclareRepairTakesOneOrZeroAndTheCheckCountsWhatItDid)
{
    TempDir dir;
    PluginLoader plugin;
    declare(plugin, {sample(dir, "open-box")}, 30);
    // Off by default: the figures of the open box, and the second block untouched.
    Checked c = checkAll(plugin);
    EXPECT_EQ(c.result, 0.0f);
    // This figure is 16 for the open box and 0 once the repair is on, which goes with the result
    // changing from 0 to 1.
    EXPECT_EQ(c.figures[2], 16);
    EXPECT_EQ(c.counts[0], -7);

    EXPECT_EQ(plugin.call("DeclareRepair", nullptr, 1), 0.0f);
    // A refused value has to leave the repair on: the check that follows still returns 1. NaN is
    // among them because it compares false with everything, so a test such as "below 0 or above 1"
    // would let it through.
    for (double bad : {2.0, -1.0, 0.5, std::nan("")})
        EXPECT_EQ(plugin.call("DeclareRepair", nullptr, bad), -1.0f) << bad;
    c = checkAll(plugin);
    EXPECT_EQ(c.result, 1.0f);
    EXPECT_EQ(c.figures[0], 174);
    EXPECT_EQ(c.figures[2], 0);
    // The last two are the one hole filled and the 14 triangles added, the same numbers orvtool
    // repair prints for this sample further down.
    const int32_t want[7] = {0, 0, 0, 0, 0, 1, 14};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(c.counts[k], want[k]) << k;
    // The counts are the check's own, not summed over calls; a block too short takes none.
    EXPECT_EQ(checkAll(plugin).counts[6], 14);
    // One byte less than the block needs is enough for the counts to be left out altogether, the
    // first one included.
    EXPECT_EQ(checkAll(plugin, CheckAllUtils::s_repairBlockSize - 1).counts[0], -7);

    // Switching off brings back the first result, so the repair made for a check has not altered
    // what was declared.
    EXPECT_EQ(plugin.call("DeclareRepair", nullptr, 0), 0.0f);
    c = checkAll(plugin);
    EXPECT_EQ(c.result, 0.0f);
    EXPECT_EQ(c.counts[0], -7);
}

// A mesh the check finds sound comes out byte for byte as without repair, in every format.
TEST(RepairEndToEnd, SoundMeshesKeepTheirBytes)
{
    TempDir dir;
    std::vector<std::string> files = {sample(dir, "cube"), sample(dir, "sphere"), sample(dir, "torus")};
    std::string why;
    const std::string bunny = dir.file("bunny.orv");
    // Without the bunny the test is marked failed but goes on, so the three samples are still
    // compared.
    if (StanfordBunny::writeOrv(bunny, why))
        files.push_back(bunny);
    else
        ADD_FAILURE() << why;
    PluginLoader plugin;
    // Colours are switched on so that the comparison covers them too, in the formats that carry
    // them.
    plugin.call("DeclareExportVertexColors", "yes");
    plugin.call("DeclareThumbnail", nullptr, 0);
    // A negative height mirrors the scene, and sound meshes with it.
    for (double height : {40.0, -40.0})
        for (const char* format : {"binary", "ascii"})
            for (const char* entry :
                 {"ExportSTLAllDeclaredOrv", "ExportVRMLAllDeclaredOrv", "Export3MFAllDeclaredOrv"}) {
                declare(plugin, files, height);
                plugin.call("DeclareBinaryOrASCII", format);
                std::string bytes[2];
                // Both exports run from one declaration and differ in the repair setting and the
                // output name only. With two heights, two formats and three entry points that
                // makes 12 pairs, or 24 exports.
                for (int repair : {0, 1}) {
                    const std::string out = dir.file("out" + std::to_string(repair));
                    plugin.call("DeclareRepair", nullptr, repair);
                    ASSERT_EQ(plugin.call(entry, out.c_str()), 0.0f) << entry;
                    bytes[repair] = TempDir::read(out);
                }
                // Two files that could not be read or were left empty would compare equal, so the
                // first is required to hold something.
                EXPECT_FALSE(bytes[0].empty());
                // The comparison is made inside EXPECT_TRUE so that a failure prints the entry
                // point, format and height and not two whole binary files.
                EXPECT_TRUE(bytes[0] == bytes[1]) << entry << " " << format << " " << height;
            }
    plugin.call("DeclareRepair", nullptr, 0);
}

// Under a mirroring placement the repaired package is outward too, as the sound one is.
TEST(RepairEndToEnd, AMirroredSceneIsRepairedOutward)
{
    if (!Lib3MFPackage::available())
        GTEST_SKIP() << "lib3mf is not installed (Debian package lib3mf-dev)";
    TempDir dir;
    PluginLoader plugin;
    plugin.call("DeclareThumbnail", nullptr, 0);
    plugin.call("DeclareRepair", nullptr, 1);
    // The two samples bring both kinds of damage, a hole and triangles facing the wrong way. The
    // negative height then mirrors them, which reverses the winding of every triangle unless the
    // export turns it back.
    for (double height : {30.0, -30.0}) {
        declare(plugin, {sample(dir, "open-box"), sample(dir, "flipped-box")}, height);
        const std::string out = dir.file("mirrored.3mf");
        ASSERT_EQ(plugin.call("Export3MFAllDeclaredOrv", out.c_str()), 0.0f) << height;
        Lib3MFPackage p;
        std::string error;
        ASSERT_TRUE(p.read(out, error)) << error;
        // Both declared meshes arrive as one object, so the volume and the manifold test below
        // speak for the two together.
        ASSERT_EQ(p.objects.size(), 1u);
        // A positive volume is taken as the sign of outward triangles; manifold alone would not
        // show it, since a box turned wholly inside out is closed too.
        EXPECT_GT(p.objects[0].volume(), 0.0) << height;
        EXPECT_TRUE(p.objects[0].manifold) << height;
    }
    plugin.call("DeclareRepair", nullptr, 0);
}

// Every mesh of the table comes out closed, manifold and outward, as admesh, PrusaSlicer and
// lib3mf read the files; the box missing a triangle has the box's volume again.
TEST(RepairEndToEnd, OutsideReadersFindTheRepairedTableClosed)
{
    // Each reader is looked for before any work, and the skip names the one that is absent. The
    // test needs all three and does not run with a part of them.
    if (!installed("admesh"))
        GTEST_SKIP() << "admesh is not installed (Debian package admesh)";
    if (!installed("prusa-slicer"))
        GTEST_SKIP() << "prusa-slicer is not installed (Debian package prusa-slicer)";
    if (!Lib3MFPackage::available())
        GTEST_SKIP() << "the tests were built without lib3mf (Debian package lib3mf-dev)";
    TempDir dir;
    PluginLoader plugin;
    plugin.call("DeclareRepair", nullptr, 1);
    plugin.call("DeclareBinaryOrASCII", "binary");
    for (const BrokenMesh& c : brokenMeshes()) {
        // Every mesh reuses the same three file names. The writing steps are therefore ASSERTs:
        // after a failed one, the readers would find the previous mesh's file and could pass on
        // it.
        const std::string orv = dir.file("mesh.orv");
        ASSERT_TRUE(c.mesh.writeOrv(orv));
        // Height 30: a box's 6 scaled by 5.
        declare(plugin, {orv}, 30);
        const std::string stl = dir.file("mesh.stl");
        ASSERT_EQ(plugin.call("ExportSTLAllDeclaredOrv", stl.c_str()), 0.0f) << c.name;

        // admesh is asked for exact edge matching only, so it does not close small gaps itself
        // before counting, and for the direction check that "Facets reversed" depends on.
        const Command admesh = Command::run("admesh --exact --normal-directions " + Command::quoted(stl));
        ASSERT_EQ(admesh.status, 0) << admesh.err;
        const std::string& a = admesh.out;
        // admesh prints this count before and after its own processing; the first number is the
        // one for the file as the plug-in wrote it.
        EXPECT_EQ(firstNumberAfter(a, "Total disconnected facets"), 0) << c.name << "\n" << a;
        EXPECT_EQ(firstNumberAfter(a, "Facets reversed"), 0) << c.name << "\n" << a;
        // The number of separate shells is known for each mesh, so a repair that joined two of
        // them or dropped one is noticed even if the result is closed.
        EXPECT_EQ(firstNumberAfter(a, "Number of parts"), c.shells) << c.name << "\n" << a;
        EXPECT_GT(firstNumberAfter(a, "Volume   :"), 0) << c.name;
        if (c.name == "box missing a triangle") {
            // The box is 6 x 6 x 6 = 216, and the factor 5 applies to each axis, giving 5 x 5 x 5
            // = 125 times that, 27000. A hole closed by a surface off the box's face would still
            // be manifold but would miss this volume.
            EXPECT_NEAR(firstNumberAfter(a, "Volume   :"), 216 * 125, 1e-3) << a;
        }

        const Command info = Command::run("prusa-slicer --info " + Command::quoted(stl) + " 2>/dev/null");
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("manifold = yes"), std::string::npos) << c.name << "\n" << info.out;

        // The mesh is not declared again: the list is still there after the STL export, and this
        // one uses the same height and repair setting.
        const std::string package = dir.file("mesh.3mf");
        ASSERT_EQ(plugin.call("Export3MFAllDeclaredOrv", package.c_str()), 0.0f) << c.name;
        Lib3MFPackage p;
        std::string error;
        ASSERT_TRUE(p.read(package, error)) << c.name << ": " << error;
        // One object is expected whatever number of shells the mesh has.
        ASSERT_EQ(p.objects.size(), 1u);
        EXPECT_TRUE(p.objects[0].manifold) << c.name;
    }
    plugin.call("DeclareRepair", nullptr, 0);
}

// The same damaged sample is exported without and with --repair, so the exit status shows the
// effect: --check ends with 1 for the first and 0 for the second.
TEST(RepairEndToEnd, YHostExportRepairsAndCountsAndScriptsPassTwoBlocks)
{
    TempDir dir;
    const std::string orv = sample(dir, "flipped-box");
    const std::string yhost = QV_YHOST_PATH;
    const Command plain = Command::run(yhost + " export --check -o " + Command::quoted(dir.file("a.stl")) + " " + orv);
    EXPECT_EQ(plain.status, 1) << plain.out;
    // The repair's lines belong to --repair; a plain check must not print them, not even with
    // zeros.
    EXPECT_EQ(plain.out.find("triangles turned"), std::string::npos);
    const Command repaired =
        Command::run(yhost + " export --repair --check -o " + Command::quoted(dir.file("b.stl")) + " " + orv);
    EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
    // The line breaks at both ends pin whole lines in this order. Without the last one, "holes
    // filled: 0" would also be found at the start of a longer value.
    EXPECT_NE(repaired.out.find("\ntriangles turned: 2\nholes filled: 0\n"), std::string::npos) << repaired.out;
    EXPECT_NE(repaired.out.find("\nflipped edges: 0\n"), std::string::npos) << repaired.out;
    EXPECT_NE(repaired.out.find("\nprintable: yes\n"), std::string::npos) << repaired.out;

    // The script makes the call with two named blocks: check has 32 bytes for the eight figures
    // and counts has 28, exactly seven ints of 4 bytes. DeclareRepair comes before the check,
    // which reads the setting when it runs.
    const std::string script =
        dir.write("repair.ys", "DeclareRepair 1\nDeclareHeight 30\nStartDeclareOrvFiles\nAddOneOrvFile \"" +
                                   sample(dir, "open-box") +
                                   "\"\nmem check 32\nmem counts 28\n"
                                   "CheckAllDeclaredOrv 0 @check @counts\ndump counts int\n");
    const Command run = Command::run(yhost + " " + Command::quoted(script));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("CheckAllDeclaredOrv 0 @check @counts -> 1\n"), std::string::npos) << run.out;
    // These are the seven counts the plug-in test expects for the open box, here read back from
    // the script's own block.
    EXPECT_NE(run.out.find("  [0] 0 0 0 0 0 1 14\n"), std::string::npos) << run.out;
}

TEST(RepairEndToEnd, OrvToolRepairWritesTheMeshWithItsCoordinatesAndColours)
{
    TempDir dir;
    const std::string in = sample(dir, "open-box"), out = dir.file("repaired.orv");
    const std::string orvtool = QV_ORVTOOL_PATH;
    const Command repair = Command::run(orvtool + " repair " + Command::quoted(in) + " " + Command::quoted(out));
    EXPECT_EQ(repair.status, 0) << repair.err;
    // The triangles added must not cost the mesh its other data: the report says so here, and the
    // info command below confirms it from the written file.
    EXPECT_NE(repair.out.find("with texture coordinates, with vertex colours"), std::string::npos) << repair.out;
    EXPECT_NE(repair.out.find("\nholes filled: 1\ntriangles added: 14\n"), std::string::npos) << repair.out;
    const Command info = Command::run(orvtool + " info " + Command::quoted(out));
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("UV4"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("MRGB"), std::string::npos) << info.out;
    // The written file is checked by a new process, so the result has to hold for what is on disk
    // and not just in the repair's memory.
    EXPECT_EQ(Command::run(orvtool + " check " + Command::quoted(out)).status, 0);
    // A sound mesh is written as it was read.
    const std::string cube = sample(dir, "cube"), again = dir.file("cube-again.orv");
    EXPECT_EQ(Command::run(orvtool + " repair " + Command::quoted(cube) + " " + Command::quoted(again)).status, 0);
    EXPECT_EQ(TempDir::read(again), TempDir::read(cube));

    // Status 2 is for a wrong command line: no files, no output file, or a thread count that is
    // not a number. An input that does not exist gives 1 below, so a script can tell the two
    // apart.
    for (const std::string& args : {std::string("repair"), "repair " + in, "repair --threads x " + in + " " + out})
        EXPECT_EQ(Command::run(orvtool + " " + args).status, 2) << args;
    EXPECT_EQ(Command::run(orvtool + " repair " + Command::quoted(dir.file("none.orv")) + " " + out).status, 1);
}
