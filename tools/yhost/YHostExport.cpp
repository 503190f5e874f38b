// YHostExport: the command line, the calls it makes, and the summary of the written file.
#include "YHostExport.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

bool summarizeBinarySTL(const std::string& bytes, YHostExport::Summary& s)
{
    if (bytes.size() < 84)
        return false;
    uint32_t count;
    std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() != 84 + 50ull * count)
        return false;
    s.kind = "binary STL";
    s.triangles = count;
    for (uint32_t t = 0; t < count; ++t)
        for (int corner = 1; corner <= 3; ++corner) {
            float p[3];
            std::memcpy(p, bytes.data() + 84 + 50ull * t + 12 * corner, 12);
            growAll(s, p);
        }
    return true;
}

bool summarizeAsciiSTL(const std::string& text, YHostExport::Summary& s)
{
    std::istringstream in(text);
    std::string word;
    s.kind = "ASCII STL";
    while (in >> word) {
        if (word == "facet") {
            ++s.triangles;
        } else if (word == "vertex") {
            float p[3];
            for (float& v : p) {
                std::string n;
                if (!(in >> n))
                    return false;
                v = std::strtof(n.c_str(), nullptr);
            }
            growAll(s, p);
        }
    }
    return text.rfind("solid", 0) == 0;
}

bool summarizeVRML(const std::string& text, YHostExport::Summary& s)
{
    if (text.rfind("#VRML V2.0 utf8", 0) != 0)
        return false;
    s.kind = "VRML";
    size_t at = 0;
    while ((at = text.find("Shape {", at)) != std::string::npos) {
        ++s.shapes;
        const size_t next = text.find("Shape {", at + 1);
        const std::string shape = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at += 1;
        const size_t coord = shape.find("coord Coordinate {");
        if (coord != std::string::npos) {
            const size_t open = shape.find('[', coord);
            const size_t close = shape.find(']', open);
            std::string list = shape.substr(open + 1, close - open - 1);
            for (char& c : list)
                if (c == ',')
                    c = ' ';
            std::istringstream in(list);
            float p[3];
            while (in >> p[0] >> p[1] >> p[2])
                growAll(s, p);
        }
        const size_t index = shape.find("coordIndex [");
        if (index != std::string::npos) {
            const size_t close = shape.find(']', index);
            const std::string list = shape.substr(index, close - index);
            long faces = 1;
            for (size_t p = list.find("-1"); p != std::string::npos; p = list.find("-1", p + 2))
                ++faces;
            s.triangles += faces;
        }
    }
    return true;
}

} // namespace

const char* YHostExport::usage()
{
    return "usage: yhost [--log] [--plugin PATH] export [--ascii | --vrml] [--height H] [--colors]\n"
           "             -o OUT FILE.orv [--texture T] [FILE.orv [--texture T] ...]\n"
           "\n"
           "Exports the mesh files into one binary STL file (--ascii: ASCII STL, --vrml: VRML 2.0),\n"
           "placed at the origin and scaled to the height H along Y. Without --height the meshes keep\n"
           "their size. --texture names the texture of the file before it (VRML); --colors writes\n"
           "the files' vertex colours (VRML). Prints what the written file holds.\n";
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
        if (arg == "--ascii" || arg == "--vrml") {
            const Format format = arg == "--ascii" ? Format::AsciiSTL : Format::VRML;
            if (m_format != Format::BinarySTL && m_format != format) {
                error = "--ascii and --vrml exclude each other";
                return false;
            }
            m_format = format;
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
        for (const Mesh& mesh : m_meshes)
            measure += "GetBBoxFromOrvFile " + YHostScript::quote(mesh.path) + " 24 @boxes\nAddBBox3D @boxes\n";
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
    std::string calls = "InitExporter 3.12\n";
    calls += std::string("DeclareBinaryOrASCII ") + (m_format == Format::AsciiSTL ? "\"ascii\"" : "\"binary\"") + "\n";
    calls += std::string("DeclareExportVertexColors ") + (m_colors ? "\"yes\"" : "\"no\"") + "\n";
    calls += "DeclareHeight " + number(height) + "\n";
    calls += "StartDeclareOrvFiles\n";
    for (const Mesh& mesh : m_meshes) {
        calls += "AddOneOrvFile " + YHostScript::quote(mesh.path) + "\n";
        // Without a texture of its own a mesh gets none, not its mesh file's name.
        calls += "SetTextureFileNameForLastOrv " + YHostScript::quote(mesh.hasTexture ? mesh.texture : "") + "\n";
    }
    calls += "EndDeclareOrvFiles\n";
    calls += std::string(vrml ? "ExportVRMLAllDeclaredOrv " : "ExportSTLAllDeclaredOrv ") + YHostScript::quote(m_output) + "\n";
    if (!runText(calls))
        return 1;
    if (runner.lastResult() != 0.0f) {
        std::fprintf(stderr, "yhost: export: the plug-in could not write '%s'\n", m_output.c_str());
        return 1;
    }

    if (!printSummary(m_output, vrml)) {
        std::fprintf(stderr, "yhost: export: cannot read back '%s'\n", m_output.c_str());
        return 1;
    }
    return 0;
}

bool YHostExport::printSummary(const std::string& path, bool vrml)
{
    Summary summary;
    if (!summarize(path, vrml, summary))
        return false;
    std::printf("wrote %s: %s, ", path.c_str(), summary.kind.c_str());
    if (vrml)
        std::printf("%ld shapes, %ld faces", summary.shapes, summary.triangles);
    else
        std::printf("%ld triangles", summary.triangles);
    if (summary.hasBox)
        std::printf(", placed box (%g, %g, %g) - (%g, %g, %g)\n", summary.min[0], summary.min[1], summary.min[2],
                    summary.max[0], summary.max[1], summary.max[2]);
    else
        std::printf(", no vertices\n");
    return true;
}

bool YHostExport::summarize(const std::string& path, bool vrml, Summary& summary)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    if (vrml)
        return summarizeVRML(data, summary);
    // A binary file's header is 80 spaces; an ASCII file starts with "solid".
    if (data.rfind("solid", 0) == 0)
        return summarizeAsciiSTL(data, summary);
    return summarizeBinarySTL(data, summary);
}
