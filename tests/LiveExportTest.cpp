// The live-mesh export: the host's current mesh, read through the bridge state, written by the
// STL and VRML writers.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "QvSTLExport.h"
#include "QvVRMLExport.h"
#include "SimulatedHost.h"
#include "StlFile.h"
#include "TempDir.h"
#include "YaldirHelper.h"

namespace {

// Live mesh arrays in simulated host memory, named by the bridge state as init would.
struct LiveMesh : ::testing::Test {
    SimulatedHost host;
    TempDir dir;

    // The bridge state is static and outlives the fixture, so it is cleared on both sides of a
    // test: no test starts with another's arrays, and no pointer into this fixture's host memory
    // is left behind once the host is gone.
    void SetUp() override { YaldirHelper::clear(); }
    void TearDown() override { YaldirHelper::clear(); }

    // Copies the values byte for byte, so T has to be trivially copyable, and returns the native
    // address of the copy, the form in which the bridge state holds its arrays.
    template <class T>
    T* array(const std::vector<T>& values)
    {
        // The 16 extra bytes keep the request above zero for an empty vector.
        const uint32_t at = host.alloc(static_cast<uint32_t>(values.size() * sizeof(T) + 16));
        std::memcpy(host.native(at), values.data(), values.size() * sizeof(T));
        return reinterpret_cast<T*>(host.native(at));
    }

    void vertices(const std::vector<float>& xyz)
    {
        // Three floats make a vertex, so nine give a count of 3. The count is set together with
        // the array; tests that want the two to disagree write the fields themselves.
        YaldirHelper::s_numVertices = static_cast<int>(xyz.size() / 3);
        YaldirHelper::s_verticesFlt32 = array(xyz);
    }
    void faces(const std::vector<int32_t>& indices)
    {
        // Each face takes four indices, with -1 in the fourth place for a triangle: {0, 1, 2, -1,
        // 0, 1, 2, 3} is two faces, a triangle and a quad.
        YaldirHelper::s_numFaces = static_cast<int>(indices.size() / 4);
        YaldirHelper::s_faces = array(indices);
    }
    void importedTransform(const std::vector<float>& scale, const std::vector<float>& offset)
    {
        YaldirHelper::s_importedScaleFactor = array(scale);
        YaldirHelper::s_importedOffset = array(offset);
    }

    std::string stl(bool binary, const QvMatrix4f* matrix = nullptr)
    {
        // Each call reuses this path, so the text is read back before the next export overwrites
        // it.
        const std::string path = dir.file("live.stl");
        // No matrix selects the overload without one, which lets a test compare both entry points.
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(matrix ? exportYMeshToSTL(path.c_str(), *matrix, binary) : exportYMeshToSTL(path.c_str(), binary));
        return TempDir::read(path);
    }
    std::string vrml(const char* texture, bool colours, const QvMatrix4f& matrix = QvMatrix4f::m_identity)
    {
        const std::string path = dir.file("live.wrl");
        EXPECT_TRUE(exportYMeshToVRML(path.c_str(), matrix, texture, colours));
        return TempDir::read(path);
    }
};

} // namespace

