// QvVRMLExport: the exact text pieces of the VRML file and their line forms.
#include <atomic>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "QvVRMLExport.h"
#include "TempDir.h"

namespace {

// Expected files are built by joining these pieces around the lists of a test, so spaces before
// line ends count: "Shape { " keeps its trailing blank. A change to one of them must match the
// writer byte for byte.
const std::string s_head = "#VRML V2.0 utf8\n\n#Created by Yaldir VRML exporter\n\n\n";
// Opens a shape that has no texture. With a texture the appearance block comes between "Shape { "
// and the geometry line, so those tests spell the opening out themselves.
const std::string s_shapeHead = "\nShape { \n\n  geometry IndexedFaceSet { \n";
const std::string s_shapeTail = "  } \n} \n";
// The file's last line, after every shape.
const std::string s_tail = "\n#End of Yaldir VRML export\n";

// Input of one writeYMesh call. faces holds four entries a face, the fourth being -1 for a
// triangle, and uvs holds one entry for each entry of faces, the -1 included, or is empty.
struct Mesh {
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    QvString texture;
    // Not owned: the array must outlive each export of the mesh, and a copied Mesh points to the
    // same colours.
    const QvArray<uint32_t>* colours = nullptr;
};

// Runs a whole export into a directory of its own and returns the file's bytes. Each call has a
// fresh writer, so no matrix or worker count carries over from one call to the next.
std::string exportFile(const std::vector<Mesh>& meshes, const QvMatrix4f* matrix = nullptr, int workers = 0)
{
    TempDir dir;
    QvVRMLExport writer;
    writer.m_workers = workers;
    if (matrix) {
        writer.m_matrix = *matrix;
        writer.m_useMatrix = true;
    }
    // EXPECT rather than ASSERT, since gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_TRUE(writer.startExportYMeshes(dir.file("out.wrl").c_str()));
    for (const Mesh& m : meshes)
        writer.writeYMesh(m.vertices, m.faces, m.uvs, m.texture, m.colours);
    EXPECT_TRUE(writer.endExportYMeshes());
    // Read after endExportYMeshes has finished the file and before dir goes out of scope. The
    // result is a copy in memory, so tests can compare two exports.
    return TempDir::read(dir.file("out.wrl"));
}

// Five points for indices 0 to 4, shared by the test of mixed faces and the small meshes around a
// failing one.
const QvArray<QvVector3f> s_five = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};

} // namespace

TEST(QvVRMLExport, HeadOnly)
{
    const std::string text = exportFile({});
    EXPECT_EQ(text, s_head + s_tail);
    // Literal lengths, 17 + 35 for the head and 28 for the tail, so that changing the constants
    // together with the writer still shows up here.
    EXPECT_EQ(text.size(), 52u + 28u);
}

// The smallest full shape: points after the first go on lines indented by nine blanks, and the
// last face ends in "]" with no -1 before it.
TEST(QvVRMLExport, OneTriangleWithoutTexture)
{
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {0, 1, 2, -1};
    EXPECT_EQ(exportFile({m}), s_head + s_shapeHead +
                                   "    coord Coordinate { \n"
                                   "      point [ 0.000000 0.000000 0.000000,\n"
                                   "         1.000000 0.000000 0.000000,\n"
                                   "         0.000000 1.000000 0.000000]\n"
                                   "    }\n"
                                   "    coordIndex [ 0, 1, 2]\n" +
                                   s_shapeTail + s_tail);
}

