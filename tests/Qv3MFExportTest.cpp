// Qv3MFExport: packages read back by lib3mf, which nobody on the team wrote, exactly: objects,
// names, vertices, triangles, colours and textures; the same bytes whatever the number of
// workers; failures that keep the earlier file.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Command.h"
#include "FileSizeLimit.h"
#include "Lib3MFPackage.h"
#include "Qv3MFExport.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

// Builds small meshes in memory, writes them with Qv3MFExport and compares the package with
// results worked out here from the same arrays. A test sets the writer's options, calls
// startExportYMeshes, adds meshes with writeYMesh or addMesh, and ends with endExportYMeshes,
// which makes the package or refuses it. readBack() then loads the file through lib3mf, while
// expectedTriangles(), placedLow() and expectedFilament() give the values to compare with. The
// tests of failures look instead at the status of each mesh and at whether an earlier file kept
// its content. Tests on the Package fixture are skipped where lib3mf is not installed.
struct Mesh {
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    QvArray<uint32_t> colours;
};

// A grid of n x n quads whose coordinates use the whole float mantissa, with texture
// coordinates and colours; then a triangle, a face outside the vertices, a quad whose second
// triangle names one vertex twice and a triangle with a repeated vertex.
Mesh grid(int n)
{
    Mesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Vertex i of row j has the index j * (n + 1) + i, so grid(5) has 36 vertices. The
            // faces below and the colours rely on that order.
            m.vertices.push_back(QvVector3f(static_cast<float>(i) * 0.1371f + 1e-3f / (1 + j),
                                            std::sin(static_cast<float>(i + 3 * j)) * 3.3333f,
                                            static_cast<float>(j) * -0.7071f));
            // The three channels step differently with i and j, so a colour taken from the wrong
            // vertex shows. The top byte is set to FF and is masked off where colours are
            // compared.
            m.colours.push_back(
                static_cast<uint32_t>(0xFF000000u | (i * 37 % 256) << 16 | (j * 11 % 256) << 8 | ((i + j) % 256)));
        }
    const auto face = [&](int a, int b, int c, int d) {
        for (int v : {a, b, c, d})
            m.faces.push_back(v);
        // One pair for each of the four slots, a triangle's unused one included, so uvs stays as
        // long as faces. faces already has this face's four entries here, so the first face gets u
        // = 4 / 7919 and each later face a larger one; in a big grid u passes 1.
        for (int k = 0; k < 4; ++k)
            m.uvs.push_back(QvVector2f(static_cast<float>(m.faces.size()) / 7919.0f, 0.3f * static_cast<float>(k)));
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The four corners go round the quad: for n = 2 the first one is 0, 1, 4, 3.
            const int a = j * (n + 1) + i;
            face(a, a + 1, a + n + 2, a + n + 1);
        }
    // Of the four additional faces two triangles survive: this one, and 0, 1, n + 2 from the quad.
    // The face naming vertices.size() is just one past the end, the quad's other half is 0, n + 2,
    // n + 2, and 3, 3, 4 repeats a vertex. grid(n) therefore exports 2 n n + 2 triangles, 52 for
    // grid(5).
    face(0, 1, n + 1, -1);
    face(0, 1, static_cast<int>(m.vertices.size()), -1);
    face(0, 1, n + 2, n + 2);
    face(3, 3, 4, -1);
    return m;
}

// A closed cube of side size from corner, its quads wound outwards, each vertex with a colour.
Mesh cube(QvVector3f corner, float size)
{
    Mesh m;
    for (int i = 0; i < 8; ++i) {
        // Vertices 0 to 3 go round the low z side and 4 to 7 stand above them in the same order.
        const float x = (i == 1 || i == 2 || i == 5 || i == 6) ? size : 0;
        const float y = (i == 2 || i == 3 || i == 6 || i == 7) ? size : 0;
        const float z = i >= 4 ? size : 0;
        m.vertices.push_back(QvVector3f(corner.x + x, corner.y + y, corner.z + z));
        m.colours.push_back(0xFF000000u | static_cast<uint32_t>(0x102030 * (i + 1)));
    }
    // Seen from outside, each quad runs counterclockwise: 0, 3, 2, 1 has its normal along -z, away
    // from the cube. The volume and manifold checks depend on it. uvs stays empty, so a test that
    // needs a texture adds its own.
    for (int v : {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5})
        m.faces.push_back(v);
    return m;
}

// The triangles the package should hold, worked out here from the faces: a quad is a, b, c and
// a, c, d; faces outside the vertices and triangles with a repeated vertex are left out. Each
// triangle comes with its corners' slots in the face.
struct Expected {
    std::vector<std::array<uint32_t, 3>> triangles;
    // Positions in the whole faces array, not 0 to 3 within a face, so that they index uvs
    // directly. Entry t belongs to triangles[t].
    std::vector<std::array<int, 3>> corners;
};

Expected expectedTriangles(const Mesh& m)
{
    Expected e;
    const int n = static_cast<int>(m.vertices.size());
    for (size_t k = 0; k < m.faces.size() / 4; ++k) {
        const int* f = m.faces.data() + 4 * k;
        bool inside = true;
        // Only the fourth slot may be -1. Another negative index, or one equal to n, drops the
        // whole face and not just the half that uses it.
        for (int i = 0; i < 4; ++i)
            inside = inside && (i == 3 && f[3] == -1 ? true : f[i] >= 0 && f[i] < n);
        if (!inside)
            continue;
        // Slots and not vertices, since the texture coordinates go by slot and the vertex indices
        // follow from them.
        std::vector<std::array<int, 3>> split = {{0, 1, 2}};
        if (f[3] != -1)
            split.push_back({0, 2, 3});
        for (const auto& s : split) {
            const int a = f[s[0]], b = f[s[1]], c = f[s[2]];
            // Tested on each half separately: of a quad 0, 1, 7, 7 the first triangle stays and 0,
            // 7, 7 goes.
            if (a == b || b == c || a == c)
                continue;
            e.triangles.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
            // For example, the second half of face 3 has the slots 12, 14 and 15.
            e.corners.push_back(
                {static_cast<int>(4 * k) + s[0], static_cast<int>(4 * k) + s[1], static_cast<int>(4 * k) + s[2]});
        }
    }
    return e;
}

// Real images, as the image libraries make them; and one that is a PNG by its first bytes only.
const std::string s_png =
    TestImages::text(TestImages::png(TestImages::picture(4, 4, [](int x, int y) { return 0x102030u * (x + 4 * y); })));
