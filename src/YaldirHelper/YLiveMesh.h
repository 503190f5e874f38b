// YLiveMesh: the counts and faces of the host's current mesh, as both writers' live paths take
// them from the bridge state.
#pragma once

#include "QvArray.h"
#include "YHostMemory.h"
#include "YaldirHelper.h"

struct YLiveMesh {
    // The vertices there are to read: none without a vertex array, whatever the count says, so
    // that faces naming them are left out as faces past the vertices are.
    static int numVertices()
    {
        using H = YaldirHelper;
        return H::s_numVertices > 0 && (H::s_verticesFlt32 || H::s_verticesFix32) ? H::s_numVertices : 0;
    }

    // The host's faces, 4 indices each, copied so that the writers can check every index.
    static QvArray<int> faces()
    {
        using H = YaldirHelper;
        const int numFaces = H::s_faces && H::s_numFaces > 0 ? H::s_numFaces : 0;
        QvArray<int> out(4 * static_cast<size_t>(numFaces));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = YHostMemory::element<int32_t>(H::s_faces, static_cast<uint32_t>(i));
        return out;
    }
};
