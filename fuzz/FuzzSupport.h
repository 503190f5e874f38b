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

// Both files read whole and alike.
inline bool sameBytes(const std::string& a, const std::string& b)
{
    const auto read = [](const std::string& path, std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return false;
        char chunk[1 << 16];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.append(chunk, n);
        const bool ok = !std::ferror(f);
        std::fclose(f);
        return ok;
    };
    std::string first, second;
    return read(a, first) && read(b, second) && first == second;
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
