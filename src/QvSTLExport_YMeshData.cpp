// QvSTLExport, live path: the host's current mesh through the triangle loop of the array path.
#include "QvSTLExport.h"

#include "YLiveMesh.h"
#include "YaldirHelper.h"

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
    // Each corner is the vertex in the imported model's coordinates, then placed.
    const int numVertices = YLiveMesh::numVertices();
    QvArray<QvVector3f> vertices(static_cast<size_t>(numVertices), QvVector3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < numVertices; ++i)
        YaldirHelper::getTransformedVertex(i, &vertices[i].x);
    const QvArray<int> faces = YLiveMesh::faces();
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
