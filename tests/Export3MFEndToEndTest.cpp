// The 3MF export and the up axis of the STL export, through the loaded plug-in: placement and the
// turn to Z up, a scanned mesh against the Z-up STL, the declared files as named objects, colours
// as declared, failures; the closed sample meshes read by a slicer's command line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Command.h"
#include "FileSizeLimit.h"
#include "Lib3MFPackage.h"
#include "OrvFileBuilder.h"
#include "OutsidePng.h"
#include "PluginLoader.h"
#include "Qv3MFExport.h"
#include "StanfordBunny.h"
#include "StlFile.h"
#include "TempDir.h"

namespace {

using Face = std::array<int32_t, 4>;
using Point = std::array<float, 3>;

// A closed box from (-1, 2, -5) to (3, 6, -4), every face wound counter-clockwise seen from outside.
const std::vector<QvVector3f> s_boxPoints = {{-1, 2, -5}, {3, 2, -5}, {3, 6, -5}, {-1, 6, -5},
                                             {-1, 2, -4}, {3, 2, -4}, {3, 6, -4}, {-1, 6, -4}};
// Six quads, which the exports split into 12 triangles. The box measures 4 x 4 x 1 and lies off
// the origin, so a missed shift or a depth taken for a height shows in the coordinates.
const std::vector<Face> s_boxFaces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                      {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};

// Placed to height 8 (scale 2, the box's minimum at the origin), then (x, y, z) to (x, 2 - z, y).
Point turned(const QvVector3f& p)
{
    // The height of 8 over the box's 4 gives the scale of 2. The depth becomes 2, so 2 - z keeps
    // the turned box at or above 0: (3, 6, -4) goes to (8, 8, 2) and then to (8, 0, 8). All of
    // these are exact in float, so the tests may compare with equality.
    const float x = 2 * (p.x + 1), y = 2 * (p.y - 2), z = 2 * (p.z + 5);
    return {x, 2 - z, y};
}

// The normal of triangle a b c by the right-hand rule, not brought to unit length; the callers use
// just the sign of its dot products.
Point cross(const Point& a, const Point& b, const Point& c)
{
    const Point u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

// Every triangle's normal points away from the centre of the turned box, (4, 1, 4).
void expectOutward(const std::vector<std::array<Point, 3>>& triangles)
{
    for (const auto& t : triangles) {
        const Point n = cross(t[0], t[1], t[2]);
        // The triangle's centroid relative to the box's centre. Because the box is convex, a
        // normal faces outwards exactly when its dot product with this vector is positive; the
        // check would not do for a shape with hollows.
        const Point centre = {(t[0][0] + t[1][0] + t[2][0]) / 3 - 4, (t[0][1] + t[1][1] + t[2][1]) / 3 - 1,
                              (t[0][2] + t[1][2] + t[2][2]) / 3 - 4};
        EXPECT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0f);
    }
}

// Tests on packages read back by lib3mf. A test writes its meshes into dir, declares them and its
// settings through plugin, then exports and reads the package; the settings live in the loaded
// module, not in this object.
struct Export3MF : ::testing::Test {
    TempDir dir;
    PluginLoader plugin;

    // Empty faces or colours leave that part out of the file altogether, which is how the tests
    // make a mesh of points alone.
    std::string mesh(const std::string& name, const std::vector<QvVector3f>& points, const std::vector<Face>& faces,
                     const std::vector<uint32_t>& colours = {})
    {
        OrvFileBuilder file;
        file.points(points);
        if (!faces.empty())
            file.face4(faces);
        if (!colours.empty())
            file.mrgb(colours);
        const std::string path = dir.file(name);
        EXPECT_TRUE(file.end().writeTo(path));
        return path;
    }

    // Begins a new list, so the meshes declared before are gone; settings such as the height are
    // declared apart from it.
    void declare(const std::vector<std::string>& files)
    {
        plugin.call("StartDeclareOrvFiles");
        for (const std::string& f : files)
            plugin.call("AddOneOrvFile", f.c_str());
        plugin.call("EndDeclareOrvFiles");
    }

    // Failures here are not fatal, as the function returns a value: the caller still gets a
    // package, perhaps an empty one. Tests therefore assert the number of objects before they
    // index them.
    Lib3MFPackage exportAndRead(const std::string& name)
    {
        Lib3MFPackage package;
        EXPECT_EQ(plugin.call("Export3MFAllDeclaredOrv", dir.file(name).c_str()), 0.0f);
        std::string error;
        EXPECT_TRUE(package.read(dir.file(name), error)) << error;
        EXPECT_TRUE(package.warnings.empty());
        return package;
    }

    // A skip raised here keeps the test's body from running, while TearDown is still called.
    void SetUp() override
    {
        if (!Lib3MFPackage::available())
            GTEST_SKIP() << "lib3mf is not installed (Debian package lib3mf-dev)";
    }
    // The module's settings outlive a test: the scene's default form back.
    void TearDown() override
    {
        plugin.call("DeclareObjectsApart", nullptr, 0);
        plugin.call("DeclareFilaments", nullptr, 0);
    }
};

} // namespace

