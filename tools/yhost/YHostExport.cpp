// YHostExport: the command line, the calls it makes, and the summary of the written file.
#include "YHostExport.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "ToolPath.h"
#include "YHost3MFSummary.h"
#include "YHostRunner.h"
#include "YHostScript.h"

namespace {

std::string number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

void grow(YHostExport::Summary& s, const float p[3])
{
    for (int k = 0; k < 3; ++k) {
        if (!s.hasBox || p[k] < s.min[k])
            s.min[k] = p[k];
        if (!s.hasBox || p[k] > s.max[k])
            s.max[k] = p[k];
    }
}

void growAll(YHostExport::Summary& s, const float p[3])
{
    grow(s, p);
    s.hasBox = true;
}

// The file is read in pieces: a summary needs no memory that grows with the file.
bool summarizeBinarySTL(FILE* file, YHostExport::Summary& s)
{
    unsigned char head[84];
    if (std::fread(head, 1, sizeof head, file) != sizeof head)
        return false;
    uint32_t count;
    std::memcpy(&count, head + 80, 4);
    s.kind = "binary STL";
    std::vector<unsigned char> records(50 * 4096);
    uint64_t left = count;
    while (left > 0) {
        const size_t n = static_cast<size_t>(left < 4096 ? left : 4096);
        if (std::fread(records.data(), 50, n, file) != n)
            return false;
        for (size_t t = 0; t < n; ++t)
            for (int corner = 1; corner <= 3; ++corner) {
                float p[3];
                std::memcpy(p, records.data() + 50 * t + 12 * corner, 12);
                growAll(s, p);
            }
        left -= n;
    }
    s.triangles = count;
    return std::fgetc(file) == EOF;
}

// Calls line(text) for every line of the file.
template <class Line>
void forEachLine(FILE* file, Line line)
{
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t n;
    while ((n = getline(&buffer, &capacity, file)) >= 0)
        line(std::string_view(buffer, static_cast<size_t>(n)));
    std::free(buffer);
}

// The numbers of a line, commas and brackets read as blanks.
std::vector<float> numbersOf(std::string_view text)
{
    std::vector<float> numbers;
    std::string line(text);
    for (char& c : line)
        if (c == ',' || c == '[' || c == ']')
            c = ' ';
    const char* p = line.c_str();
    for (;;) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p)
            break;
        numbers.push_back(v);
        p = end;
    }
    return numbers;
}

std::string_view withoutLeadingBlanks(std::string_view line)
{
    const size_t start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

bool summarizeAsciiSTL(FILE* file, YHostExport::Summary& s)
{
    s.kind = "ASCII STL";
    bool first = true, solid = false;
    forEachLine(file, [&](std::string_view line) {
        line = withoutLeadingBlanks(line);
        if (first)
            solid = line.substr(0, 5) == "solid";
        first = false;
        if (line.substr(0, 6) == "facet ")
            ++s.triangles;
        else if (line.substr(0, 7) == "vertex ") {
            const std::vector<float> p = numbersOf(line.substr(7));
            if (p.size() == 3)
                growAll(s, p.data());
        }
    });
    return solid;
}

bool summarizeVRML(FILE* file, YHostExport::Summary& s)
{
    s.kind = "VRML";
    enum class In { Nothing, Points, Indices } in = In::Nothing;
    bool first = true, vrml = false;
    std::vector<float> pending;
    forEachLine(file, [&](std::string_view line) {
        if (first)
            vrml = line.substr(0, 15) == "#VRML V2.0 utf8";
        first = false;
        if (line.find("Shape {") != std::string_view::npos)
            ++s.shapes;
        if (in == In::Nothing && line.find("coord Coordinate {") != std::string_view::npos) {
            in = In::Points;
            pending.clear();
            return;
        }
        if (in == In::Nothing && line.find("coordIndex [") != std::string_view::npos &&
            line.find("tex") == std::string_view::npos) {
            in = In::Indices;
            ++s.triangles;
        }
        if (in == In::Points) {
            const std::vector<float> numbers =
                numbersOf(line.substr(line.find("point") == std::string_view::npos ? 0 : line.find('[')));
            pending.insert(pending.end(), numbers.begin(), numbers.end());
            for (size_t i = 0; i + 3 <= pending.size(); i += 3)
                growAll(s, &pending[i]);
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(pending.size() / 3 * 3));
            if (line.find(']') != std::string_view::npos)
                in = In::Nothing;
        } else if (in == In::Indices) {
            for (size_t at = line.find("-1"); at != std::string_view::npos; at = line.find("-1", at + 2))
                ++s.triangles;
            if (line.find(']') != std::string_view::npos)
                in = In::Nothing;
        }
    });
    return vrml;
}

