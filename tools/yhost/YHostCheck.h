// YHostCheck: the print check in yhost: of the placed scene after "yhost export --check",
// through the plug-in's CheckAllDeclaredOrv, and of written STL files for "yhost summary
// --check", read here and welded by equal coordinates first.
#pragma once

#include <string>
#include <vector>

#include "QvArray.h"
#include "QvMeshCheck.h"
#include "QvVector3f.h"

class YHostRunner;

class YHostCheck {
public:
    // Checks the files the plug-in has declared (names as given on the command line, in the
    // order declared) placed as the export placed them: a table row per file, then the scene's
    // figures, after what the repair did when it is declared (repaired). The exit status: 0 when
    // the scene is printable, 1 otherwise.
    static int printPlaced(YHostRunner& runner, const std::vector<std::string>& names, bool repaired = false);

    // Checks each STL file: a table row per file, then the figures of all of them together. The
    // exit status: 0 when every file was read and the whole is printable, 1 otherwise.
    static int printFiles(const std::vector<std::string>& paths);

    // The triangles of a binary or ASCII STL file (told from its content) as an indexed mesh:
    // corners with equal coordinates (0 and -0 equal) become one vertex, faces are four indices
    // with -1 last. False with error set when the file cannot be read as STL.
    static bool readWelded(const std::string& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces,
                           std::string& error);
    // readWelded's error for a file that is no STL file.
    static constexpr const char* s_notStl = "not an STL file";
};