TEST_F(Export3MF, PlacedAndTurnedZUpWithWindingsKept)
{
    declare({mesh("box.orv", s_boxPoints, s_boxFaces)});
    plugin.call("DeclareHeight", nullptr, 8);
    const Lib3MFPackage p = exportAndRead("box.3mf");
    ASSERT_EQ(p.objects.size(), 1u);
    const Lib3MFPackage::Object& o = p.objects[0];
    ASSERT_EQ(o.vertices.size(), s_boxPoints.size());
    // Exact equality, index by index: the package keeps the file's vertices in their order,
    // without merging or dropping any.
    for (size_t i = 0; i < s_boxPoints.size(); ++i)
        EXPECT_EQ(o.vertices[i], turned(s_boxPoints[i])) << i;
    EXPECT_EQ(o.triangles.size(), 12u);
    EXPECT_TRUE(o.manifold);
    std::vector<std::array<Point, 3>> triangles;
    for (const auto& t : o.triangles)
        triangles.push_back({o.vertices[t[0]], o.vertices[t[1]], o.vertices[t[2]]});
    expectOutward(triangles);

    // A negative height mirrors the scene: its triangles still face outwards.
    plugin.call("DeclareHeight", nullptr, -8);
    // A mirror image reverses each winding unless the export turns the corners back. The check
    // against the centre (4, 1, 4) works here as well because that point is inside the mirrored
    // box too.
    const Lib3MFPackage mirrored = exportAndRead("mirrored.3mf");
    ASSERT_EQ(mirrored.objects.size(), 1u);
    EXPECT_TRUE(mirrored.objects[0].manifold);
    triangles.clear();
    for (const auto& t : mirrored.objects[0].triangles)
        triangles.push_back({mirrored.objects[0].vertices[t[0]], mirrored.objects[0].vertices[t[1]],
                             mirrored.objects[0].vertices[t[2]]});
    expectOutward(triangles);
}

TEST_F(Export3MF, DeclaredMetadataGoesIntoThePackage)
{
    declare({mesh("box.orv", s_boxPoints, s_boxFaces)});
    plugin.call("DeclareHeight", nullptr, 8);
    // Other names and texts without '=' change nothing.
    for (const char* bad : {"Author=me", "Designer", "=x", "designer=me"})
        EXPECT_EQ(plugin.call("DeclareMetadata", bad), -1.0f) << bad;
    // The refused texts before were an unknown name, one without '=', an empty name and a known
    // name in the wrong case. Of the two designers accepted now, the later one replaces the
    // earlier.
    ASSERT_EQ(plugin.call("DeclareMetadata", "Designer=first"), 0.0f);
    ASSERT_EQ(plugin.call("DeclareMetadata", "Designer=A. Sculptor"), 0.0f);
    ASSERT_EQ(plugin.call("DeclareMetadata", "Title=Bust"), 0.0f);
    ASSERT_EQ(plugin.call("DeclareMetadata", "Description=to take back"), 0.0f);
    // Nothing after the '=' takes that entry back, so the package must hold no Description.
    ASSERT_EQ(plugin.call("DeclareMetadata", "Description="), 0.0f);
    const Lib3MFPackage p = exportAndRead("named.3mf");
    // Compares the whole map, so an entry left over from a refused text would fail the test as
    // surely as a missing one.
    EXPECT_EQ(p.metadata,
              (std::map<std::string, std::string>{
                  {"Application", Qv3MFExport::s_application}, {"Designer", "A. Sculptor"}, {"Title", "Bust"}}));
    ASSERT_EQ(p.objects.size(), 1u);
    // The declared title names the scene's single object too; without one the name comes from the
    // first mesh's file, as the plain package below shows.
    EXPECT_EQ(p.objects[0].name, "Bust");
    // A null text takes back all: the title is the first mesh's name again.
    ASSERT_EQ(plugin.call("DeclareMetadata", nullptr), 0.0f);
    const Lib3MFPackage plain = exportAndRead("plain.3mf");
    EXPECT_EQ(plain.metadata,
              (std::map<std::string, std::string>{{"Application", Qv3MFExport::s_application}, {"Title", "box"}}));
}

TEST_F(Export3MF, TheUpAxisTurnsTheStlAsThe3MFAndOnlyOnRequest)
{
    declare({mesh("box.orv", s_boxPoints, s_boxFaces)});
    plugin.call("DeclareHeight", nullptr, 8);
    // Written before any axis is declared, as the reference that the export with Y up must match
    // byte for byte.
    ASSERT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("default.stl").c_str()), 0.0f);
    EXPECT_EQ(plugin.call("DeclareUpAxis", "z"), 0.0f);
    // The refused axis and the null text leave z in force: the export that follows them is the one
    // checked for Z up.
    EXPECT_EQ(plugin.call("DeclareUpAxis", "x"), -1.0f);
    EXPECT_EQ(plugin.call("DeclareUpAxis", nullptr), -1.0f);
    ASSERT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("z.stl").c_str()), 0.0f);
    // A capital letter is accepted as well as the small one used for z.
    EXPECT_EQ(plugin.call("DeclareUpAxis", "Y"), 0.0f);
    ASSERT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("y.stl").c_str()), 0.0f);
    EXPECT_EQ(TempDir::read(dir.file("y.stl")), TempDir::read(dir.file("default.stl")));

    StlFile stl;
    ASSERT_TRUE(stl.parse(TempDir::read(dir.file("z.stl"))));
    ASSERT_EQ(stl.count, 12u);
    // Sets, because an STL file repeats a corner for each triangle that meets there: the 36
    // corners of 12 triangles come down to the box's 8 points.
    std::set<Point> expected, written;
    for (const QvVector3f& p : s_boxPoints)
        expected.insert(turned(p));
    std::vector<std::array<Point, 3>> triangles;
    for (const StlTriangle& t : stl.triangles) {
        std::array<Point, 3> corners;
        for (int c = 0; c < 3; ++c) {
            corners[c] = {t.corner[c][0], t.corner[c][1], t.corner[c][2]};
            written.insert(corners[c]);
        }
        // Keeps the corners in the order written, since that order carries the winding
        // expectOutward judges.
        triangles.push_back(corners);
        // The facet normal points the way the winding does.
        const Point n = cross(corners[0], corners[1], corners[2]);
        EXPECT_GT(n[0] * t.normal[0] + n[1] * t.normal[1] + n[2] * t.normal[2], 0.0f);
    }
    EXPECT_EQ(written, expected);
    expectOutward(triangles);
}

