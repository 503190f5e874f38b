// ToolPath: paths typed on a tool's command line, passed on to the library.
#pragma once

#include <string>

namespace ToolPath {

// The library, and so the plug-in, drops a leading volume name ("Disk:file") from a path; a
// path given on the command line is meant as it is.
inline std::string forLibrary(const std::string& path)
{
    const size_t colon = path.find(':');
    if (colon != std::string::npos && path.find('/') > colon)
        return "./" + path;
    return path;
}

} // namespace ToolPath
