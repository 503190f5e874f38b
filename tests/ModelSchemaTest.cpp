// ModelSchema: xmllint with the 3MF Consortium's core and materials schemas tells valid models
// from invalid ones (resource order, enumerations, the materials' own content, UTF-8); the model
// part is the one the package's relationships name; Qv3MFExport's packages validate.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

#include "ModelSchema.h"
#include "Qv3MFExport.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

std::string model(const std::string& resources, const std::vector<int>& items)
{
    // The resources go in exactly as given, with neither their order nor the item ids checked,
    // which is what lets a case build an invalid model. The m prefix is bound here for the colour
    // and texture groups.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<model unit=\"millimeter\" xml:lang=\"en-US\" "
                       "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
                       "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\">\n"
                       "<resources>\n" +
                       resources + "</resources>\n<build>\n";
    for (int id : items)
        text += "<item objectid=\"" + std::to_string(id) + "\"/>\n";
    return text + "</build>\n</model>\n";
}

// One triangle; its corners name properties 0, 1 and 2 of the group pid when pid is not 0.
std::string object(int id, int pid = 0, const std::string& type = "model", const std::string& name = "tri")
{
    const std::string properties = pid ? " pid=\"" + std::to_string(pid) + "\" p1=\"0\" p2=\"1\" p3=\"2\"" : "";
    // The type and the name are inserted without escaping, so a case can pass a type the schema
    // refuses or a byte that is not UTF-8. The coordinate -2e-3 puts a negative number with an
    // exponent before the schema.
    return "<object id=\"" + std::to_string(id) + "\" type=\"" + type + "\" name=\"" + name +
           "\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1.5\" y=\"0\" z=\"0\"/>"
           "<vertex x=\"0\" y=\"-2e-3\" z=\"1\"/></vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"" +
           properties + "/></triangles></mesh></object>\n";
}

std::string colourGroup(int id, const std::string& second = "#00FF00")
{
    // Three colours, to match the properties 0, 1 and 2 that object() names. The third has eight
    // digits, so the form with alpha is covered too.
    return "<m:colorgroup id=\"" + std::to_string(id) + "\"><m:color color=\"#FF0000\"/><m:color color=\"" + second +
           "\"/><m:color color=\"#0000FFFF\"/></m:colorgroup>\n";
}

std::string textureGroup(int texture, int group)
{
    // Writes two resources, so it takes two ids: the texture, then the group that refers to it by
    // texid. Objects use the group's id, as in textureGroup(2, 3) with object(5, 3).
    return "<m:texture2d id=\"" + std::to_string(texture) +
           "\" path=\"/3D/Textures/skin.png\" contenttype=\"image/png\"/>\n<m:texture2dgroup id=\"" +
           std::to_string(group) + "\" texid=\"" + std::to_string(texture) +
           "\"><m:tex2coord u=\"0\" v=\"0\"/><m:tex2coord u=\"1\" v=\"0\"/><m:tex2coord u=\"0.5\" "
           "v=\"1\"/></m:texture2dgroup>\n";
}

// A zip container of stored entries, written here byte by byte.
void put(std::string& b, uint64_t v, int n)
{
    // Lowest byte first, as zip stores its numbers: 0x04034b50 in four bytes comes out as 50 4B 03
    // 04. With a 64-bit value, n must not exceed 8.
    for (int i = 0; i < n; ++i)
        b += static_cast<char>(v >> (8 * i) & 0xFF);
}

std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string zip, directory;
    for (const auto& [name, bytes] : entries) {
        const uint64_t crc = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
        // Taken before the local header is appended, because the directory entry has to point at
        // the start of that header.
        const uint64_t offset = zip.size();
        // Version 2.0, no flags, stored, 1980-01-01 00:00.
        const auto common = [&](std::string& b) {
            put(b, 20, 2);
            put(b, 0, 2);
            put(b, 0, 2);
            put(b, 0, 2);
            // The date packs the day in the low five bits, the month in the next four and the
            // years since 1980 above: 0x21 is month 1, day 1, year 0.
            put(b, 0x21, 2);
            put(b, crc, 4);
            // A stored entry has equal compressed and uncompressed sizes, hence the same number
            // twice.
            put(b, bytes.size(), 4);
            put(b, bytes.size(), 4);
            put(b, name.size(), 2);
            put(b, 0, 2);
        };
        put(zip, 0x04034b50, 4);
        common(zip);
        zip += name + bytes;
        put(directory, 0x02014b50, 4);
        // A directory entry has one more version field than a local header; the rest, up to the
        // name length and the empty extra field, is shared through common.
        put(directory, 20, 2);
        common(directory);
        // No comment, disk 0, no internal or external attributes.
        for (int n : {2, 2, 2, 4})
            put(directory, 0, n);
        put(directory, offset, 4);
        directory += name;
    }
    // The end record needs the place where the directory begins, so it is noted before the
    // directory is appended.
    const uint64_t at = zip.size();
    zip += directory;
    put(zip, 0x06054b50, 4);
    // Four zero bytes fill two fields of two bytes each, the disk numbers.
    put(zip, 0, 4);
    // The number of entries on this disk and in total, which are the same in a container of one
    // disk.
    put(zip, entries.size(), 2);
    put(zip, entries.size(), 2);
    put(zip, directory.size(), 4);
    put(zip, at, 4);
    put(zip, 0, 2);
    return zip;
}

