// Tests of orvtool, run as the built program: its arguments, info, sample and texture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "DecodedImage.h"
#include "OrvFileBuilder.h"
#include "QvOrvIO.h"
#include "TempDir.h"

namespace {

// Runs the built orvtool through the shell and compares its exit status, standard output and
// standard error with expected texts. run() starts the tool inside the test's own scratch folder,
// so the short file names in the arguments and in the messages belong to that folder; write() puts
// a hand-made file there and returns the name to hand to run(). The sample and texture tests go
// further and read the tool's output back with QvOrvIO or an image decoder in this process, by the
// full path from m_dir.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class OrvTool : public ::testing::Test {
protected:
    // Runs orvtool in the scratch folder.
    Command run(const std::vector<std::string>& args)
    {
        // The shell changes folder first, so relative names land in the scratch folder and come
        // back unchanged in the messages; with && the tool is not started when the cd fails. Each
        // argument is quoted on its own, as the cases with an empty OUT or a colon in the name
        // need it to reach the tool as one argument.
        std::string command = "cd " + Command::quoted(m_dir.path()) + " && " + Command::quoted(QV_ORVTOOL_PATH);
        for (const std::string& a : args)
            command += " " + Command::quoted(a);
        return Command::run(command);
    }

    std::string write(const std::string& name, const OrvFileBuilder& builder)
    {
        // EXPECT and not ASSERT: googletest's ASSERT macros return without a value, which a
        // function returning a string cannot do. A failed write is recorded and the caller goes
        // on.
        EXPECT_TRUE(builder.writeTo(m_dir.file(name)));
        return name;
    }

    // googletest makes a new fixture object for each test, so names such as a.orv can be used
    // again in another test without meeting its files.
    TempDir m_dir;
};

} // namespace

TEST_F(OrvTool, HelpListsTheCommandsAndTheSamples)
{
    // Only the first list names its type; the element type of the braced range is deduced from it,
    // and the bare lists after it convert to it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"info", "--help"}}) {
        const Command r = run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_TRUE(contains(r.out, "usage: orvtool info FILE...")) << r.out;
        EXPECT_TRUE(contains(r.out, "orvtool sample NAME OUT.orv")) << r.out;
        // The blank after the name matters: "cube " is not found in "two-cubes", so that line
        // cannot stand in for the cube's own.
        for (const char* name : {"cube ", "sphere ", "torus "})
            EXPECT_TRUE(contains(r.out, name)) << name;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(OrvTool, BadArgumentsAreToldOnStandardErrorWithExit2)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // {{}, ...} calls the tool with no arguments at all. The counts in the messages cover both
    // forms of the word: "1 argument", but "0 arguments" and "3 arguments". Each message is looked
    // for as a part of standard error, so more text around it is allowed.
    const Case cases[] = {
        {{}, "usage: orvtool info FILE..."},
        {{"frob"}, "orvtool: unknown command 'frob'"},
        {{"--frob"}, "orvtool: unknown option '--frob'"},
        {{"info"}, "orvtool: info: no FILE given"},
        {{"info", "-x", "a.orv"}, "orvtool: info: unknown option '-x'"},
        {{"sample"}, "orvtool: sample: expected NAME OUT.orv, got 0 arguments"},
        {{"sample", "cube"}, "orvtool: sample: expected NAME OUT.orv, got 1 argument"},
        {{"sample", "cube", "a.orv", "b.orv"}, "orvtool: sample: expected NAME OUT.orv, got 3 arguments"},
        {{"check"}, "orvtool: check: no FILE given"},
        {{"check", "-x", "a.orv"}, "orvtool: check: unknown option '-x'"},
        {{"sample", "cone", "cone.orv"},
         "orvtool: sample: unknown mesh 'cone' (known: cube, sphere, torus, open-box, flipped-box, two-cubes, "
         "two-colour-torus)"},
        {{"texture"}, "orvtool: texture: expected NAME OUT, got 0 arguments"},
        {{"texture", "checker"}, "orvtool: texture: expected NAME OUT, got 1 argument"},
        {{"texture", "checker", ""}, "orvtool: texture: OUT is empty"},
        {{"texture", "wood", "a.orv"}, "orvtool: texture: unknown texture 'wood' (known: checker, marble)"},
    };
    for (const Case& c : cases) {
        const Command r = run(c.args);
        // 2 means that the call itself was wrong. A proper call that fails on a file ends with 1,
        // as the tests of unwritable and malformed files expect.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
    // Both names were given as outputs in refused calls: cone.orv with an unknown mesh, a.orv with
    // one argument too many and with an unknown texture. The folder starts empty, so finding
    // either would mean that the tool wrote before it had checked its arguments.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("cone.orv")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("a.orv")));
}

TEST_F(OrvTool, SampleOrTextureThatCannotBeWrittenSaysWhy)
{
    for (const char* command : {"sample", "texture"}) {
        // The std::string on one side makes this compare the text; two plain char pointers would
        // be compared as addresses.
        const std::string name = command == std::string("sample") ? "cube" : "checker";
        const Command r = run({command, name, "no/such/folder/out"});
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is compared here, so a second message would fail the test.
        // The tail is the system's text for ENOENT.
        EXPECT_EQ(r.err, std::string("orvtool: ") + command +
                             ": cannot write no/such/folder/out: No such file or directory\n");
    }
    // A path that names a folder: the open fails, and the folder stays.
    const Command r = run({"texture", "marble", "."});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "orvtool: texture: cannot write .: Is a directory")) << r.err;
}

