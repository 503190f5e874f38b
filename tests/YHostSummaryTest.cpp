// yhost's summary of written files: its counts and box against a plain line-by-line reading of
// the same files with strtof, on the plug-in's outputs, on the same text with other line ends
// and blanks, and on another program's ASCII STL; VRML files of the exporter's nodes in every
// layout against what they were made of; other programs' VRML files and files cut short refused.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "NumberForms.h"
#include "OrvFileBuilder.h"
#include "TempDir.h"
#include "YHostSummary.h"

namespace {

Command yhost(const std::string& arguments)
{
    return Command::run(std::string(QV_YHOST_PATH) + " " + arguments);
}

// The reference reading: each line as a string, its numbers by strtof with commas and brackets
// as blanks.
struct Reference {
    long shapes = 0, count = 0;
    bool has = false;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};

    void add(const float* p)
    {
        for (int k = 0; k < 3; ++k) {
            if (!has || p[k] < min[k])
                min[k] = p[k];
            if (!has || p[k] > max[k])
                max[k] = p[k];
        }
        has = true;
    }
    static std::vector<float> numbers(std::string line)
    {
        for (char& c : line)
            if (c == ',' || c == '[' || c == ']')
                c = ' ';
        std::vector<float> out;
        const char* p = line.c_str();
        for (char* end = nullptr;; p = end) {
            const float v = std::strtof(p, &end);
            if (end == p)
                return out;
            out.push_back(v);
        }
    }
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    void readAscii(const std::string& text)
    {
        for (std::string line : lines(text)) {
            line.erase(0, line.find_first_not_of(" \t"));
            if (line.rfind("facet ", 0) == 0)
                ++count;
            else if (line.rfind("vertex ", 0) == 0)
                if (const std::vector<float> p = numbers(line.substr(7)); p.size() == 3)
                    add(p.data());
        }
    }
    // The plug-in's layout: points from the line after "coord Coordinate {" to the first "]",
    // faces as the "-1" of the coordIndex list and one more.
    void readVrml(const std::string& text)
    {
        bool inPoints = false, inIndices = false;
        std::vector<float> pending;
        for (const std::string& line : lines(text)) {
            shapes += line.find("Shape {") != std::string::npos;
            if (!inPoints && !inIndices && line.find("coord Coordinate {") != std::string::npos) {
                // An unfinished point of a list before counts for nothing.
                inPoints = true;
                pending.clear();
                continue;
            }
            if (!inPoints && !inIndices && line.find("coordIndex [") != std::string::npos &&
                line.find("tex") == std::string::npos) {
                inIndices = true;
                ++count;
            }
            if (inPoints) {
                const size_t open = line.find('[');
                for (const float v : numbers(open == std::string::npos ? line : line.substr(open)))
                    pending.push_back(v);
                for (; pending.size() >= 3; pending.erase(pending.begin(), pending.begin() + 3))
                    add(pending.data());
            } else if (inIndices) {
                for (size_t at = line.find("-1"); at != std::string::npos; at = line.find("-1", at + 2))
                    ++count;
            }
            if (line.find(']') != std::string::npos)
                inPoints = inIndices = false;
        }
    }
    std::string line(const std::string& path, const char* kind) const
    {
        char text[512];
        int n = std::strcmp(kind, "VRML") == 0
                    ? std::snprintf(text, sizeof text, "read %s: %s, %ld shapes, %ld faces", path.c_str(), kind, shapes,
                                    count)
                    : std::snprintf(text, sizeof text, "read %s: %s, %ld triangles", path.c_str(), kind, count);
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", placed box (%g, %g, %g) - (%g, %g, %g)\n",
                      min[0], min[1], min[2], max[0], max[1], max[2]);
        return text;
    }
};

// Coordinates that use the whole float mantissa, over several magnitudes and signs.
std::string meshFile(const TempDir& dir, const std::string& name, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::vector<QvVector3f> points;
    for (int i = 0; i < 400; ++i)
        points.push_back({coordinate(random) * 1000.0f, coordinate(random), coordinate(random) / 1000.0f});
    std::vector<std::array<int32_t, 4>> faces;
    for (int k = 0; k < 390; ++k)
        faces.push_back({k, k + 1, k + 7, k % 2 ? -1 : k + 3});
    const std::string path = dir.file(name);
    OrvFileBuilder().points(points).face4(faces).end().writeTo(path);
    return path;
}

