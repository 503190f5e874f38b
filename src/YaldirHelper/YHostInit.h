// YHostInit: the initialiser of one host build, written once over the build's layout.
//
// Fills the groups of YaldirHelper whose flag is still false: mesh (slot 4), document (slot 2),
// texture (slot 6) and, for builds with a utility entry, the utility (slot 7). A group is set
// all at once after its checks passed. Every read of host memory runs guarded; a failed check or
// a fault makes the initialiser return false at once.
#pragma once

#include <cstdint>

#include "QvExceptionCatcher.h"
#include "YDocWrapperLayout.h"
#include "YHostMemory.h"
#include "YUtilWrapper.h"
#include "YaldirHelper.h"

template <class B>
class YHostInit {
public:
    static bool run(char** hostData, YDocWrapperLayout<B>& wrapper, YUtilWrapper* utilWrapper);

private:
    using M = YHostMemory;

    // The array of one data block, checked; count and data stay 0 for an absent block.
    struct Array {
        int count = 0;
        YHostAddress data = 0;
    };
    struct Mesh {
        Array vertices, faces, uvLinks, attribs, symmetry;
        YHostAddress importedScale = 0;
        YHostAddress importedOffset = 0;
    };

    enum class Presence { required, optional };

    // The block whose address is at mesh + blockField: its count, element size and data, and
    // the data address copy at mesh + copyField. A required block must exist with a count of 0
    // or more; an optional one is read only when it and its handle exist and its count is not
    // 0, and then needs wantCount elements.
    static bool readArray(YHostAddress mesh, uint32_t blockField, uint32_t copyField, int elementSize,
                          Presence presence, int wantCount, Array& out);
    // Whether the first and the last byte of the array's data can be read, the data lying
    // below 4 GiB; reads that fault end the guarded section.
    static bool isBacked(const Array& array, int elementSize);
    static bool readMesh(YHostAddress mesh, Mesh& out);
    static bool initMesh(YHostAddress mesh);
    static bool initDocument(YDoc* doc, YDocWrapperLayout<B>& wrapper);
    static bool initTexture(YHostAddress image);
};

template <class B>
bool YHostInit<B>::readArray(YHostAddress mesh, uint32_t blockField, uint32_t copyField, int elementSize,
                             Presence presence, int wantCount, Array& out)
{
    out = Array();
    const YHostAddress block = M::addressField(mesh, blockField);
    const YHostAddress handle = block ? M::addressField(block, B::blockHandle) : 0;
    if (presence == Presence::optional) {
        if (!block || !handle)
            return true;
        const int count = M::field<int32_t>(block, B::blockCount);
        if (count == 0)
            return true;
        if (count != wantCount)
            return false;
        out.count = count;
    } else {
        // Reading through a null block or handle would fault: the mesh is not there.
        if (!block || !handle)
            return false;
        out.count = M::field<int32_t>(block, B::blockCount);
        if (out.count < 0)
            return false;
    }
    out.data = M::addressField(handle, B::blockHandle);
    if (M::field<int32_t>(block, B::blockElementSize) != elementSize)
        return false;
    const YHostAddress copy = M::addressField(mesh, copyField);
    if (copy != 0 && copy != out.data)
        return false;
    return isBacked(out, elementSize);
}

template <class B>
bool YHostInit<B>::isBacked(const Array& array, int elementSize)
{
    // Without data the array counts as absent, whatever its count says.
    if (array.count == 0 || array.data == 0)
        return true;
    const uint64_t bytes = static_cast<uint64_t>(array.count) * static_cast<uint64_t>(elementSize);
    if (array.data + bytes > (uint64_t{1} << 32))
        return false;
    // A fault here ends the initialiser's section: the count is more than the memory holds.
    const YHostAddress lastByte = array.data + static_cast<YHostAddress>(bytes - 1);
    volatile unsigned char sink = M::read<unsigned char>(array.data);
    sink = M::read<unsigned char>(lastByte);
    static_cast<void>(sink);
    return true;
}

