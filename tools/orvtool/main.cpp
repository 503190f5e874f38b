// orvtool: inspects mesh exchange (Orv) files and writes sample meshes and textures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OrvCheck.h"
#include "OrvInfo.h"
#include "OrvRepair.h"
#include "OrvSamples.h"
#include "OrvTextures.h"

namespace {

// Turns the command line into a call to one command and its result into the exit status. main
// answers a request for help first, then passes the remaining arguments to runInfo, runSample or
// runTexture, or parses the thread option itself for check and repair. Bad arguments go through
// usageError, which prints to stderr and gives 2, while a command that ran but met a problem gives
// 1. Sample and texture share nameAndPath for checking their two arguments.
constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;

// The caller picks the stream: stdout when help was asked for, stderr when no arguments were
// given. The text is printed in sections because the sample and texture lists between them come
// from the modules that make them, so a name added there shows up here.
void printUsage(FILE* out)
{
    std::fprintf(out, "usage: orvtool info FILE...\n"
                      "       orvtool check [--threads N] FILE...\n"
                      "       orvtool repair [--threads N] IN.orv OUT.orv\n"
                      "       orvtool sample NAME OUT.orv\n"
                      "       orvtool texture NAME OUT\n"
                      "       orvtool --help\n"
                      "\n"
                      "Inspects mesh exchange (Orv) files and writes sample meshes and textures.\n"
                      "\n"
                      "  info FILE...\n"
                      "      lists the blocks of each file (their offset, tag, name, count and size), the\n"
                      "      bounding box of its vertices, and every problem found, in plain words:\n"
                      "        error    the readers refuse the file (a broken header or block, a payload\n"
                      "                 that runs past the end of the file)\n"
                      "        warning  the readers accept the file, but it breaks a rule of the format\n"
                      "                 (no end block, block counts that disagree, face indices outside\n"
                      "                 the vertices)\n"
                      "        note     harmless, such as bytes after the end block\n"
                      "  check [--threads N] FILE...\n"
                      "      tells whether each file's mesh, as it is, can be printed: its triangles, shells,\n"
                      "      open, non-manifold and flipped edges, degenerate triangles, volume and area, a\n"
                      "      row per file, then the figures of all files one a line (\"open edges: 0\") and\n"
                      "      the verdict. Exit status 1 when something is not printable or cannot be read.\n"
                      "      The check runs on one thread per CPU, or on N (0 or 1: one).\n"
                      "  repair [--threads N] IN.orv OUT.orv\n"
                      "      repairs the mesh of IN.orv as it is: welds corners with equal coordinates,\n"
                      "      removes degenerate and duplicate triangles, splits non-manifold edges and\n"
                      "      vertices, winds each shell outward (a cavity inward) and fills every hole; a\n"
                      "      mesh the check finds sound is kept as it is. Writes the result to OUT.orv, with\n"
                      "      its texture coordinates and colours (other blocks are not kept), then prints\n"
                      "      what each step did and the check's figures. Self-intersections are not removed.\n"
                      "      Exit status 1 when the result is not printable or a file cannot be read or\n"
                      "      written.\n"
                      "  sample NAME OUT.orv\n"
                      "      writes a generated mesh with texture coordinates (UV4) and vertex colours\n"
                      "      (MRGB) to OUT.orv, replacing a file there. NAME is one of:\n");
    for (const std::string& name : orvSampleNames())
        std::fprintf(out, "        %-11s  %s\n", name.c_str(), orvSampleDescription(name).c_str());
    std::fprintf(out, "  texture NAME OUT\n"
                      "      writes a generated texture image to OUT, replacing a file there, for the samples'\n"
                      "      texture coordinates. NAME is one of:\n");
    for (const std::string& name : orvTextureNames())
        std::fprintf(out, "        %-11s  %s\n", name.c_str(), orvTextureDescription(name).c_str());
    std::fprintf(out, "  --help, -h\n"
                      "      this text\n"
                      "\n"
                      "Exit status: 0 when every file is well-formed (or the sample or texture was\n"
                      "written), 1 when a file has an error or a warning, cannot be read, or the sample or\n"
                      "texture cannot be written, 2 for bad arguments.\n");
}

// Returns the status so that a caller can report and leave in one statement.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "orvtool: %s\nTry 'orvtool --help'.\n", message.c_str());
    return kExitUsage;
}

int runInfo(const std::vector<std::string>& args)
{
    if (args.empty())
        return usageError("info: no FILE given");
    // All arguments are checked before the first report is printed, so a mistyped option yields no
    // partial output. A lone "-" is not taken for an option and goes on as a file name.
    for (const std::string& arg : args)
        if (arg.size() > 1 && arg[0] == '-')
            return usageError("info: unknown option '" + arg + "'");
    // One bad file does not stop the run: the remaining files are still reported, and the flag
    // only settles the exit status at the end.
    bool allWell = true;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            std::fputc('\n', stdout);
        if (printOrvInfo(args[i], stdout) != OrvVerdict::wellFormed)
            allWell = false;
    }
    return allWell ? 0 : kExitProblem;
}