TEST_F(OrvTool, TexturesAreImagesTheLibrariesDecode)
{
    // ASSERT, as the decoding below has nothing to read when a file was not made.
    ASSERT_EQ(run({"texture", "checker", "checker.png"}).status, 0);
    ASSERT_EQ(run({"texture", "marble", "marble.jpg"}).status, 0);
    DecodedImage checker, marble;
    std::string error;
    ASSERT_TRUE(checker.readPng(TempDir::readBytes(m_dir.file("checker.png")), error)) << error;
    ASSERT_TRUE(marble.readJpeg(TempDir::readBytes(m_dir.file("marble.jpg")), error)) << error;
    // The other decoder must refuse the bytes: the marble is JPEG data and not a PNG under another
    // name.
    EXPECT_FALSE(marble.readPng(TempDir::readBytes(m_dir.file("marble.jpg")), error));
    for (const DecodedImage* image : {&checker, &marble}) {
        EXPECT_EQ(image->width, 256);
        EXPECT_EQ(image->height, 256);
    }
    // Squares of 32 pixels, alternating, the top left one light.
    const auto light = [&](int x, int y) { return checker.pixel(x, y)[0] > 128; };
    // A step of 31 and not 32 moves the sample through the squares: 0, 31, 62, 93 and so on to 248
    // fall in squares 0, 0, 1, 2 up to 7. Thus 31, the last pixel of the first square, is tested
    // as well as 0, its first, and all eight squares are reached on each axis.
    for (int y = 0; y < 256; y += 31)
        for (int x = 0; x < 256; x += 31)
            EXPECT_EQ(light(x, y), (x / 32 + y / 32) % 2 == 0) << x << ", " << y;
    // The marble's veins: light stone and darker lines, nowhere a flat image.
    int darkest = 255, lightest = 0;
    for (size_t i = 0; i < marble.rgb.size(); i += 3) {
        darkest = std::min<int>(darkest, marble.rgb[i]);
        lightest = std::max<int>(lightest, marble.rgb[i]);
    }
    // JPEG is lossy, so the test asks for wide bounds and not for exact values: at least one pixel
    // clearly dark and one clearly light in the first channel.
    EXPECT_LT(darkest, 160);
    EXPECT_GT(lightest, 220);
}