TEST_F(Export3MF, DeclaredFilesAreNamedObjectsWithTheirColoursAsDeclared)
{
    const std::vector<uint32_t> colours = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,
                                           0xFFD0E0F0, 0xFF000000, 0xFFFFFFFF, 0xFF123456};
    // The subfolder shows that an object's name is the file's name without its path.
    std::filesystem::create_directories(dir.file("a"));
    const std::string first = mesh("a/first.orv", s_boxPoints, s_boxFaces, colours);
    // Points without a face: this file must add neither an object nor vertices to the packages
    // below.
    const std::string none = mesh("no faces.orv", s_boxPoints, {});
    // Just the last extension is cut from the name, leaving second.v2. The single triangle uses
    // three of the eight vertices.
    const std::string second = mesh("second.v2.orv", s_boxPoints, {{0, 1, 2, -1}}, colours);
    declare({first, none, second});
    plugin.call("DeclareHeight", nullptr, 8);

    // By default one object, named by the first mesh, of both meshes' triangles.
    const Lib3MFPackage scene = exportAndRead("scene.3mf");
    ASSERT_EQ(scene.objects.size(), 1u);
    EXPECT_EQ(scene.objects[0].name, "first");
    // Twelve triangles of the box and one of the second mesh.
    EXPECT_EQ(scene.objects[0].triangles.size(), 13u);
    // Eight vertices from each mesh that has faces. Those that no triangle of the second mesh uses
    // are kept.
    EXPECT_EQ(scene.objects[0].vertices.size(), 16u);
    EXPECT_EQ(scene.buildItems, std::vector<uint32_t>{scene.objects[0].id});
    EXPECT_EQ(scene.objects[0].type, 1u);

    for (double bad : {2.0, -1.0, 0.5})
        EXPECT_EQ(plugin.call("DeclareObjectsApart", nullptr, bad), -1.0f) << bad;
    ASSERT_EQ(plugin.call("DeclareObjectsApart", nullptr, 1), 0.0f);
    Lib3MFPackage plain = exportAndRead("plain.3mf");
    ASSERT_EQ(plain.objects.size(), 2u);
    EXPECT_EQ(plain.objects[0].name, "first");
    EXPECT_EQ(plain.objects[1].name, "second.v2");
    EXPECT_EQ(plain.buildItems, (std::vector<uint32_t>{plain.objects[0].id, plain.objects[1].id}));
    // The files carry colours, but the package takes them in once DeclareExportVertexColors says
    // so, further down.
    EXPECT_FALSE(plain.objects[0].hasColours);

    // A scene without a triangle makes no package.
    declare({none});
    EXPECT_EQ(plugin.call("Export3MFAllDeclaredOrv", dir.file("empty.3mf").c_str()), -1.0f);
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.3mf")));
    EXPECT_EQ(plugin.logLines.back(), "Export3MFAllDeclaredOrv: no triangle to write; no package is made");
    // Brings back the three files, since the list held just the mesh without faces.
    declare({first, none, second});

    plugin.call("DeclareExportVertexColors", "yes");
    Lib3MFPackage coloured = exportAndRead("coloured.3mf");
    ASSERT_EQ(coloured.objects.size(), 2u);
    for (const Lib3MFPackage::Object& o : coloured.objects) {
        ASSERT_TRUE(o.hasColours) << o.name;
        // Vertices keep the file's order within each object, so a triangle's index leads straight
        // to the colour given for that corner. The mask drops the alpha byte: 0xFF102030 is
        // compared as 0x102030.
        for (size_t t = 0; t < o.triangles.size(); ++t)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(o.colours[t][c], colours[o.triangles[t][c]] & 0xFFFFFFu);
    }
}

// orvtool's textures on its samples, as the demo declares them: each packed as its kind, byte for
// byte, its object textured.
TEST_F(Export3MF, OrvtoolsTexturesArePackedAsTheirKinds)
{
    const std::string tool = Command::quoted(QV_ORVTOOL_PATH) + " ";
    for (const std::string& line :
         {"sample cube " + dir.file("cube.orv"), "sample sphere " + dir.file("sphere.orv"),
          "texture checker " + dir.file("checker.png"), "texture marble " + dir.file("marble.jpg")})
        ASSERT_EQ(Command::run(tool + line).status, 0) << line;
    // A texture goes to the file added last, so each SetTextureFileNameForLastOrv has to follow
    // its own AddOneOrvFile.
    plugin.call("StartDeclareOrvFiles");
    plugin.call("AddOneOrvFile", dir.file("cube.orv").c_str());
    plugin.call("SetTextureFileNameForLastOrv", dir.file("checker.png").c_str());
    plugin.call("AddOneOrvFile", dir.file("sphere.orv").c_str());
    plugin.call("SetTextureFileNameForLastOrv", dir.file("marble.jpg").c_str());
    plugin.call("EndDeclareOrvFiles");
    plugin.call("DeclareObjectsApart", nullptr, 1);

    const Lib3MFPackage p = exportAndRead("textured.3mf");
    ASSERT_EQ(p.objects.size(), 2u);
    const char* const files[] = {"checker.png", "marble.jpg"};
    for (size_t i = 0; i < 2; ++i) {
        const Lib3MFPackage::Object& o = p.objects[i];
        ASSERT_TRUE(o.hasTexture) << o.name;
        // The texture must be present before the lookup, because at() throws on a missing key.
        ASSERT_EQ(p.textures.count(o.textureId), 1u);
        const Lib3MFPackage::Texture& t = p.textures.at(o.textureId);
        // The loop's order gives the expected kinds: 1 for the PNG file at index 0, 2 for the JPEG
        // at index 1.
        EXPECT_EQ(t.contentType, static_cast<int>(i + 1)) << t.path;
        // Equal bytes mean the image file is copied into the package as it is, not decoded and
        // encoded again.
        EXPECT_EQ(t.bytes, TempDir::readBytes(dir.file(files[i]))) << t.path;
    }
}

