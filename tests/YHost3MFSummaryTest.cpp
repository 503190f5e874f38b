// yhost with 3MF packages: "export --3mf" and "--z-up", and "summary" of a package, which reads
// the model part that the package's relationships name from the zip directory, ZIP64 records
// included, and stops at a tag that does not end.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "Command.h"
#include "Qv3MFExport.h"
#include "QvImage.h"
#include "QvOutputFile.h"
#include "QvZipWriter.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

// These tests drive the built yhost through command lines and compare its exit status and printed
// text. Most packages are put together here from named parts, so that a single detail of the
// relationships or of the model XML can be varied; others come from "yhost export" or from
// Qv3MFExport directly. Exit status 1 stands for input that is refused, 2 for options that do not
// go together or have bad values. This path is placed in the command lines as it is, while most
// file names go through Command::quoted.
const std::string s_yhost = QV_YHOST_PATH;

// Has orvtool write the named sample scene into the test's directory and returns its path. The
// exit status is checked with EXPECT, since gtest's ASSERT macros return without a value and
// cannot stand in a function that returns one.
std::string sample(const TempDir& dir, const char* name)
{
    const std::string path = dir.file(std::string(name) + ".orv");
    EXPECT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample " + name + " " + Command::quoted(path)).status, 0);
    return path;
}

// One zip entry to write. The bytes are given uncompressed in either case; package() deflates them
// itself when deflated is set. The order of the parts in the vector is their order in the package.
struct Part {
    std::string name;
    std::string bytes;
    bool deflated = true;
};

// A package of the parts, written by the exporter's zip writer.
std::string package(const TempDir& dir, const std::vector<Part>& parts)
{
    // The name is fixed, so a second package in the same TempDir takes the place of the first. The
    // loops below run yhost on one package before they make the next.
    const std::string path = dir.file("package.3mf");
    QvOutputFile file;
    EXPECT_TRUE(file.open(path.c_str()));
    QvZipWriter zip(file, {});
    for (const Part& part : parts) {
        // A stored entry goes to the writer in one call. A deflated one is begun, given its data
        // and ended, because the writer takes bytes that are compressed already.
        if (!part.deflated) {
            zip.storedEntry(part.name, part.bytes.data(), part.bytes.size());
            continue;
        }
        // The buffer must hold the whole compressed part, as deflate is called once and has no
        // second chance to empty it. compressBound gives the worst case, which keeps this true for
        // the 64 MiB parts too.
        std::string packed(compressBound(static_cast<uLong>(part.bytes.size())) + 64, '\0');
        z_stream z = {};
        // Negative window bits make zlib write a raw deflate stream, without its own header and
        // checksum. That is the form a zip entry holds; with 15 in place of -15 a reader would
        // meet two header bytes that are not deflate data.
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.bytes.data()));
        z.avail_in = static_cast<uInt>(part.bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        // Z_STREAM_END tells that all input was taken and the stream was closed within the buffer;
        // Z_OK here would mean a stream cut short.
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        zip.beginEntry(part.name, QvZipWriter::Method::deflated);
        // avail_out is what deflate left unused, so the difference is the compressed length. The
        // rest of the buffer is padding and must not reach the package.
        zip.data(packed.data(), packed.size() - z.avail_out);
        // Zip records the checksum and the size of the uncompressed bytes, so both are taken from
        // part.bytes and not from packed.
        zip.endEntry(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(part.bytes.data()),
                                                 static_cast<uInt>(part.bytes.size()))),
                     part.bytes.size());
        deflateEnd(&z);
    }
    // The writer is finished before the file is committed, since it writes through that file. A
    // failed commit shows up as a test failure here, and the path is returned all the same.
    zip.finish();
    EXPECT_TRUE(file.commit());
    return path;
}

// The type by which yhost finds the model among a package's relationships. modelRelationship() and
// the hand-written single-quoted case share it, so they differ in their spelling alone.
const std::string s_modelType = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";

// Wraps the given elements in a whole relationships part. The text inside goes in unescaped, so a
// caller can choose its quotes, line breaks and attribute order.
std::string relationships(const std::string& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           inside + "</Relationships>\n";
}

