// QvVRMLExport, live path: the host's current mesh in the line forms of the array path.
#include "QvVRMLExport.h"

#include "QvDiskServerLinux.h"
#include "YHostMemory.h"
#include "YLiveMesh.h"
#include "YaldirHelper.h"

bool QvVRMLExport::exportYMesh(const QvString& path, const QvString& textureName, bool exportVertexColors)
{
    if (!startExportYMeshes(path))
        return false;
    writeCurrentYMesh(textureName, exportVertexColors);
    return endExportYMeshes();
}

void QvVRMLExport::writeCurrentYMesh(const QvString& textureName, bool exportVertexColors)
{
    using H = YaldirHelper;
    if (!m_file.isOpen())
        return;
    const int numVertices = YLiveMesh::numVertices();
    const QvArray<int> faces = YLiveMesh::faces();
    const int numFaces = static_cast<int>(faces.size() / 4);
    if (!keepFaces(faces.data(), numFaces, numVertices))
        return;
    const int kept = m_numKept;

    writeShapeHead(textureName);
    if (numVertices > 0)
        // Host coordinates: the imported offset and scale stay, unlike the STL path.
        writeCoordinates(numVertices, [&](int i, QvVector3f& p) {
            p = QvVector3f(0.0f, 0.0f, 0.0f);
            H::getVertex(i, &p.x);
        });
    if (kept > 0)
        writeCoordIndex(faces.data());

    // Every corner of a face has its texture coordinates here, the fourth of a triangle too.
    const bool hasUVs =
        H::s_numUVLinks != 0 && H::s_numUVLinks == H::s_numFaces && (H::s_uvLinksFlt32 || H::s_uvLinksFix32);
    if (kept > 0 && hasUVs) {
        m_file.text("\n    texCoord TextureCoordinate { \n");
        writeNumberLines<float>(s_texPointForm, 4 * kept, 2, [&](int j, float* out) {
            const uint32_t at = 8u * static_cast<uint32_t>(keptFace(j / 4)) + 2u * static_cast<uint32_t>(j % 4);
            float uv[2];
            for (uint32_t k = 0; k < 2; ++k)
                uv[k] = H::s_uvLinksFlt32
                            ? YHostMemory::element<float>(H::s_uvLinksFlt32, at + k)
                            : static_cast<float>(YHostMemory::element<int32_t>(H::s_uvLinksFix32, at + k)) * 0x1p-24f;
            out[0] = 1.0f - uv[0];
            out[1] = 1.0f - uv[1];
        });
        m_file.text("    } \n\n");
        writeIndexLines(s_texCoordIndexForm, kept, [&](int k, int* out) {
            const int n = cornerCount(faces.data(), k);
            for (int i = 0; i < n; ++i)
                out[i] = 4 * k + i;
            return n;
        });
    }

    if (exportVertexColors && H::s_numVertexAttribs != 0 && H::s_numVertexAttribs == numVertices && H::s_vertexAttribs)
        // Live colours are the host's bytes over 255 in double, not floats.
        writeColors<double>(numVertices, [&](int i, double* out) {
            const uint32_t record = 8u * static_cast<uint32_t>(i);
            out[0] = YHostMemory::element<unsigned char>(H::s_vertexAttribs, record + 6) / 255.0;
            out[1] = YHostMemory::element<unsigned char>(H::s_vertexAttribs, record + 5) / 255.0;
            out[2] = YHostMemory::element<unsigned char>(H::s_vertexAttribs, record + 4) / 255.0;
        });
    writeShapeTail();
}

bool exportYMeshToVRML(const char* path, const QvMatrix4f& matrix, const char* textureName, bool exportVertexColors)
{
    try {
        QvString texture(textureName);
        QvDiskServer::removePathFromFilename(texture);
        QvVRMLExport writer;
        if (!matrix.equals(QvMatrix4f::m_identity)) {
            writer.m_matrix = matrix;
            writer.m_useMatrix = true;
        }
        return writer.exportYMesh(QvString(path), texture, exportVertexColors);
    } catch (...) {
        return false;
    }
}