// The text with CRLF line ends, trailing blanks and a blank line after each line, and leading
// blanks after the first.
std::string asOtherPrograms(const std::string& text)
{
    std::string out;
    for (const std::string& line : Reference::lines(text))
        out += (out.empty() ? "" : " \t") + line + " \t\r\n\r\n";
    return out;
}

// yhost run on the count highest-numbered CPUs it may use (all of them when it may use fewer),
// so that it reads that many chunks at the same time.
Command onCPUs(int count, const std::string& arguments)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::string list;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && count > 0; --cpu)
        if (CPU_ISSET(cpu, &set)) {
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
            --count;
        }
    return Command::run("taskset -c " + list + " " + std::string(QV_YHOST_PATH) + " " + arguments);
}

} // namespace

TEST(YHostSummary, AgreesWithAPlainReadingOfEveryFile)
{
    TempDir dir;
    const std::string a = meshFile(dir, "a.orv", 1), b = meshFile(dir, "b.orv", 2);
    const std::string binary = dir.file("out.stl"), ascii = dir.file("out.txt"), vrml = dir.file("out.wrl");
    for (const std::string& command :
         {"export -o " + binary + " " + a + " " + b, "export --ascii --threads 3 -o " + ascii + " " + a + " " + b,
          "export --vrml --colors --threads 2 -o " + vrml + " " + a + " --texture t.png " + b + " --texture u.png"}) {
        const Command run = yhost(command);
        ASSERT_EQ(run.status, 0) << command << ": " << run.err;
        EXPECT_EQ(run.out.rfind("wrote ", 0), 0u) << run.out;
    }
    // Another program's ASCII STL of the binary file: other numbers, other indents.
    const std::string admesh = dir.file("admesh.stl");
    ASSERT_EQ(Command::run("admesh -c --write-ascii-stl=" + admesh + " " + binary).status, 0);
    const std::string crlf = dir.write("crlf.stl", asOtherPrograms(TempDir::read(ascii)));
    const std::string crlfVrml = dir.write("crlf.wrl", asOtherPrograms(TempDir::read(vrml)));

    struct Case {
        std::string path;
        const char* kind;
    } cases[] = {{ascii, "ASCII STL"}, {admesh, "ASCII STL"}, {crlf, "ASCII STL"}, {vrml, "VRML"}, {crlfVrml, "VRML"}};
    for (const Case& c : cases) {
        Reference reference;
        const std::string text = TempDir::read(c.path);
        if (std::strcmp(c.kind, "VRML") == 0)
            reference.readVrml(text);
        else
            reference.readAscii(text);
        // 390 faces a mesh, one in two a quad.
        EXPECT_EQ(reference.count, std::strcmp(c.kind, "VRML") == 0 ? 780 : 1170) << c.path;
        const Command run = yhost("summary " + c.path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, reference.line(c.path, c.kind));
    }
    // The binary records hold the exact floats: the same box as the ASCII text prints.
    const std::string fromBinary = yhost("summary " + binary).out, fromAscii = yhost("summary " + ascii).out;
    EXPECT_EQ(fromBinary.substr(fromBinary.find("STL, ")), fromAscii.substr(fromAscii.find("STL, ")));
}

