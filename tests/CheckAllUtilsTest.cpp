// CheckAllDeclaredOrv through the loaded plug-in: the result block, the results, and the
// placement it shares with the export.
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CheckAllUtils.h"
#include "OrvFileBuilder.h"
#include "PluginLoader.h"
#include "StlFile.h"
#include "TempDir.h"

namespace {

// A corner tetrahedron with three legs of length 1, so its volume is 1/6. Scaled by a height of h
// it becomes h cubed over 6, which keeps the expected figures easy to work out.
const std::vector<QvVector3f> kTetraPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Wound counter-clockwise seen from outside, with -1 as the fourth index of a triangle. The
// slanted side comes last, so dropping the last face opens the surface along that side's three
// edges.
const std::vector<std::array<int32_t, 4>> kTetraFaces = {{0, 2, 1, -1}, {0, 1, 3, -1}, {0, 3, 2, -1}, {1, 2, 3, -1}};
// Three right-angled sides of 1/2 each make 1.5, and the slanted side, equilateral with edges of
// sqrt(2), adds sqrt(3)/2: about 2.366 in all.
const double kTetraArea = 1.5 + std::sqrt(3.0) / 2;

// Four of these bytes read as an int32_t are negative, so a field left unwritten cannot pass for a
// count.
constexpr unsigned char kCanary = 0xCD;

// The caller's result block. It may be larger than the size told to the plug-in, so that a write
// past that size lands in memory the test owns and can inspect.
struct Block {
    std::vector<char> bytes;
    explicit Block(size_t size) : bytes(size, static_cast<char>(kCanary)) {}
    // Offsets are in bytes. The copy by memcpy reads the value without needing the char buffer to
    // be aligned or aliased as an integer.
    int32_t count(int offset) const
    {
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    float measure(int offset) const
    {
        float v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    // Looks at the bytes from offset to the end of the allocation, not of the size told to the
    // plug-in. The cast to unsigned matters where char is signed: 0xCD would read as -51 and
    // differ from 205.
    bool untouchedFrom(size_t offset) const
    {
        for (size_t i = offset; i < bytes.size(); ++i)
            if (static_cast<unsigned char>(bytes[i]) != kCanary)
                return false;
        return true;
    }
};

struct CheckAll : ::testing::Test {
    TempDir dir;
    PluginLoader plugin;

    // A failed write is an EXPECT because the fatal ASSERT macros return without a value and
    // cannot stand in a function that returns a string.
    std::string file(const std::string& name, const std::vector<QvVector3f>& points,
                     const std::vector<std::array<int32_t, 4>>& faces)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(OrvFileBuilder().points(points).face4(faces).end().writeTo(path));
        return path;
    }

    // Starts a new list each time, so a test may declare several scenes in turn. The order of
    // paths matters: check's value counts files from 1 in this order.
    void declare(const std::vector<std::string>& paths, double height)
    {
        plugin.call("StartDeclareOrvFiles");
        for (const std::string& p : paths)
            plugin.call("AddOneOrvFile", p.c_str());
        plugin.call("DeclareHeight", nullptr, height);
    }

    // A value of 0 asks for the whole scene, 1 and up for one declared file. A negative size
    // passes the block's real size; a smaller one shows where the plug-in stops writing.
    float check(Block& block, double value = 0, int size = -1)
    {
        return plugin.call("CheckAllDeclaredOrv", nullptr, value, block.bytes.data(),
                           size < 0 ? static_cast<int>(block.bytes.size()) : size);
    }
};

} // namespace

TEST_F(CheckAll, WritesTheNineFieldsInOrderAndNothingPastThem)
{
    // Placed to height 2, the tetrahedron is scaled by 2: 8 times the volume, 4 times the area.
    declare({file("tetra.orv", kTetraPoints, kTetraFaces)}, 2);
    // Nine fields of 4 bytes take 36; the last 4 bytes are there to catch an overrun.
    Block block(40);
    EXPECT_EQ(check(block), 1.0f);
    EXPECT_EQ(block.count(CheckAllUtils::s_triangles), 4);
    EXPECT_EQ(block.count(CheckAllUtils::s_shells), 1);
    EXPECT_EQ(block.count(CheckAllUtils::s_openEdges), 0);
    EXPECT_EQ(block.count(CheckAllUtils::s_nonManifoldEdges), 0);
    EXPECT_EQ(block.count(CheckAllUtils::s_flippedEdges), 0);
    EXPECT_EQ(block.count(CheckAllUtils::s_degenerateTriangles), 0);
    EXPECT_FLOAT_EQ(block.measure(CheckAllUtils::s_volume), 8.0f / 6);
    EXPECT_FLOAT_EQ(block.measure(CheckAllUtils::s_area), static_cast<float>(4 * kTetraArea));
    EXPECT_EQ(block.count(CheckAllUtils::s_selfIntersectingTriangles), 0);
    EXPECT_TRUE(block.untouchedFrom(36));
    // Ties the two block sizes to the ends of their last fields: the area closes the short block,
    // the self-intersection count the full one.
    EXPECT_EQ(CheckAllUtils::s_area + 4, CheckAllUtils::s_blockSize);
    EXPECT_EQ(CheckAllUtils::s_selfIntersectingTriangles + 4, CheckAllUtils::s_fullBlockSize);

    // Two tetrahedra in one file, the second moved into the first: its three sides at the corner
    // cross the first's slanted side. Printable with a warning; a block of 32 to 35 bytes gets the
    // eight fields alone.
    std::vector<QvVector3f> points = kTetraPoints;
    std::vector<std::array<int32_t, 4>> faces = kTetraFaces;
    // Walks the constant, not points, since push_back may reallocate the vector it is walking. The
    // moved corner (0.25, 0.25, 0.25) has a coordinate sum of 0.75, below the slanted side's 1,
    // and so lies inside the first tetrahedron.
    for (const QvVector3f& p : kTetraPoints)
        points.push_back({p.x + 0.25f, p.y + 0.25f, p.z + 0.25f});
    // The second tetrahedron's corners follow the first's four, hence the shift by 4; the closing
    // -1 is a marker and is not shifted.
    for (const auto& f : kTetraFaces)
        faces.push_back({f[0] + 4, f[1] + 4, f[2] + 4, -1});
    declare({file("two.orv", points, faces)}, 1);
    for (int size : {32, 35, 36}) {
        Block sized(40);
        EXPECT_EQ(check(sized, 0, size), 1.0f) << size;
        EXPECT_EQ(sized.count(CheckAllUtils::s_triangles), 8) << size;
        EXPECT_TRUE(sized.untouchedFrom(size < 36 ? 32 : 36)) << size;
        if (size == 36) {
            // Three sides of the second tetrahedron and the one slanted side of the first: each
            // triangle counts once, however many it crosses.
            EXPECT_EQ(sized.count(CheckAllUtils::s_selfIntersectingTriangles), 4);
        }
    }
}

TEST_F(CheckAll, ChecksTheSceneOrOneFile)
{
    // An open tetrahedron (one face missing) beside a closed one, and a third with a flipped face.
    std::vector<std::array<int32_t, 4>> open(kTetraFaces.begin(), kTetraFaces.end() - 1);
    std::vector<std::array<int32_t, 4>> flipped = kTetraFaces;
    // Swapping two corners reverses the face, so its three edges run the same way as in the
    // neighbouring faces: three flipped edges, none open.
    flipped[0] = {0, 1, 2, -1};
    declare({file("closed.orv", kTetraPoints, kTetraFaces), file("open.orv", kTetraPoints, open),
             file("flipped.orv", kTetraPoints, flipped)},
            1);
    struct Case {
        double value;
        float result;
        int triangles, shells, open, flipped;
    };
    // The first row is the scene and sums the other three: 4 + 3 + 4 triangles, a shell each, 3
    // open and 3 flipped edges. The flipped file fails the check yet still has a volume, as its
    // surface is closed.
    const Case cases[] = {{0, 0.0f, 11, 3, 3, 3}, {1, 1.0f, 4, 1, 0, 0}, {2, 0.0f, 3, 1, 3, 0}, {3, 0.0f, 4, 1, 0, 3}};
    for (const Case& c : cases) {
        Block block(32);
        EXPECT_EQ(check(block, c.value), c.result) << c.value;
        // An open surface has no volume.
        EXPECT_EQ(std::isnan(block.measure(CheckAllUtils::s_volume)), c.open > 0) << c.value;
        EXPECT_EQ(block.count(CheckAllUtils::s_triangles), c.triangles) << c.value;
        EXPECT_EQ(block.count(CheckAllUtils::s_shells), c.shells) << c.value;
        EXPECT_EQ(block.count(CheckAllUtils::s_openEdges), c.open) << c.value;
        EXPECT_EQ(block.count(CheckAllUtils::s_flippedEdges), c.flipped) << c.value;
    }
}

TEST_F(CheckAll, RefusalsWriteNothing)
{
    const std::string good = file("tetra.orv", kTetraPoints, kTetraFaces);
    const std::string bad = dir.write("bad.orv", "not a mesh file");
    declare({good, bad}, 1);
    EXPECT_EQ(plugin.call("CheckAllDeclaredOrv", nullptr, 0, nullptr, 32), -1.0f);
    // With two files declared, 3 is past the end and 2 is the file that cannot be read; the others
    // are negative, fractional, not finite or far out of range.
    for (double value : {3.0, -1.0, 0.5, 2.0, double(NAN), double(INFINITY), 1e300}) {
        Block block(32);
        EXPECT_EQ(check(block, value), -1.0f) << value;
        EXPECT_TRUE(block.untouchedFrom(0)) << value;
    }
    Block shortBlock(32);
    // One byte less than the eight fields need: the call refuses the block instead of filling in
    // what fits.
    EXPECT_EQ(check(shortBlock, 0, 31), -1.0f);
    EXPECT_TRUE(shortBlock.untouchedFrom(0));
    // The unreadable file is left out of the scene.
    Block scene(32);
    EXPECT_EQ(check(scene, 0), 1.0f);
    EXPECT_EQ(scene.count(CheckAllUtils::s_triangles), 4);

    // No file at all, and files of which none can be read, both give -1 for the scene, unlike a
    // file that is read but holds no triangle.
    for (const std::vector<std::string>& files : {std::vector<std::string>{}, {bad, dir.file("missing.orv")}}) {
        declare(files, 1);
        Block block(32);
        EXPECT_EQ(check(block), -1.0f) << files.size();
        EXPECT_TRUE(block.untouchedFrom(0));
    }
}

TEST_F(CheckAll, AFileWithFacesButNoPointsIsReadWithNoTriangles)
{
    // The face indices refer to points the file lacks. The result is 0 (not printable), not -1
    // (refused), and the volume is 0 rather than the NaN of an open surface.
    declare({file("empty.orv", {}, kTetraFaces)}, 1);
    Block block(32);
    EXPECT_EQ(check(block), 0.0f);
    EXPECT_EQ(block.count(CheckAllUtils::s_triangles), 0);
    EXPECT_EQ(block.measure(CheckAllUtils::s_volume), 0.0f);
}

TEST_F(CheckAll, PlacesTheFilesAsTheExportDoes)
{
    // Two meshes with corners that use the whole mantissa: the volume and the box of the written
    // STL's corners, computed here in double, are the block's.
    std::vector<QvVector3f> points;
    std::vector<std::array<int32_t, 4>> faces;
    for (int i = 0; i < 4; ++i)
        points.push_back({kTetraPoints[i].x * 1.2345678f + 0.1234567f, kTetraPoints[i].y * 3.1415927f - 2.7182817f,
                          kTetraPoints[i].z * 0.7071067f + 9.8765432f});
    const std::string a = file("a.orv", points, kTetraFaces);
    // Changes the points in place, which is why a.orv has to be written first.
    for (QvVector3f& p : points)
        p = {p.x * 0.5f + 7.77f, p.y * 1.5f, p.z};
    // The quad 0 2 1 3 stands for the first two triangles of kTetraFaces, so the surface stays
    // closed and the splitting of quads is covered too.
    const std::string b = file("b.orv", points, {{0, 2, 1, 3}, {0, 3, 2, -1}, {1, 2, 3, -1}});
    declare({a, b}, 37.3);
    Block block(32);
    EXPECT_EQ(check(block), 1.0f);

    plugin.call("DeclareBinaryOrASCII", "binary");
    ASSERT_EQ(plugin.call("ExportSTLAllDeclaredOrv", dir.file("out.stl").c_str()), 0.0f);
    StlFile stl;
    ASSERT_TRUE(stl.parse(TempDir::read(dir.file("out.stl"))));
    double volume = 0;
    for (const StlTriangle& t : stl.triangles) {
        const auto& p = t.corner;
        // Sums the signed volumes of the tetrahedra from the origin to each triangle, a . (b x c)
        // / 6. The casts make each product a double, so the reference carries no float rounding
        // beyond the corners' own.
        volume += (p[0][0] * (static_cast<double>(p[1][1]) * p[2][2] - static_cast<double>(p[1][2]) * p[2][1]) +
                   p[0][1] * (static_cast<double>(p[1][2]) * p[2][0] - static_cast<double>(p[1][0]) * p[2][2]) +
                   p[0][2] * (static_cast<double>(p[1][0]) * p[2][1] - static_cast<double>(p[1][1]) * p[2][0])) /
                  6;
    }
    EXPECT_EQ(block.count(CheckAllUtils::s_triangles), static_cast<int32_t>(stl.count));
    EXPECT_NEAR(block.measure(CheckAllUtils::s_volume), volume, 1e-6 * volume);
    // Rules out a pass on a scene that has collapsed to nothing, or one turned inside out.
    EXPECT_GT(volume, 100.0);
}

TEST_F(CheckAll, ZeroAreaIsJudgedAfterPlacement)
{
    // A tiny height leaves corners whose float cross products underflow to zero: degenerate, which
    // warns but prints, as the volume is still positive in double (below the block's float).
    declare({file("tetra.orv", kTetraPoints, kTetraFaces)}, 1e-30);
    Block block(32);
    // Edges near 1e-30 give products near 1e-60, below the smallest float of about 1.4e-45, so all
    // four areas become zero. At the later height of 1e-10 the products are near 1e-20, which a
    // float holds.
    EXPECT_EQ(check(block), 1.0f);
    EXPECT_EQ(block.count(CheckAllUtils::s_degenerateTriangles), 4);
    declare({file("tetra.orv", kTetraPoints, kTetraFaces)}, 1e-10);
    EXPECT_EQ(check(block), 1.0f);
    EXPECT_EQ(block.count(CheckAllUtils::s_degenerateTriangles), 0);
}

TEST(CheckAllUtils, CountsSaturateAtTheIntMaximum)
{
    EXPECT_EQ(CheckAllUtils::saturated(0), 0);
    // The ull suffix makes the sums here unsigned 64-bit; with plain int, INT32_MAX + 1 below
    // would overflow before the call.
    EXPECT_EQ(CheckAllUtils::saturated(INT32_MAX - 1ull), INT32_MAX - 1);
    EXPECT_EQ(CheckAllUtils::saturated(INT32_MAX), INT32_MAX);
    EXPECT_EQ(CheckAllUtils::saturated(INT32_MAX + 1ull), INT32_MAX);
    EXPECT_EQ(CheckAllUtils::saturated(UINT64_MAX), INT32_MAX);
}
