// QvVRMLExport, live path: the host's current mesh in the line forms of the array path.
#include "QvVRMLExport.h"

#include "QvDiskServerLinux.h"
#include "YLiveMesh.h"

bool QvVRMLExport::exportYMesh(const QvString& path, const QvString& textureName, bool exportVertexColors)
{
    if (!startExportYMeshes(path))
        return false;
    writeCurrentYMesh(textureName, exportVertexColors);
    return endExportYMeshes();
}

void QvVRMLExport::writeCurrentYMesh(const QvString& textureName, bool exportVertexColors)
{
    if (!m_file.isOpen())
        return;
    YLiveMesh mesh;
    if (!mesh.read(YLiveMesh::uvs | (exportVertexColors ? YLiveMesh::colours : 0u))) {
        // An array the host memory does not hold: nothing of this export is kept.
        m_file.abandon();
        return;
    }
    const int numVertices = mesh.numVertices();
    const QvArray<int>& faces = mesh.faces();
    const int numFaces = static_cast<int>(faces.size() / 4);
    if (!keepFaces(faces.data(), numFaces, numVertices))
        return;
    const int kept = m_numKept;

    writeShapeHead(textureName);
    if (numVertices > 0)
        // Host coordinates: the imported offset and scale stay, unlike the STL path.
        writeCoordinates(numVertices, [&](int first, int n, QvVector3f* points) {
            for (int k = 0; k < n; ++k)
                points[k] = mesh.vertex(first + k);
        });
    if (kept > 0)
        // The array path's list over the live faces, which have been copied out of the host.
        writeCoordIndex(QvMeshSource::Held({}, faces, {}, nullptr), numFaces, numVertices);

    // Every corner of a face has its texture coordinates here, the fourth of a triangle too.
    if (kept > 0 && mesh.hasUVs()) {
        m_file.text("\n    texCoord TextureCoordinate { \n");
        writeNumberLines(s_texPointForm, 4 * kept, 2, [&](int first, int n, float* out) {
            for (int j = first; j < first + n; ++j, out += 2) {
                const float* uv = mesh.uv(keptFace(j / 4)) + 2 * (j % 4);
                out[0] = 1.0f - uv[0];
                out[1] = 1.0f - uv[1];
            }
        });
        m_file.text("    } \n\n");
        writeIndexLines(s_texCoordIndexForm, kept, [&](int k, int* out) {
            const int n = cornerCount(faces.data(), k);
            for (int i = 0; i < n; ++i)
                out[i] = 4 * k + i;
            return n;
        });
    }

    if (mesh.hasColours())
        // Live colours are the host's bytes over 255 in double, not floats.
        writeColors([&] {
            writeDoubleLines(s_colorForm, numVertices, 3, [&](int i, double* out) {
                const unsigned char* rgb = mesh.colour(i);
                out[0] = rgb[0] / 255.0;
                out[1] = rgb[1] / 255.0;
                out[2] = rgb[2] / 255.0;
            });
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