// Texture points are written one per kept corner, not shared, and as 1 - u and 1 - v. The quad
// takes points 0 to 3 and the two triangles 4 to 6 and 7 to 9, ten in all from twelve entries.
TEST(QvVRMLExport, MixedFacesWithTextureCoordinatesAndTexture)
{
    Mesh m;
    m.vertices = s_five;
    m.faces = {0, 1, 2, 3, 1, 4, 2, -1, 2, 4, 3, -1};
    // u runs through 0, 0.25, 0.5, 0.75, 1 and starts again. Entries 7 and 11 belong to the -1
    // corners of the triangles; their v of 9 would be printed as -8.000000 if one of them were
    // written by mistake.
    for (int i = 0; i < 12; ++i)
        m.uvs.push_back(QvVector2f(0.25f * static_cast<float>(i % 5), i == 7 || i == 11 ? 9.0f : 1.0f));
    m.texture = "skin.jpg";
    const std::string expected = s_head +
                                 "\nShape { \n"
                                 "\n  appearance Appearance { \n    texture ImageTexture { \n"
                                 "      url \"skin.jpg\" \n      repeatS TRUE \n      repeatT TRUE \n    } \n  } \n"
                                 "\n  geometry IndexedFaceSet { \n"
                                 "    coord Coordinate { \n"
                                 "      point [ 0.000000 0.000000 0.000000,\n"
                                 "         1.000000 0.000000 0.000000,\n"
                                 "         0.000000 1.000000 0.000000,\n"
                                 "         1.000000 1.000000 0.000000,\n"
                                 "         2.000000 2.000000 0.000000]\n"
                                 "    }\n"
                                 "    coordIndex [ 0, 1, 2, 3, -1,\n"
                                 "      1, 4, 2, -1,\n"
                                 "      2, 4, 3]\n"
                                 "\n    texCoord TextureCoordinate { \n"
                                 "      point [ 1.000000 0.000000,\n"
                                 "         0.750000 0.000000,\n"
                                 "         0.500000 0.000000,\n"
                                 "         0.250000 0.000000,\n"
                                 "         0.000000 0.000000,\n"
                                 "         1.000000 0.000000,\n"
                                 "         0.750000 0.000000,\n"
                                 "         0.250000 0.000000,\n"
                                 "         0.000000 0.000000,\n"
                                 "         1.000000 0.000000]\n"
                                 "    } \n\n"
                                 "      texCoordIndex [ 0, 1, 2, 3, -1,\n"
                                 "        4, 5, 6, -1,\n"
                                 "        7, 8, 9]\n" +
                                 s_shapeTail + s_tail;
    EXPECT_EQ(exportFile({m}), expected);
}

// Lists with a single entry: their first line is also their last, so the opening and the closing
// bracket meet on one line.
TEST(QvVRMLExport, OneQuadAndOnePointForms)
{
    Mesh quad;
    quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.faces = {0, 1, 2, 3};
    // The first entry, 0.25 and 1, comes out as 0.750000 0.000000.
    quad.uvs = {{0.25f, 1}, {0, 0}, {1, 1}, {0.5f, 0.5f}};
    const std::string text = exportFile({quad});
    EXPECT_NE(text.find("    coordIndex [ 0, 1, 2, 3]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      point [ 0.750000 0.000000,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      texCoordIndex [ 0, 1, 2, 3]\n"), std::string::npos) << text;

    // One vertex named by all three corners. The single point is closed by " ]" with a blank
    // before the bracket, unlike the last line of a longer list, and there are still three texture
    // points because they go by corner.
    Mesh point;
    point.vertices = {{1, 2, 3}};
    point.faces = {0, 0, 0, -1};
    point.uvs = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    const std::string one = exportFile({point});
    EXPECT_NE(one.find("      point [ 1.000000 2.000000 3.000000 ]\n"), std::string::npos) << one;
    EXPECT_NE(one.find("    coordIndex [ 0, 0, 0]\n"), std::string::npos) << one;
    EXPECT_NE(one.find("      texCoordIndex [ 0, 1, 2]\n"), std::string::npos) << one;
}

