// yhost export --check and yhost summary --check, run as the built program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Command.h"
#include "IntersectingMeshes.h"
#include "OrvFileBuilder.h"
#include "TempDir.h"

namespace {

// Runs the built yhost on sample scenes and on STL files written byte by byte, and searches the
// printed check report for whole lines. A mesh that is not printable gives status 1, as does a
// file that cannot be checked; one that only has warnings gives 0. The STL bytes come from
// binaryStl() or from literals, so that headers, line ends and corner values can be odd in ways
// yhost's own export would not produce. The arguments are joined on as they are, so the tests'
// paths must need no quoting.
Command yhost(const std::string& arguments)
{
    return Command::run(std::string(QV_YHOST_PATH) + " " + arguments);
}

// A plain search anywhere in the text. Callers put line breaks around what they look for where a
// partial match would mislead: "triangles: 3" would also be found in "triangles: 352".
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The file takes the sample's name, so several samples can lie in one directory, and the name can
// be found again in the rows of the report.
std::string sample(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name + ".orv");
    const Command r = Command::run(std::string(QV_ORVTOOL_PATH) + " sample " + name + " " + Command::quoted(path));
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// A binary STL of the given corners, nine floats a triangle, with a header that begins "solid".
std::string binaryStl(const std::vector<float>& corners)
{
    // ASCII STL files begin with "solid" as well, so a reader cannot go by that word alone. The
    // text is padded to the 80 bytes of a binary header.
    std::string bytes = "solid but binary";
    bytes.resize(80, ' ');
    // Floats left over after the last whole group of nine are dropped. kTetra's 36 floats give 4
    // triangles.
    const uint32_t count = static_cast<uint32_t>(corners.size() / 9);
    // Copied in the machine's own byte order, which gives a valid file on little-endian machines,
    // as binary STL is little-endian.
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (uint32_t t = 0; t < count; ++t) {
        // The normals stay zero, so which way a facet faces can only be told from the order of its
        // corners.
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        bytes.append(reinterpret_cast<const char*>(corners.data() + 9 * t), 36);
        // The two attribute bytes end the record: 12 + 36 + 2 makes 50 bytes a triangle, and 284
        // for a tetrahedron with the header and the count.
        bytes.append(2, '\0');
    }
    return bytes;
}

// The unit corner tetrahedron wound outwards, as corners.
const std::vector<float> kTetra = {0, 0, 0, 0, 1, 0, 1, 0, 0, /**/ 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                   0, 0, 0, 0, 0, 1, 0, 1, 0, /**/ 1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

TEST(YHostCheck, ExportCheckPrintsEachFileAndTheSceneAfterTheSummary)
{
    TempDir dir;
    const std::string cube = sample(dir, "cube"), open = sample(dir, "open-box");
    const std::string out = dir.file("out.stl");
    Command r = yhost("export --check --height 4 -o " + out + " " + cube + " " + open);
    // The file is written and reported, yet the status is 1, since the open box makes the scene
    // unprintable.
    EXPECT_EQ(r.status, 1) << r.err;
    // rfind from position 0 matches at the start of the text only, so the summary must come first.
    // The 352 triangles are the cube's 192 and the open box's 160.
    EXPECT_EQ(r.out.rfind("wrote " + out + ": binary STL, 352 triangles", 0), 0u) << r.out;
    const size_t cubeRow = r.out.find(" yes        " + cube + "\n");
    const size_t openRow = r.out.find(" no         " + open + "\n");
    EXPECT_NE(cubeRow, std::string::npos) << r.out;
    // The rows keep the order of the files on the command line.
    EXPECT_LT(cubeRow, openRow) << r.out;
    // Height 4 for a common box 2 high doubles every length: the cube's volume is 64.
    char row[200];
    // The widths must agree with the table yhost prints. The area is 6 sides of 4 by 4, 96, four
    // times the 24 of the unscaled cube below.
    std::snprintf(row, sizeof row, "%10d %7d %6d %12d %8d %10d %12d %14s %14s  %-9s  %s\n", 192, 1, 0, 0, 0, 0, 0, "64",
                  "96", "yes", cube.c_str());
    EXPECT_TRUE(contains(r.out, row)) << r.out;
    // Five sides of 16 make the area of 80; the missing sixth leaves no closed volume to measure.
    EXPECT_TRUE(contains(r.out, " n/a             80  no         " + open + "\n")) << r.out;
    // The open scene has no volume, and its reasons leave the volume out.
    EXPECT_TRUE(contains(r.out, "\ntriangles: 352\nshells: 2\nopen edges: 16\nnon-manifold edges: 0\nflipped "
                                "edges: 0\ndegenerate triangles: 0\nself-intersecting triangles: 0\nvolume: n/a\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "printable: no\nreasons: open edges (the surface has holes)\n")) << r.out;

    r = yhost("export --check --ascii -o " + out + " " + cube);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "triangles: 192\nshells: 1\nopen edges: 0\n")) << r.out;
    // Without --height the cube keeps its size of 2, so its volume is 8 and its area 24.
    EXPECT_TRUE(contains(r.out, "volume: 8\narea: 24\nprintable: yes\n")) << r.out;

    // Without --check the output is the summary alone.
    r = yhost("export -o " + out + " " + cube);
    EXPECT_EQ(r.out, "wrote " + out + ": binary STL, 192 triangles, placed box (0, 0, 0) - (2, 2, 2)\n");
}

TEST(YHostCheck, DegenerateAndSelfIntersectingTrianglesOnlyWarn)
{
    // Two boxes through each other, and three facets with two equal corners (no area, and no
    // edge once welded): printable, as slicers print them, with both warnings.
    TempDir dir;
    const IntersectingMesh boxes = IntersectingMeshes::interpenetratingBoxes();
    std::vector<float> corners;
    // STL has no shared points, so each face's three corners are written out in full.
    for (const auto& f : boxes.faces)
        for (int k = 0; k < 3; ++k)
            corners.insert(corners.end(), {boxes.points[f[k]].x, boxes.points[f[k]].y, boxes.points[f[k]].z});
    std::vector<float> needles = corners;
    // The first two corners are equal and the third moves with n, so the three facets differ from
    // one another.
    for (int n = 0; n < 3; ++n)
        needles.insert(needles.end(), {0, 0, 0, 0, 0, 0, 1, 0, static_cast<float>(n)});
    Command r = yhost("summary --check " + dir.write("boxes.stl", binaryStl(needles)));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "degenerate triangles: 3\nself-intersecting triangles: 12\nvolume: 2\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nprintable: yes, with warnings: 3 degenerate triangles, 12 self-intersecting "
                                "triangles\n"))
        << r.out;

