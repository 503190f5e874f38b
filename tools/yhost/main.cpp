// yhost: a stand-in host that loads the plug-in and runs a script of entry-point calls.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "YHostPlugin.h"
#include "YHostScript.h"

namespace {

const char* const s_usage =
    "usage: yhost [--log] [--plugin PATH] SCRIPT\n"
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
    "  NAME [\"text\"] [NUMBER] [@BLOCK]\n"
    "      calls the entry point NAME. The text, the number and the block may come in any order,\n"
    "      each at most once. The text is passed as the text argument (\\\" and \\\\ are its escapes;\n"
    "      without one a null text is passed), the number as the value (0 without one), the\n"
    "      block as the first memory block with its size (null and 0 without one).\n"
    "  mem NAME SIZE\n"
    "      makes a zeroed script memory block of SIZE bytes.\n"
    "  dump NAME float|int|hex\n"
    "      prints a block as 32-bit floats, 32-bit ints or bytes.\n"
    "  # starts a comment outside a text; blank lines are skipped.\n"
    "\n"
    "The whole script is checked before the first call runs. An error names the script's file\n"
    "and line; yhost then exits with status 1 (2 for a bad command line).\n"
    "\n"
    "Example:\n"
    "    InitExporter 3.12\n"
    "    DeclareHeight 50\n"
    "    DeclareBinaryOrASCII \"ascii\"\n"
    "    mem boxes 48\n"
    "    dump boxes float\n";

std::vector<std::string> s_pending;

void onLog(const char* line)
{
    s_pending.push_back(std::string("    log: ") + line);
}

void onMessage(const char* message, const char* title)
{
    std::string line = "    message: ";
    if (title && *title)
        line += std::string(title) + ": ";
    s_pending.push_back(line + message);
}

std::string shortest(float f)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    return std::string(buffer, result.ptr);
}

std::string defaultPluginPath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "STLPlugin.so";
    std::string path(self, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/STLPlugin.so";
}

void dump(const std::string& name, const std::string& format, const std::vector<char>& block)
{
    std::printf("%s (%zu bytes) as %s:\n", name.c_str(), block.size(), format.c_str());
    if (format == "hex") {
        for (size_t i = 0; i < block.size(); i += 16) {
            std::printf("  %06zx:", i);
            for (size_t j = i; j < block.size() && j < i + 16; ++j)
                std::printf(" %02x", static_cast<unsigned char>(block[j]));
            std::printf("\n");
        }
        return;
    }
    const size_t count = block.size() / 4;
    const size_t perLine = format == "float" ? 6 : 8;
    for (size_t i = 0; i < count; i += perLine) {
        std::printf("  [%zu]", i);
        for (size_t j = i; j < count && j < i + perLine; ++j) {
            if (format == "float") {
                float f;
                std::memcpy(&f, &block[j * 4], 4);
                std::printf(" %s", shortest(f).c_str());
            } else {
                int32_t v;
                std::memcpy(&v, &block[j * 4], 4);
                std::printf(" %d", v);
            }
        }
        std::printf("\n");
    }
    if (block.size() % 4)
        std::printf("  (%zu trailing bytes)\n", block.size() % 4);
}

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
    std::map<std::string, YHostPlugin::EntryPoint> entries;
    for (const YHostStatement& st : script.statements()) {
        if (st.kind != YHostStatement::Kind::Call || entries.count(st.name))
            continue;
        YHostPlugin::EntryPoint entry = plugin.entryPoint(st.name);
        if (!entry) {
            std::fprintf(stderr, "yhost: %s:%d: unknown entry point '%s' (the plug-in '%s' does not export it)\n",
                         scriptName.c_str(), st.line, st.name.c_str(), pluginPath.c_str());
            return 1;
        }
        entries[st.name] = entry;
    }
    if (log && !plugin.setObservers(onLog, onMessage))
        std::fprintf(stderr, "yhost: warning: the plug-in has no log observer; --log shows nothing\n");

    std::map<std::string, std::vector<char>> blocks;
    char* hostData[16] = {};
    for (const YHostStatement& st : script.statements()) {
        switch (st.kind) {
        case YHostStatement::Kind::Mem:
            blocks[st.name].assign(static_cast<size_t>(st.size), 0);
            break;
        case YHostStatement::Kind::Dump:
            dump(st.name, st.dumpFormat, blocks[st.name]);
            break;
        case YHostStatement::Kind::Call: {
            // The plug-in gets its own writable copy of the text, as from the host.
            std::vector<char> text;
            if (st.text)
                text.assign(st.text->c_str(), st.text->c_str() + st.text->size() + 1);
            char* mem1 = nullptr;
            int mem1Size = 0;
            if (!st.block.empty()) {
                std::vector<char>& block = blocks[st.block];
                mem1 = block.data();
                mem1Size = static_cast<int>(block.size());
            }
            s_pending.clear();
            const float result = entries[st.name](st.text ? text.data() : nullptr, st.number.value_or(0.0),
                                                  mem1, mem1Size, nullptr, 0, hostData);
            std::printf("%s -> %g\n", st.echo.c_str(), static_cast<double>(result));
            for (const std::string& line : s_pending)
                std::printf("%s\n", line.c_str());
            s_pending.clear();
            break;
        }
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool log = false;
    std::string pluginPath;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(s_usage, stdout);
            return 0;
        }
        if (arg == "--log") {
            log = true;
        } else if (arg == "--plugin") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "yhost: --plugin needs a path\n%s", s_usage);
                return 2;
            }
            pluginPath = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "yhost: unknown option '%s'\n%s", arg.c_str(), s_usage);
            return 2;
        } else if (scriptPath.empty()) {
            scriptPath = arg;
        } else {
            std::fprintf(stderr, "yhost: only one script, not '%s'\n%s", arg.c_str(), s_usage);
            return 2;
        }
    }
    if (scriptPath.empty()) {
        std::fprintf(stderr, "yhost: no script given\n%s", s_usage);
        return 2;
    }
    if (pluginPath.empty())
        pluginPath = defaultPluginPath();

    std::string source;
    if (scriptPath == "-") {
        std::ostringstream text;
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