TEST(QvVRMLExport, Colours)
{
    // Red, green and blue sit in bits 16 to 23, 8 to 15 and 0 to 7, and the top byte is ignored:
    // 0x00FF0080 gives 1, 0 and 128 / 255 = 0.501961, while 0xFF000000 gives black.
    const QvArray<uint32_t> colours = {0x00FF0080u, 0xFF000000u, 0x12345678u};
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {0, 1, 2, -1};
    m.colours = &colours;
    const std::string text = exportFile({m});
    char third[128];
    // The last colour line ends in "] " where the others end in ", ". The quotients are taken in
    // float and only then widened for printf.
    std::snprintf(third, sizeof third, "        %f %f %f] \n", static_cast<double>(0x34 / 255.0f),
                  static_cast<double>(0x56 / 255.0f), static_cast<double>(0x78 / 255.0f));
    const std::string expected = "    coordIndex [ 0, 1, 2]\n"
                                 "\n    colorPerVertex TRUE \n    color Color {\n      color [\n"
                                 "        1.000000 0.000000 0.501961, \n"
                                 "        0.000000 0.000000 0.000000, \n" +
                                 std::string(third) + "    }\n" + s_shapeTail;
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    // With one colour the first line is also the last and takes the closing bracket directly.
    const QvArray<uint32_t> one = {0x00FF0080u};
    Mesh single;
    single.vertices = {{0, 0, 0}};
    single.faces = {0, 0, 0, -1};
    single.colours = &one;
    EXPECT_NE(exportFile({single}).find("      color [\n        1.000000 0.000000 0.501961] \n    }\n"),
              std::string::npos);
}

// Exports the same mesh before and after a locale with a decimal comma is set; the two files must
// be equal, because a comma inside a number would break the lists.
TEST(QvVRMLExport, NumbersIgnoreTheProcessLocale)
{
    const QvArray<uint32_t> colours = {0x00FF0080u, 0x12345678u, 0x00C0FFEEu, 0x00000001u};
    Mesh m;
    // Values large, tiny, negative and without an exact binary form, so that different ways of
    // formatting a number are likely to be reached.
    m.vertices = {
        {0.5f, 1234567.0f, -1e-7f}, {1.0f / 3.0f, 2.5e-5f, 100000.0f}, {3e38f, -0.1f, 7e-30f}, {2.25f, 1.5f, -4.75f}};
    m.faces = {0, 1, 2, -1, 0, 1, 3, 2};
    m.uvs = {{0.25f, 1}, {0.1f, 0.9f}, {1e-6f, 0.5f}, {0, 0}, {0.75f, 0.125f}, {0.3f, 0.7f}, {1, 1}, {0.6f, 0.4f}};
    m.colours = &colours;
    m.texture = "skin.png";
    QvMatrix4f scale;
    scale.setScale(QvVector3f(1.5f, 0.5f, 2));
    // Taken before comma exists, since the locale stays in force from that object's construction
    // to the end of the test.
    const std::string inC = exportFile({m}, &scale);
    // x of the first vertex is 0.5 * 1.5 = 0.75, which shows a decimal point in the reference text
    // itself.
    ASSERT_NE(inC.find("      point [ 0.750000 "), std::string::npos) << inC;
    const CommaLocale comma;
    // Without the locale on the host the second export would repeat the first and prove nothing,
    // so the test is skipped instead of passed.
    if (!comma.installed())
        GTEST_SKIP() << CommaLocale::s_missing;
    // printf does follow the locale, so its comma proves that the comparison below runs under the
    // changed setting.
    char half[16];
    std::snprintf(half, sizeof half, "%f", 0.5);
    ASSERT_STREQ(half, "0,500000") << "the locale did not take effect";
    EXPECT_EQ(exportFile({m}, &scale), inC);
}

