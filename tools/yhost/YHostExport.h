// YHostExport: "yhost export", the common export as one command line.
//
// Issues the calls a host script would: the settings, the declaration of every file with its
// texture, and the export. Without --height the meshes keep their size: their common box is
// measured through the bounding-box entry points and its Y extent declared as the height.
#pragma once

#include <string>
#include <vector>

class YHostPlugin;

class YHostExport {
public:
    enum class Format { BinarySTL, AsciiSTL, VRML, ThreeMF };

    static const char* usage();

    // false with error set for a bad command line.
    bool parse(const std::vector<std::string>& args, std::string& error);
    // The process exit status.
    int run(const YHostPlugin& plugin, bool log) const;

    // What the written file holds, read back from it whatever its name; false when it cannot be
    // read.
    struct Summary {
        std::string kind;
        long shapes = 0;
        long triangles = 0; // faces, for VRML
        // 3MF only.
        long objects = 0;
        long colourGroups = 0;
        long textures = 0;
        bool hasBox = false;
        float min[3] = {0, 0, 0};
        float max[3] = {0, 0, 0};
    };
    static bool summarize(const std::string& path, Summary& summary);
    // "wrote PATH: ..." with what summarize found; false when the file cannot be read.
    static bool printSummary(const std::string& path);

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
    bool m_zUp = false;
    std::string m_output;
    std::vector<Mesh> m_meshes;
};