// The target is written just as given: the caller decides whether it begins with a slash, which is
// one of the things the cases vary.
std::string modelRelationship(const std::string& target)
{
    return "<Relationship Target=\"" + target + "\" Id=\"rel0\" Type=\"" + s_modelType + "\"/>";
}

// One object of two triangles, 4 wide along X, 1 high along Y and 2 deep along Z, its vertices
// written as other writers do: quotes of both kinds, blanks about the '=', a namespace prefix.
const std::string s_model =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n<resources><object id=\"1\" "
    "type=\"model\"><mesh><vertices>\n<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x='4' y = \"0\"\n z=\"0\"/>"
    "<m:vertex x=\"4\" y=\"1\" z=\"2\" /><vertex\tx=\"0\" y=\"1\" z=\"2\"/></vertices>\n<triangles><triangle v1=\"0\" "
    "v2=\"1\" v3=\"2\"/><triangle v1=\"0\" v2=\"2\" v3=\"3\"/></triangles></mesh></object></resources>\n<build><item "
    "objectid=\"1\"/></build></model>\n";
// What yhost prints for s_model. Its corners are (0, 0, 0), (4, 0, 0), (4, 1, 2) and (0, 1, 2),
// which gives the box up to (4, 1, 2), and its two triangles share the diagonal from corner 0 to
// corner 2.
const char* const s_modelSummary =
    "3MF, 1 objects, 2 triangles, no colours, no textures, placed box (0, 0, 0) - (4, 1, 2)";

} // namespace

// The model part is the one that the package's relationship of the 3D model type targets, named
// as any writer names it, its name compared exactly; a package without that relationship is
// refused.
TEST(YHost3MFSummary, TheModelPartIsTheOneThePackageRelationshipNames)
{
    // A relationship of another type. It stands before the model's in one case, where taking the
    // first relationship would pick the wrong part, and alone in another, where nothing names a
    // model.
    const std::string thumbnail =
        "<Relationship Target=\"/Metadata/thumbnail.png\" Id=\"rel1\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\"/>";
    // rels is the text of the relationships part, left out of the package when empty; modelName is
    // the entry that really holds the model; read tells whether yhost should find it. In the case
    // of another case, the target says 3DModel and the entry 3dmodel, so they do not match.
    const struct {
        const char* what;
        std::string rels;
        std::string modelName;
        bool read;
    } cases[] = {
        {"the exporter's", relationships(modelRelationship("/3D/3dmodel.model")), "3D/3dmodel.model", true},
        {"another writer's name", relationships(modelRelationship("/3D/3DModel.model")), "3D/3DModel.model", true},
        {"a name from the root without its slash", relationships(modelRelationship("3D/scene.model")), "3D/scene.model",
         true},
        {"single quotes, other attributes first, other relationships before",
         relationships(thumbnail + "\n<Relationship Id='m' Type='" + s_modelType + "'\n Target='/3D/a.model'/>"),
         "3D/a.model", true},
        {"a name of another case", relationships(modelRelationship("/3D/3DModel.model")), "3D/3dmodel.model", false},
        {"no model relationship", relationships(thumbnail), "3D/3dmodel.model", false},
        {"no relationships", "", "3D/3dmodel.model", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The content types are stored and the model is deflated, so these packages mix both
        // methods.
        std::vector<Part> parts = {{"[Content_Types].xml", "<Types/>", false}};
        // read also serves as the deflated flag: the relationships are deflated in the packages
        // that are to be read, and stored in those that are to be refused.
        if (!c.rels.empty())
            parts.push_back({"_rels/.rels", c.rels, c.read});
        parts.push_back({c.modelName, s_model});
        const std::string path = package(dir, parts);
        const Command run = Command::run(s_yhost + " summary " + Command::quoted(path));
        // A refusal gives status 1 and leaves standard output empty; the message goes to run.err,
        // shown here when the status is not the expected one.
        EXPECT_EQ(run.status, c.read ? 0 : 1) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, c.read ? "read " + path + ": " + s_modelSummary + "\n" : "") << c.what;
    }
}