// A thumbnail relationship first, so that the model's is told by its type.
std::string rels(const std::string& target)
{
    const std::string thumbnail = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
    const std::string modelType = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
    // The thumbnail points at good.model, so a reader that simply took the first relationship
    // would call the package with the bad model valid. The second relationship also has its
    // attributes in another order, so they must be found by name.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"thumb\" Target=\"/3D/good.model\" Type=\"" +
           thumbnail + "\"/><Relationship Target=\"" + target + "\" Id=\"rel0\" Type=\"" + modelType +
           "\"/></Relationships>\n";
}

struct Schema : ::testing::Test {
    TempDir dir;

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a machine without xmllint reports
        // these tests as skipped, not failed.
        if (!ModelSchema::available())
            GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils)";
    }
};

} // namespace

// Each verdict comes with the reason xmllint gives, so that a schema that fails to compile or a
// model refused for another fault is not taken for the case's fault.
TEST_F(Schema, ModelsValidateOrFailForTheirFault)
{
    // The said text must occur in the report whatever the verdict; for a valid model it is
    // xmllint's own confirmation.
    const struct {
        const char* what;
        std::string text;
        bool valid;
        const char* said;
    } cases[] = {
        {"one object and one build item", model(object(1), {1}), true, "validates"},
        {"colour and texture groups before the objects that use them",
         model(colourGroup(1) + textureGroup(2, 3) + object(4, 1) + object(5, 3), {4, 5}), true, "validates"},
        {"a colour group after the object that uses it", model(object(2, 1) + colourGroup(1), {2}), false,
         "material/2015/02}colorgroup': This element is not expected. Expected is ( "
         "{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}object )"},
        {"an object type the core schema does not list", model(object(1, 0, "solid"), {1}), false,
         "attribute 'type': [facet 'enumeration'] The value 'solid' is not an element of the set"},
        {"a colour the materials schema does not accept", model(colourGroup(1, "green") + object(2, 1), {2}), false,
         "attribute 'color': [facet 'pattern'] The value 'green' is not accepted"},
        {"a name with a byte that is not UTF-8", model(object(1, 0, "model", "caf\xE9"), {1}), false,
         "Input is not proper UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string report;
        EXPECT_EQ(ModelSchema::validateModel(dir.write("3dmodel.model", c.text), report), c.valid) << report;
        EXPECT_NE(report.find(c.said), std::string::npos) << report;
    }
}

// The part validated is the one _rels/.rels names, absolute or not, in a container of stored
// entries.
TEST_F(Schema, ThePackagesModelIsThePartItsRelationshipNames)
{
    // Both models are in every package, so only the relationship's target decides the verdict. The
    // second target has no leading slash, and the third names a part that is not there.
    const struct {
        const char* target;
        bool valid;
        const char* said;
    } cases[] = {
        {"/3D/good.model", true, "validates"},
        {"3D/bad.model", false, "The value 'solid' is not an element of the set"},
        {"/3D/none.model", false, "no entry 3D/none.model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string package = dir.write("p.3mf", storedZip({{"_rels/.rels", rels(c.target)},
                                                                  {"3D/bad.model", model(object(1, 0, "solid"), {1})},
                                                                  {"3D/good.model", model(object(1), {1})}}));
        std::string report;
        EXPECT_EQ(ModelSchema::validate(package, report), c.valid) << report;
        EXPECT_NE(report.find(c.said), std::string::npos) << report;
    }
}