TEST_F(OrvTool, HelpGivesEachSamplesOwnCounts)
{
    const Command help = run({"--help"});
    for (const char* name : {"cube", "sphere", "torus", "open-box", "flipped-box", "two-cubes", "two-colour-torus"}) {
        const Command r = run({"sample", name, "s.orv"});
        ASSERT_EQ(r.status, 0) << r.err;
        // "s.orv: NAME, V vertices, F faces (Q quads, T triangles), ..."
        int vertices = 0, faces = 0, quads = 0, triangles = 0;
        // The name goes into the format as literal text, so sscanf reaches the four numbers only
        // when the tool reports the sample that was asked for. A result below 4 means that the
        // line had another shape.
        const std::string format = "s.orv: " + std::string(name) + ", %d vertices, %d faces (%d quads, %d triangles)";
        ASSERT_EQ(std::sscanf(r.out.c_str(), format.c_str(), &vertices, &faces, &quads, &triangles), 4) << r.out;
        // The help counts quads for a mesh made of quads alone and faces for a mixed one: the cube
        // gives "(98 vertices, 96 quads)", the sphere with its 64 triangles "(482 vertices, 512
        // faces)". The opening bracket keeps 98 from matching the end of a longer number.
        const std::string counts = "(" + std::to_string(vertices) + " vertices, " +
                                   (triangles ? std::to_string(faces) + " faces)" : std::to_string(quads) + " quads)");
        EXPECT_TRUE(contains(help.out, counts)) << name << " " << counts << "\n" << help.out;
    }
    // The numbers follow from the cube's 98 vertices and 96 quads, 4 x 4 quads a side: without the
    // top go its 16 quads and the 9 vertices inside it, leaving 80 and 89, and its rim is 4 x 4 =
    // 16 open edges.
    EXPECT_TRUE(contains(help.out, "open-box     the cube without its top side: 16 open edges (89 vertices, 80 quads)"))
        << help.out;
}

namespace {

// What one sample must measure. faces counts quads and triangles together, and triangles those
// among them whose fourth index is -1. The torus's box shows its radii: R + r = 1.35 and r = 0.35,
// so R = 1 in the volume formula.
struct Expected {
    const char* name;
    size_t vertices;
    size_t faces;
    size_t triangles;
    double volumeMin;
    double volumeMax;
    QvVector3f min;
    QvVector3f max;
};

// 16 x 16 quads of volume 8 is exactly 8; the sphere's and the torus's polygons lie inside
// the smooth shapes (4/3 pi and 2 pi^2 R r^2), and close to them.
const Expected kSamples[] = {
    {"cube", 98, 96, 0, 8.0 - 1e-4, 8.0 + 1e-4, {-1, -1, -1}, {1, 1, 1}},
    {"sphere", 482, 512, 64, 0.97 * 4.18879, 4.18879, {-1, -1, -1}, {1, 1, 1}},
    {"torus", 1152, 1152, 0, 0.97 * 2.41812, 2.41812, {-1.35f, -0.35f, -1.35f}, {1.35f, 0.35f, 1.35f}},
};

} // namespace

