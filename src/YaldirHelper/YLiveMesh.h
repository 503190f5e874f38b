// YLiveMesh: the host's current mesh, copied out of host memory under the fault guard, as both
// writers' live paths take it from the bridge state.
//
// The counts come from the bridge state, which init checked only at the ends of each array:
// the copy reads every element guarded, and a fault makes it fail so that nothing read from a
// broken array is written.
#pragma once

#include "QvArray.h"
#include "QvVector3f.h"

class YLiveMesh {
public:
    // What to copy beside the vertices and faces.
    enum Parts : unsigned { geometry = 0, uvs = 1, colours = 2, importedTransform = 4 };

    // Copies the arrays the bridge state names; false when a read of host memory faulted.
    bool read(unsigned parts);

    // The vertices there are to read: none without a vertex array, whatever the count says, so
    // that faces naming them are left out as faces past the vertices are.
    int numVertices() const { return m_numVertices; }
    // The host's position of vertex i, fixed point converted.
    QvVector3f vertex(int i) const;
    // The position in the imported model's coordinates: the imported offset and scale undone,
    // a zero scale component counting as 1.
    QvVector3f transformedVertex(int i) const;
    // 4 indices a face, the fourth -1 for a triangle.
    QvArray<int>& faces() { return m_faces; }
    // 8 floats a face (4 corners of 2), fixed point converted; empty without matching links.
    bool hasUVs() const { return !m_uvs.empty(); }
    const float* uv(int face) const { return &m_uvs[8 * static_cast<size_t>(face)]; }
    // Red, green and blue of vertex i; empty without one attribute record a vertex.
    bool hasColours() const { return !m_colours.empty(); }
    const unsigned char* colour(int i) const { return &m_colours[3 * static_cast<size_t>(i)]; }

private:
    int m_numVertices = 0;
    QvArray<float> m_points;
    QvArray<int> m_faces;
    QvArray<float> m_uvs;
    QvArray<unsigned char> m_colours;
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_offset[3] = {0.0f, 0.0f, 0.0f};
};