// A scanned mesh: lib3mf reads back each triangle's corners as the Z-up STL export writes them.
TEST_F(Export3MF, TheStanfordBunnyReadsBackAsTheZUpStlPlacesIt)
{
    const std::string orv = dir.file("bunny.orv");
    std::string why;
    // The mesh may not be at hand on this machine; why then holds the reason shown with the skip.
    if (!StanfordBunny::writeOrv(orv, why))
        GTEST_SKIP() << why;
    declare({orv});
    plugin.call("DeclareHeight", nullptr, 80);
    plugin.call("DeclareBinaryOrASCII", "binary");
    // Puts the STL in the package's frame, so the two can be compared corner by corner without a
    // turn in the test.
    plugin.call("DeclareUpAxis", "z");
    ASSERT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("bunny.stl").c_str()), 0.0f);
    StlFile stl;
    ASSERT_TRUE(stl.parse(TempDir::read(dir.file("bunny.stl"))));

    const Lib3MFPackage p = exportAndRead("bunny.3mf");
    ASSERT_EQ(p.objects.size(), 1u);
    const Lib3MFPackage::Object& o = p.objects[0];
    EXPECT_EQ(o.name, "bunny");
    EXPECT_EQ(o.vertices.size(), 1839u);
    // 3674 is 2 x 1839 - 4, the number of triangles of a closed surface of the sphere's kind with
    // 1839 vertices.
    ASSERT_EQ(o.triangles.size(), 3674u);
    // The loops below walk both lists with one index, so the counts must agree first.
    ASSERT_EQ(stl.triangles.size(), o.triangles.size());
    // The package starts at the placed low corner, every coordinate moved by it in float.
    float low[3] = {INFINITY, INFINITY, INFINITY};
    // Finds the smallest x, y and z over all corners. They are taken apart from each other, so low
    // need not be a corner of the mesh.
    for (const StlTriangle& t : stl.triangles)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                low[k] = std::min(low[k], t.corner[c][k]);
    float top = 0;
    for (size_t t = 0; t < o.triangles.size(); ++t)
        for (int c = 0; c < 3; ++c) {
            const Point& v = o.vertices[o.triangles[t][c]];
            const float* corner = stl.triangles[t].corner[c];
            // The same triangle index on both sides: the two exports must write the faces in one
            // order. The difference is taken in float, as the package does, so equality can be
            // exact.
            EXPECT_EQ(v, (Point{corner[0] - low[0], corner[1] - low[1], corner[2] - low[2]})) << t << " " << c;
            top = std::max(top, v[2]);
        }
    // The allowance is one float step at 80, that is 2^-17 or about 7.6e-6 mm.
    EXPECT_LE(std::fabs(top - 80.0f), std::nextafter(80.0f, 100.0f) - 80.0f);
}

TEST_F(Export3MF, AnUnreadableTextureIsLoggedAndAFailedWriteKeepsTheEarlierFile)
{
    OrvFileBuilder file;
    // Six quads with four corners each need 24 texture coordinates. They are given so that the
    // texture file is the one thing lacking.
    file.points(s_boxPoints).face4(s_boxFaces).uv4(std::vector<QvVector2f>(24, QvVector2f(0.25f, 0.5f))).end();
    const std::string path = dir.file("box.orv");
    ASSERT_TRUE(file.writeTo(path));
    // A FIFO with no writer would hold an open for reading, and the host with it, for ever.
    std::filesystem::create_directory(dir.file("folder.png"));
    // Permission bits 0600 let this user open the FIFO, so it is its kind and not a lack of rights
    // that the export has to notice.
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    for (const char* texture : {"missing.png", "folder.png", "fifo.png"}) {
        SCOPED_TRACE(texture);
        // Declared afresh for each texture, so that a name set in the previous round cannot carry
        // over.
        declare({path});
        plugin.call("SetTextureFileNameForLastOrv", dir.file(texture).c_str());
        // The export still succeeds: a texture that cannot be read costs the texture and a line in
        // the log, not the package.
        const Lib3MFPackage p = exportAndRead("box.3mf");
        ASSERT_EQ(p.objects.size(), 1u);
        EXPECT_FALSE(p.objects[0].hasTexture);
        EXPECT_TRUE(p.textures.empty());
        EXPECT_NE(std::find(plugin.logLines.begin(), plugin.logLines.end(),
                            "Export3MFAllDeclaredOrv: cannot read the texture " + dir.file(texture) + "; " + path +
                                " is written without it"),
                  plugin.logLines.end());
    }

    EXPECT_EQ(plugin.call("Export3MFAllDeclaredOrv", dir.file("no/folder/out.3mf").c_str()), -1.0f);
    const std::string earlier = dir.write("out.3mf", "earlier");
    // The package needs more than 300 bytes, so writing it breaks off part way. The function given
    // returns 0 when the export answered -1 as it should, and that becomes the status tested next.
    const int status = runWithFileSizeLimit(
        300, [&] { return plugin.call("Export3MFAllDeclaredOrv", earlier.c_str()) == -1.0f ? 0 : 1; });
    EXPECT_EQ(status, 0);
    // The failed export must leave the former content whole, neither cut short nor partly
    // replaced.
    EXPECT_EQ(TempDir::read(earlier), "earlier");
}

