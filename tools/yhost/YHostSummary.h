// YHostSummary: what an STL, VRML or 3MF file holds, read back from the file: its triangles (or
// VRML shapes and faces, or 3MF objects with their colours and textures) and the box of its
// vertices.
//
// The format is told from the content, not the name. An STL or VRML file is read with pread in
// chunks on a few threads (YHostFileChunks), the numbers as strtof reads them (YHostNumber); a
// VRML file is read by YHostVrmlSummary, a 3MF package by YHost3MFSummary.
#pragma once

#include <string>
#include <vector>

#include "YHost3MFSummary.h"

class YHostSummary {
public:
    std::string kind;
    long shapes = 0;
    long triangles = 0; // faces, for VRML
    // 3MF only.
    long objects = 0;
    long colourGroups = 0;
    long textures = 0;
    // A painted 3MF model: per filament, its triangles and their area (YHost3MFSummary).
    bool painted = false;
    std::vector<YHost3MFSummary::Painted> filaments;
    long subdivided = 0;
    bool hasBox = false;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    // Why read returned false.
    std::string why;

    // false when the file cannot be read whole, is not an STL, VRML or 3MF file, or is cut short
    // (an ASCII STL file without its endsolid line, a VRML file with a node or list not closed).
    // An STL or VRML file is read on up to threads threads.
    bool read(const std::string& path, int threads = 1);
    // The CPUs the process may run on.
    static int processors();

    enum class Format { BinarySTL, AsciiSTL, VRML, ThreeMF };
    // The format of the open file from its first bytes; a file whose size matches the triangle
    // count of a binary header is binary STL whatever the header begins with ("solid", "PK").
    // false when the file cannot be read.
    static bool formatOf(int fd, Format& format);
    // The summary's line: "VERB PATH: KIND, ..., placed box (...) - (...)", and for a painted
    // package one more line a filament: "  filament K: N triangles, A mm2".
    std::string line(const char* verb, const std::string& path) const;

private:
    bool read3MF(int fd);
};
