// CheckAllUtils: the print check of the declared mesh files, placed as the export places them.
#pragma once

#include <cstdint>

class CheckAllUtils {
public:
    // The offsets of the result block's fields: six int32 counts (saturated at INT32_MAX), then
    // volume (NaN for an open scene) and area as float, in the output's units; a block of at least
    // s_fullBlockSize bytes also gets the self-intersecting triangles, an int32 count.
    static constexpr int s_triangles = 0;
    static constexpr int s_shells = 4;
    static constexpr int s_openEdges = 8;
    static constexpr int s_nonManifoldEdges = 12;
    static constexpr int s_flippedEdges = 16;
    static constexpr int s_degenerateTriangles = 20;
    static constexpr int s_volume = 24;
    static constexpr int s_area = 28;
    static constexpr int s_blockSize = 32;
    static constexpr int s_selfIntersectingTriangles = 32;
    static constexpr int s_fullBlockSize = 36;
    // With repair declared, the second block's seven int32 counts of what it did (saturated):
    // vertices welded, degenerate triangles removed, duplicates removed, non-manifold splits,
    // triangles turned, holes filled, triangles added.
    static constexpr int s_repairBlockSize = 28;

    // Checks every declared file (value 0), or only the value-th one (1 for the first), each
    // placed by the export's matrix, and writes the figures into the first 32 bytes of mem1 (36
    // where it holds them). 1 when the checked meshes are printable together, warnings or not, 0
    // when not; -1, with nothing written,
    // when mem1 is null or shorter than 32 bytes, value names no declared file, or no file
    // checked could be read. With repair declared the figures are those after it, and mem2, when
    // it holds s_repairBlockSize bytes, takes its counts.
    static float checkAllDeclaredOrv(double value, char* mem1, int mem1Size, char* mem2 = nullptr, int mem2Size = 0);

    // A count as the block holds it: INT32_MAX for any count above.
    static int32_t saturated(uint64_t count)
    {
        return count > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
    }
};
