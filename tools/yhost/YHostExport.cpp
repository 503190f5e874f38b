// YHostExport: the command line, the calls it makes, and the summary of the written file.
#include "YHostExport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "QvFilaments.h"
#include "QvImage.h"
#include "QvString.h"
#include "ToolFile.h"
#include "ToolPath.h"
#include "YHost3MFSummary.h"
#include "YHostCheck.h"
#include "YHostRunner.h"
#include "YHostScript.h"
#include "YHostSummary.h"

// The text ends with its own newline, so usage can go straight on with a blank line.
const char* YHostExport::synopsis()
{
    return "yhost [--log] [--plugin PATH] export [--ascii | --vrml | --3mf [--apart]\n"
           "             [--filaments COLOURS|N [--filament-config]]] [--z-up] [--height H] [--colors]\n"
           "             [--repair] [--check] [--threads N] [--preview PNG] -o OUT FILE.orv [--texture T]\n"
           "             [FILE.orv ...]\n";
}

std::string YHostExport::usage()
{
    // The std::string comes first because two plain character pointers cannot be joined with +.
    return std::string("usage: ") + synopsis() +
           "\n"
           "Exports the mesh files into one binary STL file (--ascii: ASCII STL, --vrml: VRML 2.0,\n"
           "--3mf: a 3MF package, in millimetres and Z up, the scene one object of named parts;\n"
           "--apart: one object per file), placed at the origin and scaled to the height H along Y\n"
           "(along Z for 3MF and --z-up STL). Without --height the meshes keep their size.\n"
           "--texture names the texture of the file before it (VRML, 3MF); --colors writes the files'\n"
           "vertex colours (VRML, 3MF). The exports run on as many worker threads as pay, at most one\n"
           "per CPU, or on N (0 or 1: none). Prints what the written file holds. --check then tells\n"
           "whether the placed meshes can be printed (CheckAllDeclaredOrv): a row per file and the\n"
           "scene's figures one a line (\"open edges: 0\"); the exit status is 1 when the scene is not\n"
           "printable. --repair first mends each placed mesh (DeclareRepair): welds equal corners,\n"
           "removes degenerate and duplicate triangles, splits non-manifold edges and vertices,\n"
           "winds each shell outward and fills the holes; --check then also prints what it did.\n"
           "--preview writes a 512-pixel picture of the scene, as the 3MF package holds it, to PNG\n"
           "(ExportPreviewAllDeclaredOrv). --filaments paints each triangle of the package with\n"
           "the filament nearest its colour, as slicers print it: COLOURS are the printer's filaments in\n"
           "extruder order (\"#d01010 #f0f0f0\", 1 to 16), N (2 to 16) chooses that many from the\n"
           "scene's colours; --filament-config writes the filaments' colours into the package as printer\n"
           "settings, which a slicer opening it as a project takes in place of its own.\n";
}

// Options are taken in one pass and a repeated one overrides its earlier value, except for
// conflicting formats. Rules between options wait until after the loop, so their order on the
// command line does not matter there.
bool YHostExport::parse(const std::vector<std::string>& args, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i past the value, so the loop does not see it as an argument of its own. Whatever
        // follows is taken, even if it looks like an option: "-o --3mf" names the output "--3mf".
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
            // BinarySTL doubles as "no format chosen yet". Giving the same format twice therefore
            // passes, while two different ones are refused.
            if (m_format != Format::BinarySTL && m_format != format) {
                error = "--ascii, --vrml and --3mf exclude each other";
                return false;
            }
            m_format = format;
        } else if (arg == "--z-up") {
            m_zUp = true;
        } else if (arg == "--apart") {
            m_apart = true;
        } else if (arg == "--preview") {
            const std::string* out = value("a picture's path");
            if (!out)
                return false;
            m_preview = *out;
        } else if (arg == "--filaments") {
            const std::string* f = value("colours or a number");
            if (!f)
                return false;
            std::vector<uint32_t> colours;
            bool config = false;
            char* end = nullptr;
            const long n = std::strtol(f->c_str(), &end, 10);
            // A text that strtol consumes whole is a count: "4" is one, while "#d01010" stops at
            // its first character and goes to the colour parser. A number too long for a long
            // comes back as the type's limit and fails the range test.
            const bool count = !f->empty() && !*end;
            // The conditional covers the whole rest of the test: a count is checked for its range,
            // anything else must parse as colours. A text that sets config is refused too, since
            // run adds that word itself for --filament-config.
            if (count ? n < QvFilaments::s_fewestChosen || n > QvFilaments::s_most
                      : !QvFilaments::parse(f->c_str(), colours, config) || config) {
                error = "bad filaments '" + *f + "' (1 to 16 colours \"#rrggbb #rrggbb\", or a count from 2 to 16)";
                return false;
            }
            m_filaments = *f;
        } else if (arg == "--filament-config") {
            m_filamentConfig = true;
        } else if (arg == "--colors") {
            m_colors = true;
        } else if (arg == "--check") {
            m_check = true;
        } else if (arg == "--repair") {
            m_repair = true;
        } else if (arg == "--height") {
            const std::string* h = value("a number");
            if (!h)
                return false;
            char* end = nullptr;
            errno = 0;
            m_height = std::strtod(h->c_str(), &end);
            // Beyond text left over, as in "12mm", this refuses values out of a double's range and
            // the words "inf" and "nan", which strtod accepts. errno is cleared beforehand because
            // strtod does not reset it on success.
            if (h->empty() || *end || errno == ERANGE || !std::isfinite(m_height)) {
                error = "bad height '" + *h + "'";
                return false;
            }
            // A flag of its own tells run that a height was given, so no value of m_height has to
            // stand for "not given".
            m_hasHeight = true;
        } else if (arg == "--threads") {
            const std::string* t = value("a number of threads");
            if (!t)
                return false;
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(t->c_str(), &end, 10);
            // The default of -1 cannot be typed: it means one thread per CPU and is had by leaving
            // the option out.
            if (t->empty() || *end || errno == ERANGE || n < 0 || n > 4096) {
                error = "bad thread count '" + *t + "'";
                return false;
            }
            m_threads = static_cast<int>(n);
        } else if (arg == "-o") {
            const std::string* out = value("an output path");
            if (!out)
                return false;
            m_output = *out;
        } else if (arg == "--texture") {
            const std::string* t = value("a texture name");
            if (!t)
                return false;
            // The texture goes to the latest mesh: in "a.orv --texture t.png b.orv" it belongs to
            // a.orv, and b.orv has none.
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
            // A lone "-" also arrives here and is taken as a mesh path, since only longer
            // arguments can be options.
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
    // Tested after the loop, so "--apart --3mf" is as good as "--3mf --apart".
    if (m_apart && m_format != Format::ThreeMF) {
        error = "--apart is for --3mf packages only";
        return false;
    }
    if (!m_filaments.empty() && m_format != Format::ThreeMF) {
        error = "--filaments is for --3mf packages only";
        return false;
    }
    // With the test above, this also ties --filament-config to 3MF packages.
    if (m_filamentConfig && m_filaments.empty()) {
        error = "--filament-config needs --filaments";
        return false;
    }
    return true;
}