TEST_F(Export3MF, AHeightWhosePlacementIsNotFiniteMakesNoPackageAndIsLogged)
{
    const std::string path = mesh("box.orv", s_boxPoints, s_boxFaces);
    declare({path});
    const std::string earlier = dir.write("out.3mf", "earlier");
    // 1e300 and 1e40 are finite as double but past the largest float, about 3.4e38, so the placed
    // coordinates are what fails and not the declared number.
    for (double height : {std::nan(""), double(INFINITY), 1e300, 1e40}) {
        SCOPED_TRACE(height);
        plugin.call("DeclareHeight", nullptr, height);
        // Emptied each round so that the line found below was written by this export and not by
        // the one before.
        plugin.logLines.clear();
        EXPECT_EQ(plugin.call("Export3MFAllDeclaredOrv", earlier.c_str()), -1.0f);
        EXPECT_EQ(TempDir::read(earlier), "earlier");
        EXPECT_NE(std::find(plugin.logLines.begin(), plugin.logLines.end(),
                            "Export3MFAllDeclaredOrv: " + path +
                                " has coordinates that are not finite numbers, or farther than 1e9 mm, once placed; "
                                "no package is made"),
                  plugin.logLines.end());
    }
    plugin.call("DeclareHeight", nullptr, 8);
    // The refusals leave nothing behind: a usable height makes the package again, over the same
    // file.
    EXPECT_EQ(exportAndRead("out.3mf").objects.size(), 1u);
}

TEST_F(Export3MF, DeclaredFilamentsPaintThePackageAndABadDeclarationChangesNothing)
{
    // The four vertices at the back are red and the four at the front nearly white, so the scene
    // has two distinct colours to choose filaments from.
    const std::string path = mesh("box.orv", s_boxPoints, s_boxFaces,
                                  {0xD01010, 0xD01010, 0xD01010, 0xD01010, 0xF0F0F0, 0xF0F0F0, 0xF0F0F0, 0xF0F0F0});
    declare({path});
    plugin.call("DeclareExportVertexColors", "yes");
    // The rows run in order and depend on it: a refused row expects the filaments of the last
    // accepted one. painted is the end of the log line, "chosen" where the colours are picked from
    // the scene, or null where no such line may appear.
    const struct {
        const char* text;
        double value;
        float result;
        const char* painted;
    } cases[] = {
        {"#d01010 #f0f0f0", 0, 0.0f, " #D01010 #F0F0F0"},
        {"#abcdef", 0, 0.0f, " #ABCDEF"},
        // Chosen from the box's colours: two, the same both times.
        {nullptr, 2, 0.0f, "chosen"},
        {"config", 2, 0.0f, "chosen"},
        {"", 0, 0.0f, nullptr},
        {"#f0f0f0 #d01010 config", 0, 0.0f, " #F0F0F0 #D01010"},
        // Refused, the declaration before them kept.
        {nullptr, 1, -1.0f, " #F0F0F0 #D01010"},
        {nullptr, 17, -1.0f, " #F0F0F0 #D01010"},
        {nullptr, 2.5, -1.0f, " #F0F0F0 #D01010"},
        {nullptr, -2, -1.0f, " #F0F0F0 #D01010"},
        {nullptr, std::nan(""), -1.0f, " #F0F0F0 #D01010"},
        {"config", 0, -1.0f, " #F0F0F0 #D01010"},
        {"#d01010 #f0f0f", 0, -1.0f, " #F0F0F0 #D01010"},
        {"red", 0, -1.0f, " #F0F0F0 #D01010"},
    };
    // Lives across the rows: it keeps the first line with picked colours, for the later row that
    // asks for two again to match.
    std::string chosen;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " " + std::to_string(c.value));
        EXPECT_EQ(plugin.call("DeclareFilaments", c.text, c.value), c.result);
        plugin.logLines.clear();
        // The export succeeds in the refused rows as well, since a bad declaration leaves the
        // earlier one in use.
        EXPECT_EQ(plugin.call("Export3MFAllDeclaredOrv", dir.file("box.3mf").c_str()), 0.0f);
        const auto line = std::find_if(plugin.logLines.begin(), plugin.logLines.end(), [](const std::string& l) {
            return l.find("triangles painted with the filaments") != std::string::npos;
        });
        // With the filaments taken back, the export must say nothing of painting.
        if (!c.painted) {
            EXPECT_EQ(line, plugin.logLines.end());
            continue;
        }
        ASSERT_NE(line, plugin.logLines.end());
        const std::string head = "Export3MFAllDeclaredOrv: triangles painted with the filaments";
        if (std::string(c.painted) != "chosen") {
            // The colours are logged in capitals whatever the case declared: #d01010 becomes
            // #D01010.
            EXPECT_EQ(*line, head + c.painted);
            continue;
        }
        // Two colours, each a space, a '#' and six digits, add 2 x 8 characters to the head. The
        // length settles how many were picked without fixing which.
        EXPECT_EQ(line->size(), head.size() + 2 * 8) << *line;
        if (chosen.empty())
            chosen = *line;
        EXPECT_EQ(*line, chosen);
    }
}

