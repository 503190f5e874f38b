// YHost3MFSummary: what a 3MF package holds, read from its model part: the objects, their
// triangles, the box of their vertices, and whether colours and textures are present. The model
// part is the one that the package's relationship of the 3D model type names.
#pragma once

#include <cstdio>
#include <string>

class YHost3MFSummary {
public:
    long objects = 0;
    long triangles = 0;
    bool hasBox = false;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    long colourGroups = 0;
    long textures = 0;
    // Why read returned false.
    std::string why;

    // The file starts as a zip container does.
    static bool looksLike(const unsigned char* head, size_t n);
    // false when the file is no zip container whose package relationships (_rels/.rels) name a
    // readable 3D model part, or when that part is not one model element, closed (cut short, or
    // no model). The part is inflated and scanned in pieces, each byte once, and a tag longer than
    // 64 KiB ends the reading: what the process holds does not grow with the file.
    bool read(FILE* file);
};