// Different bytes from s_png, so that comparing a package's texture tells which of two files was
// read.
const std::string s_otherPng =
    TestImages::text(TestImages::png(TestImages::picture(2, 3, [](int x, int y) { return 0x405060u * (x + y); })));
const std::string s_jpeg =
    TestImages::text(TestImages::jpeg(TestImages::picture(8, 8, [](int x, int) { return x < 4 ? 0xFF0000u : 0xFFu; })));
// The 8 bytes are the whole PNG signature: enough to pass for a PNG by its start, while decoding
// must fail on what follows.
const std::string s_fakePng = std::string("\x89PNG\r\n\x1a\n", 8) + "not really pixels, but a PNG by its first bytes";

// Its checks are EXPECTs, since a function with a result cannot use ASSERT; after a failed read
// the caller gets what there is, and its own count of objects stops the test.
Lib3MFPackage readBack(const std::string& path)
{
    Lib3MFPackage package;
    std::string error;
    EXPECT_TRUE(package.read(path, error)) << error;
    // The message is evaluated only when the check fails, thus only when there is a first warning
    // to show.
    EXPECT_TRUE(package.warnings.empty()) << package.warnings.front();
    return package;
}

// The low corner of the meshes' vertices placed by matrix: where a placed package starts.
QvVector3f placedLow(std::initializer_list<const QvArray<QvVector3f>*> meshes, const QvMatrix4f& matrix)
{
    // Infinity gives way to the first finite coordinate, on each axis by itself, so the corner may
    // be made of three different vertices.
    QvVector3f low(INFINITY, INFINITY, INFINITY);
    for (const QvArray<QvVector3f>* vertices : meshes)
        for (const QvVector3f& v : *vertices) {
            const QvVector3f p = matrix.multVec3f(v);
            for (int k = 0; k < 3; ++k)
                low[k] = std::min(low[k], p[k]);
        }
    return low;
}

// The object's vertices, from first on, are the mesh's, placed by matrix and moved by -origin in
// float, bit for bit.
void expectVertices(const Lib3MFPackage::Object& o, const QvArray<QvVector3f>& vertices, const QvMatrix4f* matrix,
                    QvVector3f origin = QvVector3f(0, 0, 0), size_t first = 0)
{
    // At least, not exactly: a scene's object holds the vertices of several meshes one after
    // another. A failing ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GE(o.vertices.size(), first + vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const QvVector3f p = matrix ? matrix->multVec3f(vertices[i]) : vertices[i];
        for (int k = 0; k < 3; ++k) {
            // Placed first and then moved, with the difference rounded to float, as the package
            // must have it; another order of the two would round differently.
            const float want = p[k] - origin[k];
            const float got = o.vertices[first + i][k];
            // memcmp compares the bits, so -0 and 0 count as different and a coordinate whose text
            // does not give back the same float fails.
            ASSERT_EQ(std::memcmp(&got, &want, 4), 0) << "vertex " << i << " axis " << k;
        }
    }
}

struct Package : ::testing::Test {
    TempDir dir;

    // googletest does not run the test's body when SetUp has skipped.
    void SetUp() override
    {
        if (!Lib3MFPackage::available())
            GTEST_SKIP() << "lib3mf is not installed (Debian package lib3mf-dev)";
    }
};

} // namespace

TEST_F(Package, ObjectsNamesVerticesAndTrianglesReadBackExactly)
{
    const Mesh a = grid(5);
    Mesh b = grid(2);
    // A mesh with a vertex and no faces: it is accepted, but it must leave neither an object nor a
    // trace in the common origin.
    Mesh empty;
    empty.vertices.push_back(QvVector3f(1, 2, 3));
    QvMatrix4f placement(2.5f, 0, 0, 1.25f, 0, 0, -2.5f, 7.0f, 0, 2.5f, 0, 0.5f, 0, 0, 0, 1);
    Qv3MFExport writer;
    // Here each mesh with triangles becomes an object of its own. The test of the whole scene
    // leaves m_apart alone and gets one object for all.
    writer.m_apart = true;
    writer.m_useMatrix = true;
    writer.m_matrix = placement;
    const std::string path = dir.file("scene.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    // The names carry the characters that XML reserves, so they come back intact only if they were
    // escaped on writing.
    EXPECT_TRUE(writer.writeYMesh(a.vertices, a.faces, nullptr, nullptr, "first & <best>", ""));
    EXPECT_TRUE(writer.writeYMesh(empty.vertices, empty.faces, nullptr, nullptr, "no faces", ""));
    EXPECT_TRUE(writer.writeYMesh(b.vertices, b.faces, nullptr, nullptr, "second \"one\"", ""));
    ASSERT_TRUE(writer.endExportYMeshes());

    const Lib3MFPackage p = readBack(path);
    EXPECT_EQ(p.unit, 1u);
    EXPECT_EQ(p.language, "en-US");
    ASSERT_EQ(p.objects.size(), 2u);
    EXPECT_EQ(p.objects[0].name, "first & <best>");
    EXPECT_EQ(p.objects[1].name, "second \"one\"");
    EXPECT_EQ(p.buildItems, (std::vector<uint32_t>{p.objects[0].id, p.objects[1].id}));
    const Mesh* meshes[] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        // Both objects are moved by the same corner, the lowest of a and b together, not each by
        // its own; otherwise the parts would shift against each other.
        expectVertices(p.objects[k], meshes[k]->vertices, &placement, placedLow({&a.vertices, &b.vertices}, placement));
        EXPECT_EQ(p.objects[k].type, 1u) << "open, but a model, as the slicers load only those";
        EXPECT_EQ(p.objects[k].triangles, expectedTriangles(*meshes[k]).triangles);
        EXPECT_FALSE(p.objects[k].hasColours);
        EXPECT_FALSE(p.objects[k].hasTexture);
    }
    EXPECT_TRUE(p.textures.empty());
}

