// QvSTLExport, live path: the host's current mesh through the triangle loop of the array path.
#include "QvSTLExport.h"

#include "YHostMemory.h"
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
    // Each corner is the vertex in the imported model's coordinates, then placed; the host's
    // faces are copied so that the shared loop can check every index against the vertices.
    const int numVertices = YaldirHelper::s_numVertices > 0 ? YaldirHelper::s_numVertices : 0;
    const int numFaces = YaldirHelper::s_faces && YaldirHelper::s_numFaces > 0 ? YaldirHelper::s_numFaces : 0;
    QvArray<QvVector3f> vertices(static_cast<size_t>(numVertices), QvVector3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < numVertices; ++i)
        YaldirHelper::getTransformedVertex(i, &vertices[i].x);
    QvArray<int> faces(4 * static_cast<size_t>(numFaces));
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = YHostMemory::element<int32_t>(YaldirHelper::s_faces, static_cast<uint32_t>(i));
    writeTriangles(placeVertices(vertices.data(), numVertices), numVertices, faces.data(), numFaces, binary);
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