int YHostExport::run(const YHostPlugin& plugin, bool log) const
{
    // One runner serves the measuring, the export, the preview and the check, because the later
    // steps work on the scene that the export's calls declared.
    YHostRunner runner(plugin, log, !log);
    std::string error;
    // The calls are made as statements, not script lines, so that every path goes to the plug-in
    // as it was given, whatever it holds.
    auto runCalls = [&](const YHostScript& script) {
        // False means only that the script could not be run. The plug-in's own verdict is in
        // lastResult, which the steps that write a file test separately.
        if (!runner.run(script, error)) {
            std::fprintf(stderr, "yhost: export: %s\n", error.c_str());
            return false;
        }
        return true;
    };

    // The plug-in reads each file as best it can; a file it cannot open is said here, by name.
    for (const Mesh& mesh : m_meshes) {
        std::string why;
        // Opened only to learn whether it can be, and closed at once. This precedes the plug-in
        // calls, so an unreadable mesh stops the command before any output is written.
        const int fd = ToolFile::openRegular(mesh.path, why);
        if (fd < 0) {
            std::fprintf(stderr, "yhost: export: cannot read mesh file '%s': %s\n", mesh.path.c_str(), why.c_str());
            return 1;
        }
        ::close(fd);
    }

    double height = m_height;
    if (!m_hasHeight) {
        YHostScript measure;
        // Room for two boxes of six floats, 24 bytes each: the common box at 0 and, at 24, the box
        // of the file just measured, which AddBBox3D joins to the first before the next file
        // overwrites it.
        measure.mem("boxes", 48);
        measure.call("InitBBox3D", std::nullopt, 0, "boxes");
        for (const Mesh& mesh : m_meshes) {
            measure.call("GetBBoxFromOrvFile", ToolPath::forLibrary(mesh.path), 24, "boxes");
            measure.call("AddBBox3D", std::nullopt, std::nullopt, "boxes");
        }
        if (!runCalls(measure))
            return 1;
        const std::vector<char>* boxes = runner.block("boxes");
        float box[6];
        std::memcpy(box, boxes->data(), sizeof box);
        // Written as a negation so that a NaN bound is refused along with a box whose maximum lies
        // below its minimum.
        if (!(box[3] >= box[0])) {
            std::fprintf(stderr, "yhost: export: none of the mesh files has vertices to measure\n");
            return 1;
        }
        // The first three floats are the minimum and the last three the maximum, so these are the
        // Y bounds: 1.0 and 4.5 give a height of 3.5. Subtracting as doubles avoids rounding the
        // difference to a float.
        height = static_cast<double>(box[4]) - static_cast<double>(box[1]);
    }

    const bool vrml = m_format == Format::VRML;
    const bool threeMF = m_format == Format::ThreeMF;
    // The textures the package will go without, told by the rule the plug-in packs them by.
    if (threeMF)
        for (const Mesh& mesh : m_meshes) {
            if (!mesh.hasTexture)
                continue;
            QvImage image;
            // The image is read just for its verdict and then dropped. Either warning leaves the
            // exit status alone, and the export goes on.
            const QvImage::Read read = QvImage::readFile(QvString(ToolPath::forLibrary(mesh.texture).c_str()), image);
            if (read == QvImage::Read::cmyk)
                std::fprintf(stderr,
                             "yhost: export: warning: '%s' is a CMYK JPEG, which 3MF does not allow; '%s' is written "
                             "without its texture\n",
                             mesh.texture.c_str(), mesh.path.c_str());
            else if (read != QvImage::Read::ok)
                std::fprintf(stderr,
                             "yhost: export: warning: cannot read '%s' as a PNG or JPEG image; '%s' is written "
                             "without its texture\n",
                             mesh.texture.c_str(), mesh.path.c_str());
        }
    // The order matters: settings first, then the files between StartDeclareOrvFiles and
    // EndDeclareOrvFiles, and the export last, so that its result is the one lastResult holds.
    YHostScript calls;
    calls.call("InitExporter", std::nullopt, 3.12);
    // Tells the two STL forms apart, as both go through the same export call below. VRML and 3MF
    // pass "binary" as well.
    calls.call("DeclareBinaryOrASCII", m_format == Format::AsciiSTL ? "ascii" : "binary");
    calls.call("DeclareExportVertexColors", m_colors ? "yes" : "no");
    calls.call("DeclareHeight", std::nullopt, height);
    calls.call("DeclareWorkerThreads", std::nullopt, m_threads);
    if (m_zUp)
        calls.call("DeclareUpAxis", "z");
    calls.call("DeclareObjectsApart", std::nullopt, m_apart ? 1 : 0);
    // The text "#d01010 #f0f0f0" goes as it is, or with " config" appended. A count such as "4"
    // goes as the call's number, with the text "config" or no text beside it.
    if (!m_filaments.empty()) {
        // Colours as a text, or a count chosen from the scene ("config" with it for the settings).
        if (m_filaments[0] == '#')
            calls.call("DeclareFilaments", m_filaments + (m_filamentConfig ? " config" : ""));
        else if (m_filamentConfig)
            calls.call("DeclareFilaments", "config", std::stod(m_filaments));
        else
            calls.call("DeclareFilaments", std::nullopt, std::stod(m_filaments));
    }
    calls.call("DeclareRepair", std::nullopt, m_repair ? 1 : 0);
    calls.call("StartDeclareOrvFiles");
    for (const Mesh& mesh : m_meshes) {
        // The texture call that follows names no mesh and applies to the last one added, so the
        // two calls must stay paired in this order.
        calls.call("AddOneOrvFile", ToolPath::forLibrary(mesh.path));
        // Without a texture of its own a mesh gets none, not its mesh file's name.
        calls.call("SetTextureFileNameForLastOrv", mesh.hasTexture ? mesh.texture : "");
    }
    calls.call("EndDeclareOrvFiles");
    calls.call(threeMF ? "Export3MFAllDeclaredOrv" : (vrml ? "ExportVRMLAllDeclaredOrv" : "ExportSTLAllDeclaredOrv"),
               ToolPath::forLibrary(m_output));
    if (!runCalls(calls))
        return 1;
    // Here any result but 0 is a failure, unlike the check, where only a negative one is.
    if (runner.lastResult() != 0.0f) {
        std::fprintf(stderr, "yhost: export: the plug-in could not write '%s'\n", m_output.c_str());
        return 1;
    }

    YHostSummary summary;
    // The read-back is yhost's own, not the plug-in's export: it takes every CPU whatever --threads asks.
    if (!summary.read(m_output, YHostSummary::processors())) {
        std::fprintf(stderr, "yhost: export: cannot read back '%s': %s\n", m_output.c_str(), summary.why.c_str());
        return 1;
    }
    std::fputs(summary.line("wrote", m_output).c_str(), stdout);
    // Drawn from the scene still declared in the plug-in. The export is complete and its summary
    // printed by now, so a failed preview gives exit status 1 but leaves the written file in
    // place.
    if (!m_preview.empty()) {
        YHostScript preview;
        preview.call("ExportPreviewAllDeclaredOrv", ToolPath::forLibrary(m_preview), 0);
        if (!runCalls(preview))
            return 1;
        if (runner.lastResult() != 0.0f) {
            std::fprintf(stderr, "yhost: export: the plug-in could not draw the preview '%s'\n", m_preview.c_str());
            return 1;
        }
        std::printf("wrote %s: a picture of the scene, PNG\n", m_preview.c_str());
    }
    if (m_check) {
        // The names must be in the order the files were declared, since printPlaced matches them
        // to the plug-in's files by position.
        std::vector<std::string> names;
        for (const Mesh& mesh : m_meshes)
            names.push_back(mesh.path);
        // The check's verdict becomes the exit status, so a scene that is not printable gives 1
        // although its file was written.
        return YHostCheck::printPlaced(runner, names, m_repair);
    }
    return 0;
}