TEST_F(Package, VertexColoursAndTexturesReadBackExactly)
{
    const Mesh m = grid(4);
    const std::string png = dir.write("skin.jpg", s_png); // a PNG whatever its name says
    const std::string jpeg = dir.write("picture", s_jpeg);
    const std::string text = dir.write("notes.png", "plain text");
    Qv3MFExport writer;
    writer.m_apart = true;
    const std::string path = dir.file("colours.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    // Texture coordinates without an image are of no use, so this mesh is expected to keep its
    // colours.
    EXPECT_TRUE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, &m.colours, "coloured", ""));
    // Given both colours and an image, the object read back has the texture and no colours.
    EXPECT_TRUE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, &m.colours, "png", png.c_str()));
    EXPECT_TRUE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, nullptr, "jpeg", jpeg.c_str()));
    // The same file by another name: one texture in the package.
    EXPECT_TRUE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, nullptr, "png again", ("Disk:" + png).c_str()));
    // A texture that is no image, or that the libraries cannot decode, or a CMYK JPEG, which 3MF
    // does not allow, leaves the mesh with its colours.
    EXPECT_FALSE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, &m.colours, "unreadable", text.c_str()));
    // false tells of the lost texture and not of a lost mesh: the object is still written, as the
    // count of eight below shows.
    EXPECT_FALSE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, &m.colours, "missing", dir.file("none.png").c_str()));
    EXPECT_FALSE(
        writer.writeYMesh(m.vertices, m.faces, &m.uvs, &m.colours, "fake", dir.write("f.png", s_fakePng).c_str()));
    const std::string cmyk = dir.write("cmyk.jpg", TestImages::text(TestImages::cmykJpeg()));
    // addMesh takes a function that lends a source to its callback instead of the arrays
    // themselves. Each call makes a new Held, so the package may open the mesh as often as it
    // needs to; m has to live until endExportYMeshes.
    const auto open = [&m](const std::function<void(QvMeshSource&)>& use) {
        QvMeshSource::Held source(m.vertices, m.faces, m.uvs, &m.colours);
        use(source);
        return true;
    };
    // Where writeYMesh gives a plain false, addMesh names the reason.
    EXPECT_EQ(writer.addMesh(open, false, true, "cmyk", cmyk.c_str()), Qv3MFExport::Written::textureCmyk);
    ASSERT_TRUE(writer.endExportYMeshes());

    const Lib3MFPackage p = readBack(path);
    // One object for each call in the order of the calls: 0 and 4 to 7 carry colours, 1 to 3 a
    // texture.
    ASSERT_EQ(p.objects.size(), 8u);
    const Expected e = expectedTriangles(m);
    for (int k : {0, 4, 5, 6, 7}) {
        const Lib3MFPackage::Object& o = p.objects[k];
        EXPECT_TRUE(o.hasColours) << o.name;
        EXPECT_FALSE(o.hasTexture) << o.name;
        // One entry for each triangle that was kept, so the faces left out must not leave gaps
        // that would shift the colours after them.
        ASSERT_EQ(o.colours.size(), e.triangles.size());
        for (size_t t = 0; t < e.triangles.size(); ++t)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(o.colours[t][c], m.colours[e.triangles[t][c]] & 0xFFFFFFu) << o.name << " " << t;
    }
    // The PNG that two meshes use counts once, and the images that were refused leave nothing
    // behind.
    ASSERT_EQ(p.textures.size(), 2u);
    for (int k : {1, 2, 3}) {
        const Lib3MFPackage::Object& o = p.objects[k];
        EXPECT_TRUE(o.hasTexture) << o.name;
        EXPECT_FALSE(o.hasColours) << o.name;
        ASSERT_EQ(o.uvs.size(), e.triangles.size());
        for (size_t t = 0; t < e.triangles.size(); ++t)
            for (int c = 0; c < 3; ++c) {
                // Found by slot and not by vertex, since a vertex has other texture coordinates in
                // each face around it.
                const QvVector2f uv = m.uvs[e.corners[t][c]];
                // The package holds both coordinates turned round, 1 - u and 1 - v. The comparison
                // is exact, so the written text has to give back the same float.
                ASSERT_EQ(o.uvs[t][2 * c], 1.0f - uv.x) << o.name << " " << t;
                ASSERT_EQ(o.uvs[t][2 * c + 1], 1.0f - uv.y) << o.name << " " << t;
            }
        ASSERT_EQ(p.textures.count(o.textureId), 1u);
        const Lib3MFPackage::Texture& t = p.textures.at(o.textureId);
        const std::string& bytes = k == 2 ? s_jpeg : s_png;
        // The image goes into the package byte for byte, not decoded and encoded again.
        EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), bytes);
        // The type follows the content: the PNG was stored under the name skin.jpg and is still
        // declared as one.
        EXPECT_EQ(t.contentType, k == 2 ? 2 : 1);
    }
    EXPECT_EQ(p.objects[1].textureId, p.objects[3].textureId);
}

// "Disk:a:skin.png" names a:skin.png in the current folder, and only that: the volume name is
// dropped once, not again from what is left.
TEST_F(Package, ATextureIsReadFromTheFileItsDeclaredNameNames)
{
    const std::filesystem::path before = std::filesystem::current_path();
    // The declared name is relative to the current folder, so the folder is changed for the export
    // and put back before the checks, as it belongs to the whole test process.
    std::filesystem::current_path(dir.path());
    dir.write("a:skin.png", s_png);
    // The file that would be opened if the name were cut at its second colon too. Its picture is
    // another one, so the comparison of bytes below tells the two apart.
    dir.write("skin.png", s_otherPng);
    const Mesh m = grid(2);
    Qv3MFExport writer;
    const std::string path = dir.file("volume.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    EXPECT_TRUE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, nullptr, "skin", "Disk:a:skin.png"));
    EXPECT_TRUE(writer.endExportYMeshes());
    std::filesystem::current_path(before);

    const Lib3MFPackage p = readBack(path);
    ASSERT_EQ(p.textures.size(), 1u);
    const std::vector<unsigned char>& bytes = p.textures.begin()->second.bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), s_png);
}

