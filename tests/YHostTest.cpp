// yhost: running scripts through the stand-in host, and its errors for bad input.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "Command.h"
#include "OrvFileBuilder.h"
#include "TempDir.h"

namespace {

// Each test here runs the yhost program as a command and checks its exit status, its output and
// error text and, for exports, the files it wrote. Tests pass either a full argument list or the
// text of a script, which is first written to a temporary folder. Input files have to exist before
// the command is built, as their paths become part of it. Status 0 stands for success, 1 for input
// that could not be used and 2 for a command line that was refused. The tests share no state,
// since each makes its own folder and starts its own process.
Command yhost(const std::string& arguments)
{
    // The arguments are joined on as they are, so a caller whose path holds spaces, quotes or
    // newlines has to pass it through Command::quoted first.
    return Command::run(std::string(QV_YHOST_PATH) + " " + arguments);
}

// The options go before the script's path. The file is named script.ys, which the error checks
// look for, and the folder object lives until yhost has returned, so the script is there for the
// whole run.
Command script(const std::string& source, const std::string& options = "")
{
    TempDir dir;
    const std::string path = dir.write("script.ys", source);
    return yhost(options + " " + path);
}

} // namespace

TEST(YHost, RunsCallsAndPrintsResults)
{
    // The comment line and the blank line give no output. InitExporter comes twice on purpose: 1
    // and then 0 shows that the calls of one script share the plug-in's state.
    const Command run = script("# settings\n"
                               "InitExporter 3.12\n"
                               "\n"
                               "DeclareHeight 50   # the height\n"
                               "DeclareBinaryOrASCII \"ascii\"\n"
                               "InitExporter 3.12\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "InitExporter 3.12 -> 1\n"
                       "DeclareHeight 50 -> 0\n"
                       "DeclareBinaryOrASCII \"ascii\" -> 0\n"
                       "InitExporter 3.12 -> 0\n");
    EXPECT_EQ(run.err, "");
}

TEST(YHost, LogShowsTheComposedLinesOfEachCall)
{
    const Command run =
        script("DeclareBinaryOrASCII \"say \\\"hi\\\" \\\\ C:\\dir\"\nDeclareExportVertexColors\n", "--log");
    EXPECT_EQ(run.status, 0) << run.err;
    // The echoed call escapes the text again, so C:\dir comes out with two backslashes, while the
    // log shows the decoded text that reached the entry point. The call without arguments logs
    // nothing after its colon and space.
    EXPECT_EQ(run.out, "DeclareBinaryOrASCII \"say \\\"hi\\\" \\\\ C:\\\\dir\" -> 0\n"
                       "    log: DeclareBinaryOrASCII called => say \"hi\" \\ C:\\dir\n"
                       "DeclareExportVertexColors -> 0\n"
                       "    log: DeclareExportVertexColors called: \n");
}

TEST(YHost, BlocksAreMadeZeroedAndDumped)
{
    // 28 bytes are seven 4-byte values. The float dump starts a new row after six, hence the row
    // marked [6], while the int dump fits all seven in one row. The 3-byte block shows that a size
    // need not be a multiple of four.
    const Command run = script("mem boxes 28\n"
                               "DeclareHeight @boxes 2\n"
                               "dump boxes float\n"
                               "dump boxes int\n"
                               "mem b 3\n"
                               "dump b hex\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "DeclareHeight @boxes 2 -> 0\n"
                       "boxes (28 bytes) as float:\n"
                       "  [0] 0 0 0 0 0 0\n"
                       "  [6] 0\n"
                       "boxes (28 bytes) as int:\n"
                       "  [0] 0 0 0 0 0 0 0\n"
                       "b (3 bytes) as hex:\n"
                       "  000000: 00 00 00\n");
}

