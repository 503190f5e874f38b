// QvSTLExport: writes meshes, as vertex and face arrays, into one binary or ASCII STL file.
//
// All meshes go into one solid; quads are split into two triangles; every triangle gets the
// facet normal of its corners as written. A face with an index outside the vertex array (other
// than -1 in the fourth place) is left out. The file replaces the target only when every byte
// is written (endExportYMeshes reports it).
#pragma once

#include <cstdint>

#include "QvArray.h"
#include "QvMatrix4f.h"
#include "QvOutputFile.h"
#include "QvString.h"
#include "QvVector3f.h"

class QvSTLExport {
public:
    bool m_useMatrix = false;
    QvMatrix4f m_matrix;
    QvOutputFile m_file;
    uint32_t m_numTriangles = 0;
    bool m_binary = true;

    QvSTLExport();

    // false when the file cannot be created.
    bool startExportYMeshes(const QvString& path, bool binary);
    bool writeYMesh(QvArray<QvVector3f>& vertices, QvArray<int>& faces);
    void writeYMesh_BIN(QvArray<QvVector3f>& vertices, QvArray<int>& faces);
    void writeYMesh_ASCII(QvArray<QvVector3f>& vertices, QvArray<int>& faces);
    // Writes the tail and puts the file in place; false when the export was not open or any
    // write failed (the earlier file at the path is then left as it was).
    bool endExportYMeshes();

    // A mesh in pieces, as the export driver streams it from its file: beginYMesh (with the
    // number of vertices to come), the vertices in order, then the faces in order; the
    // triangles are written as the faces come, exactly as writeYMesh writes them. dropYMesh
    // takes back everything written since the last beginYMesh, once; before any, it does
    // nothing.
    void beginYMesh(int numVertices);
    void addYMeshVertices(const QvVector3f* vertices, int count);
    void addYMeshFaces(const int* faces, int count);
    void dropYMesh();

    // The host's live mesh, as the bridge found it, into a new file; false when the file
    // cannot be created or a write fails.
    bool exportYMesh(const QvString& path, bool binary);
    bool writeCurrentYMesh();
    void writeCurrentYMesh_BIN();
    void writeCurrentYMesh_ASCII();

    static constexpr const char* s_solidHead = "solid object0 \n";
    static constexpr const char* s_solidTail = "endsolid object0 \n";
    // The longest "%g %g %g " text of a vertex ("-1.17549e-38 " three times).
    static constexpr size_t s_maxVertexText = 3 * 13;

protected:
    // The corners as written: the vertices, transformed by the matrix when it is in use.
    const QvVector3f* placeVertices(const QvVector3f* vertices, int count);
    // The triangle loop shared by every source of meshes, on vertices already placed: a mesh
    // whole, or startTriangles and then its faces in pieces.
    void writeTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces, bool binary);
    void startTriangles(int numVertices, bool binary);
    void appendTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces, bool binary);

private:
    void writeCurrentYMesh(bool binary);
    // Adds the vertices, placed, to m_placed.
    void appendPlaced(const QvVector3f* vertices, int count);
    void writeTriangleASCII(const QvVector3f& n, const QvVector3f* placed, const int corners[3]);
    // Puts the text of a placed vertex at at and returns its end.
    char* vertexText(const QvVector3f* placed, int index, char* at);

    QvArray<QvVector3f> m_placed;
    // The mesh in pieces: where it began and whether its faces have begun.
    static constexpr uint64_t s_noMesh = UINT64_MAX;
    uint64_t m_meshStart = s_noMesh;
    uint32_t m_meshFirstTriangle = 0;
    bool m_meshHasFaces = false;
    // "%g %g %g " of each placed vertex, formatted once per mesh as a vertex recurs in facets.
    QvArray<char> m_vertexText;
    size_t m_vertexTextUsed = 0;
    QvArray<uint32_t> m_vertexTextAt;
};

// The live mesh as an STL file, untransformed, or transformed by matrix unless it equals the
// identity. false when the file cannot be written.
bool exportYMeshToSTL(const char* path, bool binary);
bool exportYMeshToSTL(const char* path, const QvMatrix4f& matrix, bool binary);