TEST(Export3MFSlicer, ReadsTheClosedSamplesAsManifoldAtTheirPlacedSize)
{
    // The slicer is optional, and the test is skipped without it. It does not use the fixture, so
    // it runs even where lib3mf is missing.
    if (Command::run("command -v prusa-slicer").status != 0)
        GTEST_SKIP() << "prusa-slicer is not installed (Debian package prusa-slicer)";
    TempDir dir;
    PluginLoader plugin;
    for (const char* sample : {"cube", "sphere", "torus"}) {
        const std::string orv = dir.file(std::string(sample) + ".orv");
        ASSERT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample " + sample + " " + orv).status, 0);
        plugin.call("StartDeclareOrvFiles");
        plugin.call("AddOneOrvFile", orv.c_str());
        plugin.call("DeclareHeight", nullptr, 20);
        const std::string out = dir.file(std::string(sample) + ".3mf");
        ASSERT_EQ(plugin.call("Export3MFAllDeclaredOrv", out.c_str()), 0.0f);
        const Command info = Command::run("prusa-slicer --info " + Command::quoted(out) + " 2>/dev/null");
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("manifold = yes"), std::string::npos) << sample << "\n" << info.out;
        // The placed height, along Z.
        const size_t at = info.out.find("size_z = ");
        // Asserted before use, since npos plus an offset would point outside the text.
        ASSERT_NE(at, std::string::npos) << info.out;
        // The 9 skips "size_z = ", and atof stops at the end of the number.
        EXPECT_NEAR(std::atof(info.out.c_str() + at + 9), 20.0, 1e-4) << sample;
    }
}

namespace {

// orvtool's two-colour torus, declared with its colours at a height of 20.
void declareTwoColourTorus(TempDir& dir, PluginLoader& plugin)
{
    // Returns nothing so that ASSERT can be used. A fatal failure leaves this function alone,
    // however: the calling test carries on and fails on its own checks.
    const std::string orv = dir.file("torus.orv");
    ASSERT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample two-colour-torus " + orv).status, 0);
    plugin.call("StartDeclareOrvFiles");
    plugin.call("AddOneOrvFile", orv.c_str());
    plugin.call("SetTextureFileNameForLastOrv", "");
    plugin.call("EndDeclareOrvFiles");
    plugin.call("DeclareExportVertexColors", "yes");
    plugin.call("DeclareHeight", nullptr, 20);
}

} // namespace

// The sculpture's colours printed: the two-colour torus sliced with as many extruders as
// filaments changes tools, and each extruder's filament follows its half of the torus.
TEST(Export3MFSlicer, PrintsTheFilamentsAsPainted)
{
    if (Command::run("command -v prusa-slicer").status != 0)
        GTEST_SKIP() << "prusa-slicer is not installed (Debian package prusa-slicer)";
    TempDir dir;
    PluginLoader plugin;
    declareTwoColourTorus(dir, plugin);
    // Slices a package and returns the G-code, written beside it. The list of nozzle diameters
    // sets the number of extruders: "0.4,0.4" is two, "0.4" is one.
    const auto slice = [&](const std::string& package, const std::string& nozzles) {
        const std::string gcode = package + ".gcode";
        const Command r = Command::run("prusa-slicer --export-gcode -o " + Command::quoted(gcode) +
                                       " --nozzle-diameter " + nozzles + " " + Command::quoted(package) + " 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        return TempDir::read(gcode);
    };
    ASSERT_EQ(plugin.call("DeclareFilaments", "#d01010 #f0f0f0"), 0.0f);
    const std::string painted = dir.file("painted.3mf");
    ASSERT_EQ(plugin.call("Export3MFAllDeclaredOrv", painted.c_str()), 0.0f);
    const std::string gcode = slice(painted, "0.4,0.4");
    // The line break before T0 and T1 ties the match to a tool command at the start of a line, not
    // to the same letters inside a comment.
    EXPECT_NE(gcode.find("\nT0"), std::string::npos);
    EXPECT_NE(gcode.find("\nT1"), std::string::npos);
    double used[2] = {0, 0};
    const size_t at = gcode.find("; filament used [mm] = ");
    ASSERT_NE(at, std::string::npos);
    // Both numbers must be read, one per extruder; a single figure would mean that the slicer used
    // one extruder.
    ASSERT_EQ(std::sscanf(gcode.c_str() + at, "; filament used [mm] = %lf, %lf", &used[0], &used[1]), 2);
    // Half of the torus each, within a tenth.
    EXPECT_NEAR(used[0] / (used[0] + used[1]), 0.5, 0.05) << used[0] << " " << used[1];

    // Null with 0 takes the filaments back. The same torus sliced for one extruder must then hold
    // no change to a second tool.
    ASSERT_EQ(plugin.call("DeclareFilaments", nullptr, 0), 0.0f);
    const std::string plain = dir.file("plain.3mf");
    ASSERT_EQ(plugin.call("Export3MFAllDeclaredOrv", plain.c_str()), 0.0f);
    EXPECT_EQ(slice(plain, "0.4").find("\nT1"), std::string::npos);
}

// The preview of a painted scene shows the filaments' colours, shaded, and nothing else.
TEST(Export3MFPreview, ShowsThePaintedFilaments)
{
    if (!OutsidePng::available())
        GTEST_SKIP() << "no outside PNG reader (python3)";
    TempDir dir;
    PluginLoader plugin;
    declareTwoColourTorus(dir, plugin);
    // Declares the filaments, draws a preview 128 pixels wide and returns two pixel counts: pure
    // red, and grey. Each call declares anew, so the calls do not depend on each other.
    const auto count = [&](const char* filaments, double n) {
        EXPECT_EQ(plugin.call("DeclareFilaments", filaments, n), 0.0f);
        const std::string png = dir.file("preview.png");
        EXPECT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", png.c_str(), 128), 0.0f);
        OutsidePng picture;
        std::string error;
        EXPECT_TRUE(picture.read(png, error)) << error;
        // Pure reds, and greys other than the background's.
        std::array<int, 2> pixels = {0, 0};
        // The scene is fitted with a margin, so the corner pixel shows the background.
        const uint32_t background = picture.at(0, 0);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t c = picture.at(x, y);
                const int r = OutsidePng::red(c), g = OutsidePng::green(c), b = OutsidePng::blue(c);
                // Light scales the three channels together, so a red filament keeps green and blue
                // at 0 however dark its side. Pixels on an edge mix with the background or the
                // other colour and drop out of this count.
                pixels[0] += r > 0 && g == 0 && b == 0;
                pixels[1] += c != background && r == g && g == b;
            }
        return pixels;
    };
    const std::array<int, 2> painted = count("#ff0000 #ffffff", 0);
    // Out of 128 x 128 = 16384 pixels, enough to show that a large area was painted and not a few
    // stray pixels.
    EXPECT_GT(painted[0], 1000);
    EXPECT_GT(painted[1], 1000);
    // Unpainted, the sample's own red has some green and blue.
    EXPECT_EQ(count(nullptr, 0)[0], 0);
    EXPECT_EQ(count("#ff0000 #0000ff", 0)[1], 0) << "the white half nearer the red than the blue";

    // Chosen from the scene, the preview paints with the filaments the package chose.
    ASSERT_EQ(plugin.call("DeclareFilaments", nullptr, 2), 0.0f);
    // Leaves in the log just the lines of the export that follows, from which the picked colours
    // are read.
    plugin.logLines.clear();
    ASSERT_EQ(plugin.call("Export3MFAllDeclaredOrv", dir.file("chosen.3mf").c_str()), 0.0f);
    const std::string head = "Export3MFAllDeclaredOrv: triangles painted with the filaments ";
    std::string chosen;
    // With 0 as its start position rfind matches at the very beginning or not at all, so this
    // tests for a prefix.
    for (const std::string& line : plugin.logLines)
        if (line.rfind(head, 0) == 0)
            chosen = line.substr(head.size());
    // Two colours of 7 characters and the space between them make 15.
    ASSERT_EQ(chosen.size(), 15u) << "two colours";
    std::string pictures[2];
    for (int given = 0; given < 2; ++given) {
        // The first round lets the preview pick two filaments itself; the second names the two the
        // package picked. Equal pictures then show that both exports pick alike.
        ASSERT_EQ(plugin.call("DeclareFilaments", given ? chosen.c_str() : nullptr, given ? 0 : 2), 0.0f);
        ASSERT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", dir.file("preview.png").c_str(), 128), 0.0f);
        // Read at once, because the next round writes to the same file.
        pictures[given] = TempDir::read(dir.file("preview.png"));
    }
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1]);
    // Without the fixture no TearDown restores the setting, and it would outlast this test.
    plugin.call("DeclareFilaments", nullptr, 0);
}