// Every number form strtof takes, decimals beyond the summary's quick readings of them, negative
// zero beside zero, separators of every kind, vertex lines of three numbers and more or fewer and
// of every length about the widths the summary reads at once, and lines that are no vertex, the
// file's lines moved over every offset of the 64 bytes read at once and of the chunks read at the
// same time; and a file whose facets each start with a vertex of NaNs, where the bounds of each
// chunk start with NaN while the box's bounds grow to the end.
TEST(YHostSummary, NumbersAndBoundsAsStrtofReadsThem)
{
    const char* const ends[] = {"", " ", "\r", " \t ", "                              "};
    std::mt19937 random(9);
    const auto pick = [&random](const auto& among) {
        return std::string(among[std::uniform_int_distribution<size_t>(0, std::size(among) - 1)(random)]);
    };
    std::string forms;
    for (int t = 0; t < 3000; ++t) {
        forms += t % 7 == 0 ? "facet normal 0 0 1\r\n" : "  facet  normal 0 0 1\n";
        for (int v = 0; v < 3; ++v) {
            const int count = t % 11 == 5 ? 2 : t % 13 == 6 ? 4 : 3;
            forms += t % 5 == 0 ? "\tvertex " : "vertex ";
            for (int k = 0; k < count; ++k)
                forms += pick(NumberForms::s_separators) + pick(NumberForms::s_texts);
            forms += pick(ends) + "\n";
        }
        forms += "endloop\nendfacet\n";
    }
    std::string growing = "solid x\n";
    // Most of each facet is its first line, so a part almost always starts there.
    for (int t = 0; t < 1000; ++t) {
        growing += "facet normal 0 0 1" + std::string(3000, ' ') + "\nouter loop\n";
        growing += t == 0 ? "vertex 0 0 0\n" : "vertex nan nan -nan\n";
        for (int v = 0; v < 2; ++v)
            growing += "vertex -" + std::to_string(t) + " " + std::to_string(t) + ".5 0.25\n";
        growing += "endloop\nendfacet\n";
    }
    std::vector<std::string> texts = {growing};
    for (size_t offset = 0; offset < 64; ++offset)
        texts.push_back("solid x" + std::string(offset, ' ') + "\n" + forms);
    TempDir dir;
    for (const std::string& text : texts) {
        const std::string path = dir.write("numbers.stl", text + "endsolid x\n");
        Reference reference;
        reference.readAscii(text);
        for (const int cpus : {1, 16}) {
            const Command run = onCPUs(cpus, "summary " + path);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, reference.line(path, "ASCII STL"))
                << cpus << " CPUs, " << text.find('\n') << " bytes before the facets";
        }
    }
}

// Binary files long enough to be read in many chunks: the box is that of the records in order,
// where NaN comes first in the file or in each chunk, and where zeros of both signs are the
// bounds.
TEST(YHostSummary, BinaryRecordsReadInChunksGiveTheBoxInOrder)
{
    const uint32_t count = 300000;
    // The nine coordinates of record t's corners.
    using Corners = void (*)(uint32_t t, float* p);
    const Corners cases[] = {
        // Every record's first corner NaN but the first's.
        [](uint32_t t, float* p) {
            const float n = static_cast<float>(t),
                        first[9] = {t ? NAN : 0.0f, t ? NAN : 0.0f, 0, -n, n, 0.5f, n, -n, 0.25f};
            std::copy(first, first + 9, p);
        },
        // NaN in the file's first coordinate, and in every other record's last.
        [](uint32_t t, float* p) {
            const float n = static_cast<float>(t),
                        first[9] = {t ? n : NAN, 1, 2, -n, n, 0.5f, n, -n, t % 2 ? NAN : 0.25f};
            std::copy(first, first + 9, p);
        },
        // The lower y and the upper x a zero, the first of each of one sign and a later one, in
        // another chunk, of the other.
        [](uint32_t t, float* p) {
            const float y = t == 10000 ? -0.0f : t == 200000 ? 0.0f : 1.0f + static_cast<float>(t % 7);
            const float x = t == 20000 ? 0.0f : t == 250000 ? -0.0f : -1.0f - static_cast<float>(t % 5);
            const float first[9] = {x, y, 1, -5, 3, 2, x, 8, static_cast<float>(t)};
            std::copy(first, first + 9, p);
        },
    };
    TempDir dir;
    for (const Corners corners : cases) {
        std::string bytes(80, ' ');
        bytes.append(reinterpret_cast<const char*>(&count), 4);
        Reference reference;
        for (uint32_t t = 0; t < count; ++t) {
            float record[12] = {0, 0, 1};
            corners(t, record + 3);
            for (int corner = 1; corner <= 3; ++corner)
                reference.add(record + 3 * corner);
            bytes.append(reinterpret_cast<const char*>(record), sizeof record);
            bytes.append(2, '\0');
        }
        reference.count = count;
        const std::string path = dir.write("parts.stl", bytes);
        for (const int cpus : {1, 16}) {
            const Command run = onCPUs(cpus, "summary " + path);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, reference.line(path, "binary STL")) << cpus << " CPUs";
        }
        // One record short, or one byte too many: no binary STL file.
        for (const size_t size : {bytes.size() - 50, bytes.size() + 1}) {
            std::string cut = bytes;
            cut.resize(size, '\0');
            EXPECT_EQ(yhost("summary " + dir.write("cut.stl", cut)).status, 1) << size;
        }
    }
}

