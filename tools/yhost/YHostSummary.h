// YHostSummary: what an STL, VRML or 3MF file holds, read back from the file: its triangles (or
// VRML shapes and faces, or 3MF objects with their colours and textures) and the box of its
// vertices.
//
// The format is told from the content, not the name. The file is mapped and read in parts on the
// threads, each grammar walked once, numbers parsed in place; each part's pages are given back
// once it is read, so that what the process holds stays about a part per reading thread whatever
// the file's size.
#pragma once

#include <string>

class YHostSummary {
public:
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

    // false when the file cannot be read or is not an STL, VRML or 3MF file. An STL or VRML file
    // is read in up to threads parts at the same time.
    bool read(const std::string& path, int threads = 1);
    // The CPUs the process may run on.
    static int processors();

    enum class Format { BinarySTL, AsciiSTL, VRML, ThreeMF };
    // The format of the open file from its first bytes; a file whose size matches the triangle
    // count of a binary header is binary STL whatever the header begins with ("solid", "PK").
    // false when the file cannot be read.
    static bool formatOf(int fd, Format& format);
    // The summary's line: "VERB PATH: KIND, ..., placed box (...) - (...)".
    std::string line(const char* verb, const std::string& path) const;

private:
    bool read3MF(const std::string& path);
};
