// Qv3MFExport: writes meshes, as vertex and face arrays, into one 3MF package for printing.
//
// The package holds its content types, its relationships and one model part, in millimetres:
// one object per mesh with at least one triangle, named by the caller, and one build item per
// object. Vertices are written once per mesh, placed by the matrix when it is in use; quads are
// split as the STL writer splits them; faces the writers leave out are left out, and so are
// triangles that name one vertex twice. A mesh's texture image (PNG or JPEG, told from its first
// bytes), when it can be read and the mesh has texture coordinates, is stored in the package and
// its coordinates written per face corner; otherwise its vertex colours, when given, are written
// as a colour group. Numbers are the shortest decimal texts that read back as the same float.
// The model part is compressed in pieces on m_workers threads; the bytes do not depend on their
// number. The file replaces the target only when every byte is written (endExportYMeshes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvArray.h"
#include "QvMatrix4f.h"
#include "QvMeshSource.h"
#include "QvOutputFile.h"
#include "QvParallelDeflate.h"
#include "QvString.h"
#include "QvVector2f.h"
#include "QvVector3f.h"
#include "QvZipWriter.h"

class Qv3MFExport {
public:
    bool m_useMatrix = false;
    QvMatrix4f m_matrix;
    // Threads that compress the model part; 0 compresses on the calling thread.
    int m_workers = 0;
    // Deflate keeps gaining from every CPU (bench/workers_curve.sh).
    static constexpr int s_workersThatPay = 0;
    // Where the container switches to its ZIP64 records.
    QvZipWriter::Limits m_zipLimits;
    QvOutputFile m_file;

    // Elements per compressed piece of the model part, fixed so that the bytes do not depend on
    // the number of workers.
    static constexpr int s_verticesPerPiece = 16384;
    static constexpr int s_facesPerPiece = 8192;
    static constexpr int s_coloursPerPiece = 32768;
    static constexpr int s_texturedFacesPerPiece = 4096;

    static constexpr const char* s_modelPart = "3D/3dmodel.model";
    static constexpr const char* s_textureFolder = "3D/Textures/";

    Qv3MFExport();
    ~Qv3MFExport();
    Qv3MFExport(const Qv3MFExport&) = delete;
    Qv3MFExport& operator=(const Qv3MFExport&) = delete;

    // Points placed where they lie as this export places them, by the matrix when it is in use.
    void placePoints(QvVector3f* points, size_t n) const
    {
        if (m_useMatrix)
            m_matrix.multVec3f(points, points, n);
    }

    // false when the file cannot be created.
    bool startExportYMeshes(const QvString& path);
    // A mesh's arrays as the export reads them: each in passes from its start, in pieces.
    using MeshSource = QvMeshSource;
    enum class Written { ok, textureUnread, readFailed, failed };
    // One mesh from source, as writeYMesh below writes its arrays; colours are used only when
    // useColours. readFailed when the source failed part-way, failed when a piece could not be
    // composed or compressed (memory): the export then fails as a whole (endExportYMeshes
    // returns false).
    Written writeYMesh(MeshSource& source, bool useColours, const QvString& name, const QvString& texturePath);

    // One mesh as an object called name. texturePath names its image ("" for none); colours,
    // when not null, hold one MRGB word per vertex to be written as its colours. false when the
    // mesh asked for a texture that cannot be read (the mesh is then written without it).
    bool writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces, const QvArray<QvVector2f>& uvs,
                    const QvArray<uint32_t>* colours, const QvString& name, const QvString& texturePath);
    // Writes the rest of the package and puts the file in place; false when the export was not
    // open or any read or write failed (the earlier file at the path is then left as it was).
    bool endExportYMeshes();

    // An object's name from its mesh file's path: the file name without folder and extension.
    static QvString objectName(const QvString& meshPath);

    enum class ImageType { none, png, jpeg };
    // The kind of image a file holds, from its first bytes; none when it cannot be read.
    static ImageType imageType(const QvString& path);

private:
    struct Texture {
        // The file as declared, opened through the disk service, and the path it names.
        QvString declared;
        std::string path;
        std::string part;
        int id;
    };
    using Pieces = QvParallelDeflate::Result;
    // What a mesh's triangle corners name: nothing, its texture coordinates or its colours.
    enum class Corners { none, texture, colour };
    // The lists of a mesh's object, each read from the source in pieces.
    Pieces writeTexCoords(MeshSource& source, int numFaces, int group, int textureId);
    Pieces writeColours(MeshSource& source, int numVertices, int group);
    Pieces writeVertices(MeshSource& source, int numVertices);
    Pieces writeTriangles(MeshSource& source, int numVertices, int numFaces, int group, Corners corners);
    void text(const char* s);
    void text(const std::string& s) { text(s.c_str()); }
    // The texture resource of an image file, declared in the model the first time.
    const Texture& texture(const QvString& declared, ImageType type);
    bool copyTexture(const Texture& texture);

    std::unique_ptr<QvZipWriter> m_zip;
    std::unique_ptr<QvParallelDeflate> m_model;
    std::vector<Texture> m_textures;
    std::vector<int> m_objects;
    int m_nextId = 1;
    bool m_readFailed = false;
};