TEST(YHost, BadScriptsAreRejectedBeforeAnyCallRuns)
{
    struct Case {
        const char* script;
        // A part of the error text, starting with the line number counted from 1. Block names are
        // checked in script order, so a block has to be defined above the line that uses it.
        const char* error;
    } cases[] = {
        {"InitExporter 3.12\nNoSuchEntry 1\n", ":2: unknown entry point 'NoSuchEntry'"},
        {"InitExporter 3.12\nprintf \"%s\"\n", ":2: unknown entry point 'printf'"},
        {"_ZN11QvLogServer13m_initializedE\n", ":1: unknown entry point"},
        {"DeclareHeight 12abc\n", ":1: bad number '12abc'"},
        {"DeclareHeight 1 2\n", ":1: more than one number"},
        {"DeclareBinaryOrASCII \"ascii\n", ":1: unterminated text"},
        {"DeclareBinaryOrASCII \"a\" \"b\"\n", ":1: more than one text"},
        {"DeclareHeight @nothing\n", ":1: unknown block 'nothing'"},
        {"mem a 4\nDeclareHeight @a @nothing\n", ":2: unknown block 'nothing'"},
        {"mem a 4\nDeclareHeight @a @a @a\n", ":2: more than two blocks"},
        {"dump nothing float\n", ":1: unknown block 'nothing'"},
        {"mem b 8\nmem b 8\n", ":2: block 'b' is already defined"},
        {"mem b -1\n", ":1: bad block size '-1'"},
        {"mem b 1.5\n", ":1: bad block size '1.5'"},
        {"mem b 8\ndump b double\n", ":2: bad dump format 'double'"},
        {"mem b\n", ":1: usage: mem NAME SIZE"},
        {"\"text\" DeclareHeight\n", ":1: a line must start with an entry point's name"},
        {"Declare-Height 1\n", ":1: bad entry point name 'Declare-Height'"},
    };
    for (const Case& c : cases) {
        const Command run = script(c.script);
        EXPECT_EQ(run.status, 1) << c.script;
        // Each call that runs prints its result to the output, so empty output is the proof that
        // none ran.
        EXPECT_EQ(run.out, "") << c.script;
        EXPECT_NE(run.err.find("script.ys"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.script << " gave: " << run.err;
    }
}

TEST(YHost, BadCommandLines)
{
    TempDir dir;
    // A valid script, so that a failure in the cases that use it can come only from the other
    // arguments.
    const std::string good = dir.write("good.ys", "DeclareHeight 1\n");
    struct Case {
        std::string arguments;
        // 2 when the arguments themselves are wrong, 1 when they are well formed but a file cannot
        // be opened or loaded. The last case passes a script as the plug-in: the file exists but
        // is no shared library.
        int status;
        const char* error;
    } cases[] = {
        {"", 2, "no script given"},
        {"--frobnicate " + good, 2, "unknown option '--frobnicate'"},
        {"--plugin", 2, "--plugin needs a path"},
        {good + " " + good, 2, "only one script"},
        {dir.file("missing.ys"), 1, "cannot open script"},
        {"--plugin " + dir.file("none.so") + " " + good, 1, "cannot load plug-in"},
        {"--plugin " + good + " " + good, 1, "cannot load plug-in"},
    };
    for (const Case& c : cases) {
        const Command run = yhost(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << " gave: " << run.err;
    }
}

TEST(YHost, HelpAndExplicitPlugin)
{
    TempDir dir;
    const Command help = yhost("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: yhost [--log] [--plugin PATH] SCRIPT"), std::string::npos);
    EXPECT_NE(help.out.find("mem NAME SIZE"), std::string::npos);
    // The export's form there names every option "yhost export --help" names.
    const Command exportHelp = yhost("export --help");
    // The form is the text before the first blank line. Without a blank line find gives npos, and
    // substr then takes the whole text.
    const std::string form = exportHelp.out.substr(0, exportHelp.out.find("\n\n"));
    // Starting again at + 2 steps over the two dashes just found, so each option is met once and
    // the loop moves on.
    for (size_t at = form.find("--"); at != std::string::npos; at = form.find("--", at + 2)) {
        // An option's name ends at a space, a closing bracket or a bar: "[--ascii|--vrml]" would
        // give --ascii and then --vrml. If none follows, the count is far too large and substr
        // stops at the end of the text.
        const std::string option = form.substr(at, form.find_first_of(" ]|", at) - at);
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // Without this an empty form would pass, as the loop above would have nothing to check.
    EXPECT_NE(form.find("--z-up"), std::string::npos) << form;
    const std::string good = dir.write("good.ys", "InitExporter 3.12\n");
    const Command run = yhost(std::string("--plugin ") + QV_PLUGIN_PATH + " " + good);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "InitExporter 3.12 -> 1\n");
}

TEST(YHost, TheExampleScriptRuns)
{
    TempDir dir;
    const Command run = yhost(std::string("--log ") + QV_SOURCE_DIR + "/examples/settings.ys");
    EXPECT_EQ(run.status, 0) << run.err;
    // Only parts of the output are matched, so the example can gain other calls without breaking
    // this test. It has to keep a first InitExporter that gives 1 and a later one that gives 0.
    EXPECT_NE(run.out.find("InitExporter 3.12 -> 1\n    log: Init LogServer in InitExporter(...)\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("InitExporter 3.12 -> 0\n"), std::string::npos);
}

namespace {

// Writes a mesh of one triangle over the first three points; the -1 marks the missing fourth
// corner. At least three points are needed, and a folder within the name must already exist.
std::string meshFile(const TempDir& dir, const std::string& name, const std::vector<QvVector3f>& points)
{
    const std::string path = dir.file(name);
    OrvFileBuilder().points(points).face4({{0, 1, 2, -1}}).end().writeTo(path);
    return path;
}

} // namespace

TEST(YHost, ExportCommandWritesAndSummarizes)
{
    TempDir dir;
    const std::string a = meshFile(dir, "a.orv", {{0, 0, 0}, {1, 2, 0}, {0, 2, 1}});
    const std::string b = meshFile(dir, "b.orv", {{0, 2, 0}, {1, 4, 0}, {1, 3, 3}});
    Command run = yhost("export --height 10 -o " + dir.file("out.stl") + " " + a + " " + b);
    EXPECT_EQ(run.status, 0) << run.err;
    // Together the meshes span (0, 0, 0) to (1, 4, 3). Height is measured along y, so 10 / 4
    // scales everything by 2.5, giving (2.5, 10, 7.5). Both meshes get the same scale, which keeps
    // their places relative to each other.
    EXPECT_EQ(run.out,
              "wrote " + dir.file("out.stl") + ": binary STL, 2 triangles, placed box (0, 0, 0) - (2.5, 10, 7.5)\n");

    // Without a height the meshes keep their size.
    run = yhost("export --ascii -o " + dir.file("out.txt") + " " + a + " " + b);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + dir.file("out.txt") + ": ASCII STL, 2 triangles, placed box (0, 0, 0) - (1, 4, 3)\n");

    // --texture belongs to the mesh file named before it, so a gets the image and b gets none.
    run = yhost("export --vrml --colors -o " + dir.file("out.wrl") + " " + a + " --texture /t/skin.png " + b);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "wrote " + dir.file("out.wrl") + ": VRML, 2 shapes, 2 faces, placed box (0, 0, 0) - (1, 4, 3)\n");
    const std::string vrml = TempDir::read(dir.file("out.wrl"));
    EXPECT_NE(vrml.find("url \"skin.png\""), std::string::npos);
    // The first and last "url" being at the same place means there is just one. Both would also be
    // npos if there were none, which the check above rules out.
    EXPECT_EQ(vrml.find("url"), vrml.rfind("url")) << "a mesh without --texture gets none";

    run = yhost("summary " + dir.file("out.stl") + " " + dir.file("out.wrl"));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("binary STL, 2 triangles"), std::string::npos);
}

TEST(YHost, SummaryTellsTheFormatFromTheContent)
{
    // A binary file whose header begins with "solid", as some writers make them.
    std::string binary = "solid made elsewhere";
    // A binary STL header is exactly 80 bytes. With the 4-byte count and one 50-byte record the
    // file has 134 bytes, which fits a count of 1.
    binary.resize(80, ' ');
    const uint32_t count = 1;
    // The normal comes first, then the corners (0, 0, 0), (1, 2, 0) and (0, 2, 3), whose box ends
    // at (1, 2, 3). The numbers are appended in the machine's byte order, which matches the format
    // on little-endian machines.
    const float record[12] = {0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 2, 3};
    binary.append(reinterpret_cast<const char*>(&count), 4);
    binary.append(reinterpret_cast<const char*>(record), sizeof record);
    // The two attribute bytes that close each record.
    binary.append(2, '\0');

    struct Case {
        const char* name;
        // A std::string and not a const char*, because the binary case holds zero bytes that would
        // end a C string early.
        std::string bytes;
        // In the indented file the corner (1, 1, -1) of the second facet takes the box down to z =
        // -1. In the VRML cases the last face has no closing -1 and still counts: 0, 1, 2, -1, 0,
        // 2, 1 makes two faces.
        const char* summary;
    } cases[] = {
        {"indented.stl",
         "  solid s\n  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n\t\tvertex 1 2 0\n"
         "      vertex 0 2 3\n    endloop\n  endfacet\n\tfacet normal 0 0 1\n  outer loop\n"
         "  vertex 0 0 0\n  vertex 1 1 -1\n  vertex 0 1 0\n  endloop\n  endfacet\nendsolid s\n",
         "ASCII STL, 2 triangles, placed box (0, 0, -1) - (1, 2, 3)"},
        {"solid.stl", binary, "binary STL, 1 triangles, placed box (0, 0, 0) - (1, 2, 3)"},
        {"scene.txt",
         "#VRML V2.0 utf8\n\nShape {\n  geometry IndexedFaceSet {\n    coord Coordinate {\n"
         "      point [ 0 0 0,\n         1 2 0,\n         0 2 3]\n    }\n    coordIndex [ 0, 1, 2]\n  }\n}\n",
         "VRML, 1 shapes, 1 faces, placed box (0, 0, 0) - (1, 2, 3)"},
        // The bracket of the point list on the next line: the numbers are read from there.
        {"bracket.wrl",
         "#VRML V2.0 utf8\r\nShape { geometry IndexedFaceSet {\r\n coord Coordinate {\r\n  point\r\n"
         "  [ 0 0 0, 1 2 0,\r\n 0 2 3 ]\r\n }\r\n coordIndex [ 0, 1, 2, -1, 0, 2, 1 ]\r\n} }\r\n",
         "VRML, 1 shapes, 2 faces, placed box (0, 0, 0) - (1, 2, 3)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        const Command run = yhost("summary " + path);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "read " + path + ": " + c.summary + "\n");
    }
}

TEST(YHost, ExportPathsAreTakenAsTypedEvenWithAVolumeName)
{
    // Read with its volume name dropped, "w:b.orv" would be b.orv, and "v:out.stl" written as out.stl.
    TempDir dir;
    // The two meshes differ so that the printed box tells which was read: this one ends at (1, 2,
    // 1), while b.orv would start at y = 2 and end at (1, 4, 3).
    meshFile(dir, "w:b.orv", {{0, 0, 0}, {1, 2, 0}, {0, 2, 1}});
    meshFile(dir, "b.orv", {{0, 2, 0}, {1, 4, 0}, {1, 3, 3}});
    // Changing into the folder lets the names begin with "v:" and "w:" with no folder before them.
    // QV_YHOST_PATH must therefore still be valid from another working directory.
    const Command run =
        Command::run("cd " + Command::quoted(dir.path()) + " && " + QV_YHOST_PATH + " export -o v:out.stl w:b.orv");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote v:out.stl: binary STL, 1 triangles, placed box (0, 0, 0) - (1, 2, 1)\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("v:out.stl")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.stl")));
}

// Every path goes to the plug-in as it is given: a newline, a quote, a backslash and a '#' in the
// mesh file's, the texture's and the output's names.
TEST(YHost, ExportPathsMayHoldAnyByte)
{
    TempDir dir;
    // This holds both a real newline and, after the quotes, a backslash followed by the letter n,
    // so a path that is unescaped once too often or too seldom names another folder.
    const std::string folder = dir.file("line\nbreak \"quoted\" \\n #not a comment");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string mesh = folder + "/a\nb.orv", out = folder + "/out\n.wrl";
    // meshFile takes a name relative to dir, so the folder's name is repeated here and has to stay
    // the same as above.
    meshFile(dir, "line\nbreak \"quoted\" \\n #not a comment/a\nb.orv", {{0, 0, 0}, {1, 2, 0}, {0, 2, 1}});
    for (const char* format : {"", "--vrml "}) {
        SCOPED_TRACE(format);
        // The empty format is the default binary STL. Only the VRML run writes to out, which is
        // read back after the loop.
        const std::string target = *format ? out : folder + "/out\n.stl";
        // Each path is quoted for the shell. The image is never created, and both exports still
        // succeed.
        const Command run = yhost(std::string("export ") + format + "-o " + Command::quoted(target) + " " +
                                  Command::quoted(mesh) + " --texture " + Command::quoted(folder + "/skin\n.png"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(*format ? "1 faces" : "1 triangles"), std::string::npos) << run.out;
        EXPECT_TRUE(std::filesystem::exists(target));
    }
    // The texture's name, as the VRML file writes it: the folder dropped, a quote escaped.
    EXPECT_NE(TempDir::read(out).find("url \"skin\n.png\""), std::string::npos);
}

TEST(YHost, BadExportCommands)
{
    TempDir dir;
    const std::string a = meshFile(dir, "a.orv", {{0, 0, 0}, {1, 2, 0}, {0, 2, 1}});
    // A FIFO with no writer would hold an open for reading for ever.
    const std::string fifo = dir.file("fifo");
    // An assertion that stops the test, since the cases below that expect "not a regular file"
    // rely on the FIFO being there.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string arguments;
        // One case expects 0: a texture that cannot be read gives only a warning, and the 3MF
        // export still succeeds. An unreadable mesh file or an output folder that does not exist
        // gives 1.
        int status;
        // A std::string, as many of the messages are put together from paths in the temporary
        // folder. cut.stl is written while this table is being built, so it exists before the
        // first command runs.
        std::string error;
    } cases[] = {
        {"export " + a, 2, "no output file given"},
        {"export -o " + dir.file("o.stl"), 2, "no mesh file given"},
        {"export -o " + dir.file("o.stl") + " --texture t.png " + a, 2, "--texture must follow"},
        {"export --height tall -o " + dir.file("o.stl") + " " + a, 2, "bad height 'tall'"},
        {"export --ascii --vrml -o " + dir.file("o.stl") + " " + a, 2, "exclude each other"},
        {"export --fast -o " + dir.file("o.stl") + " " + a, 2, "unknown export option '--fast'"},
        {"export -o " + dir.file("no/dir/o.stl") + " --height 1 " + a, 1, "could not write"},
        {"export -o " + dir.file("o.stl") + " " + dir.file("missing.orv"), 1,
         "cannot read mesh file '" + dir.file("missing.orv") + "'"},
        {"export --height 1 -o " + dir.file("o.stl") + " " + a + " " + dir.path(), 1,
         "cannot read mesh file '" + dir.path() + "'"},
        {"export --threads many -o " + dir.file("o.stl") + " " + a, 2, "bad thread count 'many'"},
        {"export --threads -1 -o " + dir.file("o.stl") + " " + a, 2, "bad thread count '-1'"},
        {"export -o " + dir.file("o.stl") + " " + fifo, 1, "cannot read mesh file '" + fifo + "': not a regular file"},
        {"export --3mf --height 1 -o " + dir.file("o.3mf") + " " + a + " --texture " + fifo, 0,
         "warning: cannot read '" + fifo + "' as a PNG or JPEG image"},
        {"summary " + dir.file("missing.stl"), 1,
         "cannot read '" + dir.file("missing.stl") + "' as an STL, VRML or 3MF file: "},
        {"summary " + fifo, 1, "cannot read '" + fifo + "' as an STL, VRML or 3MF file: not a regular file"},
        {"summary " + dir.write("cut.stl", "solid cut\n"), 1,
         "cannot read '" + dir.file("cut.stl") +
             "' as an STL, VRML or 3MF file: cut short: no endsolid line at its end"},
        {"summary --check " + fifo, 1, "cannot check '" + fifo + "': not a regular file"},
        {"summary", 2, "no file given"},
    };
    for (const Case& c : cases) {
        const Command run = yhost(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << " gave: " << run.err;
    }
}