// Tags cut between the pieces the part is inflated in are read whole, a long one among them; a
// tag that does not end stops the reading at its first 64 KiB, however much of it the package
// holds.
TEST(YHost3MFSummary, TagsReadWholeAcrossPiecesAndATagThatDoesNotEndIsRefused)
{
    // The vertices have x from 0 to 6, y from -4 to 0 and z of 0.5. The run of blanks, 0 to 22
    // long, changes the length from tag to tag, so that cuts at a fixed piece size fall at
    // different places within them.
    std::string many = "<model><resources><object id=\"1\"><mesh><vertices>";
    for (int k = 0; k < 40000; ++k)
        many += "<vertex x=\"" + std::to_string(k % 7) + "\"" + std::string(static_cast<size_t>(k % 23), ' ') +
                " y=\"" + std::to_string(-(k % 5)) + "\" z=\"0.5\"/>";
    // This tag holds 60 KiB of blanks, which keeps it just under the 64 KiB limit. It alone has x
    // 9 and z 0, so the expected box proves that it was read: without it the box would be (0, -4,
    // 0.5) - (6, 0, 0.5). No triangle uses this vertex, so the box covers unused vertices too.
    many += "<vertex " + std::string(60 << 10, ' ') + "x=\"9\" y=\"0\" z=\"0\"/>";
    many += "</vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object></resources>"
            "</model>";
    // Guards the test itself: a part that became too small might be inflated in one piece, and no
    // tag would then be cut.
    ASSERT_GT(many.size(), size_t{1} << 20);
    // A tag that opens and is followed by 64 MiB of blanks without a '>'. Blanks deflate to a
    // small fraction of their size, so the package stays small.
    const std::string unclosed = "<model><vertex x=\"1\" " + std::string(64 << 20, ' ');
    // An empty out marks a model that is to be refused; otherwise it is the summary after the
    // path.
    const struct {
        const char* what;
        std::string model;
        std::string out;
    } cases[] = {
        {"tags across pieces", many,
         "3MF, 1 objects, 1 triangles, no colours, no textures, placed box (0, -4, 0) - (9, 0, 0.5)"},
        {"a tag that does not end", unclosed, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // These packages have no content types part. The first case is still read, so the summary
        // does without it.
        const std::string path = package(dir, {{"_rels/.rels", relationships(modelRelationship("/3D/3dmodel.model"))},
                                               {"3D/3dmodel.model", c.model}});
        const Command run = Command::run(s_yhost + " summary " + Command::quoted(path));
        EXPECT_EQ(run.status, c.out.empty() ? 1 : 0) << c.what;
        EXPECT_EQ(run.out, c.out.empty() ? "" : "read " + path + ": " + c.out + "\n") << c.what;
    }
}

// A model part that is not one whole model element is refused, not summed up as holding nothing:
// text without a tag, a model cut before its end, and tags of 64 KiB less a byte one after the
// other over 64 MiB, each read once. A closing tag with a namespace prefix closes, and does not
// count as the element it closes.
TEST(YHost3MFSummary, AModelPartThatIsNotOneWholeModelIsRefused)
{
    // The two angle brackets and 65533 letters make 65535 bytes, one less than the limit, so no
    // single tag is refused for its length.
    const std::string tag = "<" + std::string((64 << 10) - 3, 'a') + ">";
    std::string longTags;
    // 1024 of these tags are 1024 bytes short of 64 MiB, so the loop ends with 1025. A reader that
    // went over earlier tags again for each new one would take very long here.
    while (longTags.size() < (size_t{64} << 20))
        longTags += tag;
    // The cut leaves the mesh whole, with its vertices, triangles and closing tags, and drops the
    // build and the end of the model. All that the summary counts has been seen, so the refusal
    // must come from the missing closing tag.
    const std::string cut = s_model.substr(0, s_model.find("<build>"));
    std::string prefixed = s_model;
    prefixed.replace(prefixed.find("<m:vertex x=\"4\" y=\"1\" z=\"2\" />"), 33,
                     "<m:vertex x=\"4\" y=\"1\" z=\"2\"></m:vertex>");
    // The closing tag gets a prefix that its opening tag lacks, and a comment follows it: neither
    // may keep the model from counting as closed.
    prefixed.replace(prefixed.find("</model>"), 8, "</p:model><!-- written by hand -->");
    const struct {
        const char* what;
        std::string model;
        std::string out;
    } cases[] = {
        {"text without a tag", std::string(64 << 20, 'a'), ""},
        {"a model cut before its end", cut, ""},
        {"tags of 64 KiB less a byte", longTags, ""},
        {"no model element", "<resources></resources>", ""},
        {"closing tags with a prefix, a comment after", prefixed, s_modelSummary},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = package(dir, {{"_rels/.rels", relationships(modelRelationship("/3D/3dmodel.model"))},
                                               {"3D/3dmodel.model", c.model}});
        const Command run = Command::run(s_yhost + " summary " + Command::quoted(path));
        // The message shows standard output, because a model accepted by mistake would print its
        // summary there.
        EXPECT_EQ(run.status, c.out.empty() ? 1 : 0) << c.what << ": " << run.out;
        EXPECT_EQ(run.out, c.out.empty() ? "" : "read " + path + ": " + c.out + "\n") << c.what;
    }
}

// Goes through the export options on the sample cube and sphere: colours and textures, the preview
// picture and an object per file. The same output path is used again and again, so each check
// depends on the export just before it.
TEST(YHost3MFSummary, ExportPrintsWhatThePackageHoldsAndWarnsOfAnUnreadableTexture)
{
    TempDir dir;
    const std::string cube = sample(dir, "cube"), sphere = sample(dir, "sphere");
    // Four pixels in three colours, as x + y runs from 0 to 2. The largest value, 3 times
    // 0x336699, is 0x9a33cb and still fits in 24 bits.
    const std::string png = dir.write("skin.png", TestImages::text(TestImages::png(TestImages::picture(
                                                      2, 2, [](int x, int y) { return 0x336699u * (1 + x + y); }))));
    const std::string out = dir.file("scene.3mf");
    // Each --texture follows the scene file it belongs to. The cube's can be read and the sphere's
    // does not exist.
    const Command run = Command::run(s_yhost + " export --3mf --colors --height 20 -o " + Command::quoted(out) + " " +
                                     Command::quoted(cube) + " --texture " + Command::quoted(png) + " " +
                                     Command::quoted(sphere) + " --texture " + Command::quoted(dir.file("none.png")));
    // A texture that cannot be read is worth a warning, not a failure: the package is written with
    // the cube's texture.
    ASSERT_EQ(run.status, 0) << run.err;
    // Both files go into one object: the cube's 192 triangles and the sphere's 960 make 1152. The
    // cube is 2 high, so --height 20 makes everything ten times as large.
    EXPECT_EQ(run.out,
              "wrote " + out +
                  ": 3MF, 1 objects, 1152 triangles, colours, textures, placed box (0, 0, 0) - (20, 20, 20)\n");
    EXPECT_NE(run.err.find("warning: cannot read '" + dir.file("none.png") + "' as a PNG or JPEG image"),
              std::string::npos)
        << run.err;

    const Command plain =
        Command::run(s_yhost + " export --3mf -o " + Command::quoted(out) + " " + Command::quoted(cube));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "wrote " + out +
                  ": 3MF, 1 objects, 192 triangles, no colours, no textures, placed box (0, 0, 0) - (2, 2, 2)\n");
    // Two output formats at once are refused.
    EXPECT_NE(Command::run(s_yhost + " export --3mf --vrml -o x " + Command::quoted(cube)).status, 0);

    // A picture beside the package, and one of a written STL file.
    const std::string picture = dir.file("scene.png");
    const Command previewed = Command::run(s_yhost + " export --3mf --preview " + Command::quoted(picture) + " -o " +
                                           Command::quoted(out) + " " + Command::quoted(cube));
    ASSERT_EQ(previewed.status, 0) << previewed.err;
    EXPECT_NE(previewed.out.find("wrote " + picture + ": a picture of the scene, PNG\n"), std::string::npos)
        << previewed.out;
    QvImage image;
    // ASSERT, since the width means something only once the picture has been read back.
    ASSERT_EQ(QvImage::readFile(picture.c_str(), image), QvImage::Read::ok);
    EXPECT_EQ(image.width, 512);
    const std::string stl = dir.file("cube.stl");
    ASSERT_EQ(Command::run(s_yhost + " export -o " + Command::quoted(stl) + " " + Command::quoted(cube)).status, 0);
    const Command drawn =
        Command::run(s_yhost + " summary --preview " + Command::quoted(picture) + " " + Command::quoted(stl));
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_NE(drawn.out.find("wrote " + picture + ": a picture of " + stl + ", PNG\n"), std::string::npos) << drawn.out;
    // At this point out holds the package of the cube, so this is a readable file of the wrong
    // kind: status 1, unlike the 2 for a wrong option below.
    const Command refused =
        Command::run(s_yhost + " summary --preview " + Command::quoted(picture) + " " + Command::quoted(out));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not an STL file (--preview draws STL files only)"), std::string::npos) << refused.err;

    // Apart: an object per file.
    const Command apart = Command::run(s_yhost + " export --3mf --apart -o " + Command::quoted(out) + " " +
                                       Command::quoted(cube) + " " + Command::quoted(sphere));
    ASSERT_EQ(apart.status, 0) << apart.err;
    // The triangles are the same 1152 as when merged; only the number of objects changes.
    EXPECT_NE(apart.out.find(": 3MF, 2 objects, 1152 triangles"), std::string::npos) << apart.out;
    const Command notPackage = Command::run(s_yhost + " export --apart -o x.stl " + Command::quoted(cube));
    EXPECT_EQ(notPackage.status, 2);
    EXPECT_NE(notPackage.err.find("--apart is for --3mf packages only"), std::string::npos) << notPackage.err;
}

