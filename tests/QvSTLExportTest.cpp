// QvSTLExport: the exact bytes of binary and ASCII files, the normals, quads, and failures.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <unistd.h>

#include "CommaLocale.h"
#include "FileSizeLimit.h"
#include "Occurrences.h"
#include "QvSTLExport.h"
#include "StlFile.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

QvArray<QvVector3f> points(std::initializer_list<QvVector3f> list)
{
    return QvArray<QvVector3f>(list);
}
QvArray<int> indices(std::initializer_list<int> list)
{
    return QvArray<int>(list);
}

// The writer places by matrix when one is given.
void placeBy(QvSTLExport& writer, const QvMatrix4f* matrix)
{
    // Without a matrix the writer keeps its own defaults, so a null pointer tests the unplaced
    // path.
    if (matrix) {
        writer.m_matrix = *matrix;
        writer.m_useMatrix = true;
    }
}

// Runs one whole export: settings first, then start, the meshes in order, and end. The file is
// read back only after the end has succeeded, and before the temporary directory goes out of
// scope.
std::string exportFile(bool binary, const std::vector<std::pair<QvArray<QvVector3f>, QvArray<int>>>& meshes,
                       const QvMatrix4f* matrix = nullptr, int workers = 0)
{
    TempDir dir;
    QvSTLExport writer;
    placeBy(writer, matrix);
    writer.m_workers = workers;
    EXPECT_TRUE(writer.startExportYMeshes(dir.file("out.stl").c_str(), binary));
    // Each mesh is copied, so the writer gets arrays that aren't const and the caller's meshes
    // stay as they were for a second export.
    for (auto mesh : meshes)
        EXPECT_TRUE(writer.writeYMesh(mesh.first, mesh.second));
    EXPECT_TRUE(writer.endExportYMeshes());
    return TempDir::read(dir.file("out.stl"));
}

// The binary file read back; bytes that are not one fail the test.
StlFile readBinary(const std::string& file)
{
    StlFile stl;
    // The failure is recorded without stopping, and the caller then goes on with whatever was
    // parsed.
    EXPECT_TRUE(stl.parse(file)) << file.size() << " bytes are not a binary STL file";
    return stl;
}

// Triangle i of a binary file; a file without it fails the test.
StlTriangle triangle(const StlFile& stl, size_t i)
{
    if (i >= stl.triangles.size()) {
        // ASSERT macros can't be used in a function that returns a value, so the failure is added
        // by hand and a zeroed triangle lets the caller continue.
        ADD_FAILURE() << "no triangle " << i << " among " << stl.triangles.size();
        return StlTriangle{};
    }
    return stl.triangles[i];
}

// The facet normal and the projective point transform, computed here independently.
void expectedNormal(const float a[3], const float b[3], const float c[3], float out[3])
{
    // The normal is the cross product of the edges a to b and b to c, scaled to length 1. The
    // choice of edges and the order of the operands matter, because the results are compared bit
    // for bit: a to c in place of b to c could round differently.
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    QvVector3f v(n[0], n[1], n[2]);
    v.normalize();
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The same bits, or NaN in both: which NaN an operation on two NaNs gives depends on the order
// the compiler puts its operands in, which C++ leaves open.
bool sameFloats(const float a[3], const float b[3])
{
    // Comparing bits tells 0 from -0, which == would not.
    for (int i = 0; i < 3; ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

// The matrix is read by columns, so w comes from elements 3, 7, 11 and 15. The sums are done in
// double and rounded to float once at the end, and a w of zero puts the point at the origin.
void expectedPoint(const float m[16], const QvVector3f& p, float out[3])
{
    const double x = p.x, y = p.y, z = p.z;
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    for (int i = 0; i < 3; ++i)
        out[i] = w == 0 ? 0.0f : static_cast<float>((m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i]) / w);
}

} // namespace

TEST(QvSTLExport, EmptyExports)
{
    // A binary file without triangles is 84 bytes: a header of 80 spaces and a four-byte count of
    // zero.
    EXPECT_EQ(exportFile(true, {}), std::string(80, ' ') + std::string(4, '\0'));
    EXPECT_EQ(exportFile(false, {}), "solid object0 \nendsolid object0 \n");
}

TEST(QvSTLExport, AsciiFacetText)
{
    // The edges are (1, 0, 0) and (0, 1, 0), so the normal is (0, 0, 1). Each line of numbers
    // keeps a space before its line break.
    const std::string text = exportFile(false, {{points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), indices({0, 1, 2, -1})}});
    EXPECT_EQ(text, "solid object0 \n"
                    "facet normal 0 0 1 \nouter loop\nvertex 0 0 0 \nvertex 1 0 0 \nvertex 1 1 0 \nendloop\nendfacet\n"
                    "endsolid object0 \n");
}

