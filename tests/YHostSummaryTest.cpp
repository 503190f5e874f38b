// yhost's summary of written files: its counts and box against a plain line-by-line reading of
// the same files with strtof, on the plug-in's outputs, on the same text with other line ends
// and blanks, and on another program's ASCII STL.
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
// so that it reads in that many parts.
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
// file's lines moved over every offset of their 64-byte blocks and of the parts read at the same
// time; and a file whose facets each start with a vertex of NaNs, where the bounds of each part
// read at the same time start with NaN while the box's bounds grow to the end.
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

// Binary files long enough to be read in parts: the box is that of the records in order, where
// NaN comes first in the file or in each part, and where zeros of both signs are the bounds.
TEST(YHostSummary, BinaryRecordsReadInPartsGiveTheBoxInOrder)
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
        // another part, of the other.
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

// A VRML file in the shapes of other programs, large enough for many parts: an index list before
// the points it counts, short lines and lines that hold a mark byte among its own, texture index
// lists, a "[" on a later line than "point", points running over lines of one to five numbers, a
// line of blanks longer than a part, NaN as the first point and zeros of both signs.
std::string vrmlOfOtherPrograms(int points, int faces)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::string text = "#VRML V2.0 utf8\n";
    const auto indices = [&](const char* open, int faces) {
        text += open;
        for (int f = 0; f < faces; ++f)
            text += f % 9 == 4   ? "0 1 2 -1-1\n"
                    : f % 7 == 3 ? "5 6 7 -1 # p\n"
                                 : std::to_string(f) + ", " + std::to_string(f + 1) + ", 3, -1,\n";
        text += "]\n";
    };
    text += "Transform { children [ Shape { Shape {\n  geometry IndexedFaceSet {\n";
    indices("    coordIndex [\n", faces);
    indices("    texCoordIndex [ 0 1 2 -1\n", faces / 10);
    indices("    tex coordIndex [\n", faces / 10);
    text += "    coord Coordinate {\n      point\n      [ nan -0 nan\n";
    const int perLine[] = {1, 2, 4, 5, 3, 1, 1};
    int line = 0;
    for (int n = 0; n < 3 * points; ++line) {
        for (int k = 0; k < perLine[line % 7] && n < 3 * points; ++k, ++n) {
            const float v = n % 13 == 0 ? 0.0f : n % 17 == 0 ? -0.0f : coordinate(random);
            char number[32];
            std::snprintf(number, sizeof number, "%.9g", v);
            text += std::string(k ? " " : "        ") + number + (k % 3 == 2 ? "," : "");
        }
        text += line % 101 == 50 ? " # Shape { 1 2 3\n" : "\n";
        if (line == points / 2 && points > 1000)
            text += std::string(150000, ' ') + "7\n";
    }
    // The last point unfinished: its numbers count for nothing.
    text += "        1e30 ]\n    }\n  }\n}\nShape { geometry IndexedFaceSet { coord Coordinate {\n";
    text += "  point [ 1 2 3, -1e3 -0 1e-3, 4 5\n  6 ]\n } coordIndex [ 0 1 2 -1 ]\n} } ] }\n";
    return text;
}

} // namespace

// Parts of a VRML file start inside index and point lists, between the numbers of a point at
// each place a line ends; a padding line before moves every cut. Whatever the parts, the summary
// is that of one reading in order.
TEST(YHostSummary, VrmlReadInPartsAsInOneReading)
{
    TempDir dir;
    struct Case {
        std::string text;
        int faces;
    } cases[] = {{vrmlOfOtherPrograms(30000, 20000), 20000},
                 {asOtherPrograms(vrmlOfOtherPrograms(30000, 20000)), 20000},
                 {vrmlOfOtherPrograms(40, 30), 30}};
    for (const auto& [text, faces] : cases) {
        Reference reference;
        reference.readVrml(text);
        // A face for each "-1" of the coordIndex lists, "-1-1" in one line in nine, and one more a list.
        EXPECT_EQ(reference.count, faces + (faces + 4) / 9 + 1 + 2);
        EXPECT_TRUE(std::isnan(reference.min[0]) && std::isnan(reference.max[2]));
        const std::string head = text.substr(0, text.find('\n') + 1), body = text.substr(head.size());
        for (const size_t padding : {0, 7, 13, 29, 41, 53}) {
            const std::string path = dir.write("parts.wrl", head + "#" + std::string(padding, ' ') + "\n" + body);
            for (const int cpus : {1, 2, 3, 7, 16}) {
                const Command run = onCPUs(cpus, "summary " + path);
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.out, reference.line(path, "VRML")) << cpus << " CPUs, padding " << padding;
            }
        }
    }
}