// Checks that the summary can read ZIP64 records, that a zip signature alone does not make a
// package, and that --z-up turns the axis along which the height is measured.
TEST(YHost3MFSummary, ZUpStlAndPackagesWithZip64Records)
{
    TempDir dir;
    // A flat mesh, 4 wide along X, 1 high along Y, 2 deep along Z, in a package whose sizes and
    // offsets past 100 bytes are in ZIP64 records.
    Qv3MFExport writer;
    // The records are otherwise needed only near 4 GiB, where the 32-bit zip fields run out. The
    // lowered limit brings them into a small package.
    writer.m_zipLimits.field32 = 100;
    QvArray<QvVector3f> points;
    // The eight corners of a box, z changing fastest: corner 4 is (4, 0, 0), and corner 3 is (0,
    // 1, 2).
    for (float x : {0.0f, 4.0f})
        for (float y : {0.0f, 1.0f})
            for (float z : {0.0f, 2.0f})
                points.push_back(QvVector3f(x, y, z));
    QvArray<int> faces;
    // Four corners a face: 0, 1, 3, 2 is the side at x 0 and 4, 6, 7, 5 the side at x 4. Two quads
    // give the four triangles of the summary.
    for (int v : {0, 1, 3, 2, 4, 6, 7, 5})
        faces.push_back(v);
    const std::string wide = dir.file("wide.3mf");
    ASSERT_TRUE(writer.startExportYMeshes(wide.c_str()));
    writer.writeYMesh(points, faces, nullptr, nullptr, "flat", "");
    ASSERT_TRUE(writer.endExportYMeshes());
    const Command summary = Command::run(s_yhost + " summary " + Command::quoted(wide));
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out,
              "read " + wide +
                  ": 3MF, 1 objects, 4 triangles, no colours, no textures, placed box (0, 0, 0) - (4, 1, 2)\n");

    // Begins with a zip entry's signature but has no directory to find a model by.
    const std::string stored = dir.write("notes.zip", "PK\x03\x04 not a package");
    EXPECT_NE(Command::run(s_yhost + " summary " + Command::quoted(stored)).status, 0);

    const std::string torus = sample(dir, "torus");
    const Command yUp = Command::run(s_yhost + " export --height 10 -o " + Command::quoted(dir.file("y.stl")) + " " +
                                     Command::quoted(torus));
    const Command zUp = Command::run(s_yhost + " export --z-up --height 10 -o " + Command::quoted(dir.file("z.stl")) +
                                     " " + Command::quoted(torus));
    ASSERT_EQ(yUp.status, 0) << yUp.err;
    ASSERT_EQ(zUp.status, 0) << zUp.err;
    // The torus lies in the XZ plane: Y up it is 10 high along Y, Z up along Z.
    EXPECT_NE(yUp.out.find(", 10, "), std::string::npos) << yUp.out;
    // The box ends with its Z coordinate, so the closing parenthesis pins the 10 to Z, as the
    // comma on both sides pins it to Y above.
    EXPECT_NE(zUp.out.find(", 10)\n"), std::string::npos) << zUp.out;
}

