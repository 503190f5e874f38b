// QvIndexedMesh: one mesh held whole with its vertices placed, for the stages that change a mesh
// as a whole between reading and writing (QvMeshStages); the writers read it back through
// source(). It is built only when such a stage is declared: otherwise each file streams from its
// reading to its writer in pieces, and is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "QvArray.h"
#include "QvMeshSource.h"
#include "QvVector2f.h"
#include "QvVector3f.h"

struct QvIndexedMesh {
    QvArray<QvVector3f> vertices;
    // Four indices a face, the fourth -1 for a triangle.
    QvArray<int> faces;
    // Four texture coordinates a face, or none.
    QvArray<QvVector2f> uvs;
    // One colour word a vertex, or none.
    QvArray<uint32_t> colours;

    // Places n points where they lie, as the writer that takes the mesh would; from any thread.
    using Place = std::function<void(QvVector3f* points, size_t n)>;
    // What load reads.
    enum Parts : unsigned {
        withPoints = 1,
        withFaces = 2,
        withUVs = 4,
        withColours = 8,
        shape = withPoints | withFaces,
        withAll = 15
    };
    // The parts asked for of source, each point placed by place unless it is empty, in pieces on
    // up to workers threads (0 or 1: the calling one). false, with the mesh cleared, when a read
    // fails (the file changed under the reader).
    bool load(QvMeshSource& source, const Place& place, unsigned parts, int workers = 0);
    void clear();
    // The mesh as the writers read it, for as long as it is not changed.
    QvMeshSource::Held source() const { return QvMeshSource::Held(vertices, faces, uvs, &colours); }
};
