// yhost: a stand-in host that loads the plug-in and runs a script of entry-point calls.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "YHostCheck.h"
#include "YHostExport.h"
#include "YHostPlugin.h"
#include "YHostPreview.h"
#include "YHostRunner.h"
#include "YHostScript.h"
#include "YHostSummary.h"

namespace {

// Built during static initialization, before main, so synopsis() must not rely on a
// namespace-scope object of another source file having been constructed already. The first literal
// is wrapped in std::string because the rest is joined with +.
const std::string s_usage =
    std::string("usage: yhost [--log] [--plugin PATH] SCRIPT\n"
                "       ") +
    YHostExport::synopsis() +
    "       yhost summary [--check] [--preview PNG] FILE...\n"
    "       yhost --help\n"
    "\n"
    "Loads the plug-in and runs SCRIPT (\"-\" reads standard input), one entry-point call a line,\n"
    "the way the host application's scripts call it. Each call is printed with its result:\n"
    "    DeclareHeight 50 -> 0\n"
    "\n"
    "Options:\n"
    "  --log          also print the log lines and messages the plug-in composes for each call\n"
    "  --plugin PATH  the plug-in to load (default: STLPlugin.so beside yhost)\n"
    "  --help         this text\n"
    "\n"
    "Script lines:\n"
    "  NAME [\"text\"] [NUMBER] [@BLOCK [@BLOCK2]]\n"
    "      calls the entry point NAME. The text, the number and the blocks may come in any order,\n"
    "      each at most once. The text is passed as the text argument (\\\" and \\\\ are its escapes;\n"
    "      without one a null text is passed), the number as the value (0 without one), the\n"
    "      first block as the first memory block with its size and the second as the second\n"
    "      (null and 0 without one).\n"
    "  mem NAME SIZE\n"
    "      makes a zeroed script memory block of SIZE bytes.\n"
    "  dump NAME float|int|hex\n"
    "      prints a block as 32-bit floats, 32-bit ints or bytes.\n"
    "  # starts a comment outside a text; blank lines are skipped.\n"
    "\n"
    "The whole script is checked before the first call runs. An error names the script's file\n"
    "and line; yhost then exits with status 1 (2 for a bad command line).\n"
    "\n"
    "yhost export issues the calls of a script that declares the files and exports them;\n"
    "\"yhost export --help\" tells more. yhost summary tells what written STL, VRML and 3MF files\n"
    "hold: their triangles or faces and their bounding box; with --check it also tells whether\n"
    "STL files can be printed, corners with equal coordinates taken as one vertex, and with\n"
    "--preview it draws the STL files together, Z up, into a 512-pixel PNG picture.\n"
    "\n"
    "Example:\n"
    "    InitExporter 3.12\n"
    "    DeclareHeight 50\n"
    "    DeclareBinaryOrASCII \"ascii\"\n"
    "    mem boxes 48\n"
    "    dump boxes float\n";

// Finds the plug-in beside the running executable, whatever the current directory is: when the
// link reads /opt/bin/yhost, the result is /opt/bin/STLPlugin.so.
std::string defaultPluginPath()
{
    char self[4096];
    // readlink writes no terminating zero, so the path below is built from the returned length n
    // and not from self as a C string.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "STLPlugin.so";
    std::string path(self, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // For an executable in the root directory, such as /yhost, slash is 0 and the prefix is empty,
    // which still gives the right /STLPlugin.so.
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/STLPlugin.so";
}

// Parses the whole source before it loads the plug-in, so a script with a syntax error ends here
// without any plug-in code being run. Returns the exit status, 0 or 1. The messages join
// scriptName and error with a bare colon, so error has to begin with the line number.
int run(const std::string& scriptName, const std::string& source, const std::string& pluginPath, bool log)
{
    YHostScript script;
    std::string error;
    if (!script.parse(source, error)) {
        std::fprintf(stderr, "yhost: %s:%s\n", scriptName.c_str(), error.c_str());
        return 1;
    }
    YHostPlugin plugin;
    if (!plugin.load(pluginPath, error)) {
        std::fprintf(stderr, "yhost: cannot load plug-in '%s': %s\n", pluginPath.c_str(), error.c_str());
        return 1;
    }
    // Declared after plugin and therefore destroyed before it; keep this order, since the runner
    // is constructed from the plug-in.
    YHostRunner runner(plugin, log, false);
    if (!runner.run(script, error)) {
        std::fprintf(stderr, "yhost: %s:%s\n", scriptName.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

// Takes the list by value because it strips the options off the front until only file names are
// left. Returns 2 for a bad command line, 1 when any step failed and 0 otherwise.
int summaryCommand(std::vector<std::string> files)
{
    bool check = false;
    std::string preview;
    // Options count only ahead of the first file; a later "--check" is read as a file name. With
    // --preview a.png --check x.stl, the first pass removes two entries, the second one, and x.stl
    // remains. A repeated --preview replaces the earlier path.
    while (!files.empty() && (files[0] == "--check" || files[0] == "--preview")) {
        if (files[0] == "--check") {
            check = true;
            files.erase(files.begin());
            continue;
        }
        if (files.size() < 2) {
            std::fprintf(stderr, "yhost: summary: --preview needs a picture's path\n%s", s_usage.c_str());
            return 2;
        }
        preview = files[1];
        files.erase(files.begin(), files.begin() + 2);
    }
    if (files.empty()) {
        std::fprintf(stderr, "yhost: summary: no file given\n%s", s_usage.c_str());
        return 2;
    }
    // Once set to 1 it stays so: an unreadable file is reported and skipped, and the remaining
    // files are still summed up.
    int status = 0;
    for (const std::string& file : files) {
        YHostSummary summary;
        if (!summary.read(file, YHostSummary::processors())) {
            std::fprintf(stderr, "yhost: summary: cannot read '%s' as an STL, VRML or 3MF file: %s\n", file.c_str(),
                         summary.why.c_str());
            status = 1;
            continue;
        }
        std::fputs(summary.line("read", file).c_str(), stdout);
    }
    // The check and the preview get the full list, including files whose summary failed above, and
    // a failed check does not keep the preview from being drawn.
    if (check && YHostCheck::printFiles(files) != 0)
        status = 1;
    if (!preview.empty() && YHostPreview::write(files, preview) != 0)
        status = 1;
    return status;
}

int exportCommand(const std::vector<std::string>& args, std::string pluginPath, bool log)
{
    // Looked for ahead of parsing, so help is printed even when the other arguments are wrong.
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::fputs(YHostExport::usage().c_str(), stdout);
            return 0;
        }
    YHostExport command;
    std::string error;
    if (!command.parse(args, error)) {
        std::fprintf(stderr, "yhost: export: %s\n%s", error.c_str(), YHostExport::usage().c_str());
        return 2;
    }
    if (pluginPath.empty())
        pluginPath = defaultPluginPath();
    YHostPlugin plugin;
    if (!plugin.load(pluginPath, error)) {
        std::fprintf(stderr, "yhost: cannot load plug-in '%s': %s\n", pluginPath.c_str(), error.c_str());
        return 1;
    }
    // The command's own result becomes the exit status of yhost.
    return command.run(plugin, log);
}

} // namespace

// Reads the arguments from left to right until "summary" or "export" takes over all that follow.
// Options for yhost itself must therefore come before those words, and of the two commands only
// export is given log and pluginPath.
int main(int argc, char** argv)
{
    bool log = false;
    std::string pluginPath;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(s_usage.c_str(), stdout);
            return 0;
        }
        if (arg == "--log") {
            log = true;
        } else if (arg == "--plugin") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "yhost: --plugin needs a path\n%s", s_usage.c_str());
                return 2;
            }
            pluginPath = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1, so it gets past this branch and becomes the script path that
            // stands for standard input.
            std::fprintf(stderr, "yhost: unknown option '%s'\n%s", arg.c_str(), s_usage.c_str());
            return 2;
        } else if (scriptPath.empty() && arg == "summary") {
            // When "summary" is the last argument both pointers equal argv + argc, and the command
            // gets an empty list. A script file of that name can be given as ./summary.
            return summaryCommand(std::vector<std::string>(argv + i + 1, argv + argc));
        } else if (scriptPath.empty() && arg == "export") {
            return exportCommand(std::vector<std::string>(argv + i + 1, argv + argc), pluginPath, log);
        } else if (scriptPath.empty()) {
            scriptPath = arg;
        } else {
            // Only a second plain argument ends up here; options are still accepted after the
            // script's path.
            std::fprintf(stderr, "yhost: only one script, not '%s'\n%s", arg.c_str(), s_usage.c_str());
            return 2;
        }
    }
    if (scriptPath.empty()) {
        std::fprintf(stderr, "yhost: no script given\n%s", s_usage.c_str());
        return 2;
    }
    if (pluginPath.empty())
        pluginPath = defaultPluginPath();

    std::string source;
    if (scriptPath == "-") {
        std::ostringstream text;
        // Empty input sets failbit on text, but str() still returns an empty string, so it is
        // passed on as an empty script.
        text << std::cin.rdbuf();
        source = text.str();
    } else {
        std::ifstream file(scriptPath, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "yhost: cannot open script '%s': %s\n", scriptPath.c_str(), std::strerror(errno));
            return 1;
        }
        std::ostringstream text;
        text << file.rdbuf();
        if (file.bad()) {
            std::fprintf(stderr, "yhost: cannot read script '%s'\n", scriptPath.c_str());
            return 1;
        }
        source = text.str();
    }
    return run(scriptPath == "-" ? "<stdin>" : scriptPath, source, pluginPath, log);
}
