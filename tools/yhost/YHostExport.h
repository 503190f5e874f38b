// YHostExport: "yhost export", the common export as one command line.
//
// Issues the calls a host script would: the settings, the declaration of every file with its
// texture, and the export. Without --height the meshes keep their size: their common box is
// measured through the bounding-box entry points and its Y extent declared as the height. The
// summary printed after the export is read back from the written file (YHostSummary).
#pragma once

#include <string>
#include <vector>

class YHostPlugin;

class YHostExport {
public:
    enum class Format { BinarySTL, AsciiSTL, VRML, ThreeMF };

    // The command's form, "yhost ... export ..." over two lines, for its help and yhost's.
    static const char* synopsis();
    static std::string usage();

    // false with error set for a bad command line.
    bool parse(const std::vector<std::string>& args, std::string& error);
    // The process exit status.
    int run(const YHostPlugin& plugin, bool log) const;

private:
    struct Mesh {
        std::string path;
        std::string texture;
        bool hasTexture = false;
    };

    Format m_format = Format::BinarySTL;
    bool m_hasHeight = false;
    double m_height = 0.0;
    bool m_colors = false;
    bool m_check = false;
    bool m_repair = false;
    // As many as the CPUs (-1) unless --threads says.
    int m_threads = -1;
    bool m_zUp = false;
    bool m_apart = false;
    std::string m_preview;
    // The filaments as given (colours, or how many to choose), and whether the package names them.
    std::string m_filaments;
    bool m_filamentConfig = false;
    std::string m_output;
    std::vector<Mesh> m_meshes;
};
