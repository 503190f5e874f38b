// BridgeState: every member of the bridge state, the version aside, and the live mesh's alone.
#include "BridgeState.h"

#include <gtest/gtest.h>

#include "YaldirHelper.h"

// Compares the static members of YaldirHelper with their empty values, in two layers: the mesh
// check stands alone, and the full check calls it before going on to the document, texture and
// utility members. The checks are EXPECTs, so one run reports each member left over rather than
// stopping at the first. A member added to the state needs a line here, or its reset goes
// untested.
void expectMeshCleared()
{
    using H = YaldirHelper;
    EXPECT_FALSE(H::s_meshIsValid);
    EXPECT_EQ(H::s_numVertices, 0);
    EXPECT_EQ(H::s_verticesFix32, nullptr);
    EXPECT_EQ(H::s_verticesFlt32, nullptr);
    EXPECT_EQ(H::s_numFaces, 0);
    EXPECT_EQ(H::s_faces, nullptr);
    EXPECT_EQ(H::s_numUVLinks, 0);
    EXPECT_EQ(H::s_uvLinksFix32, nullptr);
    EXPECT_EQ(H::s_uvLinksFlt32, nullptr);
    EXPECT_EQ(H::s_numVertexAttribs, 0);
    EXPECT_EQ(H::s_vertexAttribs, nullptr);
    EXPECT_EQ(H::s_symmetryMapSize, 0);
    EXPECT_EQ(H::s_symmetryMap, nullptr);
    EXPECT_EQ(H::s_importedOffset, nullptr);
    EXPECT_EQ(H::s_importedScaleFactor, nullptr);
}

void expectBridgeStateCleared()
{
    using H = YaldirHelper;
    expectMeshCleared();
    EXPECT_FALSE(H::s_docIsValid);
    EXPECT_EQ(H::s_doc, nullptr);
    EXPECT_EQ(H::s_docWrapper, nullptr);
    EXPECT_EQ(H::s_rootWindow, nullptr);
    EXPECT_FALSE(H::s_texIsValid);
    // The bitmap is checked field by field, so a stale size beside a null data pointer is also
    // caught.
    EXPECT_EQ(H::s_textureBitmap.data, nullptr);
    EXPECT_EQ(H::s_textureBitmap.dataSize, 0);
    EXPECT_EQ(H::s_textureBitmap.rowBytes, 0);
    EXPECT_EQ(H::s_textureBitmap.extent1, 0);
    EXPECT_EQ(H::s_textureBitmap.extent2, 0);
    EXPECT_FALSE(H::s_utilIsValid);
    EXPECT_EQ(H::s_utilWrapper, nullptr);
    EXPECT_EQ(H::s_utility, nullptr);
}
