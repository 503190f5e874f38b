// BrokenMeshes: small meshes with known faults and what their repair does, for the repair's own
// tests and for the outside readers that read its exports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "QvIndexedMesh.h"
#include "QvMeshRepair.h"

struct TestMesh {
    std::vector<QvVector3f> points;
    // Four indices a face, -1 last for a triangle.
    std::vector<std::array<int, 4>> faces;

    // Another mesh's points and faces after these, its indices moved past these points.
    TestMesh& append(const TestMesh& other);
    // Points with equal coordinates made one by index, the first kept (the others stay unused).
    TestMesh& welded();
    // Every face wound the other way.
    TestMesh& turned();
    QvIndexedMesh indexed() const;
    bool writeOrv(const std::string& path) const;

    // A box from lo to hi, each side n x n quads split into triangles wound outwards, its
    // vertices shared by index.
    static TestMesh box(int n, const QvVector3f& lo, const QvVector3f& hi);
    // A torus about Y of ring x tube quads split into triangles, radii 1 and 0.35, wound outwards.
    static TestMesh torus(int ring, int tube);
};

struct BrokenMesh {
    std::string name;
    TestMesh mesh;
    // What the repair does, and the repaired mesh's shells and volume.
    QvMeshRepair::Counts counts;
    uint64_t shells;
    double volume;
};

// The table: a box missing one triangle, two, a whole side; a box turned over; one triangle
// turned; a triangle twice; two boxes glued face to face; two needles; a cap; two boxes sharing
// an edge, and a vertex; a torus with a hole in its tube; a box inside a box, twice. Every box
// has 6 x 6 quads a side (432 triangles), enough for admesh to read it right.
const std::vector<BrokenMesh>& brokenMeshes();