bool summarize3MF(FILE* file, YHostExport::Summary& s)
{
    YHost3MFSummary package;
    if (!package.read(file))
        return false;
    s.kind = "3MF";
    s.objects = package.objects;
    s.triangles = package.triangles;
    s.colourGroups = package.colourGroups;
    s.textures = package.textures;
    s.hasBox = package.hasBox;
    for (int k = 0; k < 3; ++k) {
        s.min[k] = package.min[k];
        s.max[k] = package.max[k];
    }
    return true;
}

using Format = YHostExport::Format;

// Told from the content, not the name. A binary file's header may start with "solid" too; its
// size then still matches its triangle count.
Format formatOf(FILE* file)
{
    unsigned char head[84];
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    const std::string_view start(reinterpret_cast<const char*>(head), n);
    if (YHost3MFSummary::looksLike(head, n))
        return Format::ThreeMF;
    if (start.substr(0, 5) == "#VRML")
        return Format::VRML;
    if (withoutLeadingBlanks(start).substr(0, 5) != "solid")
        return Format::BinarySTL;
    if (n < sizeof head)
        return Format::AsciiSTL;
    uint32_t count;
    std::memcpy(&count, head + 80, 4);
    struct stat info;
    const uint64_t binarySize = 84 + 50 * static_cast<uint64_t>(count);
    if (fstat(fileno(file), &info) == 0 && static_cast<uint64_t>(info.st_size) == binarySize)
        return Format::BinarySTL;
    return Format::AsciiSTL;
}

} // namespace

const char* YHostExport::usage()
{
    return "usage: yhost [--log] [--plugin PATH] export [--ascii | --vrml | --3mf] [--z-up] [--height H]\n"
           "             [--colors] -o OUT FILE.orv [--texture T] [FILE.orv [--texture T] ...]\n"
           "\n"
           "Exports the mesh files into one binary STL file (--ascii: ASCII STL, --vrml: VRML 2.0,\n"
           "--3mf: a 3MF package, in millimetres and Z up), placed at the origin and scaled to the\n"
           "height H along Y (along Z for 3MF and --z-up STL). Without --height the meshes keep their\n"
           "size. --texture names the texture of the file before it (VRML, 3MF); --colors writes the\n"
           "files' vertex colours (VRML, 3MF). Prints what the written file holds.\n";
}

bool YHostExport::parse(const std::vector<std::string>& args, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = arg + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--ascii" || arg == "--vrml" || arg == "--3mf") {
            const Format format =
                arg == "--ascii" ? Format::AsciiSTL : (arg == "--vrml" ? Format::VRML : Format::ThreeMF);
            if (m_format != Format::BinarySTL && m_format != format) {
                error = "--ascii, --vrml and --3mf exclude each other";
                return false;
            }
            m_format = format;
        } else if (arg == "--z-up") {
            m_zUp = true;
        } else if (arg == "--colors") {
            m_colors = true;
        } else if (arg == "--height") {
            const std::string* h = value("a number");
            if (!h)
                return false;
            char* end = nullptr;
            errno = 0;
            m_height = std::strtod(h->c_str(), &end);
            if (h->empty() || *end || errno == ERANGE || !std::isfinite(m_height)) {
                error = "bad height '" + *h + "'";
                return false;
            }
            m_hasHeight = true;
        } else if (arg == "-o") {
            const std::string* out = value("an output path");
            if (!out)
                return false;
            m_output = *out;
        } else if (arg == "--texture") {
            const std::string* t = value("a texture name");
            if (!t)
                return false;
            if (m_meshes.empty()) {
                error = "--texture must follow the mesh file it belongs to";
                return false;
            }
            m_meshes.back().texture = *t;
            m_meshes.back().hasTexture = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown export option '" + arg + "'";
            return false;
        } else {
            m_meshes.push_back({arg, "", false});
        }
    }
    if (m_output.empty()) {
        error = "no output file given (-o OUT)";
        return false;
    }
    if (m_meshes.empty()) {
        error = "no mesh file given";
        return false;
    }
    return true;
}