namespace {

// How a VRML file of the exporter's nodes is laid out: the numbers of a point list a line (0:
// the exporter's, a point a line), what separates numbers, what ends lines, a comment line after
// every few lines, the list's bracket on the line after its field, integer coordinates, and a
// texture whose name runs over many lines.
struct Layout {
    const char* what;
    int perLine = 0;
    const char* between = " ";
    const char* lineEnd = "\n";
    int commentEvery = 0;
    bool bracketApart = false;
    bool integers = false;
    bool longName = false;
    bool nanFirst = false;
};

// Shapes of random points and faces (triangles and quads) in a layout, with texture coordinates
// and colours; reference holds what they are made of, the numbers as strtof reads their text.
std::string vrmlOf(const Layout& layout, int shapes, int points, int faces, Reference& reference)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::string text = std::string("#VRML V2.0 utf8") + layout.lineEnd + "#Made for the test" + layout.lineEnd;
    int lines = 0;
    const auto endLine = [&] {
        text += layout.lineEnd;
        if (layout.commentEvery && ++lines % layout.commentEvery == 0)
            text += std::string("# Shape { point [ 1 2 3 ] -1 }") + layout.lineEnd;
    };
    const auto open = [&](const char* field) {
        text += std::string("    ") + field + (layout.bracketApart ? layout.lineEnd + std::string("    [") : " [");
    };
    // A list of count entries of width numbers each.
    const auto numbers = [&](int count, int width, bool counted) {
        std::vector<float> point;
        int onLine = 0;
        for (int n = 0; n < count * width; ++n) {
            char number[32];
            float v = coordinate(random);
            if (layout.nanFirst && counted && reference.count == 0 && !reference.has && n < 3)
                v = NAN;
            else if (n % 17 == 0)
                v = n % 34 ? -0.0f : 0.0f;
            if (layout.integers)
                std::snprintf(number, sizeof number, "%d", static_cast<int>(v));
            else
                std::snprintf(number, sizeof number, n % 5 ? "%f" : "%.9g", static_cast<double>(v));
            text += (onLine ? layout.between : " ") + std::string(number);
            const int perLine = layout.perLine ? layout.perLine : width;
            if (++onLine == perLine || n + 1 == count * width) {
                if (n + 1 < count * width)
                    text += ",";
                endLine();
                onLine = 0;
            }
            point.push_back(std::strtof(number, nullptr));
            if (counted && point.size() == 3) {
                reference.add(point.data());
                point.clear();
            }
        }
        text += std::string("    ]") + layout.lineEnd;
    };
    for (int s = 0; s < shapes; ++s) {
        ++reference.shapes;
        text += "Shape {" + std::string(layout.lineEnd);
        if (s == 0 && layout.longName) {
            std::string name = "a \\\"long\\\\ name";
            for (int k = 0; k < 60000; ++k)
                name += std::string(layout.lineEnd) + "line " + std::to_string(k);
            text += "  appearance Appearance { texture ImageTexture { url \"" + name +
                    "\" repeatS TRUE repeatT FALSE } }" + layout.lineEnd;
        }
        text += "  geometry IndexedFaceSet {" + std::string(layout.lineEnd);
        text += "    coord Coordinate {" + std::string(layout.lineEnd);
        open("point");
        numbers(points, 3, true);
        text += "    }" + std::string(layout.lineEnd);
        open("coordIndex");
        for (int f = 0; f < faces; ++f) {
            const int corners = f % 3 ? 4 : 3;
            for (int c = 0; c < corners; ++c)
                text += std::to_string((f + c) % points) + layout.between;
            // The exporter leaves out the last face's "-1"; the other way in every other shape.
            text += f + 1 < faces || s % 2 ? "-1," : "";
            endLine();
            ++reference.count;
        }
        text += std::string("    ]") + layout.lineEnd;
        text += "    texCoord TextureCoordinate { point [ 0.5 0.5, 1 0 ] }" + std::string(layout.lineEnd);
        open("texCoordIndex");
        text += " 0 1 0 -1 ]" + std::string(layout.lineEnd);
        text += "    colorPerVertex TRUE color Color {" + std::string(layout.lineEnd);
        open("color");
        numbers(points / 10, 3, false);
        text += "    }" + std::string(layout.lineEnd) + "  }" + layout.lineEnd + "}" + layout.lineEnd;
    }
    return text;
}

