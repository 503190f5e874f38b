// YHost3MFSummary: what a 3MF package holds, read from its model part: the objects, their
// triangles, the box of their vertices, and whether colours and textures are present. The model
// part is the one that the package's relationship of the 3D model type names.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class YHost3MFSummary {
public:
    long objects = 0;
    long triangles = 0;
    bool hasBox = false;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    long colourGroups = 0;
    long textures = 0;
    // A painted model (its triangles carrying filament codes for slicers): per filament, the
    // first (the objects' own, uncoded triangles) at 0, the triangles painted with it and their
    // area; triangles whose code paints more than one filament (subdivided, as a slicer paints
    // them) are counted apart. Only a painted model's vertices are held, for the areas.
    struct Painted {
        long triangles = 0;
        double area = 0.0;
    };
    bool painted = false;
    std::vector<Painted> filaments;
    long subdivided = 0;
    // Why read returned false.
    std::string why;

    // The file starts as a zip container does.
    static bool looksLike(const unsigned char* head, size_t n);
    // false when the file is no zip container whose package relationships (_rels/.rels) name a
    // readable 3D model part, or when that part is not one model element, closed (cut short, or
    // no model). The part is inflated and scanned in pieces, each byte once, and a tag longer than
    // 64 KiB ends the reading: what the process holds does not grow with the file.
    bool read(FILE* file);

private:
    void paint(std::string_view tag, const std::vector<std::array<float, 3>>& vertices);
};