    // One warning alone, in the singular; and the warnings beside the reasons of a mesh that
    // cannot print.
    std::vector<float> one(kTetra);
    // Again two equal corners, added to a closed tetrahedron, so the one warning has nothing
    // beside it.
    one.insert(one.end(), {0, 0, 0, 0, 0, 0, 1, 1, 1});
    r = yhost("summary --check " + dir.write("one.stl", binaryStl(one)));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\nprintable: yes, with warnings: 1 degenerate triangle\n")) << r.out;
    // Leaving out the first triangle opens a hole. The count of 12 stays as it was, so that
    // triangle is not among the self-intersecting ones.
    std::vector<float> open(corners.begin() + 9, corners.end());
    r = yhost("summary --check " + dir.write("open.stl", binaryStl(open)));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\nvolume: n/a\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nprintable: no\nreasons: open edges (the surface has holes)\nwarnings: 12 "
                                "self-intersecting triangles\n"))
        << r.out;

    // The placed scene reads the count from the check's ninth field.
    const std::string orv = dir.file("boxes.orv");
    ASSERT_TRUE(OrvFileBuilder().points(boxes.points).face4(boxes.faces).end().writeTo(orv));
    r = yhost("export --check -o " + dir.file("out.stl") + " " + orv);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\nself-intersecting triangles: 12\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nprintable: yes, with warnings: 12 self-intersecting triangles\n")) << r.out;
}

TEST(YHostCheck, SummaryCheckWeldsTheCornersOfWrittenFiles)
{
    TempDir dir;
    const std::string torus = sample(dir, "torus"), flipped = sample(dir, "flipped-box");
    // The same scene goes through the binary and the ASCII writer, and both must read back alike.
    // The blank after the option separates it from -o.
    for (const char* format : {"", "--ascii "}) {
        const std::string out = dir.file("out.stl");
        ASSERT_EQ(yhost(std::string("export ") + format + "-o " + out + " " + torus + " " + flipped).status, 0);
        const Command r = yhost("summary --check " + out);
        EXPECT_EQ(r.status, 1) << format;
        // Each facet in the file has corners of its own. Two shells without an open edge can only
        // come out if equal corners are joined again, and the flipped edges still show after that.
        EXPECT_TRUE(contains(r.out, "triangles: 2496\nshells: 2\nopen edges: 0\nnon-manifold edges: 0\nflipped "
                                    "edges: 4\ndegenerate triangles: 0\n"))
            << format << r.out;
        EXPECT_TRUE(contains(r.out, "box: (0, 0, 0) - (2.7, 2, 2.7)\n")) << r.out;
    }
}