template <class B>
bool YHostInit<B>::readMesh(YHostAddress mesh, Mesh& out)
{
    if (!readArray(mesh, B::meshVertexBlock, B::meshVertexCopy, 12, Presence::required, 0, out.vertices))
        return false;
    if (!readArray(mesh, B::meshFaceBlock, B::meshFaceCopy, 16, Presence::required, 0, out.faces))
        return false;
    if (!readArray(mesh, B::meshUVBlock, B::meshUVCopy, 32, Presence::optional, out.faces.count, out.uvLinks))
        return false;
    if (!readArray(mesh, B::meshAttribBlock, B::meshAttribCopy, 8, Presence::optional, out.vertices.count, out.attribs))
        return false;
    if constexpr (B::hasSymmetry) {
        if (!readArray(mesh, B::meshSymmetryBlock, B::meshSymmetryCopy, 4, Presence::optional, out.vertices.count,
                       out.symmetry))
            return false;
    }
    out.importedScale = mesh + B::meshImportedScale;
    out.importedOffset = mesh + B::meshImportedOffset;
    return true;
}

template <class B>
bool YHostInit<B>::initMesh(YHostAddress mesh)
{
    Mesh m;
    if (!QvExceptionCatcher::runSection([mesh, &m] { return readMesh(mesh, m); }))
        return false;
    using H = YaldirHelper;
    H::s_meshIsValid = true;
    H::s_numVertices = m.vertices.count;
    H::s_numFaces = m.faces.count;
    H::s_faces = M::toNativeAs<int32_t>(m.faces.data);
    H::s_numUVLinks = m.uvLinks.count;
    if constexpr (B::fixedMesh) {
        H::s_verticesFix32 = M::toNativeAs<int32_t>(m.vertices.data);
        H::s_uvLinksFix32 = M::toNativeAs<int32_t>(m.uvLinks.data);
    } else {
        H::s_verticesFlt32 = M::toNativeAs<float>(m.vertices.data);
        H::s_uvLinksFlt32 = M::toNativeAs<float>(m.uvLinks.data);
    }
    H::s_numVertexAttribs = m.attribs.count;
    H::s_vertexAttribs = M::toNative(m.attribs.data);
    if constexpr (B::hasSymmetry) {
        H::s_symmetryMapSize = m.symmetry.count;
        H::s_symmetryMap = M::toNativeAs<int32_t>(m.symmetry.data);
    }
    H::s_importedScaleFactor = reinterpret_cast<float*>(M::bytesAt(m.importedScale));
    H::s_importedOffset = reinterpret_cast<float*>(M::bytesAt(m.importedOffset));
    return true;
}

template <class B>
bool YHostInit<B>::initDocument(YDoc* doc, YDocWrapperLayout<B>& wrapper)
{
    using H = YaldirHelper;
    YWin* view = wrapper.getActiveView(doc);
    if (!view)
        return false;
    // The walk to the root follows sibling links beyond those docIsValid checked; links that
    // fault or go round give no root.
    H::s_docWrapper = &wrapper;
    YWin* root = nullptr;
    if (!QvExceptionCatcher::runSection([view, &root] {
            root = H::getRootWindow(view);
            return root != nullptr;
        })) {
        H::s_docWrapper = nullptr;
        return false;
    }
    H::s_docIsValid = true;
    H::s_doc = doc;
    H::s_rootWindow = root;
    return true;
}

template <class B>
bool YHostInit<B>::initTexture(YHostAddress image)
{
    YBitmap bitmap;
    if (!QvExceptionCatcher::runSection([image, &bitmap] {
            bitmap = YDocWrapperLayout<B>::readImage(image);
            return true;
        }))
        return false;
    if (bitmap.data) {
        YaldirHelper::s_texIsValid = true;
        YaldirHelper::s_textureBitmap = bitmap;
    }
    return true;
}

template <class B>
bool YHostInit<B>::run(char** hostData, YDocWrapperLayout<B>& wrapper, YUtilWrapper* utilWrapper)
{
    using H = YaldirHelper;
    if (!hostData)
        return false;
    if (!H::s_meshIsValid && hostData[4] && !initMesh(M::toHost(hostData[4])))
        return false;
    if (!H::s_docIsValid && !initDocument(reinterpret_cast<YDoc*>(hostData[2]), wrapper))
        return false;
    if (!H::s_texIsValid && !initTexture(M::toHost(hostData[6])))
        return false;
    if (utilWrapper && !H::s_utilIsValid) {
        YUtility* utility = reinterpret_cast<YUtility*>(hostData[7]);
        if (!utility)
            return false;
        H::s_utilIsValid = true;
        H::s_utilWrapper = utilWrapper;
        H::s_utility = utility;
    }
    return true;
}