TEST(QvSTLExport, NegativeZeroInTheNormalIsPrinted)
{
    // Here the second edge is (-1, 1, 0), so the y of the cross product is 0 * -1 - 1 * 0 = -0 - 0
    // = -0. The sign has to survive both the text and the binary record.
    const std::string text = exportFile(false, {{points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indices({0, 1, 2, -1})}});
    EXPECT_NE(text.find("facet normal 0 -0 1 \n"), std::string::npos) << text;
    const std::string bin = exportFile(true, {{points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indices({0, 1, 2, -1})}});
    // 0 and -0 compare equal, so the sign bit is tested.
    EXPECT_TRUE(std::signbit(triangle(readBinary(bin), 0).normal[1]));
}

TEST(QvSTLExport, AsciiNumbersUseGFormatting)
{
    const std::string text = exportFile(
        false,
        {{points({{0.5f, 1234567.0f, -1e-7f}, {1.0f / 3.0f, 2.5e-5f, 100000.0f}, {3, 3, 3}}), indices({0, 1, 2, -1})}});
    // Six significant digits: 1234567 rounds to 1.23457e+06, while 100000 still fits and stays
    // without an exponent. Below 1e-4 the exponent form is used, as for 2.5e-05.
    EXPECT_NE(text.find("vertex 0.5 1.23457e+06 -1e-07 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("vertex 0.333333 2.5e-05 100000 \n"), std::string::npos) << text;
}

TEST(QvSTLExport, AsciiNumbersIgnoreTheProcessLocale)
{
    const std::vector<std::pair<QvArray<QvVector3f>, QvArray<int>>> mesh = {{points({{0.5f, 1234567.0f, -1e-7f},
                                                                                     {1.0f / 3.0f, 2.5e-5f, 100000.0f},
                                                                                     {3e38f, -0.1f, 7e-30f},
                                                                                     {2.25f, 1.5f, -4.75f}}),
                                                                             indices({0, 1, 2, -1, 0, 1, 3, 2})}};
    // The reference is written before the locale changes, from values that print with a fraction,
    // with an exponent or with both.
    const std::string inC = exportFile(false, mesh);
    ASSERT_NE(inC.find("vertex 0.5 "), std::string::npos) << inC;
    const CommaLocale comma;
    if (!comma.installed())
        GTEST_SKIP() << CommaLocale::s_missing;
    char half[8];
    std::snprintf(half, sizeof half, "%g", 0.5);
    // Shows that printf in this process now writes a decimal comma. Without this check the
    // comparison below could pass with the locale never in force.
    ASSERT_STREQ(half, "0,5") << "the locale did not take effect";
    EXPECT_EQ(exportFile(false, mesh), inC);
}

TEST(QvSTLExport, QuadIsTwoTrianglesWithTheirNormals)
{
    const std::string bin =
        exportFile(true, {{points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), indices({0, 1, 2, 3})}});
    // Two records of 50 bytes follow the 84 bytes of header and count.
    ASSERT_EQ(bin.size(), 84u + 2 * 50);
    const StlFile stl = readBinary(bin);
    EXPECT_EQ(stl.count, 2u);
    const StlTriangle first = triangle(stl, 0), second = triangle(stl, 1);
    // The quad 0, 1, 2, 3 is cut along the diagonal from its first corner, into 0, 1, 2 and 0, 2,
    // 3. Both halves keep the winding, so their normals agree.
    const float expected[2][3][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    for (int t = 0; t < 2; ++t) {
        const StlTriangle& r = t == 0 ? first : second;
        EXPECT_EQ(r.normal[0], 0.0f);
        EXPECT_EQ(r.normal[1], 0.0f);
        EXPECT_EQ(r.normal[2], 1.0f);
        // Twelve bytes are the three floats of one corner.
        EXPECT_EQ(std::memcmp(r.corner[0], expected[t][0], 12), 0) << t;
        EXPECT_EQ(std::memcmp(r.corner[1], expected[t][1], 12), 0) << t;
        EXPECT_EQ(std::memcmp(r.corner[2], expected[t][2], 12), 0) << t;
        // The two attribute bytes that close a record are spaces, as in the header, and not zeros.
        EXPECT_EQ(std::string(r.attribute, 2), "  ");
    }
}

TEST(QvSTLExport, CountsAndSizesOverMeshes)
{
    // Six indices are one face; the last two are ignored.
    const auto tri = std::make_pair(points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indices({0, 1, 2, -1, 0, 1}));
    // Two quads with a triangle between them, so a fourth index of -1 must affect its own face
    // only.
    const auto quads = std::make_pair(points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                      indices({0, 1, 2, 3, 0, 1, 2, -1, 0, 2, 3, 1}));
    const std::string bin = exportFile(true, {tri, quads, tri});
    // 1 + (2 + 1 + 2) + 1 triangles.
    EXPECT_EQ(readBinary(bin).count, 7u);
    EXPECT_EQ(bin.size(), 84u + 7 * 50);
    const std::string text = exportFile(false, {tri, quads, tri});
    EXPECT_EQ(occurrences(text, "facet normal"), 7u);
}

TEST(QvSTLExport, CoincidentCornersGiveTheZeroNormal)
{
    // The three corners are one point, so the cross product has length zero. The normal must stay
    // zero and not become NaN through a division by that length.
    const std::string bin = exportFile(true, {{points({{2, 2, 2}}), indices({0, 0, 0, -1})}});
    const StlTriangle r = triangle(readBinary(bin), 0);
    EXPECT_EQ(r.normal[0], 0.0f);
    EXPECT_EQ(r.normal[1], 0.0f);
    EXPECT_EQ(r.normal[2], 0.0f);
}

TEST(QvSTLExport, FacesOutsideTheVertexArrayAreLeftOut)
{
    // The five faces in turn: index 3 lies one past the last vertex; the second is good; a corner
    // is negative; a quad has a bad fourth corner; and a fourth index of -2 isn't the triangle
    // mark. The bad quads are dropped whole and not cut down to their good first triangle.
    const auto mesh = std::make_pair(points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                     indices({0, 1, 3, -1, 0, 1, 2, -1, -1, 1, 2, -1, 0, 1, 2, 7, 0, 1, 2, -2}));
    const std::string bin = exportFile(true, {mesh});
    EXPECT_EQ(readBinary(bin).count, 1u);
    // The count field and the number of records must agree: one of each, 84 + 50 bytes.
    EXPECT_EQ(bin.size(), 84u + 50);
    const std::string text = exportFile(false, {mesh});
    EXPECT_EQ(text.find("facet normal"), text.rfind("facet normal"));
}

TEST(QvSTLExport, MatrixAppliesOnlyWhenInUse)
{
    QvMatrix4f scale;
    scale.setScale(QvVector3f(2, 3, 4));
    TempDir dir;
    QvSTLExport writer;
    // The matrix is set but m_useMatrix is not, so the points must come out unscaled.
    writer.m_matrix = scale;
    ASSERT_TRUE(writer.startExportYMeshes(dir.file("a.stl").c_str(), true));
    auto v = points({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}});
    auto f = indices({0, 1, 2, -1});
    writer.writeYMesh(v, f);
    ASSERT_TRUE(writer.endExportYMeshes());
    const StlTriangle r = triangle(readBinary(TempDir::read(dir.file("a.stl"))), 0);
    EXPECT_EQ(r.corner[0][0], 1.0f);
    EXPECT_EQ(r.corner[2][1], 2.0f);
    // Now the matrix is in use: (1, 1, 1) becomes (2, 3, 4), and the y of the third corner goes
    // from 2 to 2 * 3 = 6.
    const std::string placed = exportFile(true, {{v, f}}, &scale);
    const StlTriangle s = triangle(readBinary(placed), 0);
    EXPECT_EQ(s.corner[0][0], 2.0f);
    EXPECT_EQ(s.corner[0][1], 3.0f);
    EXPECT_EQ(s.corner[0][2], 4.0f);
    EXPECT_EQ(s.corner[2][1], 6.0f);
}

TEST(QvSTLExport, RandomMeshesMatchAnIndependentComputation)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    QvArray<QvVector3f> vertices;
    for (int i = 0; i < 500; ++i)
        vertices.push_back(QvVector3f(coordinate(random), coordinate(random), coordinate(random)));
    QvArray<int> faces;
    std::uniform_int_distribution<int> index(0, 499);
    for (int k = 0; k < 400; ++k) {
        faces.push_back(index(random));
        faces.push_back(index(random));
        faces.push_back(index(random));
        // A third of the faces are triangles and the rest quads, so a face's number and its first
        // record's number soon drift apart.
        faces.push_back(k % 3 == 0 ? -1 : index(random));
    }
    // Faces with a NaN, an infinite and coincident corners give NaN and zero normals among the
    // others; the last point, which nothing follows in memory, is a corner of a triangle and a
    // quad.
    faces.insert(faces.end(), {499, 3, 7, -1, 5, 499, 2, 499});
    const float inf = std::numeric_limits<float>::infinity();
    // The steps are 0, 37, up to 481, which makes 14 rounds. The bound keeps i + 5 below the last
    // point, so that one stays finite.
    for (int i = 0; i < 494; i += 37) {
        vertices[i] = QvVector3f(std::numeric_limits<float>::quiet_NaN(), 1, 2);
        vertices[i + 1] = QvVector3f(0, inf, 0);
        // Two different indices now name equal points, so the triangle inserted below has an edge
        // of length zero and gives a zero normal.
        vertices[i + 2] = vertices[i + 3];
        // Inserting at a multiple of four keeps the later faces aligned in groups of four.
        faces.insert(faces.begin() + 4 * (i % 400), {i + 2, i + 3, i + 4, -1});
        faces.insert(faces.begin() + 4 * (i % 300), {i, i + 1, i + 3, i + 5});
    }
    const int numFaces = static_cast<int>(faces.size() / 4);
    const QvMatrix4f affine(0.5f, 0.1f, 0.0f, 3.0f, -0.2f, 1.5f, 0.3f, -7.0f, 0.0f, 0.25f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                            1.0f);
    // w is not 1 here, and not finite for the infinite points.
    const QvMatrix4f projective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01f, 0.02f, 0.0f, 3);
    for (const QvMatrix4f& m : {affine, projective}) {
        const StlFile stl = readBinary(exportFile(true, {{vertices, faces}}, &m));
        // Counts the triangles expected so far. No index is out of range here, so no face is left
        // out and t is also the record's place in the file.
        int t = 0;
        int zeroNormals = 0;
        for (int k = 0; k < numFaces; ++k) {
            const int* f = &faces[4 * k];
            float p[4][3];
            for (int c = 0; c < 4; ++c)
                if (f[c] >= 0)
                    expectedPoint(m.getValue(), vertices[f[c]], p[c]);
            const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (int h = 0; h < (f[3] == -1 ? 1 : 2); ++h, ++t) {
                ASSERT_LT(t, static_cast<int>(stl.triangles.size()));
                const StlTriangle& r = stl.triangles[t];
                float n[3];
                expectedNormal(p[tris[h][0]], p[tris[h][1]], p[tris[h][2]], n);
                ASSERT_TRUE(sameFloats(r.normal, n)) << "triangle " << t;
                // A NaN isn't equal to zero, so only true zero normals are counted.
                zeroNormals += n[0] == 0 && n[1] == 0 && n[2] == 0;
                ASSERT_TRUE(sameFloats(r.corner[0], p[tris[h][0]])) << "triangle " << t;
                ASSERT_TRUE(sameFloats(r.corner[1], p[tris[h][1]])) << "triangle " << t;
                ASSERT_TRUE(sameFloats(r.corner[2], p[tris[h][2]])) << "triangle " << t;
            }
        }
        // The loop above would not notice extra records after the last face, but the count does.
        EXPECT_EQ(stl.count, static_cast<uint32_t>(t));
        // One coincident triangle was inserted in each of the 14 rounds, so at least that many
        // normals are zero under either matrix.
        EXPECT_GE(zeroNormals, 14);
    }
}

