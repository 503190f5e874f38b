// StlFile: a binary STL file read back for checks, triangle by triangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StlTriangle {
    float normal[3];
    float corner[3][3];
    char attribute[2];
};

struct StlFile {
    std::string header;
    uint32_t count = 0;
    std::vector<StlTriangle> triangles;

    // false when the bytes are not a binary STL file of exactly count records.
    bool parse(const std::string& bytes);
};