TEST_F(Package, BytesAreTheSameWithOneAndManyWorkersAndTheLimitsLowered)
{
    // Several pieces of every kind: vertices, colours and triangles.
    const Mesh m = grid(220);
    std::vector<std::string> packages;
    // Each count gets a writer of its own, and the packages are compared whole: pieces that finish
    // in another order must not end up in another order.
    for (int workers : {0, 1, 3, 16}) {
        Qv3MFExport writer;
        writer.m_workers = workers;
        const std::string path = dir.file("w" + std::to_string(workers) + ".3mf");
        ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
        writer.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "grid", "");
        ASSERT_TRUE(writer.endExportYMeshes());
        packages.push_back(TempDir::read(path));
    }
    for (size_t i = 1; i < packages.size(); ++i)
        EXPECT_TRUE(packages[i] == packages[0]) << "package " << i << " differs";
    const Lib3MFPackage p = readBack(dir.file("w16.3mf"));
    ASSERT_EQ(p.objects.size(), 1u);
    // Without m_useMatrix the vertices are neither placed nor moved to the origin, so they must
    // equal the mesh's own.
    expectVertices(p.objects[0], m.vertices, nullptr);
    EXPECT_EQ(p.objects[0].triangles, expectedTriangles(m).triangles);

    // The same package with ZIP64 records for every size and offset past 1000 bytes.
    Qv3MFExport writer;
    writer.m_workers = 4;
    // With the limit lowered to 1000, a package of moderate size takes the path otherwise reserved
    // for entries past the 32-bit fields. lib3mf must still read the same mesh and the same
    // texture from it.
    writer.m_zipLimits.field32 = 1000;
    const std::string wide = dir.file("zip64.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(wide.c_str()));
    writer.writeYMesh(m.vertices, m.faces, &m.uvs, &m.colours, "grid", dir.write("t.png", s_png).c_str());
    ASSERT_TRUE(writer.endExportYMeshes());
    EXPECT_NE(TempDir::read(wide), packages[0]);
    const Lib3MFPackage z = readBack(wide);
    ASSERT_EQ(z.objects.size(), 1u);
    expectVertices(z.objects[0], m.vertices, nullptr);
    EXPECT_EQ(z.objects[0].triangles, expectedTriangles(m).triangles);
    ASSERT_EQ(z.textures.size(), 1u);
    EXPECT_EQ(std::string(z.textures.begin()->second.bytes.begin(), z.textures.begin()->second.bytes.end()), s_png);
}

TEST_F(Package, TheSceneIsOneObjectWithItsMeshesAsNamedPartsFromTheOrigin)
{
    const Mesh body = cube(QvVector3f(-1, -2, -3), 2), eye = cube(QvVector3f(2, 0, 0), 0.5f);
    QvMatrix4f placement(2.5f, 0, 0, 1.25f, 0, 0, -2.5f, 7.0f, 0, 2.5f, 0, 0.5f, 0, 0, 0, 1);
    Qv3MFExport writer;
    writer.m_useMatrix = true;
    writer.m_matrix = placement;
    writer.m_metadata = {{"Designer", "A. Sculptor"}};
    const std::string path = dir.file("scene.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    EXPECT_TRUE(writer.writeYMesh(body.vertices, body.faces, nullptr, &body.colours, "body", ""));
    EXPECT_TRUE(writer.writeYMesh(eye.vertices, eye.faces, nullptr, nullptr, "eye", ""));
    ASSERT_TRUE(writer.endExportYMeshes());

    const Lib3MFPackage p = readBack(path);
    ASSERT_EQ(p.objects.size(), 1u);
    const Lib3MFPackage::Object& o = p.objects[0];
    EXPECT_EQ(p.buildItems, std::vector<uint32_t>{o.id});
    // The single object takes the name of the first mesh, and so does the Title among the
    // metadata.
    EXPECT_EQ(o.name, "body");
    EXPECT_EQ(o.type, 1u);
    EXPECT_TRUE(o.manifold);
    EXPECT_GT(o.volume(), 0);
    // Read by rows, the placement takes the body to x from -1.25, y from 9.5 and z from -4.5, and
    // the eye to x from 6.25, y from 5.75 and z from 0.5. The common corner is therefore (-1.25,
    // 5.75, -4.5), with its y from the eye and the rest from the body.
    const QvVector3f low = placedLow({&body.vertices, &eye.vertices}, placement);
    expectVertices(o, body.vertices, &placement, low, 0);
    // The eye's vertices follow the body's eight, so they start at 8, and its triangles below are
    // moved by the same 8. Vertices are not merged between the parts.
    expectVertices(o, eye.vertices, &placement, low, 8);
    for (int k = 0; k < 3; ++k) {
        float least = INFINITY;
        for (const auto& v : o.vertices)
            least = std::min(least, v[k]);
        // Exactly zero and not just near it, since the lowest coordinate is subtracted from
        // itself.
        EXPECT_EQ(least, 0.0f) << "axis " << k;
    }
    std::vector<std::array<uint32_t, 3>> triangles = expectedTriangles(body).triangles;
    for (auto t : expectedTriangles(eye).triangles)
        triangles.push_back({t[0] + 8, t[1] + 8, t[2] + 8});
    EXPECT_EQ(o.triangles, triangles);
    // The body's corners have its colours; the eye takes the object's white.
    ASSERT_EQ(o.colours.size(), 24u);
    for (size_t t = 0; t < 12; ++t)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(o.colours[t][c], body.colours[triangles[t][c]] & 0xFFFFFFu) << t;
    // Once one part has colours the object has them for all its triangles, so the part without any
    // needs a colour of its own.
    for (size_t t = 12; t < 24; ++t)
        EXPECT_EQ(o.colours[t], (std::array<uint32_t, 3>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF})) << t;
    EXPECT_EQ(p.metadata.at("Application"), Qv3MFExport::s_application);
    EXPECT_EQ(p.metadata.at("Title"), "body");
    EXPECT_EQ(p.metadata.at("Designer"), "A. Sculptor");
    // The parts by their triangle ranges, for the slicers that show them.
    const std::string package = TempDir::read(path);
    // The ranges include both ends: twelve triangles are 0 to 11 and the next twelve 12 to 23.
    // Finding this text in the raw package also shows that the entry is stored without
    // compression.
    const std::string config = "<volume firstid=\"0\" lastid=\"11\">\n   <metadata "
                               "type=\"volume\" key=\"name\" value=\"body\"/>\n  </volume>\n  <volume firstid=\"12\" "
                               "lastid=\"23\">\n   <metadata type=\"volume\" key=\"name\" value=\"eye\"/>";
    EXPECT_NE(package.find(config), std::string::npos);
}