TEST(YHostCheck, SummaryCheckReadsStlFromElsewhere)
{
    TempDir dir;
    // -0 and 0 are one coordinate; a binary header may begin with "solid".
    std::vector<float> signedZero = kTetra;
    // These are the x of the first triangle's first corner and the z of the third's, both at the
    // origin. Compared bit by bit, the origin would become three points, and the tetrahedron would
    // show open edges.
    signedZero[0] = -0.0f;
    signedZero[20] = -0.0f;
    // The same tetrahedron as text, with CRLF in the first facet and LF in the others, a plus
    // sign, an exponent, and no line break at the end.
    const std::string ascii = "solid t\r\n facet normal 0 0 0\r\n  outer loop\r\n   vertex 0 0 0\r\n"
                              "   vertex 0 +1 0\r\n   vertex 1e0 0 0\r\n  endloop\r\n endfacet\r\n"
                              " facet normal 0 0 0\n outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 0 1\n"
                              " endloop\n endfacet\n facet normal 0 0 0\n outer loop\n vertex 0 0 0\n"
                              " vertex 0 0 1\n vertex 0 1 0\n endloop\n endfacet\n facet normal 0 0 0\n outer loop\n"
                              " vertex 1 0 0\n vertex 0 1 0\n vertex 0 0 1\n endloop\n endfacet\nendsolid t";
    // A binary header may begin like a VRML file or a ZIP container too: its size tells.
    std::string zipHeaded = binaryStl(kTetra), vrmlHeaded = zipHeaded;
    // Overwrites bytes within the header, so the length still agrees with the triangle count, 84 +
    // 4 * 50 = 284.
    zipHeaded.replace(0, 4, "PK\x03\x04");
    vrmlHeaded.replace(0, 5, "#VRML");
    // All four files hold one shape, so one set of expected numbers serves them all.
    const std::string files[] = {dir.write("zero.stl", binaryStl(signedZero)), dir.write("crlf.stl", ascii),
                                 dir.write("pk.stl", zipHeaded), dir.write("vrml.stl", vrmlHeaded)};
    for (const std::string& path : files) {
        const Command r = yhost("summary --check " + path);
        EXPECT_EQ(r.status, 0) << path << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "triangles: 4\nshells: 1\nopen edges: 0\n")) << path << "\n" << r.out;
        // A sixth of the unit cube, and positive, as the corners are wound outwards.
        EXPECT_TRUE(contains(r.out, "volume: 0.1666667\n")) << r.out;
    }
    // Four corners of a facet that is cut short, and a file that is no STL.
    const std::string cut = dir.write("cut.stl", "solid c\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                                                 "vertex 1 0 0\nendloop\nendfacet\nendsolid c\n");
    const std::string wrl = dir.write("scene.wrl", "#VRML V2.0 utf8\n");
    // The length of 8 is given because the literal holds zero bytes, at which a plain C string
    // would end. The count field reads 0 here, which would make 84 bytes and not 108, so the size
    // does not speak for an STL file.
    const std::string package = dir.write("scene.3mf", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(100, '\0'));
    const std::string bad = dir.write("bad.stl", "solid b\nvertex 0 zero 0\n");
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {{cut, "a facet without three vertices"},
                 {wrl, "not an STL file (--check checks STL files only)"},
                 {package, "not an STL file (--check checks STL files only)"},
                 {bad, "a vertex line without three numbers"},
                 {dir.file("short.stl"), "No such file"}};
    // The last case's file is written here and its expected message set to go with it: 40 bytes do
    // not even fill the 80-byte header.
    dir.write("short.stl", std::string(40, 'x'));
    cases[4].error = "shorter than a binary STL header";
    for (const Case& c : cases) {
        const Command r = yhost("summary --check " + c.path);
        EXPECT_EQ(r.status, 1) << c.path;
        // The message names the path as given and then the reason, on standard error.
        EXPECT_TRUE(contains(r.err, "yhost: summary: cannot check '" + c.path + "': " + c.error)) << r.err;
    }
}

TEST(YHostCheck, ZeroAreaTrianglesOfOutsideFilesOnlyWarn)
{
    // STL files made elsewhere (Debian's openscad-testing-data) that slicers print, each with
    // triangles of no area: printable, with the warning.
    const std::string data = "/usr/share/openscad/testdata/";
    // degenerate is the number of triangles without area expected in the file, which also decides
    // between singular and plural below.
    struct Case {
        const char* file;
        int degenerate;
    } cases[] = {{"scad/bugs/issue1580-back-to-back2.stl", 2},
                 {"scad/bugs/issue1580-zero-area-triangle.stl", 1},
                 {"scad/bugs/issue945e.stl", 1},
                 {"scad/bugs/issue945f.stl", 1},
                 {"stl/adns2610_dev_circuit_inv.stl", 3}};
    // Without the data there is nothing to test. The test is skipped on a developer's machine, but
    // fails where CI is "true", so that a missing package is noticed there. getenv gives null when
    // CI is unset, hence the check before strcmp; FAIL returns, so the skip is not reached after
    // it.
    if (Command::run("test -d " + data).status != 0) {
        const char* ci = std::getenv("CI");
        if (ci && std::strcmp(ci, "true") == 0)
            FAIL() << "no " << data << " (Debian package openscad-testing-data)";
        GTEST_SKIP() << "no " << data << " (Debian package openscad-testing-data)";
    }
    for (const Case& c : cases) {
        const Command r = yhost("summary --check " + data + c.file);
        EXPECT_EQ(r.status, 0) << c.file << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "\ndegenerate triangles: " + std::to_string(c.degenerate) + "\n")) << r.out;
        // No line break at the end, so a further warning after this one does not fail the test.
        const std::string warned = "\nprintable: yes, with warnings: " + std::to_string(c.degenerate) +
                                   (c.degenerate == 1 ? " degenerate triangle" : " degenerate triangles");
        EXPECT_TRUE(contains(r.out, warned)) << c.file << "\n" << r.out;
    }
}