// The summary read in-process: the line, or why it could not be read.
std::string summaryOf(const std::string& path, int threads)
{
    YHostSummary summary;
    return summary.read(path, threads) ? summary.line("read", path) : "refused: " + summary.why;
}

} // namespace

// Whatever the layout of the exporter's nodes, and on one thread or many, the summary is what the
// file was made of: point lists cut between the numbers of a point at every chunk's start, comments
// in lists, brackets apart from their fields, integer coordinates, a texture name over many chunks.
TEST(YHostSummary, VrmlOfEveryLayoutHoldsWhatItWasMadeOf)
{
    const Layout layouts[] = {
        {.what = "the exporter's"},
        {.what = "a number a line", .perLine = 1},
        {.what = "five numbers a line, commas and tabs", .perLine = 5, .between = ",\t"},
        {.what = "line ends of other systems", .perLine = 2, .lineEnd = "\r\n"},
        {.what = "comments among the numbers", .commentEvery = 3},
        {.what = "brackets on their own lines", .bracketApart = true},
        {.what = "integer coordinates", .perLine = 4, .integers = true},
        {.what = "a texture named over many lines", .lineEnd = "\r\n", .longName = true},
        {.what = "a NaN first", .nanFirst = true},
    };
    TempDir dir;
    for (const Layout& layout : layouts) {
        Reference reference;
        const std::string text = vrmlOf(layout, 3, 20000, 15000, reference);
        ASSERT_GT(text.size(), size_t{1} << 20) << layout.what;
        const std::string path = dir.write("layout.wrl", text);
        const std::string expected = reference.line(path, "VRML");
        for (const int threads : {1, 16})
            EXPECT_EQ(summaryOf(path, threads), expected) << layout.what << ", " << threads << " threads";
        EXPECT_EQ(onCPUs(16, "summary " + path).out, expected) << layout.what;
        if (layout.nanFirst) {
            EXPECT_NE(expected.find("(nan, nan, nan)"), std::string::npos) << expected;
        }
    }
}

// Valid VRML 2.0 files of other programs' nodes, and files of the exporter's nodes that break
// them: each refused as not this exporter's, never summed up as holding nothing.
TEST(YHostSummary, VrmlOfOtherNodesIsRefused)
{
    const std::string shape = "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                              "  coordIndex [ 0, 1, 2, -1 ] } }\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"another program's",
         "#VRML V2.0 utf8\n\n# Produced elsewhere\nTransform {\n  translation 0 0 0\n  children [\n    DEF Mesh0 "
         "Shape {\n      geometry IndexedFaceSet {\n        coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
         "        coordIndex [ 0, 1, 2, -1 ]\n        solid FALSE\n      }\n    }\n  ]\n}\n"},
        {"a named shape", "#VRML V2.0 utf8\nDEF Mesh " + shape},
        {"a group", "#VRML V2.0 utf8\nGroup { children [ " + shape + " ] }\n"},
        {"a shape used again", "#VRML V2.0 utf8\nDEF A " + shape + "USE A\n"},
        {"a material",
         "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 1 0 0 } } }\n"},
        {"lines", "#VRML V2.0 utf8\nShape { geometry IndexedLineSet { coordIndex [ 0 1 ] } }\n"},
        {"a prototype", "#VRML V2.0 utf8\nPROTO Mesh [ ] { " + shape + " }\n"},
        {"VRML 1.0", "#VRML V1.0 ascii\nSeparator { Coordinate3 { point [ 0 0 0 ] } }\n"},
        {"coordinates straight in a shape",
         "#VRML V2.0 utf8\nShape { coord Coordinate { point [ 0 0 0, 1 2 0, 0 2 3 ] } coordIndex [ 0, 1, 2 ] }\n"},
        {"an unfinished point",
         "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0.5 0 0, 1 ] } } }\n"},
        {"a word among indices", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 x ] } }\n"},
        {"a coordinate run into the next",
         "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0.5 0 0-1 ] } } }\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.write("other.wrl", c.text);
        EXPECT_EQ(summaryOf(path, 1).rfind("refused: not a VRML file this exporter writes", 0), 0u)
            << c.what << ": " << summaryOf(path, 1);
        const Command run = yhost("summary " + path);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
    }
}