TEST_F(Package, APlacementThatMirrorsWritesTheTrianglesOutwards)
{
    const Mesh m = cube(QvVector3f(0, 0, 0), 1);
    // A scale of -2 on all three axes has the determinant -8 and turns the cube inside out, while
    // 2 keeps it as it is. Both have to give the same solid.
    for (float s : {2.0f, -2.0f}) {
        Qv3MFExport writer;
        writer.m_useMatrix = true;
        writer.m_matrix.setScale(QvVector3f(s, s, s), QvVector3f(0, 0, 0));
        const std::string path = dir.file("mirror.3mf");
        ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
        writer.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "cube", "");
        ASSERT_TRUE(writer.endExportYMeshes());
        const Lib3MFPackage p = readBack(path);
        ASSERT_EQ(p.objects.size(), 1u);
        // 2 x 2 x 2 = 8, with its sign: triangles left in their old order under the mirror would
        // give -8.
        EXPECT_NEAR(p.objects[0].volume(), 8.0, 1e-9) << s;
        EXPECT_TRUE(p.objects[0].manifold) << s;
        EXPECT_EQ(p.objects[0].type, 1u) << s;
        // Each triangle's colours follow its corners.
        const Expected e = expectedTriangles(m);
        for (size_t t = 0; t < e.triangles.size(); ++t) {
            const auto& w = e.triangles[t];
            // Under the mirror the second and third corners change places, a, b, c to a, c, b,
            // which turns the triangle over and keeps its first corner.
            const std::array<uint32_t, 3> corners = s > 0 ? w : std::array<uint32_t, 3>{w[0], w[2], w[1]};
            EXPECT_EQ(p.objects[0].triangles[t], corners) << s;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p.objects[0].colours[t][c], m.colours[corners[c]] & 0xFFFFFFu) << s;
        }
    }
}

TEST_F(Package, ANameThatIsNotUtf8IsReadByAStrictParser)
{
    const Mesh m = cube(QvVector3f(0, 0, 0), 1);
    Qv3MFExport writer;
    writer.m_apart = true;
    const std::string path = dir.file("names.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    // A lone E9 is Latin-1 and no UTF-8. Written as it stands it would make the XML invalid; one
    // replacement character is expected in its place, while the second name, valid UTF-8, must
    // come through unchanged.
    writer.writeYMesh(m.vertices, m.faces, nullptr, nullptr, "caf\xE9", "");
    writer.writeYMesh(m.vertices, m.faces, nullptr, nullptr, "K\xC3\xA4se", "");
    ASSERT_TRUE(writer.endExportYMeshes());
    const Lib3MFPackage p = readBack(path);
    ASSERT_EQ(p.objects.size(), 2u);
    EXPECT_EQ(p.objects[0].name, "caf\xEF\xBF\xBD");
    EXPECT_EQ(p.objects[1].name, "K\xC3\xA4se");
}

namespace {

// The model part's triangle elements, in order.
std::vector<std::string> triangleElements(const std::string& package)
{
    // The part is unpacked by unzip, so the test sees the attributes themselves, whatever lib3mf
    // makes of them.
    const std::string model = Command::run("unzip -p " + Command::quoted(package) + " 3D/3dmodel.model").out;
    std::vector<std::string> triangles;
    // The blank after the word passes over the enclosing "<triangles>" element. Each piece runs up
    // to and including its "/>".
    for (size_t at = model.find("<triangle "); at != std::string::npos; at = model.find("<triangle ", at + 1))
        triangles.push_back(model.substr(at, model.find("/>", at) + 2 - at));
    return triangles;
}

// The code a triangle element carries for slicers: "" when unpainted; "?" when its two
// attributes differ.
std::string paintCode(const std::string& element)
{
    const auto value = [&](const std::string& name) {
        // The blank before and the quote after make this match a whole attribute name and not the
        // end of a longer one.
        const size_t at = element.find(" " + name + "=\"");
        if (at == std::string::npos)
            return std::string();
        // Past the blank, the name, the equals sign and the quote: the name's length and 3.
        const size_t from = at + name.size() + 3;
        return element.substr(from, element.find('"', from) - from);
    };
    const std::string prusa = value("slic3rpe:mmu_segmentation"), bambu = value("paint_color");
    // Both missing gives "", an unpainted triangle. "?" equals none of the expected codes, so two
    // attributes that disagree fail the test.
    return prusa == bambu ? prusa : "?";
}

// The filament each triangle should get, worked out here: the mean of the colours at its corners
// (vertex colours, or the nearest texels at the corners and their centre), the nearest filament
// in CIELAB, the first of equals.
int expectedFilament(const std::vector<uint32_t>& filaments, const std::vector<std::array<double, 3>>& samples)
{
    double r = 0, g = 0, b = 0;
    for (const auto& s : samples)
        r += s[0], g += s[1], b += s[2];
    // samples must not be empty, as the mean divides by their number.
    const double n = static_cast<double>(samples.size());
    const QvFilaments::Lab x = QvFilaments::lab(r / n, g / n, b / n);
    int best = 0;
    double bestDistance = INFINITY;
    for (size_t k = 0; k < filaments.size(); ++k) {
        const uint32_t c = filaments[k];
        const QvFilaments::Lab y = QvFilaments::lab((c >> 16) & 255, (c >> 8) & 255, c & 255);
        const double d = (x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
        // Strictly less keeps the first of two equally near filaments. Squared distances are
        // enough, as only their order matters.
        if (d < bestDistance)
            bestDistance = d, best = static_cast<int>(k);
    }
    return best;
}

std::array<double, 3> channels(uint32_t c)
{
    // Red, green and blue from the high byte down; the top byte of a vertex colour is dropped.
    return {static_cast<double>((c >> 16) & 255), static_cast<double>((c >> 8) & 255), static_cast<double>(c & 255)};
}

} // namespace

TEST_F(Package, TrianglesArePaintedWithTheirNearestFilamentAsSlicersReadIt)
{
    // Vertex colours, a texture of 4 x 4 texels, and neither (white), in one object.
    const Mesh m = grid(9);
    // The same formula that s_png was painted with; the two must be changed together, or the
    // expected texels no longer match the image.
    const std::function<uint32_t(int, int)> texels = [](int x, int y) { return 0x102030u * (x + 4 * y); };
    const std::string png = dir.write("t.png", s_png);
    const std::vector<uint32_t> filaments = {0x202020, 0xD01010, 0x10D010, 0x1010D0, 0xF0F0F0};
    // Indexed by filament. The first has no code, so a triangle that gets it must carry no
    // attribute at all.
    const char* const codes[] = {"", "8", "0C", "1C", "2C"};
    std::vector<std::string> packages;
    for (int workers : {0, 3}) {
        Qv3MFExport writer;
        writer.m_workers = workers;
        writer.m_filaments = QvFilaments(filaments);
        writer.m_filamentConfig = true;
        const std::string path = dir.file("painted" + std::to_string(workers) + ".3mf");
        ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
        writer.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "coloured", "");
        writer.writeYMesh(m.vertices, m.faces, &m.uvs, nullptr, "textured", png.c_str());
        writer.writeYMesh(m.vertices, m.faces, nullptr, nullptr, "plain", "");
        ASSERT_TRUE(writer.endExportYMeshes());
        // A palette given by the caller is used as it is, in its order and without dropping
        // colours.
        EXPECT_EQ(writer.painted().colours(), filaments);
        packages.push_back(TempDir::read(path));
    }
    EXPECT_EQ(packages[0], packages[1]) << "the same bytes whatever the workers";
    const std::string path = dir.file("painted0.3mf");

    const Expected e = expectedTriangles(m);
    const std::vector<std::string> triangles = triangleElements(path);
    // The same grid three times in the order of writing: grid(9) gives 164 triangles, so 492
    // elements, and t % 164 is the triangle within its mesh.
    ASSERT_EQ(triangles.size(), 3 * e.triangles.size());
    std::vector<int> painted(filaments.size(), 0);
    for (size_t t = 0; t < triangles.size(); ++t) {
        const size_t k = t % e.triangles.size();
        std::vector<std::array<double, 3>> samples;
        if (t < e.triangles.size()) {
            for (uint32_t v : e.triangles[k])
                samples.push_back(channels(m.colours[v]));
        } else if (t < 2 * e.triangles.size()) {
            // The texel under each exported coordinate, wrapped, row 0 at the top.
            const auto texel = [&](double u, double v) {
                // Keeps the fraction, so 1.25 falls on column 1 just as 0.25 does. The min is for
                // a tiny negative x, whose fraction rounds up to 1 and would give column 4.
                const auto wrap = [](double x) { return std::min(3, static_cast<int>((x - std::floor(x)) * 4)); };
                // v grows upwards while rows count down from the top, so a v of 0.7 falls in strip
                // 2 from below, which is row 1.
                return channels(texels(wrap(u), 3 - wrap(v)));
            };
            double cu = 0, cv = 0;
            for (int c : e.corners[k]) {
                // The turned coordinates, as the package holds them, and not the mesh's own.
                const float u = 1.0f - m.uvs[c].x, v = 1.0f - m.uvs[c].y;
                samples.push_back(texel(u, v));
                cu += u, cv += v;
            }
            // The fourth sample lies at the middle of the three coordinates before wrapping. It is
            // rounded to float, which can decide the texel when the point falls on a border.
            samples.push_back(texel(static_cast<float>(cu / 3), static_cast<float>(cv / 3)));
        } else {
            samples.push_back({255, 255, 255});
        }
        const int f = expectedFilament(filaments, samples);
        ++painted[static_cast<size_t>(f)];
        ASSERT_EQ(paintCode(triangles[t]), codes[f]) << t << ": " << triangles[t];
    }
    // The sample paints with more than one filament, the plain mesh with the white.
    EXPECT_GT(painted[1] + painted[2] + painted[3], 0);
    // White is nearest to 0xF0F0F0, the last filament, so the plain mesh must have used it.
    EXPECT_GT(painted[4], 0);
    const std::string model = Command::run("unzip -p " + Command::quoted(path) + " 3D/3dmodel.model").out;
    EXPECT_NE(model.find(" xmlns:slic3rpe=\"http://schemas.slic3r.org/3mf/2017/06\">"), std::string::npos);
    EXPECT_EQ(Command::run("unzip -p " + Command::quoted(path) + " Metadata/Slic3r_PE.config").out,
              "; extruder_colour = \"#202020\";\"#D01010\";\"#10D010\";\"#1010D0\";\"#F0F0F0\"\n"
              "; filament_diameter = 1.75,1.75,1.75,1.75,1.75\n"
              "; nozzle_diameter = 0.4,0.4,0.4,0.4,0.4\n");

    // Without painting, the same scene has neither the codes, the namespace nor the settings.
    Qv3MFExport plain;
    ASSERT_TRUE(plain.startExportYMeshes(dir.file("plain.3mf").c_str()));
    plain.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "coloured", "");
    ASSERT_TRUE(plain.endExportYMeshes());
    const std::string text =
        Command::run("unzip -p " + Command::quoted(dir.file("plain.3mf")) + " 3D/3dmodel.model").out;
    EXPECT_EQ(text.find("slic3rpe"), std::string::npos);
    EXPECT_EQ(text.find("paint_color"), std::string::npos);
    // The parts list is still written without painting. Its name does not contain
    // "Slic3r_PE.config", so the next check concerns the settings alone.
    EXPECT_NE(Command::run("unzip -l " + Command::quoted(dir.file("plain.3mf"))).out.find("Slic3r_PE_model.config"),
              std::string::npos);
    EXPECT_EQ(Command::run("unzip -l " + Command::quoted(dir.file("plain.3mf"))).out.find("Slic3r_PE.config"),
              std::string::npos);
}