// The scene as the slicer takes it: one object in place by default, its meshes the object's named
// parts when the slicer writes it again; one object per mesh apart.
TEST(Export3MFSlicer, KeepsTheSceneWholeAndInPlaceUnlessApart)
{
    if (Command::run("command -v prusa-slicer").status != 0)
        GTEST_SKIP() << "prusa-slicer is not installed (Debian package prusa-slicer)";
    TempDir dir;
    PluginLoader plugin;
    plugin.call("StartDeclareOrvFiles");
    for (const char* sample : {"cube", "sphere", "torus"}) {
        const std::string orv = dir.file(std::string(sample) + ".orv");
        ASSERT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample " + sample + " " + orv).status, 0);
        plugin.call("AddOneOrvFile", orv.c_str());
        plugin.call("SetTextureFileNameForLastOrv", "");
    }
    plugin.call("DeclareHeight", nullptr, 30);
    // Counts how often the report mentions number_of_facets, which the slicer prints once per
    // object. Searching on from at + 1 keeps the loop from finding the same place again.
    const auto objects = [](const std::string& info) {
        size_t n = 0;
        for (size_t at = info.find("number_of_facets"); at != std::string::npos;
             at = info.find("number_of_facets", at + 1))
            ++n;
        return n;
    };
    // Both forms come from the one declared scene; just the setting changes between the rounds.
    for (int apart : {0, 1}) {
        plugin.call("DeclareObjectsApart", nullptr, apart);
        const std::string out = dir.file("scene" + std::to_string(apart) + ".3mf");
        ASSERT_EQ(plugin.call("Export3MFAllDeclaredOrv", out.c_str()), 0.0f);
        const Command info = Command::run("prusa-slicer --info " + Command::quoted(out) + " 2>/dev/null");
        ASSERT_EQ(info.status, 0) << info.err;
        // Three meshes are three objects when apart and a single one otherwise.
        EXPECT_EQ(objects(info.out), apart ? 3u : 1u) << info.out;
        if (!apart) {
            // In place: the scene's placed box, from the origin.
            EXPECT_NE(info.out.find("min_x = 0.000000\nmin_y = 0.000000\nmin_z = 0.000000"), std::string::npos)
                << info.out;
            EXPECT_NE(info.out.find("size_z = 30.000000"), std::string::npos) << info.out;
            // The triangles of all three samples together, which shows that no mesh was lost when
            // they were joined into one object.
            EXPECT_NE(info.out.find("number_of_facets = 3456"), std::string::npos) << info.out;
            const std::string again = dir.file("again.3mf");
            // The slicer loads the package and writes its own. The names of the parts in that
            // second file show what it understood of the first.
            const Command written =
                Command::run("prusa-slicer --export-3mf -o " + Command::quoted(again) + " " + Command::quoted(out));
            ASSERT_EQ(written.status, 0) << written.err;
            const Command config =
                Command::run("unzip -p " + Command::quoted(again) + " Metadata/Slic3r_PE_model.config");
            for (const char* part : {"cube", "sphere", "torus"})
                EXPECT_NE(config.out.find("key=\"name\" value=\"" + std::string(part) + "\""), std::string::npos)
                    << part << "\n"
                    << config.out;
        }
    }
    // Puts back the default, which the second round changed.
    plugin.call("DeclareObjectsApart", nullptr, 0);
}

