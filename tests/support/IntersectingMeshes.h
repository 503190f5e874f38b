// IntersectingMeshes: small meshes with a known number of self-intersecting triangles, for the
// self-intersection tests and their comparison with an outside tool.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "QvVector3f.h"

struct IntersectingMesh {
    std::string name;
    std::vector<QvVector3f> points;
    // Four indices a face, the fourth -1 for a triangle.
    std::vector<std::array<int32_t, 4>> faces;
    // The triangles that cross or touch another.
    uint64_t intersecting;

    // The faces' indices one after the other, as the check takes them.
    const int* faceData() const { return faces.empty() ? nullptr : faces[0].data(); }
    // Another mesh's points and faces after these, its indices moved past these points.
    void append(const IntersectingMesh& other);
};

namespace IntersectingMeshes {

// An axis-aligned box of 12 triangles from lo to hi, wound outwards.
IntersectingMesh box(const QvVector3f& lo, const QvVector3f& hi);
// Two unit boxes, the second moved by half a side along each axis: the three sides of each that
// lie inside the other are crossed, 12 triangles.
IntersectingMesh interpenetratingBoxes();
// A strip of quads folded back over itself so that its end passes through the strip: two quads
// cross, 4 triangles.
IntersectingMesh foldedSheet();
// A closed torus of n x m quads, ring radius 1 and tube radius 0.35 (0 triangles).
IntersectingMesh torus(int n, int m);
// The three of them.
std::vector<IntersectingMesh> table();

} // namespace IntersectingMeshes