// The NAME and OUT arguments of sample and texture, or a usage error's exit status.
int nameAndPath(const char* command, const char* noun, const char* out, const std::vector<std::string>& args,
                const std::vector<std::string>& names, bool known)
{
    // The count comes first because known is also false when the count is wrong, and args[0] and
    // args[1] are read below.
    if (args.size() != 2)
        return usageError(std::string(command) + ": expected NAME " + out + ", got " + std::to_string(args.size()) +
                          (args.size() == 1 ? " argument" : " arguments"));
    if (!known) {
        // Joins the names with commas, such as "checker, marble" for texture.
        std::string list;
        for (const std::string& n : names)
            list += (list.empty() ? "" : ", ") + n;
        return usageError(std::string(command) + ": unknown " + noun + " '" + args[0] + "' (known: " + list + ")");
    }
    if (args[1].empty())
        return usageError(std::string(command) + ": " + out + " is empty");
    // Zero means the arguments are good. usageError gives 2, so callers can test the result as a
    // condition and return it unchanged.
    return 0;
}

int runSample(const std::vector<std::string>& args)
{
    OrvSampleMesh mesh;
    // The count test guards args[0], since && stops at the first false. The mesh is made here,
    // before the arguments are fully checked, because making it is also how the name is found to
    // be known; nothing has been written yet.
    const bool known = args.size() == 2 && makeOrvSample(args[0], mesh);
    if (const int usage = nameAndPath("sample", "mesh", "OUT.orv", args, orvSampleNames(), known))
        return usage;
    const std::string& name = args[0];
    const std::string& path = args[1];
    std::string error;
    if (!writeOrvSample(path, mesh, error)) {
        std::fprintf(stderr, "orvtool: sample: cannot write %s: %s\n", path.c_str(), error.c_str());
        return kExitProblem;
    }
    const int quads = orvSampleQuads(mesh);
    // Each face takes four entries in mesh.faces, whether quad or triangle: 24 entries are 6
    // faces, and with 4 quads the other 2 are counted as triangles.
    const int faces = static_cast<int>(mesh.faces.size() / 4);
    std::printf("%s: %s, %d vertices, %d faces (%d quads, %d triangles), with texture coordinates and vertex colours\n",
                path.c_str(), name.c_str(), static_cast<int>(mesh.vertices.size()), faces, quads, faces - quads);
    return 0;
}

int runTexture(const std::vector<std::string>& args)
{
    OrvTextureImage image;
    // As in runSample, generating the image doubles as the name check, and args[0] is read only
    // when there are two arguments.
    const bool known = args.size() == 2 && makeOrvTexture(args[0], image);
    if (const int usage = nameAndPath("texture", "texture", "OUT", args, orvTextureNames(), known))
        return usage;
    std::string error;
    // The name is passed again because it decides between PNG and JPEG; the extension of the
    // output path plays no part.
    if (!writeOrvTexture(args[0], image, args[1], error)) {
        std::fprintf(stderr, "orvtool: texture: cannot write %s: %s\n", args[1].c_str(), error.c_str());
        return kExitProblem;
    }
    std::printf("%s: %s, %s\n", args[1].c_str(), args[0].c_str(), orvTextureDescription(args[0]).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printUsage(stderr);
        return kExitUsage;
    }
    // Help is looked for among all arguments before any command runs, so "info a.orv --help"
    // prints the text and reads no file. A file named "-h" must therefore be given as "./-h".
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        }
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "info")
        return runInfo(rest);
    if (command == "sample")
        return runSample(rest);
    if (command == "texture")
        return runTexture(rest);
    if (command == "check" || command == "repair") {
        std::vector<std::string> files = rest;
        // Stays -1 when the option is absent, a value the option itself cannot give, so the check
        // and repair code can tell the two apart.
        int threads = -1;
        // The option is recognised only right after the command. Placed after a file name, it is
        // refused by the unknown option test below.
        if (!files.empty() && files[0] == "--threads") {
            char* end = nullptr;
            // With no number after the option, end stays null, so the test below must look at the
            // size before it reads *end.
            const long n = files.size() > 1 ? std::strtol(files[1].c_str(), &end, 10) : -1;
            // The empty test is needed because strtol turns an empty text into 0 with nothing left
            // over. "8x" is refused for its leftover "x", and a number too large for long comes
            // back as the largest long, above 4096.
            if (files.size() < 2 || files[1].empty() || *end || n < 0 || n > 4096)
                return usageError(command + ": --threads needs a number of threads from 0 to 4096");
            threads = static_cast<int>(n);
            // Drops the option and its number, so "--threads 4 a.orv" leaves just "a.orv" and the
            // counts below concern files alone.
            files.erase(files.begin(), files.begin() + 2);
        }
        for (const std::string& arg : files)
            if (arg.size() > 1 && arg[0] == '-')
                return usageError(command + ": unknown option '" + arg + "'");
        // Repair takes exactly one input and one output, whereas check takes one or more files.
        if (command == "repair") {
            if (files.size() != 2)
                return usageError("repair: expected IN.orv OUT.orv, got " + std::to_string(files.size()) +
                                  (files.size() == 1 ? " argument" : " arguments"));
            return runOrvRepair(files[0], files[1], threads);
        }
        // Also reached by "check --threads 4", whose list is empty once the option has been
        // removed.
        if (files.empty())
            return usageError("check: no FILE given");
        return runOrvCheck(files, threads);
    }
    // Only the wording differs from the line below; both give the usage status. A lone "-" is
    // reported as an unknown command.
    if (command.size() > 1 && command[0] == '-')
        return usageError("unknown option '" + command + "'");
    return usageError("unknown command '" + command + "'");
}