TEST(QvSTLExport, AMeshInPiecesIsWrittenAsWholeAndADroppedOneLeavesNoTrace)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    const auto mesh = [&](int numVertices, int numFaces) {
        std::pair<QvArray<QvVector3f>, QvArray<int>> m;
        for (int i = 0; i < numVertices; ++i)
            m.first.push_back(QvVector3f(coordinate(random), coordinate(random), coordinate(random)));
        std::uniform_int_distribution<int> index(0, numVertices); // one past the end: left out
        // Position 7 of every eight is the fourth index of an odd face, so quads and triangles
        // alternate.
        for (int k = 0; k < 4 * numFaces; ++k)
            m.second.push_back(k % 8 == 7 ? -1 : index(random));
        return m;
    };
    const auto first = mesh(300, 500), second = mesh(40, 70);
    // Over a megabyte of records, so that taking it back reaches past the output's buffer.
    const auto dropped = mesh(1000, 20000);
    const QvMatrix4f matrix(2, 0, 0, 1, 0, 3, 0, -1, 0, 0, 1, 0.5f, 0, 0, 0, 1);
    for (const int workers : {0, 3})
        for (const bool binary : {true, false})
            for (const QvMatrix4f* m : {static_cast<const QvMatrix4f*>(nullptr), &matrix}) {
                SCOPED_TRACE(std::string(binary ? "binary" : "ascii") + (m ? ", placed" : "") + ", " +
                             std::to_string(workers) + " workers");
                TempDir dir;
                QvSTLExport writer;
                placeBy(writer, m);
                writer.m_workers = workers;
                ASSERT_TRUE(writer.startExportYMeshes(dir.file("out.stl").c_str(), binary));
                writer.dropYMesh(); // before any mesh: nothing to take back
                const auto inPieces = [&](const std::pair<QvArray<QvVector3f>, QvArray<int>>& whole) {
                    const int numVertices = static_cast<int>(whole.first.size());
                    const int numFaces = static_cast<int>(whole.second.size() / 4);
                    writer.beginYMesh(numVertices);
                    // The batches grow as 7, 15, 31 and so on, and the last is clipped: 300
                    // vertices come as 7, 15, 31, 63, 127 and 57. The position advances by the old
                    // n before n grows, so the order of the two updates matters.
                    for (int at = 0, n = 7; at < numVertices; at += n, n = 2 * n + 1)
                        writer.addYMeshVertices(whole.first.data() + at, std::min(n, numVertices - at));
                    // Faces come in batches of their own, unrelated to those of the vertices: 500
                    // are 11, 33, 99, 297 and 60. Each takes four ints, hence the 4 * at.
                    for (int at = 0, n = 11; at < numFaces; at += n, n = 3 * n)
                        writer.addYMeshFaces(whole.second.data() + 4 * at, std::min(n, numFaces - at));
                };
                inPieces(first);
                inPieces(dropped);
                // The mesh is complete at this point, with its facets already added, and has to
                // vanish along with its share of the triangle count.
                writer.dropYMesh();
                inPieces(second);
                // Taken back before any face too.
                writer.beginYMesh(3);
                writer.addYMeshVertices(second.first.data(), 3);
                writer.dropYMesh();
                writer.dropYMesh(); // once only: the second mesh stays
                ASSERT_TRUE(writer.endExportYMeshes());
                // Compared whole, without printing megabytes when they differ.
                const std::string got = TempDir::read(dir.file("out.stl")),
                                  expected = exportFile(binary, {first, second}, m);
                EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " expected";
            }
}