TEST_F(Package, FilamentsChosenFromTheSceneAreItsColoursTheSameEveryRun)
{
    // Two thirds of the grid's area red, the rest white, beside a cube of one blue that outweighs
    // the triangles on the border, whose corners mix red and white.
    Mesh m = grid(30);
    // Column i lies at about 0.1371 i: column 20 at 2.743 is still red, column 21 at 2.879 is
    // white. Of the 30 strips of quads 20 are red, one is mixed and 9 are white.
    for (size_t v = 0; v < m.vertices.size(); ++v)
        m.colours[v] = m.vertices[v].x < 2.75f ? 0xFFD01010u : 0xFFF0F0F0u;
    const Mesh blue = [] {
        Mesh c = cube(QvVector3f(0, 10, 0), 2.0f);
        for (uint32_t& colour : c.colours)
            colour = 0xFF1010D0u;
        return c;
    }();
    std::vector<std::string> packages;
    std::vector<std::vector<uint32_t>> chosen;
    // The worker count changes in the second run and returns in the third, so the packages show
    // both that the threads do not matter and that a repetition gives the same bytes.
    for (int workers : {0, 3, 0}) {
        Qv3MFExport writer;
        writer.m_workers = workers;
        writer.m_chooseFilaments = 3;
        const std::string path = dir.file("chosen.3mf");
        ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
        writer.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "halves", "");
        writer.writeYMesh(blue.vertices, blue.faces, nullptr, &blue.colours, "blue", "");
        ASSERT_TRUE(writer.endExportYMeshes());
        // Asked for after endExportYMeshes, when the choice has been made from the whole scene.
        chosen.push_back(writer.painted().colours());
        packages.push_back(TempDir::read(path));
    }
    // The bins' centres of red, white and blue, the largest area first.
    EXPECT_EQ(chosen[0], (std::vector<uint32_t>{0xD41414, 0xF4F4F4, 0x1414D4}));
    EXPECT_EQ(chosen[1], chosen[0]);
    EXPECT_EQ(packages[1], packages[0]);
    EXPECT_EQ(packages[2], packages[0]);
    // Asked for more than the scene holds: its five, the border's two mixes with them.
    Qv3MFExport writer;
    // The five are red, white, blue and the border's means: two corners red and one white, or the
    // other way round. The palette stays at five and is not filled up to eight.
    writer.m_chooseFilaments = 8;
    ASSERT_TRUE(writer.startExportYMeshes(dir.file("eight.3mf").c_str()));
    writer.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "halves", "");
    writer.writeYMesh(blue.vertices, blue.faces, nullptr, &blue.colours, "blue", "");
    ASSERT_TRUE(writer.endExportYMeshes());
    EXPECT_EQ(writer.painted().count(), 5);
}