// One mesh as the writer writes it, with vertex colours or with a texture: a deflated model part,
// also with ZIP64 records for every size and offset past 1000 bytes and for the number of entries;
// then scenes of several meshes.
TEST_F(Schema, ExportedMeshesAndScenesValidate)
{
    QvArray<QvVector3f> vertices;
    QvArray<uint32_t> colours;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    // Six cells a side give 7 x 7 = 49 vertices and 36 quads, and so 144 face indices and as many
    // texture coordinates.
    const int n = 6;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            vertices.push_back(QvVector3f(0.25f * static_cast<float>(i), 0.5f * static_cast<float>(j), 0.125f));
            // Opaque, with the column in bits 16 to 23 and the row in the low byte. The largest
            // step, 6 * 40 = 240, still fits a byte, so all 49 colours differ.
            colours.push_back(0xFF000000u | static_cast<uint32_t>(i * 40) << 16 | static_cast<uint32_t>(j * 40));
        }
    // Every cell becomes one quad, its corners in order around it: the first is 0, 1, 8, 7.
    // Texture coordinates are pushed along with the indices, one per corner and not one per
    // vertex.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            for (int v : {j * (n + 1) + i, j * (n + 1) + i + 1, (j + 1) * (n + 1) + i + 1, (j + 1) * (n + 1) + i}) {
                faces.push_back(v);
                // The second coordinate reaches only 4.8e-6, so the writer has to print very small
                // numbers in a form the schema accepts.
                uvs.push_back(QvVector2f(static_cast<float>(v % (n + 1)) / n, 1e-7f * static_cast<float>(v)));
            }
    // The pixel factors run from 1 to 3, and 3 * 0x336699 = 0x9A33CB still fits in 24 bits.
    const std::string png = dir.write("skin.png", TestImages::text(TestImages::png(TestImages::picture(
                                                      2, 2, [](int x, int y) { return 0x336699u * (1 + x + y); }))));
    const struct {
        const char* what;
        const char* texture;
        bool zip64;
        const char* group;
    } cases[] = {
        {"vertex colours", "", false, "<m:colorgroup"},
        {"vertex colours, ZIP64", "", true, "<m:colorgroup"},
        {"a texture", png.c_str(), false, "<m:texture2dgroup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Qv3MFExport writer;
        if (c.zip64) {
            // The limits are lowered before the export starts, so that a small mesh takes the
            // ZIP64 path without gigabytes of data.
            writer.m_zipLimits.field32 = 1000;
            writer.m_zipLimits.field16 = 1;
        }
        const std::string path = dir.file("mesh.3mf");
        ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
        // Coordinates and colours are passed in every case; the texture name alone decides which
        // group is written, with an empty name giving the colour group.
        ASSERT_TRUE(writer.writeYMesh(vertices, faces, &uvs, &colours, "grid", c.texture));
        ASSERT_TRUE(writer.endExportYMeshes());
        // These four bytes open the ZIP64 end record, which must be present when the limits are
        // lowered and absent otherwise.
        EXPECT_EQ(TempDir::read(path).find(std::string("PK\x06\x06", 4)) != std::string::npos, c.zip64);

        std::string xml, why;
        ASSERT_TRUE(ModelSchema::modelPart(path, xml, why)) << why;
        EXPECT_NE(xml.find(c.group), std::string::npos);
        // The schema also accepts triangles without properties, so validation alone would not
        // notice lost colours or coordinates; the third corner's property shows they are there.
        EXPECT_NE(xml.find(" p3=\""), std::string::npos);
        std::string report;
        EXPECT_TRUE(ModelSchema::validate(path, report)) << report;
        EXPECT_NE(report.find("validates"), std::string::npos) << report;
    }

    // Scenes of coloured, textured and plain meshes, as one object and apart, mirrored too:
    // every group before the objects.
    for (bool apart : {false, true})
        for (float scale : {1.0f, -1.0f}) {
            SCOPED_TRACE(std::string(apart ? "apart" : "one object") + (scale < 0 ? ", mirrored" : ""));
            Qv3MFExport writer;
            writer.m_apart = apart;
            writer.m_useMatrix = true;
            // A scale of -1 on all three axes has a negative determinant, so it turns the mesh
            // inside out as well as moving its points.
            writer.m_matrix.setScale(QvVector3f(scale, scale, scale), QvVector3f(0, 0, 0));
            // The angle brackets and the ampersand have to be escaped, or the model would not be
            // well-formed XML.
            writer.m_metadata = {{"Designer", "<someone> & co"}};
            const std::string path = dir.file("scene.3mf");
            ASSERT_TRUE(writer.startExportYMeshes(path.c_str()));
            ASSERT_TRUE(writer.writeYMesh(vertices, faces, &uvs, &colours, "coloured", ""));
            ASSERT_TRUE(writer.writeYMesh(vertices, faces, &uvs, &colours, "textured", png.c_str()));
            // The mesh without coordinates or colours also has a name with the lone byte E9, which
            // xmllint refuses as UTF-8 when it is written raw, so the writer must convert or
            // replace it.
            ASSERT_TRUE(writer.writeYMesh(vertices, faces, nullptr, nullptr, "plain caf\xE9", ""));
            // A texture used again after a plain mesh: whatever this mesh adds must still come
            // before the objects of the meshes written earlier, so the order of the calls cannot
            // simply be the order of the resources.
            ASSERT_TRUE(writer.writeYMesh(vertices, faces, &uvs, nullptr, "textured again", png.c_str()));
            ASSERT_TRUE(writer.endExportYMeshes());
            std::string report;
            EXPECT_TRUE(ModelSchema::validate(path, report)) << report;
        }
}
