// QvSTLExport, live path: the host's current mesh through the triangle loop of the array path.
#include "QvSTLExport.h"

#include "YLiveMesh.h"

bool QvSTLExport::exportYMesh(const QvString& path, bool binary)
{
    if (!startExportYMeshes(path, binary))
        return false;
    writeCurrentYMesh();
    return endExportYMeshes();
}

bool QvSTLExport::writeCurrentYMesh()
{
    if (m_binary)
        writeCurrentYMesh_BIN();
    else
        writeCurrentYMesh_ASCII();
    return true;
}

void QvSTLExport::writeCurrentYMesh_BIN()
{
    writeCurrentYMesh(true);
}

void QvSTLExport::writeCurrentYMesh_ASCII()
{
    writeCurrentYMesh(false);
}

void QvSTLExport::writeCurrentYMesh(bool binary)
{
    if (!m_file.isOpen())
        return;
    YLiveMesh mesh;
    if (!mesh.read(YLiveMesh::importedTransform)) {
        // An array the host memory does not hold: nothing of this export is kept.
        m_file.abandon();
        return;
    }
    // Each corner is the vertex in the imported model's coordinates, then placed.
    const int numVertices = mesh.numVertices();
    QvArray<QvVector3f> vertices(static_cast<size_t>(numVertices));
    for (int i = 0; i < numVertices; ++i)
        vertices[i] = mesh.transformedVertex(i);
    const QvArray<int>& faces = mesh.faces();
    writeTriangles(placeVertices(vertices.data(), numVertices), numVertices, faces.data(),
                   static_cast<int>(faces.size() / 4), binary);
}

namespace {

bool exportLive(const char* path, const QvMatrix4f* matrix, bool binary)
{
    try {
        QvSTLExport writer;
        if (matrix && !matrix->equals(QvMatrix4f::m_identity)) {
            writer.m_matrix = *matrix;
            writer.m_useMatrix = true;
        }
        return writer.exportYMesh(QvString(path), binary);
    } catch (...) {
        return false;
    }
}

} // namespace

bool exportYMeshToSTL(const char* path, bool binary)
{
    return exportLive(path, nullptr, binary);
}

bool exportYMeshToSTL(const char* path, const QvMatrix4f& matrix, bool binary)
{
    return exportLive(path, &matrix, binary);
}