TEST(Qv3MFExport, AttributesAreValidUtf8XmlWhateverTheBytes)
{
    // The valid sequences of two, three and four bytes must pass unchanged. A tab would be legal
    // in XML, but a parser turns it into a blank inside an attribute, so an underscore is expected
    // in its place.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"a&b<c>\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;"},
        {"tab\there", "tab_here"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x99\x82", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x99\x82"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},
        // Overlong, a surrogate, a non-character, past U+10FFFF, cut short: one U+FFFD a byte.
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Qv3MFExport::attribute(c.in), c.out) << c.in;
}

TEST(Qv3MFExport, ASceneWithoutTrianglesMakesNoPackage)
{
    TempDir dir;
    const std::string path = dir.write("out.3mf", "earlier");
    Mesh points;
    points.vertices.push_back(QvVector3f(1, 2, 3));
    // One face that names the same vertex three times: it counts as a face on the way in, but
    // leaves no triangle to write.
    points.faces.insert(points.faces.end(), {0, 0, 0, -1});
    Qv3MFExport writer;
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    writer.writeYMesh(points.vertices, points.faces, nullptr, nullptr, "dot", "");
    // Starting succeeds, since nothing is known of the scene yet; that it is empty shows only
    // here, and the earlier file must still be in place.
    EXPECT_FALSE(writer.endExportYMeshes());
    EXPECT_EQ(writer.triangles(), 0u);
    EXPECT_EQ(TempDir::read(path), "earlier");
}

namespace {

// The names come in the order readdir gives them, so a caller that expects more than one sorts
// them first. A folder that cannot be opened gives an empty list.
std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

TEST(Qv3MFExport, FailedWritesKeepTheEarlierFileAndLeaveNothing)
{
    TempDir dir;
    const Mesh m = grid(60);
    // A missing folder is told at the start, before work is spent on meshes.
    EXPECT_FALSE(Qv3MFExport().startExportYMeshes(dir.file("missing/out.3mf").c_str()));

    const std::string path = dir.write("out.3mf", "earlier");
    // A full disk: writes fail past 20 kB.
    const int status = runWithFileSizeLimit(20000, [&] {
        Qv3MFExport writer;
        if (!writer.startExportYMeshes(path.c_str()))
            return 2;
        writer.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "grid", "");
        return writer.endExportYMeshes() ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(TempDir::read(path), "earlier");

    // A texture that disappears before it is copied fails the package.
    const std::string texture = dir.write("t.png", s_png);
    Qv3MFExport writer;
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    // The image is accepted while it exists. The package takes its bytes only at the end, which is
    // why removing it in between must fail endExportYMeshes.
    EXPECT_TRUE(writer.writeYMesh(m.vertices, m.faces, &m.uvs, nullptr, "grid", texture.c_str()));
    std::remove(texture.c_str());
    EXPECT_FALSE(writer.endExportYMeshes());
    EXPECT_EQ(TempDir::read(path), "earlier");
    // t.png was removed above, so out.3mf alone may be left; a temporary file of either failed
    // export would show here.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"out.3mf"});
}

TEST(Qv3MFExport, CoordinatesOutOfRangeOnceWrittenMakeNoPackage)
{
    // Readers refuse nan, inf and coordinates past 1e9: in a point, placed by a matrix that
    // overflows the float, far from the origin, or (not finite) in a texture coordinate; in a
    // vertex no triangle uses too.
    TempDir dir;
    const std::string texture = dir.write("t.png", s_png);
    const float nan = std::nanf(""), inf = INFINITY;
    // point replaces the corner number vertex of the bad cube; 8 is one past its corners and adds
    // a vertex that no face uses. scale goes into the matrix, and cleanLow is the x where the
    // clean cube starts, and with it the origin. Worked out: 3e31 x 1e8 = 3e39 overflows a float,
    // 3e38 + 3e38 does so only once moved, and 6e8 + 6e8 = 1.2e9 passes the limit although each
    // value is within it.
    const struct {
        const char* what;
        QvVector3f point;
        int vertex;
        float scale;
        QvVector2f uv;
        float cleanLow;
    } cases[] = {
        {"nan point", QvVector3f(nan, 0, 0), 1, 1, QvVector2f(0, 0), -1},
        {"inf point", QvVector3f(0, -inf, 0), 1, 1, QvVector2f(0, 0), -1},
        {"unused nan point", QvVector3f(0, 0, nan), 8, 1, QvVector2f(0, 0), -1},
        {"placement overflows", QvVector3f(3e31f, 0, 0), 1, 1e8f, QvVector2f(0, 0), -1},
        {"past the float from the origin", QvVector3f(3e38f, 0, 0), 1, 1, QvVector2f(0, 0), -3e38f},
        {"past the limit", QvVector3f(0, 1.001e9f, 0), 1, 1, QvVector2f(0, 0), -1},
        {"past the limit from the origin", QvVector3f(6e8f, 0, 0), 1, 1, QvVector2f(0, 0), -6e8f},
        {"nan texture coordinate", QvVector3f(1, 1, 1), 1, 1, QvVector2f(0.5f, nan), -1},
    };
    // Once without and once with a thumbnail, as the refusal must not depend on that option.
    for (int thumbnail : {0, 64})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (thumbnail ? ", with a thumbnail" : ""));
            const std::string path = dir.write("out.3mf", "earlier");
            // The bad mesh second, beside a clean one below it, whose corner is the origin.
            const Mesh clean = cube(QvVector3f(c.cleanLow, -1, -1), 1);
            Mesh bad = cube(QvVector3f(0, 0, 0), 1);
            if (c.vertex == 8)
                bad.vertices.push_back(c.point);
            else
                bad.vertices[c.vertex] = c.point;
            // Slot 5 is the second corner of the second face, so a single bad pair among 24 has to
            // be found.
            for (size_t f = 0; f < bad.faces.size(); ++f)
                bad.uvs.push_back(f == 5 ? c.uv : QvVector2f(0.25f, 0.75f));
            Qv3MFExport writer;
            writer.m_thumbnail = thumbnail;
            writer.m_useMatrix = true;
            writer.m_matrix.setScale(QvVector3f(c.scale, c.scale, c.scale), QvVector3f(0, 0, 0));
            ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
            writer.writeYMesh(clean.vertices, clean.faces, nullptr, nullptr, "clean", "");
            writer.writeYMesh(bad.vertices, bad.faces, &bad.uvs, nullptr, "bad", texture.c_str());
            EXPECT_FALSE(writer.endExportYMeshes());
            // Statuses go by the order of writing. The clean mesh keeps ok although the package
            // failed, so the caller can tell which mesh was to blame.
            EXPECT_EQ(writer.status(0), Qv3MFExport::Written::ok);
            EXPECT_EQ(writer.status(1), Qv3MFExport::Written::outOfRange);
            EXPECT_EQ(TempDir::read(path), "earlier");
        }
    // Far corners alone, shifted to the origin: written, their size up to the limit.
    const Mesh far = cube(QvVector3f(5e9f, 5e9f, 5e9f), 1e9f);
    const std::string path = dir.file("far.3mf");
    Qv3MFExport writer;
    // The move to the origin comes with the matrix: without it, as the grid of the worker test
    // shows, vertices stay where they are.
    writer.m_useMatrix = true;
    ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
    writer.writeYMesh(far.vertices, far.faces, nullptr, nullptr, "far", "");
    EXPECT_TRUE(writer.endExportYMeshes());
    EXPECT_EQ(readBack(path).objects.size(), 1u);
}