// An even number of parts, as on two CPUs, cuts the file in the middle of its bytes: there,
// before the first, second or third number of the one point beyond the others. The point counts
// once, its numbers in their places.
TEST(YHostSummary, VrmlPointCutBetweenPartsCountsOnce)
{
    TempDir dir;
    for (const int cutBefore : {0, 1, 2}) {
        std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate {\npoint [\n";
        for (int n = 0; n < 90000; ++n)
            text += "0.5\n";
        size_t cut = 0;
        for (int k = 0; k < 3; ++k) {
            cut = k == cutBefore ? text.size() : cut;
            text += k == 1 ? "-2000\n" : std::to_string(1000 * (k + 1)) + "\n";
        }
        for (int n = 0; n < 3; ++n)
            text += "0.5\n";
        text += "]\n} } }\n";
        // A comment that makes the middle of the file the cut.
        text += "#" + std::string(2 * cut - text.size() - 2, ' ') + "\n";
        ASSERT_EQ(text.size(), 2 * cut);
        Reference reference;
        reference.readVrml(text);
        const std::string path = dir.write("cut.wrl", text);
        const Command run = onCPUs(2, "summary " + path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, reference.line(path, "VRML")) << "cut before number " << cutBefore;
        EXPECT_NE(run.out.find("(0.5, -2000, 0.5) - (1000, 0.5, 3000)"), std::string::npos) << run.out;
    }
}

// A point list over many parts whose numbers are all alike but one near its end, at each place
// from the end and each phase of the last part's numbers: the one counts on its axis, unless it
// is in the last point, unfinished.
TEST(YHostSummary, VrmlPointListEndsWithTheNumberThatCounts)
{
    TempDir dir;
    for (int extra = 0; extra < 3; ++extra)
        for (int fromEnd = 0; fromEnd < 6; ++fromEnd) {
            const int numbers = 40002 + extra;
            std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate {\npoint [\n";
            for (int n = 0; n < numbers; ++n)
                text += (n == numbers - 1 - fromEnd ? "1000" : std::string(39, ' ') + "0.5") + "\n";
            text += "]\n} } }\n";
            Reference reference;
            reference.readVrml(text);
            const std::string path = dir.write("end.wrl", text);
            const Command run = onCPUs(16, "summary " + path);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, reference.line(path, "VRML"))
                << numbers << " numbers, 1000 at " << fromEnd << " from the end";
            const bool counts = numbers - 1 - fromEnd < numbers / 3 * 3;
            EXPECT_EQ(run.out.find("1000") != std::string::npos, counts) << run.out;
        }
}

// A VRML file larger than the parts one thread reads in turn: a point list and an index list each
// over more than one part, read on one CPU, each part starting where the one before ends, and on
// many, from the parts' scans.
TEST(YHostSummary, VrmlReadAloneInPartsAsInOneReading)
{
    const int points = 1000000, faces = 1000000;
    std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate {\npoint [\n";
    for (int n = 0; n < points; ++n)
        text += n == 10 ? "-7 0.5 0.5,\n" : n == 700000 ? "0.5 9 0.5,\n" : "0.5 0.5 0.5,\n";
    text += "0.5 0.5 -3 ]\n}\ncoordIndex [\n";
    for (int f = 0; f < faces; ++f)
        text += "0 1 2 -1,\n";
    text += "3 4 5 -1 ]\n} }\n";
    ASSERT_GT(text.size(), size_t{20} << 20);
    TempDir dir;
    const std::string path = dir.write("large.wrl", text);
    const std::string expected = "read " + path + ": VRML, 1 shapes, " + std::to_string(faces + 2) +
                                 " faces, placed box (-7, 0.5, -3) - (0.5, 9, 0.5)\n";
    for (const int cpus : {1, 16}) {
        const Command run = onCPUs(cpus, "summary " + path);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << cpus << " CPUs";
    }
}