TEST_F(OrvTool, SamplesAreClosedOutwardMeshesWithUVsAndColours)
{
    for (const Expected& e : kSamples) {
        const std::string file = std::string(e.name) + ".orv";
        const Command r = run({"sample", e.name, file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, file + ": " + e.name + ", " + std::to_string(e.vertices) + " vertices, " +
                                        std::to_string(e.faces) + " faces"))
            << r.out;

        QvArray<QvVector3f> v;
        QvArray<int> f;
        QvArray<QvVector2f> uv;
        QvArray<uint32_t> rgb;
        const QvString path = m_dir.file(file).c_str();
        ASSERT_TRUE(QvOrvIO().readVtxFace4UV4AndMRGBBlocs(path, v, f, uv, rgb)) << e.name;
        ASSERT_EQ(v.size(), e.vertices) << e.name;
        ASSERT_EQ(f.size(), 4 * e.faces) << e.name;
        ASSERT_EQ(uv.size(), 4 * e.faces) << e.name;
        ASSERT_EQ(rgb.size(), e.vertices) << e.name;
        // 32 bytes of file header, then a 16-byte header before each block's payload: 12 bytes a
        // vertex, four ints a face, four pairs of floats a face, 4 bytes a colour, and an end
        // block without payload. For the cube that is 32 + 1192 + 1552 + 3088 + 408 + 16 = 6288.
        // An additional block would change the sum.
        EXPECT_EQ(std::filesystem::file_size(m_dir.file(file)),
                  32 + (16 + 12 * e.vertices) + (16 + 16 * e.faces) + (16 + 32 * e.faces) + (16 + 4 * e.vertices) + 16);

        // Every directed edge once, and its reverse once: closed and consistently wound.
        std::map<std::pair<int, int>, int> edges;
        size_t triangles = 0;
        double volume = 0;
        for (size_t i = 0; i < f.size(); i += 4) {
            // A triangle also takes four slots, the last holding -1, so the loops below must stop
            // at three corners or -1 would be used as a vertex.
            const int corners = f[i + 3] == -1 ? 3 : 4;
            triangles += corners == 3;
            for (int k = 0; k < corners; ++k) {
                const int a = f[i + static_cast<size_t>(k)];
                // The modulo closes the outline: for a triangle, k = 2 gives the edge from the
                // third corner back to the first.
                const int b = f[i + static_cast<size_t>((k + 1) % corners)];
                // This has to come before the volume sum, which uses the same indices to reach
                // into v unchecked.
                ASSERT_TRUE(a >= 0 && a < static_cast<int>(v.size())) << e.name << " face " << i / 4;
                ++edges[{a, b}];
            }
            // Signed volume of the fan from the first corner; positive when wound outwards.
            for (int k = 1; k + 1 < corners; ++k) {
                // Each fan triangle adds p0 . (p1 x p2) / 6, the signed volume of the tetrahedron
                // it makes with the origin; a quad gives corners 0, 1, 2 and 0, 2, 3. The parts
                // outside the mesh cancel only when the surface is closed, which the edge check
                // below establishes. The casts keep the products in double.
                const QvVector3f& p0 = v[static_cast<size_t>(f[i])];
                const QvVector3f& p1 = v[static_cast<size_t>(f[i + static_cast<size_t>(k)])];
                const QvVector3f& p2 = v[static_cast<size_t>(f[i + static_cast<size_t>(k) + 1])];
                volume += (p0.x * (static_cast<double>(p1.y) * p2.z - static_cast<double>(p1.z) * p2.y) -
                           p0.y * (static_cast<double>(p1.x) * p2.z - static_cast<double>(p1.z) * p2.x) +
                           p0.z * (static_cast<double>(p1.x) * p2.y - static_cast<double>(p1.y) * p2.x)) /
                          6.0;
            }
        }
        EXPECT_EQ(triangles, e.triangles) << e.name;
        for (const auto& [edge, count] : edges) {
            // A count of 2 means that two faces run along the edge in the same direction, so one
            // is wound against the other or more than two faces meet there. An edge without its
            // reverse is the rim of a hole.
            EXPECT_EQ(count, 1) << e.name << " edge " << edge.first << "-" << edge.second;
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
                << e.name << " edge " << edge.first << "-" << edge.second << " has no twin";
        }
        EXPECT_GE(volume, e.volumeMin) << e.name;
        EXPECT_LE(volume, e.volumeMax) << e.name;

        // The unused fourth pair of a triangle is checked too, as uv holds four pairs for each
        // face.
        for (const QvVector2f& t : uv) {
            EXPECT_TRUE(t.x >= 0 && t.x <= 1 && t.y >= 0 && t.y <= 1) << e.name << " uv " << t.x << ", " << t.y;
        }
        EXPECT_GE(std::set<uint32_t>(rgb.begin(), rgb.end()).size(), 24u) << e.name;

        BBox box;
        ASSERT_TRUE(QvOrvIO().readBBox(path, box)) << e.name;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(box.m_min[k], e.min[k], 1e-6) << e.name << " min " << k;
            EXPECT_NEAR(box.m_max[k], e.max[k], 1e-6) << e.name << " max " << k;
        }

        const Command info = run({"info", file});
        EXPECT_EQ(info.status, 0) << info.out;
        // The two leading blanks are part of the check: "  not well-formed" has only one blank
        // before "well-formed" and does not match.
        EXPECT_TRUE(contains(info.out, "  well-formed\n")) << info.out;
    }
}