// yhost export --filaments paints the package, and the summary tells each filament's triangles
// and area: the two-colour torus's halves, alike.
TEST(YHost3MFSummary, PaintedPackagesTellEachFilamentsTrianglesAndArea)
{
    TempDir dir;
    const std::string torus = dir.file("torus.orv"), out = dir.file("painted.3mf");
    ASSERT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample two-colour-torus " + torus).status, 0);
    // The colours are one argument with a blank between them, quoted because a shell would split
    // it and take the '#' for the start of a comment.
    const Command painted =
        Command::run(s_yhost + " export --3mf --colors --height 20 --filaments " + Command::quoted("#f0f0f0 #d01010") +
                     " --filament-config -o " + Command::quoted(out) + " " + Command::quoted(torus));
    ASSERT_EQ(painted.status, 0) << painted.err;
    const size_t one = painted.out.find("  filament 1: 1152 triangles, "),
                 two = painted.out.find("  filament 2: 1152 triangles, ");
    // Both must be found before the areas are read, as the offsets below would otherwise point
    // outside the text.
    ASSERT_NE(one, std::string::npos) << painted.out;
    ASSERT_NE(two, std::string::npos) << painted.out;
    // The searched text is 30 characters long, so the area begins right after it; atof stops at
    // the first character that is not part of the number.
    const double first = std::atof(painted.out.c_str() + one + 30), second = std::atof(painted.out.c_str() + two + 30);
    EXPECT_GT(first, 0.0);
    // The tolerance is relative, a thousandth of the first area, so it holds at any size of the
    // scene.
    EXPECT_NEAR(first, second, 1e-3 * first) << painted.out;
    // The config entry is looked for with the unzip program, which must be installed. It is there
    // because of --filament-config, and gone from the next package, exported without that option.
    EXPECT_NE(Command::run("unzip -l " + Command::quoted(out)).out.find("Metadata/Slic3r_PE.config"),
              std::string::npos);
    // Chosen from the scene: its two colours.
    const Command chosen = Command::run(s_yhost + " export --3mf --colors --filaments 2 -o " + Command::quoted(out) +
                                        " " + Command::quoted(torus));
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("  filament 2: "), std::string::npos) << chosen.out;
    EXPECT_EQ(Command::run("unzip -l " + Command::quoted(out)).out.find("Metadata/Slic3r_PE.config"),
              std::string::npos);
    // Unpainted: no filament lines.
    const Command plain =
        Command::run(s_yhost + " export --3mf -o " + Command::quoted(out) + " " + Command::quoted(torus));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("filament"), std::string::npos) << plain.out;
    // Options that are refused, each with part of its message: counts that are not allowed, a
    // colour of five digits, a word after a colour, and options without the one they depend on.
    // The inner quotes keep a '#' or a blank within one argument.
    const struct {
        const char* args;
        const char* error;
    } refused[] = {
        {"--3mf --filaments 1", "bad filaments '1'"},
        {"--3mf --filaments 17", "bad filaments '17'"},
        {"--3mf --filaments '#12345'", "bad filaments '#12345'"},
        {"--3mf --filaments '#123456 config'", "bad filaments '#123456 config'"},
        {"--filaments 2", "--filaments is for --3mf packages only"},
        {"--3mf --filament-config", "--filament-config needs --filaments"},
    };
    for (const auto& r : refused) {
        const Command c =
            Command::run(s_yhost + " export " + r.args + " -o " + Command::quoted(out) + " " + Command::quoted(torus));
        // Status 2 tells a mistake in the options from a file that cannot be used, which gives 1.
        EXPECT_EQ(c.status, 2) << r.args;
        EXPECT_NE(c.err.find(r.error), std::string::npos) << r.args << "\n" << c.err;
    }
}
