// YHostRunner: calls, blocks and dumps.
#include "YHostRunner.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Lines the observers collect during one call, held back so that they print below that call's
// result. It is global because the observers are plain function pointers with no argument for a
// runner.
std::vector<std::string> s_pending;

void onLog(const char* line)
{
    s_pending.push_back(std::string("    log: ") + line);
}

// A null or empty title is left out: title "A" with message "b" gives "message: A: b", without a
// title "message: b".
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
    // Only whole 4-byte values are printed: a block of 10 bytes shows 2 values and then reports 2
    // trailing bytes. A format other than hex and float is shown as 32-bit integers.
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

} // namespace

YHostRunner::YHostRunner(const YHostPlugin& plugin, bool log, bool quiet) : m_plugin(plugin), m_log(log), m_quiet(quiet)
{
}

// Looks the name up without adding it, so an unknown block gives null. Blocks outlive run, so they
// can be examined afterwards.
const std::vector<char>* YHostRunner::block(const std::string& name) const
{
    const auto found = m_blocks.find(name);
    return found == m_blocks.end() ? nullptr : &found->second;
}

// A first pass resolves the entry points, so a missing one fails the run before any statement has
// changed a block or called the plug-in.
bool YHostRunner::run(const YHostScript& script, std::string& error)
{
    std::map<std::string, YHostPlugin::EntryPoint> entries;
    for (const YHostStatement& st : script.statements()) {
        if (st.kind != YHostStatement::Kind::Call || entries.count(st.name))
            continue;
        YHostPlugin::EntryPoint entry = m_plugin.entryPoint(st.name);
        if (!entry) {
            error =
                std::to_string(st.line) + ": unknown entry point '" + st.name + "' (the plug-in does not export it)";
            return false;
        }
        entries[st.name] = entry;
    }
    if (m_log && !m_plugin.setObservers(onLog, onMessage))
        std::fprintf(stderr, "yhost: warning: the plug-in has no log observer; --log shows nothing\n");

    // One array for the whole run: what a call stores in these slots is there for the next call.
    char* hostData[16] = {};
    for (const YHostStatement& st : script.statements()) {
        switch (st.kind) {
        // A second Mem of the same name sets the size anew and zeroes the old contents.
        case YHostStatement::Kind::Mem: m_blocks[st.name].assign(static_cast<size_t>(st.size), 0); break;
        case YHostStatement::Kind::Dump: dump(st.name, st.dumpFormat, m_blocks[st.name]); break;
        case YHostStatement::Kind::Call: {
            // The plug-in gets its own writable copy of the text, as from the host.
            std::vector<char> text;
            // The + 1 copies the terminating zero too, so "ab" takes 3 bytes.
            if (st.text)
                text.assign(st.text->c_str(), st.text->c_str() + st.text->size() + 1);
            // An empty name passes null and size 0. Otherwise the plug-in gets the block's own
            // bytes, so what it writes is seen by later calls and dumps.
            const auto memory = [&](const std::string& name, char*& data, int& size) {
                data = nullptr;
                size = 0;
                if (name.empty())
                    return;
                std::vector<char>& block = m_blocks[name];
                data = block.data();
                size = static_cast<int>(block.size());
            };
            char *mem1, *mem2;
            int mem1Size, mem2Size;
            memory(st.block, mem1, mem1Size);
            memory(st.block2, mem2, mem2Size);
            s_pending.clear();
            m_lastResult = entries[st.name](st.text ? text.data() : nullptr, st.number.value_or(0.0), mem1, mem1Size,
                                            mem2, mem2Size, hostData);
            if (!m_quiet)
                std::printf("%s -> %g\n", st.echo.c_str(), static_cast<double>(m_lastResult));
            // These print even when quiet, which silences only the result line.
            for (const std::string& line : s_pending)
                std::printf("%s\n", line.c_str());
            s_pending.clear();
            break;
        }
        }
        // Flushed after each statement, so that output already made is not lost if a later call
        // ends the process.
        std::fflush(stdout);
    }
    if (m_log)
        m_plugin.setObservers(nullptr, nullptr);
    return true;
}