namespace {

// The picture read by the decoder of its own: its size, the background in its corners, the box's
// red where the scene's box projects, at its centre.
void expectRedBoxPicture(const std::string& path, int size)
{
    OutsidePng png;
    std::string error;
    ASSERT_TRUE(png.read(path, error)) << error;
    ASSERT_EQ(png.width, size);
    ASSERT_EQ(png.height, size);
    // The four corner pixels: 0 and size - 1 in both directions. The view's margin keeps the box
    // clear of them at any of the sizes tested.
    for (int x : {0, size - 1})
        for (int y : {0, size - 1})
            EXPECT_EQ(png.at(x, y), 0xEEF1F4u) << x << " " << y;
    const uint32_t centre = png.at(size / 2, size / 2);
    // The light is at least 0.3, so the darkest side of 0xD02020 has a red near 62 and a green and
    // blue near 10. The gap of about 52 stays above 40 for each way the side may face.
    EXPECT_GT(OutsidePng::red(centre), OutsidePng::green(centre) + 40) << std::hex << centre;
    EXPECT_GT(OutsidePng::red(centre), OutsidePng::blue(centre) + 40) << std::hex << centre;
}

} // namespace

TEST_F(Export3MF, TheThumbnailAndThePreviewShowTheScene)
{
    if (!OutsidePng::available())
        GTEST_SKIP() << "python3 is not installed (Debian package python3)";
    // One colour word for each vertex, all the same, so the whole box is red whichever side the
    // view shows at the centre.
    declare({mesh("box.orv", s_boxPoints, s_boxFaces, std::vector<uint32_t>(s_boxPoints.size(), 0xFFD02020u))});
    plugin.call("DeclareHeight", nullptr, 8);
    plugin.call("DeclareExportVertexColors", "yes");
    const std::string unzip = "unzip -p " + Command::quoted(dir.file("box.3mf")) + " ";
    std::vector<std::string> thumbnails, previews;
    // Draws everything without workers and then with four, to compare the bytes. The second round
    // overwrites both files, so each result is read into memory first.
    for (int workers : {0, 4}) {
        plugin.call("DeclareWorkerThreads", nullptr, workers);
        exportAndRead("box.3mf");
        thumbnails.push_back(Command::run(unzip + "Metadata/thumbnail.png").out);
        // A size of 0 asks for the default, which is the 512 pixels expected further down.
        ASSERT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", dir.file("preview.png").c_str(), 0), 0.0f);
        previews.push_back(TempDir::read(dir.file("preview.png")));
    }
    plugin.call("DeclareWorkerThreads", nullptr, 0);
    // Compared inside EXPECT_TRUE, so a failure does not print the binary content of two pictures.
    EXPECT_TRUE(thumbnails[0] == thumbnails[1]);
    EXPECT_TRUE(previews[0] == previews[1]);
    EXPECT_NE(Command::run(unzip + "_rels/.rels")
                  .out.find("Target=\"/Metadata/thumbnail.png\" Id=\"rel1\" "
                            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\""),
              std::string::npos);
    // Written out again because the reader of pictures takes a path, while the thumbnail so far is
    // the output of unzip.
    dir.write("thumbnail.png", thumbnails[0]);
    expectRedBoxPicture(dir.file("thumbnail.png"), 256);
    expectRedBoxPicture(dir.file("preview.png"), 512);
    ASSERT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", dir.file("small.png").c_str(), 100), 0.0f);
    expectRedBoxPicture(dir.file("small.png"), 100);

    // Without the thumbnail, no picture and no relationship to one.
    for (double bad : {2.0, -1.0, 0.5})
        EXPECT_EQ(plugin.call("DeclareThumbnail", nullptr, bad), -1.0f) << bad;
    ASSERT_EQ(plugin.call("DeclareThumbnail", nullptr, 0), 0.0f);
    exportAndRead("box.3mf");
    // Back to the default right after the export, since the setting outlives the test and TearDown
    // does not cover it.
    plugin.call("DeclareThumbnail", nullptr, 1);
    EXPECT_EQ(Command::run(unzip + "Metadata/thumbnail.png").status, 11) << "no such entry";
    // The relationship has to go together with the picture, or the package would point to a part
    // it does not hold.
    EXPECT_EQ(Command::run(unzip + "_rels/.rels").out.find("thumbnail"), std::string::npos);

    // A bad size, a file that cannot be made and a scene with nothing to draw: -1, the earlier
    // file kept.
    for (double bad : {-1.0, 2049.0, 1.5})
        EXPECT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", dir.file("preview.png").c_str(), bad), -1.0f) << bad;
    // A missing path is refused like a bad size, even though the size of 0 is a valid one.
    EXPECT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", nullptr, 0), -1.0f);
    EXPECT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", dir.file("no/folder/p.png").c_str(), 0), -1.0f);
    // Replaces the declared box by a mesh of points alone, so there is nothing to draw.
    declare({mesh("points.orv", s_boxPoints, {})});
    EXPECT_EQ(plugin.call("ExportPreviewAllDeclaredOrv", dir.file("preview.png").c_str(), 0), -1.0f);
    // The file still holds the last good preview, the one drawn with four workers, after the bad
    // sizes and the empty scene that were all aimed at it.
    EXPECT_TRUE(TempDir::read(dir.file("preview.png")) == previews[1]);
}
