// YLiveMesh: the guarded copy of the host's arrays.
#include "YLiveMesh.h"

#include <cstdint>

#include "QvExceptionCatcher.h"
#include "YHostMemory.h"
#include "YaldirHelper.h"

// Copies vertices and faces on every call, and UVs, colours and the imported transform only when
// parts asks for them. The result is that of the guarded section: after a fault the arrays keep
// their full size but may be only partly filled.
bool YLiveMesh::read(unsigned parts)
{
    using H = YaldirHelper;
    using M = YHostMemory;
    // YHostInit accepts a positive count whose data address is null, so count and pointer are both
    // tested; otherwise element would be called on a null array.
    m_numVertices = H::s_numVertices > 0 && (H::s_verticesFlt32 || H::s_verticesFix32) ? H::s_numVertices : 0;
    const int numFaces = H::s_faces && H::s_numFaces > 0 ? H::s_numFaces : 0;
    // UVs hold eight words per face, so they are copied only when there is one link record for
    // each face.
    const bool withUVs = (parts & uvs) && numFaces > 0 && H::s_numUVLinks != 0 && H::s_numUVLinks == H::s_numFaces &&
                         (H::s_uvLinksFlt32 || H::s_uvLinksFix32);
    const bool withColours =
        (parts & colours) && H::s_numVertexAttribs != 0 && H::s_numVertexAttribs == m_numVertices && H::s_vertexAttribs;
    const bool withTransform = (parts & importedTransform) != 0;

    // Every array is sized before the section, which then only reads host memory and stores.
    m_points.assign(3 * static_cast<size_t>(m_numVertices), 0.0f);
    m_faces.assign(4 * static_cast<size_t>(numFaces), 0);
    m_uvs.assign(withUVs ? 8 * static_cast<size_t>(numFaces) : 0, 0.0f);
    m_colours.assign(withColours ? 3 * static_cast<size_t>(m_numVertices) : 0, 0);
    float* points = m_points.data();
    int* faces = m_faces.data();
    float* uvWords = m_uvs.data();
    unsigned char* rgb = m_colours.data();
    const size_t numPoints = m_points.size(), numIndices = m_faces.size(), numUVs = m_uvs.size();
    const int numColours = withColours ? m_numVertices : 0;
    float* scale = m_scale;
    float* offset = m_offset;
    return QvExceptionCatcher::runSection([=] {
        if (H::s_verticesFlt32) {
            for (size_t i = 0; i < numPoints; ++i)
                points[i] = M::element<float>(H::s_verticesFlt32, static_cast<uint32_t>(i));
        } else {
            // 16.16 fixed point: a raw 98304 becomes 1.5.
            for (size_t i = 0; i < numPoints; ++i)
                points[i] =
                    static_cast<float>(M::element<int32_t>(H::s_verticesFix32, static_cast<uint32_t>(i))) * 0x1p-16f;
        }
        for (size_t i = 0; i < numIndices; ++i)
            faces[i] = M::element<int32_t>(H::s_faces, static_cast<uint32_t>(i));
        // Fixed UV words carry 24 fraction bits, unlike the vertices' 16: a raw 8388608 becomes
        // 0.5.
        for (size_t i = 0; i < numUVs; ++i)
            uvWords[i] =
                H::s_uvLinksFlt32
                    ? M::element<float>(H::s_uvLinksFlt32, static_cast<uint32_t>(i))
                    : static_cast<float>(M::element<int32_t>(H::s_uvLinksFix32, static_cast<uint32_t>(i))) * 0x1p-24f;
        for (int i = 0; i < numColours; ++i) {
            // Bytes 4, 5 and 6 of a record are blue, green and red.
            const uint32_t record = 8u * static_cast<uint32_t>(i);
            // Counting down from byte 6 stores red first: for i = 2, bytes 22, 21 and 20 go to
            // rgb[6], rgb[7] and rgb[8].
            for (uint32_t k = 0; k < 3; ++k)
                rgb[3 * i + static_cast<int>(k)] = M::element<unsigned char>(H::s_vertexAttribs, record + 6 - k);
        }
        for (uint32_t k = 0; withTransform && k < 3; ++k) {
            if (H::s_importedScaleFactor) {
                const float s = M::element<float>(H::s_importedScaleFactor, k);
                // transformedVertex divides by the scale, so a zero factor is stored as 1.
                scale[k] = s == 0.0f ? 1.0f : s;
            }
            if (H::s_importedOffset)
                offset[k] = M::element<float>(H::s_importedOffset, k);
        }
        return true;
    });
}

// The index is not checked: i must lie in 0 .. m_numVertices - 1.
QvVector3f YLiveMesh::vertex(int i) const
{
    const float* p = &m_points[3 * static_cast<size_t>(i)];
    return QvVector3f(p[0], p[1], p[2]);
}

// Undoes scale-then-offset: with offset 1 and scale 2, a stored 7 gives 3. It uses the m_scale and
// m_offset left by the last read that filled them, and i has the same range as in vertex.
QvVector3f YLiveMesh::transformedVertex(int i) const
{
    const float* p = &m_points[3 * static_cast<size_t>(i)];
    return QvVector3f((p[0] - m_offset[0]) / m_scale[0], (p[1] - m_offset[1]) / m_scale[1],
                      (p[2] - m_offset[2]) / m_scale[2]);
}