TEST(QvSTLExport, OutputThatCannotBeCreated)
{
    TempDir dir;
    QvSTLExport writer;
    // The directory in the path doesn't exist, and the export must not create it.
    EXPECT_FALSE(writer.startExportYMeshes(dir.file("missing/out.stl").c_str(), true));
    auto v = points({{0, 0, 0}});
    auto f = indices({0, 0, 0, -1});
    // Writing after a failed start still reports true. The failure shows again at the end, so the
    // result of endExportYMeshes is the one that tells whether a file was written.
    EXPECT_TRUE(writer.writeYMesh(v, f));
    EXPECT_FALSE(writer.endExportYMeshes());
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

TEST(QvSTLExport, AFailedWriteKeepsTheEarlierFile)
{
    TempDir dir;
    const std::string path = dir.write("out.stl", "earlier export");
    // The body returns 2 when the start fails, 1 when the export claims success and 0 when it
    // reports the failure, so only 0 passes.
    const int status = runWithFileSizeLimit(1 << 20, [&] {
        QvSTLExport writer;
        if (!writer.startExportYMeshes(path.c_str(), true))
            return 2;
        QvArray<QvVector3f> v(3, QvVector3f(1, 2, 3));
        QvArray<int> f;
        // 40000 triangles of 50 bytes make about 2 MB, nearly twice the limit of 1 MB, so writing
        // has to fail partway.
        for (int k = 0; k < 40000; ++k)
            f.insert(f.end(), {0, 1, 2, -1});
        writer.writeYMesh(v, f);
        return writer.endExportYMeshes() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "a failed export was reported as written";
    EXPECT_EQ(TempDir::read(path), "earlier export");
    // One entry is left in the directory, the earlier file, so the failed export leaves no partial
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

namespace {

// Floats from 2^-27 to 2^33 of either sign.
float anyFloat(std::mt19937& random)
{
    const uint32_t bits = static_cast<uint32_t>(random());
    const uint32_t exponent = 100 + (bits >> 8) % 60;
    // The mask keeps the random sign and fraction and clears the exponent, which is then set from
    // 100 to 159. An exponent of 127 gives a size from 1 up to 2. The range holds no zeros,
    // denormals, infinities or NaNs; those the test adds itself.
    return std::bit_cast<float>((bits & 0x807FFFFFu) | exponent << 23);
}

// Builds the facet text with printf from a binary record, as the reference for the writer's own
// number formatting. It needs the C locale's decimal point.
std::string printfFacet(const StlTriangle& r)
{
    std::string text = "facet normal ";
    char number[64];
    auto numbers = [&](const float v[3]) {
        for (int k = 0; k < 3; ++k) {
            std::snprintf(number, sizeof number, "%g ", static_cast<double>(v[k]));
            text += number;
        }
    };
    numbers(r.normal);
    text += "\nouter loop\nvertex ";
    numbers(r.corner[0]);
    text += "\nvertex ";
    numbers(r.corner[1]);
    text += "\nvertex ";
    numbers(r.corner[2]);
    text += "\nendloop\nendfacet\n";
    return text;
}

} // namespace

TEST(QvSTLExport, AsciiTextIsPrintfOfTheBinaryRecords)
{
    // Enough facets to straddle the output buffer many times, in two meshes so that the texts
    // kept per vertex start over.
    std::mt19937 random(17);
    std::vector<std::pair<QvArray<QvVector3f>, QvArray<int>>> meshes(2);
    for (auto& [vertices, faces] : meshes) {
        for (int i = 0; i < 3000; ++i)
            vertices.push_back(QvVector3f(anyFloat(random), anyFloat(random), anyFloat(random)));
        // Each prints as twelve characters, the longest that %g gives for a float: -1.17549e-38,
        // for example, or -0.000123457, which is small but still written without an exponent.
        for (float longest : {-1.17549435e-38f, -1.23456789e-38f, -3.4028235e38f, -0.000123456789f})
            vertices.push_back(QvVector3f(longest, longest, longest));
        // These print as inf, -0 and nan. Through the matrix they also put NaN into coordinates
        // that were finite.
        vertices.push_back(QvVector3f(std::numeric_limits<float>::infinity(), -0.0f, std::nanf("")));
        const int n = static_cast<int>(vertices.size());
        std::uniform_int_distribution<int> index(0, n - 1);
        for (int k = 0; k < 12000; ++k)
            faces.insert(faces.end(), {index(random), index(random), index(random), k % 3 ? index(random) : -1});
        // The longest vertex texts next to each other in one facet.
        faces.insert(faces.end(), {n - 5, n - 4, n - 3, n - 2});
    }
    const QvMatrix4f m(0.5f, 0.1f, 0.0f, 3.0f, -0.2f, 1.5f, 0.3f, -7.0f, 0.0f, 0.25f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                       1.0f);
    for (const QvMatrix4f* matrix : {static_cast<const QvMatrix4f*>(nullptr), &m}) {
        // The numbers come from the binary export of the same meshes, so this test checks the text
        // only. Whether the records themselves are right is for the tests above.
        const StlFile stl = readBinary(exportFile(true, meshes, matrix));
        std::string expected = QvSTLExport::s_solidHead;
        for (const StlTriangle& t : stl.triangles)
            expected += printfFacet(t);
        expected += QvSTLExport::s_solidTail;
        // Makes sure that the text really crosses the output buffer's end several times, should
        // the buffer size change.
        EXPECT_GT(expected.size(), 3u * QvOutputFile::s_bufferSize);
        EXPECT_TRUE(exportFile(false, meshes, matrix) == expected) << "the ASCII file differs from printf";
    }
}

// Workers compose the facets in runs of faces; the file is the same whatever their number, with
// runs cut inside a mesh, meshes shorter than a run, faces left out at a run's edge, and more
// vertices than the kept texts have room for.
TEST(QvSTLExport, BytesAreTheSameWhateverTheWorkers)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    const auto mesh = [&](int numVertices, int numFaces, int spread) {
        std::pair<QvArray<QvVector3f>, QvArray<int>> m;
        for (int i = 0; i < numVertices; ++i)
            m.first.push_back(QvVector3f(coordinate(random), coordinate(random), coordinate(random)));
        // Faces near the diagonal, as in a sculpted mesh, or anywhere when spread is the whole.
        for (int k = 0; k < numFaces; ++k) {
            // Spreads the faces evenly over the vertices: with 5000 vertices and 4097 faces, face
            // 2048 starts near vertex 2499. The product is taken in 64 bits so that larger meshes
            // can't overflow it.
            const int base = static_cast<int>(static_cast<int64_t>(k) * numVertices / std::max(numFaces, 1));
            std::uniform_int_distribution<int> near(0, spread);
            for (int c = 0; c < 4; ++c)
                m.second.push_back(c == 3 && k % 3 == 0 ? -1 : (base + near(random)) % numVertices);
        }
        return m;
    };
    // 4097 faces are two runs of 2048 and one face more, so the last run is as short as can be.
    auto edges = mesh(5000, 2 * 2048 + 1, 40);
    // Left out at the edges of the first and second runs.
    for (const int k : {2047, 2048, 4095})
        edges.second[static_cast<size_t>(4 * k)] = 5000;
    const std::vector<std::pair<QvArray<QvVector3f>, QvArray<int>>> meshes = {
        mesh(3, 1, 2), mesh(100, 2047, 99), edges, mesh(70000, 9000, 69999), mesh(10, 2048, 9), mesh(2, 0, 1),
    };
    const QvMatrix4f matrix(2, 0, 0, 1, 0, 3, 0, -1, 0, 0, 1, 0.5f, 0, 0, 0, 1);
    // The workers place the points too, in slices, the binary records' as well.
    for (const bool binary : {false, true}) {
        const std::string alone = exportFile(binary, meshes, &matrix);
        // Guards the test itself: a small file could be written without the work ever being
        // divided.
        ASSERT_GT(alone.size(), 1000000u);
        // One worker, two, and more than the longest mesh has runs, all against the file written
        // without workers.
        for (const int workers : {1, 2, 16}) {
            const std::string got = exportFile(binary, meshes, &matrix, workers);
            EXPECT_TRUE(got == alone) << (binary ? "binary, " : "ASCII, ") << workers << " workers: " << got.size()
                                      << " bytes, " << alone.size();
        }
    }
}