// Optional blocks are left out whole when their data is missing or of the wrong length; the rest
// of the shape is still written.
TEST(QvVRMLExport, AbsentPartsAreNotWritten)
{
    const QvArray<uint32_t> none;
    const QvArray<uint32_t> tooFew = {0xFFu};
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {0, 1, 2, -1};
    // No array, an empty one, and one colour for three vertices all count as no colours.
    for (const QvArray<uint32_t>* colours : {static_cast<const QvArray<uint32_t>*>(nullptr), &none, &tooFew}) {
        m.colours = colours;
        const std::string text = exportFile({m});
        EXPECT_EQ(text.find("color"), std::string::npos) << text;
        EXPECT_EQ(text.find("texCoord"), std::string::npos) << text;
        EXPECT_EQ(text.find("appearance"), std::string::npos) << text;
    }
    // Texture coordinates not one per face corner are written as absent.
    m.colours = nullptr;
    // Three entries for the four entries of faces: the -1 of a triangle needs its texture
    // coordinate too.
    m.uvs = {{0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(exportFile({m}).find("texCoord"), std::string::npos);
    // A texture name without texture coordinates.
    m.uvs.clear();
    // The appearance block depends on the texture name alone.
    m.texture = "t.png";
    const std::string text = exportFile({m});
    EXPECT_NE(text.find("url \"t.png\""), std::string::npos);
    EXPECT_EQ(text.find("texCoord"), std::string::npos);
}

TEST(QvVRMLExport, TextureUrlIsOneString)
{
    Mesh m;
    m.vertices = {{0, 0, 0}};
    m.faces = {0, 0, 0, -1};
    // The name is a \"b\" \\c.jpg as written in C++. In the file each quote and each backslash
    // gets a backslash before it, so that a quote within the name does not end the string early.
    m.texture = "a \"b\" \\c.jpg";
    EXPECT_NE(exportFile({m}).find("      url \"a \\\"b\\\" \\\\c.jpg\" \n"), std::string::npos);
}

TEST(QvVRMLExport, FacesOutsideTheVertexArrayAreLeftOutWithTheirTextureCoordinates)
{
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The middle face names vertex 5 of an array of three, so it is dropped whole, along with its
    // four texture entries.
    m.faces = {0, 1, 2, -1, 0, 5, 2, -1, 2, 1, 0, -1};
    for (int i = 0; i < 12; ++i)
        m.uvs.push_back(QvVector2f(0.0f, static_cast<float>(i) / 16.0f));
    const std::string text = exportFile({m});
    EXPECT_NE(text.find("    coordIndex [ 0, 1, 2, -1,\n      2, 1, 0]\n"), std::string::npos) << text;
    // Texture points are numbered over the kept corners only: the third face uses 3, 4 and 5
    // although its entries in uvs are 8, 9 and 10. Numbers taken from the input would point past
    // the end of the shorter list.
    EXPECT_NE(text.find("texCoordIndex [ 0, 1, 2, -1,\n        3, 4, 5]\n"), std::string::npos) << text;
    // Entries 4 to 6 (the dropped face) and 3, 7, 11 (fourth corners) are left out.
    EXPECT_NE(text.find("         1.000000 0.437500,\n         1.000000 0.375000]\n"), std::string::npos) << text;
    // 0.687500 is 1 - 5/16, entry 5, which belongs to the dropped face.
    EXPECT_EQ(text.find("0.687500"), std::string::npos) << text;

    Mesh bad;
    bad.vertices = {{0, 0, 0}};
    // Vertices 1 and 2 do not exist, so the only face goes, and with it the shape's opening and
    // closing text.
    bad.faces = {0, 1, 2, -1};
    EXPECT_EQ(exportFile({bad}), s_head + s_tail) << "a mesh without a face to keep writes nothing";

    // The first face left out, then a mesh that keeps all of its faces: each mesh its own list.
    Mesh firstOut;
    firstOut.vertices = m.vertices;
    // Faces 0 and 2 are dropped. The list must open with face 1, the first one kept, and close
    // with face 3, without a separator left over from a dropped face.
    firstOut.faces = {0, 5, 2, -1, 2, 1, 0, -1, 0, 2, 9, -1, 1, 2, 0, -1};
    Mesh whole;
    whole.vertices = m.vertices;
    whole.faces = {0, 1, 2, -1, 2, 0, 1, -1};
    const std::string two = exportFile({firstOut, whole});
    EXPECT_NE(two.find("    coordIndex [ 2, 1, 0, -1,\n      1, 2, 0]\n"), std::string::npos) << two;
    EXPECT_NE(two.find("    coordIndex [ 0, 1, 2, -1,\n      2, 0, 1]\n"), std::string::npos) << two;
}

TEST(QvVRMLExport, MatrixScalesPositions)
{
    QvMatrix4f scale;
    scale.setScale(QvVector3f(2, 2, 2));
    Mesh m;
    m.vertices = {{1, 0, 0}};
    m.faces = {0, 0, 0, -1};
    // One vertex gives the one-point form of the list, with its blank before the bracket.
    EXPECT_NE(exportFile({m}, &scale).find("point [ 2.000000 0.000000 0.000000 ]"), std::string::npos);
    EXPECT_NE(exportFile({m}).find("point [ 1.000000 0.000000 0.000000 ]"), std::string::npos);
}

// After a failed start the calls that follow must do no harm: writing a mesh is allowed, the end
// reports failure, and the absent directory is not created.
TEST(QvVRMLExport, OutputThatCannotBeCreated)
{
    TempDir dir;
    QvVRMLExport writer;
    EXPECT_FALSE(writer.startExportYMeshes(dir.file("missing/out.wrl").c_str()));
    Mesh m;
    m.vertices = {{0, 0, 0}};
    m.faces = {0, 0, 0, -1};
    writer.writeYMesh(m.vertices, m.faces, m.uvs, m.texture, nullptr);
    EXPECT_FALSE(writer.endExportYMeshes());
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

namespace {

// The numbers of a list, one entry a line, as printf writes them, in a line form.
std::string printfLines(const std::vector<std::vector<double>>& entries, const char* first, const char* rest,
                        const char* between, const char* last, const char* single)
{
    std::string text;
    // Room for the longest %f of a finite double: a sign, 309 digits, the point and six decimals.
    char number[512];
    for (size_t i = 0; i < entries.size(); ++i) {
        text += i == 0 ? first : rest;
        for (size_t k = 0; k < entries[i].size(); ++k) {
            std::snprintf(number, sizeof number, k ? " %f" : "%f", entries[i][k]);
            text += number;
        }
        // A list of one entry has an ending of its own, as the one-point form has " ]" where a
        // longer point list has "]".
        text += entries.size() == 1 ? single : (i + 1 == entries.size() ? last : between);
    }
    return text;
}

// An affine placement computed here independently: in double, then each coordinate to float.
std::vector<double> placedAffine(const float m[16], const QvVector3f& p)
{
    const double x = p.x, y = p.y, z = p.z;
    std::vector<double> out(3);
    // m is read by columns, with the translation in m[12] to m[14]. Elements 3, 7, 11 and 15 are
    // not used and nothing is divided by w, so this holds only for a matrix whose last row is 0 0
    // 0 1.
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i]);
    return out;
}

// Joins faces with ", -1," and ends the last with "]": {0, 1, 2} and {2, 1, 0} give "0, 1, 2, -1,"
// and then "2, 1, 0]", each after its line prefix.
std::string printfIndexLines(const std::vector<std::vector<int>>& faces, const char* first, const char* rest)
{
    std::string text;
    for (size_t k = 0; k < faces.size(); ++k) {
        text += k == 0 ? first : rest;
        for (size_t i = 0; i < faces[k].size(); ++i)
            text += (i ? ", " : "") + std::to_string(faces[k][i]);
        text += k + 1 == faces.size() ? "]\n" : ", -1,\n";
    }
    return text;
}

} // namespace

// Builds the whole expected file with printf from the mesh's data and compares it with the export,
// with and without a matrix, and with no workers and with three.
TEST(QvVRMLExport, LargeMeshesArePrintfOfTheirNumbers)
{
    // Lines straddle the output buffer many times; coordinates span every magnitude the fast
    // and the slow number paths take. Faces are left out at the edges of the chunks of 1,024
    // faces that the lists start their runs from, a whole chunk of them, and every face of the
    // first run of 8,192.
    std::mt19937 random(23);
    std::uniform_int_distribution<uint32_t> bits;
    auto anyFloat = [&] {
        const uint32_t b = bits(random);
        // Keeps the random sign and mantissa and puts the exponent field in 60 to 253. That gives
        // magnitudes from 2^-67 to just under 2^127 and rules out zeros, subnormals, infinities
        // and NaNs.
        return std::bit_cast<float>((b & 0x807FFFFFu) | (60 + (b >> 8) % 194) << 23);
    };
    Mesh m;
    const int numVertices = 20000;
    for (int i = 0; i < numVertices; ++i)
        m.vertices.push_back(QvVector3f(anyFloat(), anyFloat(), anyFloat()));
    QvArray<uint32_t> colours;
    for (int i = 0; i < numVertices; ++i)
        colours.push_back(bits(random));
    std::uniform_int_distribution<int> index(0, numVertices - 1);
    for (int k = 0; k < 30000; ++k) {
        // Each third face, from face 0 on, is a triangle, so the number of texture points before a
        // face is not simply four times its index.
        m.faces.insert(m.faces.end(), {index(random), index(random), index(random), k % 3 ? index(random) : -1});
        for (int c = 0; c < 4; ++c)
            m.uvs.push_back(QvVector2f(anyFloat(), anyFloat()));
    }
    // 9215 and 9216 lie on both sides of 9 * 1024, 10239 is the last face before 10 * 1024, and
    // 16383 and 16384 lie on both sides of 2 * 8192. The range from 12000 to 13399 covers the
    // whole chunk 12288 to 13311.
    const auto leftOut = [](size_t k) {
        return k < 9000 || k == 9215 || k == 9216 || k == 10239 || k == 16383 || k == 16384 ||
               (k >= 12000 && k < 13400);
    };
    // Spoils the second corner with an index one past the end for odd faces and a negative one for
    // even faces, so both ends of the range check are tried. The expected lists below skip the
    // same faces through leftOut.
    for (size_t k = 0; k < m.faces.size() / 4; ++k)
        if (leftOut(k))
            m.faces[4 * k + 1] = k % 2 ? numVertices : -5;
    m.colours = &colours;
    m.texture = "skin.png";

    std::vector<std::vector<double>> texPoints, colors;
    std::vector<std::vector<int>> coordIndex, texCoordIndex;
    for (size_t k = 0; k < m.faces.size() / 4; ++k) {
        if (leftOut(k))
            continue;
        const int corners = m.faces[4 * k + 3] == -1 ? 3 : 4;
        coordIndex.emplace_back(m.faces.begin() + 4 * k, m.faces.begin() + 4 * k + corners);
        texCoordIndex.emplace_back();
        for (int c = 0; c < corners; ++c) {
            const QvVector2f& uv = m.uvs[4 * k + c];
            // Subtracted in float, then widened; doing it in double could change the last printed
            // digit.
            texPoints.push_back({1.0f - uv.x, 1.0f - uv.y});
            // The point was just added, so its index is the new size less one. Dropped faces never
            // reach this line and leave no gap in the numbering.
            texCoordIndex.back().push_back(static_cast<int>(texPoints.size()) - 1);
        }
    }
    for (uint32_t c : colours)
        colors.push_back({((c >> 16) & 255u) / 255.0f, ((c >> 8) & 255u) / 255.0f, (c & 255u) / 255.0f});
    // The points are placed a chunk at a time; 20000 of them fill many chunks and end in part of one.
    const QvMatrix4f affine(0.5f, 0.1f, 0.0f, 3.0f, -0.2f, 1.5f, 0.3f, -7.0f, 0.0f, 0.25f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                            1.0f);
    for (const QvMatrix4f* matrix : {static_cast<const QvMatrix4f*>(nullptr), &affine}) {
        std::vector<std::vector<double>> points;
        for (const QvVector3f& p : m.vertices)
            points.push_back(matrix ? placedAffine(matrix->getValue(), p) : std::vector<double>{p.x, p.y, p.z});
        const std::string shape =
            "\nShape { \n"
            "\n  appearance Appearance { \n    texture ImageTexture { \n"
            "      url \"skin.png\" \n      repeatS TRUE \n      repeatT TRUE \n    } \n  } \n"
            "\n  geometry IndexedFaceSet { \n"
            "    coord Coordinate { \n" +
            printfLines(points, "      point [ ", "         ", ",\n", "]\n", " ]\n") + "    }\n" +
            printfIndexLines(coordIndex, "    coordIndex [ ", "      ") + "\n    texCoord TextureCoordinate { \n" +
            printfLines(texPoints, "      point [ ", "         ", ",\n", "]\n", "]\n") + "    } \n\n" +
            printfIndexLines(texCoordIndex, "      texCoordIndex [ ", "        ") +
            "\n    colorPerVertex TRUE \n    color Color {\n      color [\n" +
            printfLines(colors, "        ", "        ", ", \n", "] \n", "] \n") + "    }\n" + s_shapeTail;
        // The mesh is exported twice in one file, so the second shape also shows that nothing of
        // the first, such as its texture numbering, is carried into it.
        const std::string expected = s_head + shape + shape + s_tail;
        // Makes sure that the output fills the buffer several times over; a smaller mesh would no
        // longer test lines cut by its end.
        EXPECT_GT(expected.size(), 3u * QvOutputFile::s_bufferSize);
        for (const int workers : {0, 3})
            EXPECT_TRUE(exportFile({m, m}, matrix, workers) == expected)
                << "the VRML file differs from printf" << (matrix ? ", points placed" : "") << ", workers " << workers;
    }
}

// Workers compose the lists in runs of lines; the file is the same whatever their number, with
// lists shorter than a run, runs cut inside a list, faces left out at a run's edge, triangles and
// quads mixed so that texture entries and faces start pieces at different faces.
TEST(QvVRMLExport, BytesAreTheSameWhateverTheWorkers)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<QvArray<uint32_t>> colourSets;
    // Meshes keep pointers to elements of this vector, and growing past the reserved room would
    // move the elements and leave those pointers dangling. Three meshes below ask for colours;
    // raise the number before adding more than one.
    colourSets.reserve(4);
    const auto mesh = [&](int numVertices, int numFaces, bool uvs, bool colours) {
        Mesh m;
        for (int i = 0; i < numVertices; ++i)
            m.vertices.push_back(QvVector3f(coordinate(random), coordinate(random), coordinate(random)));
        std::uniform_int_distribution<int> index(0, numVertices - 1);
        for (int k = 0; k < numFaces; ++k)
            for (int c = 0; c < 4; ++c) {
                // Faces with k % 3 == 1 are triangles. The texture entry is still added for their
                // -1 corner, which keeps uvs at one per entry of faces.
                m.faces.push_back(c == 3 && k % 3 == 1 ? -1 : index(random));
                if (uvs)
                    m.uvs.push_back(QvVector2f(coordinate(random), coordinate(random)));
            }
        if (colours) {
            colourSets.emplace_back();
            for (int i = 0; i < numVertices; ++i)
                colourSets.back().push_back(static_cast<uint32_t>(random()));
            m.colours = &colourSets.back();
        }
        m.texture = uvs ? "skin.png" : "";
        return m;
    };
    // 12293 faces, three times 4096 and five more, so the last piece is a short one.
    Mesh edges = mesh(9000, 3 * 4096 + 5, true, true);
    // Index 9000 is one past the last vertex. The dropped faces are the last before 1024, 4096 and
    // the first at 1024, 4096 and 8192.
    for (const int k : {1023, 1024, 4095, 4096, 8192})
        edges.faces[static_cast<size_t>(4 * k + 1)] = 9000;
    // The small and the empty mesh stand among large ones, so lists of very different lengths
    // follow each other in one file.
    const std::vector<Mesh> meshes = {
        mesh(3, 1, true, true),       mesh(4097, 4096, false, true), edges,
        mesh(100, 1024, true, false), mesh(5000, 0, false, false),
    };
    const QvMatrix4f matrix(2, 0, 0, 1, 0, 3, 0, -1, 0, 0, 1, 0.5f, 0, 0, 0, 1);
    // The reference, made with the default of 0 workers.
    const std::string alone = exportFile(meshes, &matrix);
    ASSERT_GT(alone.size(), 1000000u);
    // One worker, a few, and more than the short lists have lines to share out. A plain == keeps a
    // failure from printing megabytes of text.
    for (const int workers : {1, 2, 16}) {
        const std::string got = exportFile(meshes, &matrix, workers);
        EXPECT_TRUE(got == alone) << workers << " workers: " << got.size() << " bytes, " << alone.size();
    }
}

