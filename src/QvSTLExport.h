// QvSTLExport: writes meshes, as vertex and face arrays, into one binary or ASCII STL file.
//
// All meshes go into one solid; quads are split into two triangles; every triangle gets the
// facet normal of its corners as written. A face with an index outside the vertex array (other
// than -1 in the fourth place) is left out. The file replaces the target only when every byte
// is written (endExportYMeshes reports it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "QvArray.h"
#include "QvMatrix4f.h"
#include "QvMeshSource.h"
#include "QvOutputFile.h"
#include "QvString.h"
#include "QvVector3f.h"
#include "QvWorkerRuns.h"

class QvSTLExport {
public:
    bool m_useMatrix = false;
    QvMatrix4f m_matrix;
    QvOutputFile m_file;
    uint32_t m_numTriangles = 0;
    bool m_binary = true;
    // Worker threads that compose the ASCII facets and place the points, set before
    // startExportYMeshes; 0 for none. The file's bytes are the same whatever the number.
    int m_workers = 0;
    // More workers than this make the export no faster (bench/workers_curve.sh): the writes and the
    // calling thread's share of the runs bound it.
    static constexpr int s_workersThatPay = 4;

    QvSTLExport();
    ~QvSTLExport();
    QvSTLExport(const QvSTLExport&) = delete;
    QvSTLExport& operator=(const QvSTLExport&) = delete;

    // Points placed where they lie as this export places them, by the matrix when it is in use.
    void placePoints(QvVector3f* points, size_t n) const
    {
        if (m_useMatrix)
            m_matrix.multVec3f(points, points, n);
    }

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
    // One mesh from source so, each array read in pieces of s_streamPiece: a mesh without faces
    // writes nothing, one whose reading fails part-way (the file changed under the export) is
    // taken back, so that it contributes nothing.
    void writeYMesh(QvMeshSource& source);

    // The host's live mesh, as the bridge found it, into a new file; false when the file
    // cannot be created or a write fails.
    bool exportYMesh(const QvString& path, bool binary);
    bool writeCurrentYMesh();
    void writeCurrentYMesh_BIN();
    void writeCurrentYMesh_ASCII();

    static constexpr const char* s_solidHead = "solid object0 \n";
    static constexpr const char* s_solidTail = "endsolid object0 \n";

    // The binary file: a header of blanks, the triangle count, then one record per triangle
    // (normal, three corners, a zero attribute word).
    static constexpr size_t s_headerSize = 80;
    static constexpr size_t s_countSize = 4;
    static constexpr size_t s_recordSize = 4 * 3 * sizeof(float) + 2;
    // The longest "%g" of a float ("-1.17549e-38"), of a vertex's "%g %g %g ", of a facet.
    static constexpr size_t s_maxNumberText = 12;
    static constexpr size_t s_maxVertexText = 3 * (s_maxNumberText + 1);
    static constexpr size_t s_maxFacetText =
        sizeof "facet normal " - 1 + s_maxVertexText + sizeof "\nouter loop\nvertex " - 1 + s_maxVertexText +
        2 * (sizeof "\nvertex " - 1 + s_maxVertexText) + sizeof "\nendloop\nendfacet\n" - 1;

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
    // Adds the vertices to m_placed, placed, or, with workers, to be placed by placeRest().
    void appendPlaced(const QvVector3f* vertices, int count);
    // Places the points of m_placed not placed yet, on the workers.
    void placeRest();
    // The texts of the vertices met last, a slot per index modulo the slot count: a vertex recurs
    // in the facets around it, and the memory stays the same whatever the mesh's size.
    class VertexTexts {
    public:
        VertexTexts();
        // Puts the text of placed[index] at at, formatting it unless this mesh's text is kept;
        // returns its end.
        char* put(const QvVector3f* placed, int index, uint32_t mesh, char* at);

    private:
        static constexpr size_t s_slots = 1 << 15;
        // The vertex index, the mesh number, the text's length, then the text.
        static constexpr size_t s_slotSize = 48;
        static constexpr size_t s_textAt = 9;
        std::unique_ptr<char[]> m_slots;
    };
    // The facets of the faces kept among faces[0, numFaces), composed at at; at has room for
    // facetRoom(numFaces). Returns the end.
    static char* composeFacets(const QvVector3f* placed, int numVertices, const int* faces, int numFaces,
                               VertexTexts& texts, uint32_t mesh, char* at);
    static size_t facetRoom(int numFaces);
    // Waits for the facets the workers compose and writes them.
    void drainRuns();

    QvArray<QvVector3f> m_placed;
    // The points of m_placed from here on are not placed yet.
    size_t m_placedUpTo = 0;
    // The mesh in pieces: where it began and whether its faces have begun.
    static constexpr uint64_t s_noMesh = UINT64_MAX;
    uint64_t m_meshStart = s_noMesh;
    uint32_t m_meshFirstTriangle = 0;
    bool m_meshHasFaces = false;
    // The mesh whose vertex texts are kept, counted from 1.
    uint32_t m_mesh = 0;
    // One store for the calling thread, then one per worker.
    std::vector<VertexTexts> m_texts;
    // Last, so that the workers stop before anything they read goes.
    std::unique_ptr<QvWorkerRuns> m_runs;
};

// The live mesh as an STL file, untransformed, or transformed by matrix unless it equals the
// identity. false when the file cannot be written.
bool exportYMeshToSTL(const char* path, bool binary);
bool exportYMeshToSTL(const char* path, const QvMatrix4f& matrix, bool binary);