// A file cut short, at its end or anywhere before, is refused rather than summed up from what is
// left: an ASCII STL file without its endsolid line, a VRML file with a node, a list or a string
// not closed, a binary file shorter than its count.
TEST(YHostSummary, FilesCutShortAreRefused)
{
    TempDir dir;
    const std::string orv = meshFile(dir, "a.orv", 3);
    const struct {
        const char* flag;
        const char* name;
        const char* why;
    } formats[] = {{"--ascii", "cut.stl", "refused: cut short"},
                   {"--vrml --colors", "cut.wrl", "refused: cut short"},
                   {"", "cut.bin", "refused: "}};
    for (const auto& format : formats) {
        const std::string whole = dir.file(std::string("whole-") + format.name);
        const Command run = yhost(std::string("export ") + format.flag + " -o " + whole + " " + orv + " --texture " +
                                  Command::quoted("t a.png"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string text = TempDir::read(whole);
        EXPECT_EQ(summaryOf(whole, 4).rfind("read ", 0), 0u) << summaryOf(whole, 4);
        // Before the last line (endsolid, the shape's closing brace), half-way, near the start.
        std::vector<size_t> sizes = {text.rfind('\n', text.size() - 2) + 1, text.size() / 2, 90};
        // Inside the texture's name.
        if (text.find("url") != std::string::npos)
            sizes.push_back(text.find("url") + 8);
        for (const size_t size : sizes) {
            const std::string path = dir.write(format.name, text.substr(0, size));
            EXPECT_EQ(summaryOf(path, 4).rfind(format.why, 0), 0u)
                << format.name << " cut to " << size << " bytes: " << summaryOf(path, 4);
            EXPECT_EQ(yhost("summary " + path).status, 1) << format.name << " cut to " << size;
        }
    }
}

// A file that ends before its last facet is cut short, however its end looks: an ASCII STL file
// whose last facet lacks its corners or its end, an endsolid line after it or not. (A VRML file
// cut between two shapes is whole VRML of fewer shapes, and the exporter's bytes are fixed: it
// cannot be told.)
TEST(YHostSummary, FilesEndingBeforeTheirLastFacetAreCutShort)
{
    TempDir dir;
    const std::string a = meshFile(dir, "a.orv", 3), b = meshFile(dir, "b.orv", 4);
    const std::string stl = dir.file("whole.stl");
    ASSERT_EQ(yhost("export --ascii -o " + stl + " " + a + " " + b).status, 0);
    const std::string facets = TempDir::read(stl);
    const size_t lastFacet = facets.rfind("facet normal");
    ASSERT_NE(lastFacet, std::string::npos);
    const std::string endsolid = "endsolid object0\n";
    const struct {
        const char* what;
        std::string name;
        std::string bytes;
    } cases[] = {
        {"ASCII STL whose last facet lacks its end, then endsolid", "end.stl",
         facets.substr(0, facets.rfind("endloop")) + endsolid},
        {"ASCII STL whose last facet lacks a corner, then endsolid", "corner.stl",
         facets.substr(0, facets.rfind("vertex")) + "endloop\nendfacet\n" + endsolid},
        {"ASCII STL whose last facet has only its first line, then endsolid", "line.stl",
         facets.substr(0, facets.find('\n', lastFacet) + 1) + endsolid},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        EXPECT_EQ(summaryOf(path, 4).rfind("refused: cut short", 0), 0u) << c.what << ": " << summaryOf(path, 4);
        EXPECT_EQ(yhost("summary " + path).status, 1) << c.what;
    }
    EXPECT_EQ(summaryOf(stl, 4).rfind("read ", 0), 0u) << summaryOf(stl, 4);
}
