// YHostRunner: runs parsed script statements against a loaded plug-in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "YHostPlugin.h"
#include "YHostScript.h"

class YHostRunner {
public:
    // The runner prints each call with its result unless quiet, and the log lines and messages
    // the plug-in composed for it when log is set.
    YHostRunner(const YHostPlugin& plugin, bool log, bool quiet);

    // Resolves every entry point first; false with error set ("LINE: what") when one is missing.
    bool run(const YHostScript& script, std::string& error);

    // The result of the last call of the last run.
    float lastResult() const { return m_lastResult; }
    const std::vector<char>* block(const std::string& name) const;

private:
    const YHostPlugin& m_plugin;
    bool m_log;
    bool m_quiet;
    float m_lastResult = 0.0f;
    std::map<std::string, std::vector<char>> m_blocks;
};