int YHostExport::run(const YHostPlugin& plugin, bool log) const
{
    YHostRunner runner(plugin, log, !log);
    std::string error;
    auto runText = [&](const std::string& source) {
        YHostScript script;
        if (!script.parse(source, error) || !runner.run(script, error)) {
            std::fprintf(stderr, "yhost: export: %s\n", error.c_str());
            return false;
        }
        return true;
    };

    double height = m_height;
    if (!m_hasHeight) {
        std::string measure = "mem boxes 48\nInitBBox3D 0 @boxes\n";
        for (const Mesh& mesh : m_meshes) {
            measure += "GetBBoxFromOrvFile " + YHostScript::quote(ToolPath::forLibrary(mesh.path));
            measure += " 24 @boxes\nAddBBox3D @boxes\n";
        }
        if (!runText(measure))
            return 1;
        const std::vector<char>* boxes = runner.block("boxes");
        float box[6];
        std::memcpy(box, boxes->data(), sizeof box);
        if (!(box[3] >= box[0])) {
            std::fprintf(stderr, "yhost: export: none of the mesh files has vertices to measure\n");
            return 1;
        }
        height = static_cast<double>(box[4]) - static_cast<double>(box[1]);
    }

    const bool vrml = m_format == Format::VRML;
    const bool threeMF = m_format == Format::ThreeMF;
    if (threeMF)
        for (const Mesh& mesh : m_meshes)
            if (mesh.hasTexture && !YHost3MFSummary::isImage(mesh.texture))
                std::fprintf(stderr,
                             "yhost: export: warning: cannot read '%s' as a PNG or JPEG image; '%s' is written "
                             "without its texture\n",
                             mesh.texture.c_str(), mesh.path.c_str());
    std::string calls = "InitExporter 3.12\n";
    calls += std::string("DeclareBinaryOrASCII ") + (m_format == Format::AsciiSTL ? "\"ascii\"" : "\"binary\"") + "\n";
    calls += std::string("DeclareExportVertexColors ") + (m_colors ? "\"yes\"" : "\"no\"") + "\n";
    calls += "DeclareHeight " + number(height) + "\n";
    if (m_zUp)
        calls += "DeclareUpAxis \"z\"\n";
    calls += "StartDeclareOrvFiles\n";
    for (const Mesh& mesh : m_meshes) {
        calls += "AddOneOrvFile " + YHostScript::quote(ToolPath::forLibrary(mesh.path)) + "\n";
        // Without a texture of its own a mesh gets none, not its mesh file's name.
        calls += "SetTextureFileNameForLastOrv " + YHostScript::quote(mesh.hasTexture ? mesh.texture : "") + "\n";
    }
    calls += "EndDeclareOrvFiles\n";
    calls += std::string(threeMF ? "Export3MFAllDeclaredOrv "
                                 : (vrml ? "ExportVRMLAllDeclaredOrv " : "ExportSTLAllDeclaredOrv "));
    calls += YHostScript::quote(ToolPath::forLibrary(m_output)) + "\n";
    if (!runText(calls))
        return 1;
    if (runner.lastResult() != 0.0f) {
        std::fprintf(stderr, "yhost: export: the plug-in could not write '%s'\n", m_output.c_str());
        return 1;
    }

    if (!printSummary(m_output)) {
        std::fprintf(stderr, "yhost: export: cannot read back '%s'\n", m_output.c_str());
        return 1;
    }
    return 0;
}

bool YHostExport::printSummary(const std::string& path)
{
    Summary summary;
    if (!summarize(path, summary))
        return false;
    std::printf("wrote %s: %s, ", path.c_str(), summary.kind.c_str());
    if (summary.kind == "VRML")
        std::printf("%ld shapes, %ld faces", summary.shapes, summary.triangles);
    else if (summary.kind == "3MF")
        std::printf("%ld objects, %ld triangles, %s, %s", summary.objects, summary.triangles,
                    summary.colourGroups ? "colours" : "no colours", summary.textures ? "textures" : "no textures");
    else
        std::printf("%ld triangles", summary.triangles);
    if (summary.hasBox)
        std::printf(", placed box (%g, %g, %g) - (%g, %g, %g)\n", summary.min[0], summary.min[1], summary.min[2],
                    summary.max[0], summary.max[1], summary.max[2]);
    else
        std::printf(", no vertices\n");
    return true;
}

bool YHostExport::summarize(const std::string& path, Summary& summary)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = false;
    switch (formatOf(file)) {
    case Format::VRML: ok = summarizeVRML(file, summary); break;
    case Format::AsciiSTL: ok = summarizeAsciiSTL(file, summary); break;
    case Format::BinarySTL: ok = summarizeBinarySTL(file, summary); break;
    case Format::ThreeMF: ok = summarize3MF(file, summary); break;
    }
    std::fclose(file);
    return ok;
}
