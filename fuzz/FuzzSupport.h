// FuzzSupport: what the fuzz targets share: a broken contract ends the run as a finding, log
// lines are composed into nowhere, and a scratch folder lives as long as a finished run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace QvFuzz {

inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "contract broken: %s\n", what);
        std::abort();
    }
}

// Lines are composed but go nowhere, so that composing them is exercised too.
inline void discardLogLine(const char*)
{
}

inline std::string& scratchPath()
{
    static std::string path;
    return path;
}

// A new folder named prefix-XXXXXX under parent. A finished run ends with exit(), which removes
// it; a finding ends with _Exit and leaves the folder as it was.
inline const std::string& makeScratchFolder(const std::string& parent, const char* prefix)
{
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "a scratch folder");
    scratchPath() = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratchPath(), ignored);
    });
    return scratchPath();
}

} // namespace QvFuzz