namespace {

// A mesh held whole whose read number failAt fails, as a file that changes under the export.
class FailingSource : public QvMeshSource::Held {
public:
    // Reads are numbered from 0, so a failAt of -1 never matches and the source only counts.
    FailingSource(const Mesh& m, int failAt) : Held(m.vertices, m.faces, m.uvs, m.colours), m_failAt(failAt) {}
    bool readAt(Array array, int first, int n, void* out) const override
    {
        // The count goes up before the comparison, so a failing read is counted too. Only one read
        // fails and those after it succeed again, so the export has to hold on to that single
        // false.
        return m_reads++ != m_failAt && Held::readAt(array, first, n, out);
    }
    int reads() const { return m_reads; }

private:
    const int m_failAt;
    // Atomic because workers may read at the same time: each read gets a number of its own and
    // exactly one can match m_failAt. Mutable because readAt is const.
    mutable std::atomic<int> m_reads = 0;
};

} // namespace

// A mesh whose source fails in any of its passes leaves nothing of itself in the file, and the
// meshes around it are written as without it.
TEST(QvVRMLExport, AMeshWhoseReadFailsPartWayIsTakenBack)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    Mesh failing;
    QvArray<uint32_t> colours;
    for (int i = 0; i < 3000; ++i) {
        failing.vertices.push_back(QvVector3f(coordinate(random), coordinate(random), coordinate(random)));
        colours.push_back(static_cast<uint32_t>(random()));
    }
    // Even faces are quads and odd ones triangles, and the indices stay within the 3000 vertices,
    // so no face is dropped for its indices.
    for (int k = 0; k < 2500; ++k)
        for (int c = 0; c < 4; ++c) {
            failing.faces.push_back(c == 3 && k % 2 ? -1 : static_cast<int>(random() % 3000));
            failing.uvs.push_back(QvVector2f(coordinate(random), coordinate(random)));
        }
    failing.colours = &colours;
    failing.texture = "skin.png";
    Mesh small;
    small.vertices = s_five;
    small.faces = {0, 1, 2, 3, 1, 4, 2, -1};
    // The reference has the two small meshes next to each other, as if the failing one between
    // them had never been passed in.
    const std::string expected = exportFile({small, small});

    // Every read that the export makes with so many workers fails once.
    const auto reads = [&](int workers) {
        FailingSource counting(failing, -1);
        QvVRMLExport writer;
        writer.m_workers = workers;
        TempDir dir;
        EXPECT_TRUE(writer.startExportYMeshes(dir.file("out.wrl").c_str()));
        EXPECT_TRUE(writer.writeYMesh(counting, "skin.png", true));
        EXPECT_TRUE(writer.endExportYMeshes());
        return counting.reads();
    };
    for (const int workers : {0, 2}) {
        const int count = reads(workers);
        // Guards the loop below: with few or no reads it would pass while trying next to nothing.
        ASSERT_GT(count, 8);
        for (int failAt = 0; failAt < count; ++failAt) {
            SCOPED_TRACE("read " + std::to_string(failAt) + " fails, workers " + std::to_string(workers));
            TempDir dir;
            QvVRMLExport writer;
            writer.m_workers = workers;
            ASSERT_TRUE(writer.startExportYMeshes(dir.file("out.wrl").c_str()));
            writer.writeYMesh(small.vertices, small.faces, small.uvs, small.texture, nullptr);
            // The source is a temporary that lives until this call returns, so its count starts at
            // 0 for each failAt.
            EXPECT_FALSE(writer.writeYMesh(FailingSource(failing, failAt), "skin.png", true));
            // Written after the failure to show that the next shape starts exactly where the
            // failed one began.
            writer.writeYMesh(small.vertices, small.faces, small.uvs, small.texture, nullptr);
            // A mesh that was taken back is reported by its own call only; the export as a whole
            // still succeeds.
            EXPECT_TRUE(writer.endExportYMeshes());
            EXPECT_TRUE(TempDir::read(dir.file("out.wrl")) == expected);
        }
    }
}