TEST_F(LiveMesh, FixedPointVertices)
{
    YaldirHelper::s_numVertices = 1;
    // Fixed-point vertices carry 16 fraction bits: 65536 / 65536 = 1, -131072 / 65536 = -2 and
    // 32768 / 65536 = 0.5.
    YaldirHelper::s_verticesFix32 = array(std::vector<int32_t>{65536, -131072, 32768});
    float out[3] = {9, 9, 9};
    YaldirHelper::getVertex(0, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[2], 0.5f);
    // With neither a float nor a fixed-point array, both getters must leave the caller's values
    // alone even though the count still says 1. One check after the two calls covers both.
    YaldirHelper::s_verticesFix32 = nullptr;
    float untouched[3] = {7, 7, 7};
    YaldirHelper::getVertex(0, untouched);
    YaldirHelper::getTransformedVertex(0, untouched);
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST_F(LiveMesh, ImportedScaleAndOffsetAreUndoneForStlOnly)
{
    vertices({3, 5, 9, 3, 5, 9, 3, 5, 9});
    faces({0, 1, 2, -1});
    // The STL export takes the offset off and then divides by the scale: x is (3 - 1) / 2 = 1 and
    // z is (9 - 1) / 4 = 2. A scale of 0 does not divide, so y is just 5 - 1 = 4. VRML keeps 3 5
    // 9.
    importedTransform({2, 0, 4}, {1, 1, 1});
    StlFile file;
    ASSERT_TRUE(file.parse(stl(true)));
    ASSERT_EQ(file.count, 1u);
    EXPECT_EQ(file.triangles[0].corner[0][0], 1.0f);
    EXPECT_EQ(file.triangles[0].corner[0][1], 4.0f);
    EXPECT_EQ(file.triangles[0].corner[0][2], 2.0f);
    EXPECT_NE(vrml("", false).find("      point [ 3.000000 5.000000 9.000000,\n"), std::string::npos);
}

TEST_F(LiveMesh, MatrixUnlessItIsTheIdentity)
{
    vertices({1, 0, 0, 0, 1, 0, 0, 0, 1});
    faces({0, 1, 2, -1});
    QvMatrix4f scale;
    scale.setScale(QvVector3f(2, 2, 2));
    const std::string text = stl(false, &scale);
    EXPECT_NE(text.find("vertex 2 0 0 \n"), std::string::npos) << text;
    // Passing the identity has to give the same text, byte for byte, as passing no matrix.
    EXPECT_EQ(stl(false, &QvMatrix4f::m_identity), stl(false));
    EXPECT_NE(vrml("", false, scale).find("point [ 2.000000 0.000000 0.000000,"), std::string::npos);
}

TEST_F(LiveMesh, TextureCoordinatesOfEveryCorner)
{
    vertices({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    faces({0, 1, 2, -1, 0, 1, 2, 3});
    std::vector<float> uv;
    for (int i = 0; i < 16; ++i)
        uv.push_back(static_cast<float>(i) / 16.0f);
    // A link holds four corners of two floats, for triangles too, so two links use all 16 values.
    YaldirHelper::s_numUVLinks = 2;
    YaldirHelper::s_uvLinksFlt32 = array(uv);
    const std::string text = vrml("/tex/skin.jpg", false);
    EXPECT_NE(text.find("url \"skin.jpg\""), std::string::npos);
    // Both coordinates are written as one minus their value. The first pair, 0 and 0.0625, becomes
    // 1 and 0.9375; the last, 0.875 and 0.9375, becomes 0.125 and 0.0625.
    EXPECT_NE(text.find("\n    texCoord TextureCoordinate { \n      point [ 1.000000 0.937500,\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("         0.125000 0.062500]\n    } \n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    coordIndex [ 0, 1, 2, -1,\n      0, 1, 2, 3]\n"), std::string::npos) << text;
    // Texture indices count corner slots, four to a face, so the second face starts at 4. Slot 3,
    // the triangle's unused corner, is written as a point but not named here.
    EXPECT_NE(text.find("      texCoordIndex [ 0, 1, 2, -1,\n        4, 5, 6, 7]\n"), std::string::npos) << text;
    // Counts line ends from the node's opening line until the next line starts with its closing
    // brace, which makes one per point.
    size_t points = 0;
    for (size_t at = text.find("texCoord TextureCoordinate");
         (at = text.find('\n', at + 1)) != std::string::npos && text.compare(at + 1, 5, "    }") != 0;)
        ++points;
    EXPECT_EQ(points, 8u);
}

TEST_F(LiveMesh, OneTriangleWithFixedPointTextureCoordinates)
{
    YaldirHelper::s_numVertices = 3;
    YaldirHelper::s_verticesFix32 = array(std::vector<int32_t>{0, 0, 0, 65536, 0, 0, 0, 65536, 0});
    faces({0, 1, 2, -1});
    YaldirHelper::s_numUVLinks = 1;
    // Texture coordinates have 24 fraction bits, unlike the vertices' 16: 8388608 / 16777216 =
    // 0.5, and one minus that is 0.5 again.
    YaldirHelper::s_uvLinksFix32 = array(std::vector<int32_t>(8, 8388608));
    const std::string text = vrml("", false);
    EXPECT_NE(text.find("      point [ 0.500000 0.500000,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      texCoordIndex [ 0, 1, 2]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    coordIndex [ 0, 1, 2]\n"), std::string::npos) << text;
}

TEST_F(LiveMesh, VertexColoursOnRequest)
{
    vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
    faces({0, 1, 2, -1});
    // Eight bytes per vertex, 24 for three. The colour starts at byte 4 in the order blue, green,
    // red, so 0, 128, 255 is written as 1, 128/255, 0.
    std::vector<uint8_t> attribs(24, 0);
    attribs[4] = 0;
    attribs[5] = 128;
    attribs[6] = 255;
    YaldirHelper::s_numVertexAttribs = 3;
    YaldirHelper::s_vertexAttribs = array(attribs);
    const std::string text = vrml("", true);
    char first[96];
    std::snprintf(first, sizeof first, "      color [\n        %f %f %f, \n", 1.0, 128 / 255.0, 0.0);
    EXPECT_NE(text.find(first), std::string::npos) << text;
    EXPECT_NE(text.find("        0.000000 0.000000 0.000000] \n    }\n  } \n} \n"), std::string::npos) << text;
    EXPECT_EQ(vrml("", false).find("color"), std::string::npos);
}

TEST_F(LiveMesh, NoMeshAndBadFaces)
{
    // An empty mesh is still a successful export: an 80-byte header of spaces and a triangle count
    // of zero.
    EXPECT_EQ(stl(true), std::string(80, ' ') + std::string(4, '\0'));
    EXPECT_EQ(stl(false), "solid object0 \nendsolid object0 \n");
    EXPECT_EQ(vrml("", false), std::string(QvVRMLExport::s_head) +
                                   "\nShape { \n\n  geometry IndexedFaceSet { \n  } \n} \n" + QvVRMLExport::s_tail);

    // A vertex count without a vertex array: the faces name no vertex and are left out.
    YaldirHelper::s_numVertices = 3;
    faces({0, 1, 2, -1});
    EXPECT_EQ(stl(true), std::string(80, ' ') + std::string(4, '\0'));
    EXPECT_EQ(vrml("", false).find("coord"), std::string::npos);

    vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Only the first face is usable. The second names vertex 9; the third is a quad whose last
    // index, 3, equals the vertex count and is just out of range. It is dropped whole, not cut
    // down to a triangle.
    faces({0, 1, 2, -1, 0, 1, 9, -1, 2, 1, 0, 3});
    StlFile file;
    ASSERT_TRUE(file.parse(stl(true)));
    EXPECT_EQ(file.count, 1u);
    EXPECT_NE(vrml("", false).find("    coordIndex [ 0, 1, 2]\n"), std::string::npos);
}

TEST_F(LiveMesh, ArraysThatHostMemoryDoesNotBackFailTheExport)
{
    // Each case names one array that runs into memory with no access; the reads fault inside
    // the guard. The STL export reads no texture coordinates or colours, the VRML export no
    // imported transform.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture and get the host as an argument.
        void (*spoil)(SimulatedHost& host);
        bool stlFails, vrmlFails;
    };
    const Case cases[] = {
        {"vertices", [](SimulatedHost&) { YaldirHelper::s_numVertices = 1 << 20; }, true, true},
        {"faces", [](SimulatedHost&) { YaldirHelper::s_numFaces = 1 << 20; }, true, true},
        {"imported scale",
         [](SimulatedHost& h) {
             YaldirHelper::s_importedScaleFactor = reinterpret_cast<float*>(h.native(SimulatedHost::kNoAccess));
         },
         true, false},
        {"texture coordinates",
         [](SimulatedHost& h) {
             YaldirHelper::s_numUVLinks = 1;
             YaldirHelper::s_uvLinksFlt32 = reinterpret_cast<float*>(h.native(SimulatedHost::kNoAccess));
         },
         false, true},
        {"colours",
         [](SimulatedHost& h) {
             YaldirHelper::s_numVertexAttribs = 3;
             YaldirHelper::s_vertexAttribs = h.native(SimulatedHost::kNoAccess);
         },
         false, true},
    };
    const std::string stlPath = dir.file("live.stl"), vrmlPath = dir.file("live.wrl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: each case starts from a good mesh, and the spoiling comes last
        // because vertices() and faces() would reset the counts it changes.
        YaldirHelper::clear();
        vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
        faces({0, 1, 2, -1});
        // A file left by an earlier case that succeeded would make the existence checks below
        // meaningless.
        std::filesystem::remove(stlPath);
        std::filesystem::remove(vrmlPath);
        c.spoil(host);
        EXPECT_EQ(exportYMeshToSTL(stlPath.c_str(), true), !c.stlFails);
        // Colours are requested in every case; otherwise the spoiled colour array would not be
        // read and its case would not fail.
        EXPECT_EQ(exportYMeshToVRML(vrmlPath.c_str(), QvMatrix4f::m_identity, "", true), !c.vrmlFails);
        EXPECT_EQ(std::filesystem::exists(stlPath), !c.stlFails);
        EXPECT_EQ(std::filesystem::exists(vrmlPath), !c.vrmlFails);
        // A failed export leaves no temporary file behind.
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(files, static_cast<size_t>(!c.stlFails) + static_cast<size_t>(!c.vrmlFails));
    }
}

TEST_F(LiveMesh, OutputThatCannotBeCreated)
{
    // The parent directory does not exist; the export has to report failure and not create it.
    EXPECT_FALSE(exportYMeshToSTL(dir.file("missing/a.stl").c_str(), true));
    EXPECT_FALSE(exportYMeshToVRML(dir.file("missing/a.wrl").c_str(), QvMatrix4f::m_identity, "", false));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}