TEST_F(OrvTool, InfoListsEveryBlockAndTheBox)
{
    // The sizes give the offsets in the listing: the header ends at 32, three points take 16 + 36
    // = 52 up to 84, the unknown block 16 + 2 = 18 up to 102, one face 32 up to 134, and the end
    // block 16 up to 150. The unknown tag is listed as "?", and the blocks after it must still be
    // found.
    const std::string file = write("small.orv", OrvFileBuilder()
                                                    .points({{-1, 0.5f, 2}, {3, -4, 0.25f}, {0, 0, 0}})
                                                    .block(4242, 2, {1, 2})
                                                    .face4({{0, 1, 2, -1}})
                                                    .end());
    const Command r = run({"info", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "small.orv: 150 bytes\n"
                     "  block     offset      tag  name          count        size\n"
                     "      1         32    10001  Points            3          52\n"
                     "      2         84     4242  ?                 2          18\n"
                     "      3        102    20001  Face4             1          32\n"
                     "      4        134        0  end               0          16\n"
                     "  bounding box: min (-1, -4, 0)  max (3, 0.5, 2)\n"
                     "  well-formed\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(OrvTool, InfoTellsWhatIsWrongInPlainWords)
{
    const std::vector<QvVector3f> three = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    struct Case {
        const char* name;
        OrvFileBuilder file;
        // A warning counts as a failure here as much as an error does; only the case with a mere
        // note expects 0.
        int exitCode;
        std::vector<std::string> says;
    };
    // header() writes a block header with the numbers given, true or not, which is how sizes and
    // counts come to disagree. In "payload past the end" 36 bytes less the 5 dropped leave 31. The
    // huge count claims 16 + 1800000000 bytes, which still fits a signed 32-bit size, so the
    // missing payload must be noticed and not the number. In the index case faces count from 0:
    // face 1 has -1 outside its fourth slot, face 2 uses vertex 3 of three.
    const Case cases[] = {
        {"wrong magic",
         OrvFileBuilder().patch(0, "orv\x01").end(),
         1,
         {"error: the file does not start with \"Orvb\" but with \"orv\\x01\"", "malformed"}},
        {"shorter than the header",
         OrvFileBuilder().truncate(20),
         1,
         {"error: the file is 20 bytes long, shorter than the 32-byte file header"}},
        {"exactly the header",
         OrvFileBuilder(),
         1,
         {"warning: the file has no end block", "bounding box: none (no Points block)", "not well-formed"}},
        {"size below 16",
         OrvFileBuilder().points(three).header(777, 12, 0).end(),
         1,
         {"error: block 2 (tag 777 at byte 84): its size is 12, below the 16 bytes of the block header itself",
          "malformed"}},
        {"negative count",
         OrvFileBuilder().header(30001, 16, -3).end(),
         1,
         {"error: block 1 (Mask at byte 32): its count is -3; a count cannot be negative"}},
        {"size/count mismatch",
         OrvFileBuilder().header(20001, 32, 2).int32(0).int32(1).int32(2).int32(-1).end(),
         1,
         {"error: block 1 (Face4 at byte 32): its size is 32, but 2 faces take 16 + 2 x 16 = 48 bytes",
          "bounding box: none (the file is malformed)"}},
        {"payload past the end",
         OrvFileBuilder().points(three).dropLast(5),
         1,
         {"error: block 1 (Points at byte 32): 3 vertices need 36 bytes of payload, but the file ends 31 bytes "
          "after the block header"}},
        {"huge count in a tiny file",
         OrvFileBuilder().header(10001, 16 + 12 * 150000000, 150000000).raw("tiny"),
         1,
         {"150000000 vertices need 1800000000 bytes of payload, but the file ends 4 bytes after the block header"}},
        {"header cut short",
         OrvFileBuilder().points(three).raw("\x01\x02"),
         1,
         {"warning: the file ends 2 bytes into a block header"}},
        {"unknown block cut short",
         OrvFileBuilder().points(three).block(777, 1, {1, 2, 3, 4}).dropLast(1),
         1,
         {"warning: the file ends inside block 2 (tag 777 at byte 84): its payload needs 4 bytes, 3 are there"}},
        {"second Points block",
         OrvFileBuilder().points(three).points(three).end(),
         1,
         {"warning: block 2 (Points at byte 84) is a second Points block"}},
        {"Face4 and UV4 disagree",
         OrvFileBuilder().points(three).face4({{0, 1, 2, -1}}).uv4(std::vector<QvVector2f>(8, {0, 0})).end(),
         1,
         {"warning: the Face4 block has 1 face but the UV4 block 2 faces"}},
        {"MRGB and Points disagree",
         OrvFileBuilder().points(three).mrgb({1, 2}).end(),
         1,
         {"warning: the MRGB block has 2 colour words but the Points block 3 vertices"}},
        {"indices outside the vertices",
         OrvFileBuilder().points(three).face4({{0, 1, 2, -1}, {0, -1, 2, 1}, {0, 1, 2, 3}}).end(),
         1,
         {"warning: 2 faces use vertex indices outside 0 .. 2 (the first is face 1)"}},
        {"bytes after the end block",
         OrvFileBuilder().points(three).end().raw("junk"),
         0,
         {"note: 4 bytes after the end block", "well-formed"}},
    };
    for (const Case& c : cases) {
        // The same name is written again for each case, so a message that names the file reads
        // alike in all of them.
        const Command r = run({"info", write("case.orv", c.file)});
        EXPECT_EQ(r.status, c.exitCode) << c.name << "\n" << r.out;
        for (const std::string& part : c.says)
            EXPECT_TRUE(contains(r.out, part)) << c.name << ": expected \"" << part << "\" in\n" << r.out;
    }
}

TEST_F(OrvTool, InfoReportsEveryFileAndFailsIfAnyIsWrong)
{
    const std::string good = write("good.orv", OrvFileBuilder().points({{0, 0, 0}}).end());
    // The missing file stands between two good ones to show that the tool goes on after it. A good
    // file is 32 + 16 + 12 + 16 = 76 bytes long.
    const Command r = run({"info", good, "missing.orv", good});
    EXPECT_EQ(r.status, 1);
    const size_t first = r.out.find("good.orv: 76 bytes\n");
    const size_t missing = r.out.find("\nmissing.orv:\n  error: the file cannot be opened: No such file or directory\n"
                                      "  unreadable\n\ngood.orv: 76 bytes\n");
    EXPECT_EQ(first, 0u) << r.out;
    EXPECT_NE(missing, std::string::npos) << r.out;

    // The same file twice without the missing one gives 0, so the 1 above came from the missing
    // file and not from the repetition.
    EXPECT_EQ(run({"info", good, good}).status, 0);
}

TEST_F(OrvTool, InfoTakesAPathWithAColonAsItIs)
{
    // The library would read "vol:mesh.orv" as the file "mesh.orv" on the volume "vol".
    write("vol:mesh.orv", OrvFileBuilder().points({{1, 1, 1}}).end());
    // A decoy with another box: a tool that cut the name at the colon would open this file and
    // report (2, 2, 2).
    write("mesh.orv", OrvFileBuilder().points({{2, 2, 2}}).end());
    const Command r = run({"info", "vol:mesh.orv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "bounding box: min (1, 1, 1)")) << r.out;
}

// The print check of every sample: the faults each was made with, and nothing else.
TEST_F(OrvTool, CheckTellsEachSamplesFaults)
{
    // The counts are of triangles after each quad is split in two: the sphere's 448 quads and 64
    // triangles give 896 + 64 = 960, the open box's 80 quads 160. Four flipped edges are what one
    // quad turned over gives. The expected text below asks for one shell from each sample,
    // two-cubes included, though its triangles are those of two cubes.
    struct Case {
        const char* name;
        int triangles, open, nonManifold, flipped;
        bool printable;
    };
    const Case cases[] = {
        {"cube", 192, 0, 0, 0, true},
        {"sphere", 960, 0, 0, 0, true},
        {"torus", 2304, 0, 0, 0, true},
        {"open-box", 160, 16, 0, 0, false},
        {"flipped-box", 192, 0, 0, 4, false},
        {"two-cubes", 384, 0, 4, 0, false},
        {"two-colour-torus", 2304, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        const std::string file = std::string(c.name) + ".orv";
        ASSERT_EQ(run({"sample", c.name, file}).status, 0) << c.name;
        const Command r = run({"check", file});
        EXPECT_EQ(r.status, c.printable ? 0 : 1) << c.name << "\n" << r.out;
        EXPECT_EQ(r.err, "") << c.name;
        // One run of consecutive lines, so the order of the figures is checked along with their
        // values.
        const std::string expected = "triangles: " + std::to_string(c.triangles) +
                                     "\nshells: 1\nopen edges: " + std::to_string(c.open) +
                                     "\nnon-manifold edges: " + std::to_string(c.nonManifold) +
                                     "\nflipped edges: " + std::to_string(c.flipped) + "\ndegenerate triangles: 0\n";
        EXPECT_TRUE(contains(r.out, expected)) << c.name << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, c.printable ? "printable: yes\n" : "printable: no\nreasons: ")) << r.out;
        EXPECT_TRUE(contains(r.out, std::string(c.printable ? "  yes " : "  no  ") + "       " + file + "\n")) << r.out;
    }
    // The cube's figures are exact: side 2.
    const Command cube = run({"check", "cube.orv"});
    EXPECT_TRUE(contains(cube.out, "volume: 8\narea: 24\nbox: (-1, -1, -1) - (1, 1, 1)\n")) << cube.out;
}

TEST_F(OrvTool, CheckAddsTheFilesUpAndFailsOnOneItCannotRead)
{
    ASSERT_EQ(run({"sample", "cube", "a.orv"}).status, 0);
    ASSERT_EQ(run({"sample", "torus", "b.orv"}).status, 0);
    // A Points header that claims 8 bytes, less than the 16 of the header itself, so the file
    // cannot be read as a mesh.
    const std::string broken = write("broken.orv", OrvFileBuilder().header(OrvFileBuilder::kPoints, 8, 0));
    Command r = run({"check", "a.orv", "b.orv"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The totals are sums over the files: 192 + 2304 triangles, and one shell from each.
    EXPECT_TRUE(contains(r.out, "triangles: 2496\nshells: 2\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "printable: yes\n")) << r.out;

    // The unreadable files cost the exit status but not the report: the figures are those of a.orv
    // alone, and still say printable.
    r = run({"check", "a.orv", broken, "missing.orv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "orvtool: check: cannot read broken.orv as a mesh file")) << r.err;
    EXPECT_TRUE(contains(r.err, "orvtool: check: cannot read missing.orv as a mesh file")) << r.err;
    EXPECT_TRUE(contains(r.out, "triangles: 192\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "printable: yes\n")) << r.out;

    r = run({"check", broken});
    EXPECT_EQ(r.status, 1);
    // With no file read there is nothing to add up, so no report of zeros may appear on standard
    // output.
    EXPECT_EQ(r.out, "");
}