TEST(Qv3MFExport, ObjectNames)
{
    // Only the last extension goes, and the folder with it. A dot at the start of a name begins no
    // extension, so ".hidden" stays whole, and a volume before a colon is dropped like a folder.
    EXPECT_STREQ(Qv3MFExport::objectName("/meshes/my mesh.v2.orv").c_str(), "my mesh.v2");
    EXPECT_STREQ(Qv3MFExport::objectName("plain").c_str(), "plain");
    EXPECT_STREQ(Qv3MFExport::objectName("dir/.hidden").c_str(), ".hidden");
    EXPECT_STREQ(Qv3MFExport::objectName("Disk:meshes/head.orv").c_str(), "head");
}

namespace {

// A mesh's arrays whose read number failAt fails, as a file that changes under the export.
class FailingSource : public QvMeshSource::Held {
public:
    FailingSource(const Mesh& m, int failAt) : Held(m.vertices, m.faces, m.uvs, &m.colours), m_failAt(failAt) {}
    // Reads are numbered from 0 over the source's whole life, through all passes of an export.
    // Only the one numbered m_failAt fails and later ones work again, so a failure that went
    // unnoticed would not be repeated. With -1 none fails.
    bool read(Array array, int first, int n, void* out) override
    {
        if (m_reads++ == m_failAt)
            return false;
        return Held::read(array, first, n, out);
    }
    int reads() const { return m_reads; }
    // The source for every pass of the package.
    Qv3MFExport::Open opener()
    {
        // The function keeps a pointer to this source, which must therefore outlive the writer's
        // endExportYMeshes. Handing out the same object each time is what lets the count run on
        // from pass to pass. Opening itself is always reported as successful.
        return [this](const std::function<void(QvMeshSource&)>& use) {
            use(*this);
            return true;
        };
    }

private:
    int m_failAt;
    int m_reads = 0;
};

} // namespace

TEST(Qv3MFExport, AReadFailingInAnyPassFailsThePackageAndKeepsTheEarlierFile)
{
    TempDir dir;
    // Two pieces of colours, several of triangles and of texture coordinates.
    const Mesh m = grid(220);
    const std::string path = dir.write("out.3mf", "earlier");
    const std::string texture = dir.write("t.png", s_png);
    for (const std::string& image : {std::string(), texture})
        for (int workers : {0, 3}) {
            int reads = 0;
            {
                // A run without failure comes first, to learn how many reads an export with this
                // image and worker count makes; the loop below then fails each of them in turn.
                FailingSource all(m, -1);
                Qv3MFExport writer;
                writer.m_workers = workers;
                ASSERT_TRUE(writer.startExportYMeshes(dir.file("whole.3mf").c_str()));
                ASSERT_EQ(writer.addMesh(all.opener(), false, true, "grid", image.c_str()), Qv3MFExport::Written::ok);
                ASSERT_TRUE(writer.endExportYMeshes());
                reads = all.reads();
            }
            // Makes sure the loop below covers reads of several pieces and is not empty.
            EXPECT_GT(reads, 8);
            for (int failAt = 0; failAt < reads; ++failAt) {
                SCOPED_TRACE("read " + std::to_string(failAt) + ", workers " + std::to_string(workers) +
                             (image.empty() ? ", coloured" : ", textured"));
                FailingSource source(m, failAt);
                Qv3MFExport writer;
                writer.m_workers = workers;
                ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
                // Adding the mesh reports no failure, even when the very first read is the one to
                // fail; it comes to light at the end and is then found in the mesh's status.
                EXPECT_EQ(writer.addMesh(source.opener(), false, true, "grid", image.c_str()),
                          Qv3MFExport::Written::ok);
                // A sound mesh after the failing one: the package is refused all the same, but
                // this mesh must not take the blame.
                writer.writeYMesh(m.vertices, m.faces, nullptr, &m.colours, "another", "");
                EXPECT_FALSE(writer.endExportYMeshes());
                EXPECT_EQ(writer.status(0), Qv3MFExport::Written::readFailed);
                EXPECT_EQ(writer.status(1), Qv3MFExport::Written::ok);
                EXPECT_EQ(TempDir::read(path), "earlier");
            }
        }
    // The whole package came from the counting runs and is removed, so what is left is only what
    // the failing runs were given; a temporary file of theirs would stand out.
    std::remove(dir.file("whole.3mf").c_str());
    std::vector<std::string> left = folderEntries(dir.path());
    // The folder's own order is not fixed, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.3mf", "t.png"}));
}
