// Qv3MFExport: writes meshes, as vertex and face arrays, into one 3MF package for printing.
//
// The package holds its content types, its relationships and one model part, in millimetres.
// The meshes are given first (addMesh, writeYMesh) and read when the package is written
// (endExportYMeshes), in passes: each whole once for the print check, then its property groups,
// vertices and triangles in pieces. By default the scene is one object holding every mesh, its
// vertices and triangles in the order given, with one build item, and the parts named in
// Metadata/Slic3r_PE_model.config by their triangle ranges, so that slicers keep the sculpture
// whole and in place; m_apart gives one object and build item per mesh. Every texture, texture
// group and colour group comes before the objects, as the schema orders them. Every object is of
// type "model", closed or not: the slicers load no other type, and repair what is open.
// Vertices are
// placed by the matrix when it is in use; a placement that mirrors has every triangle's corners
// written in reverse order, so that triangles face outwards; placed meshes are moved so that
// their low corner is exactly at the origin. Quads are split as the STL writer splits them; faces
// the writers leave out are left out, and so are triangles that name one vertex twice. A mesh's
// texture image (PNG or JPEG, told from its first bytes), when it can be read and the mesh has
// texture coordinates, is stored in the package and its coordinates written per face corner;
// otherwise its vertex colours, when given, are written as a colour group. Numbers are the
// shortest decimal texts that read back as the same float. The model part is compressed in pieces
// on m_workers threads; the bytes do not depend on their number. The file replaces the target only
// when every byte is written and the scene has a triangle (endExportYMeshes).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BBox.h"
#include "QvArray.h"
#include "QvColourChoice.h"
#include "QvFilaments.h"
#include "QvImage.h"
#include "QvMatrix4f.h"
#include "QvMeshSource.h"
#include "QvOutputFile.h"
#include "QvParallelDeflate.h"
#include "QvSceneRender.h"
#include "QvString.h"
#include "QvVector2f.h"
#include "QvVector3f.h"
#include "QvZipWriter.h"

struct QvIndexedMesh;

class Qv3MFExport {
public:
    bool m_useMatrix = false;
    QvMatrix4f m_matrix;
    // Threads that compress the model part and check the meshes; 0 for the calling thread alone.
    int m_workers = 0;
    // Deflate keeps gaining from every CPU (bench/workers_curve.sh).
    static constexpr int s_workersThatPay = 0;
    // Where the container switches to its ZIP64 records.
    QvZipWriter::Limits m_zipLimits;
    QvOutputFile m_file;
    // One object and build item per mesh, rather than one object for the scene.
    bool m_apart = false;
    // The model's metadata beyond Application and Title: well-known names (Designer,
    // Description, ...) and their values, in the order given.
    std::vector<std::pair<std::string, std::string>> m_metadata;
    // The thumbnail's side in pixels, drawn from the scene as written (QvSceneRender); 0 for none.
    int m_thumbnail = QvSceneRender::s_thumbnailSize;
    // The placed scene's box, which the thumbnail is fitted to; without one, the points' own.
    BBox m_sceneBox;
    // The filaments each triangle is painted with, as the slicers read it (none: no painting), or
    // how many to choose from the scene's colours (0: none); the printer's settings that name
    // their colours go into the package only when m_filamentConfig.
    QvFilaments m_filaments;
    int m_chooseFilaments = 0;
    bool m_filamentConfig = false;

    // Elements per compressed piece of the model part, fixed so that the bytes do not depend on
    // the number of workers.
    static constexpr int s_verticesPerPiece = 16384;
    static constexpr int s_facesPerPiece = 8192;
    static constexpr int s_coloursPerPiece = 32768;
    static constexpr int s_texturedFacesPerPiece = 4096;
    // The model part's deflate level: the fastest, as the part is mostly digits.
    static constexpr int s_modelLevel = 1;
    // A 256-byte window: the model text repeats within a line or two, and the near matches' short
    // distance codes give a package an eighth smaller than a 32 KiB window, and a faster deflate.
    static constexpr int s_modelHistoryBits = 8;

    // The largest coordinate written, in millimetres: readers refuse a package past it.
    static constexpr float s_maxCoordinate = 1e9f;

    static constexpr const char* s_modelPart = "3D/3dmodel.model";
    static constexpr const char* s_textureFolder = "3D/Textures/";
    static constexpr const char* s_partsConfig = "Metadata/Slic3r_PE_model.config";
    static constexpr const char* s_thumbnailPart = "Metadata/thumbnail.png";
    static constexpr const char* s_printerConfig = "Metadata/Slic3r_PE.config";
    static constexpr const char* s_application = "Yaldir STLPlugin";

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
    // Gives use the mesh's source, for one pass over it; false when the mesh cannot be opened.
    using Open = std::function<bool(const std::function<void(MeshSource&)>& use)>;
    enum class Written { ok, textureUnread, textureCmyk, readFailed, failed, outOfRange };
    // A mesh of the scene, opened by open for each pass when the package is written; its points
    // placed already when placed, by the matrix otherwise. Colours are used only when useColours.
    // textureUnread when it names a texture that the image libraries cannot decode, textureCmyk
    // when that texture is a CMYK JPEG, which 3MF does not allow: the mesh goes without it.
    Written addMesh(Open open, bool placed, bool useColours, const QvString& name, const QvString& texturePath);
    // One mesh's arrays, which must stay as they are until endExportYMeshes. uvs, when not null,
    // hold four texture coordinates per face, and texturePath names their image ("" for none);
    // colours, when not null, one MRGB word per vertex. false when the mesh asked for a texture
    // that cannot be read.
    bool writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces, const QvArray<QvVector2f>* uvs,
                    const QvArray<uint32_t>* colours, const QvString& name, const QvString& texturePath);
    // Writes the package and puts the file in place; false when the export was not open, a mesh
    // could not be read whole, a write failed, or the scene has no triangle (the earlier file at
    // the path is then left as it was).
    bool endExportYMeshes();
    // What became of mesh k (in the order given) in the last package: readFailed when it could
    // not be read whole, failed when a piece could not be composed (memory), outOfRange when a
    // coordinate as written is not finite or past s_maxCoordinate, or a texture coordinate is not
    // finite (readers refuse such a package; none is made).
    Written status(size_t k) const { return k < m_meshes.size() ? m_meshes[k].status : Written::ok; }
    // The triangles the last package's meshes hold.
    uint64_t triangles() const;
    // The filaments the last package was painted with, given or chosen; empty without.
    const QvFilaments& painted() const { return m_painted; }
    // The colour a triangle of a mesh prints with: the mean of its corners' vertex colours (MRGB
    // words), or of its texture's texels (QvImage::texel) at its corners' exported coordinates
    // (QvTexCoord::exported) and at their mean, taken in double and rounded to float; white
    // without either.
    static QvFilaments::Mean paintColour(const uint32_t* colours, const QvImage* texture, const int* face,
                                         const QvVector2f* uvs, int i, int j, int l);
    // Adds the kept triangles of numFaces faces to the histogram filaments are chosen from, each
    // by its paint colour and its placed area in whole units of areaUnit(the scene's box).
    static void weighColours(QvColourChoice& choice, double areaUnit, const QvVector3f* points, const uint32_t* colours,
                             const QvImage* texture, const int* faces, const QvVector2f* uvs, int numFaces,
                             int numVertices);
    static double areaUnit(const BBox& sceneBox);
    // The same for a placed mesh held whole, its colours taken when colours and its texture when
    // given, as the package takes them.
    static void weighMesh(QvColourChoice& choice, double areaUnit, const QvIndexedMesh& mesh, bool colours,
                          const QvImage* texture);
    // The colour of the filament each triangle of a placed mesh prints with, two words per face
    // (its first triangle's and a quad's second's), for pictures of the painted scene.
    static std::vector<uint32_t> paintedColours(const QvFilaments& filaments, const QvIndexedMesh& mesh, bool colours,
                                                const QvImage* texture);

    // An object's name from its mesh file's path: the file name without folder and extension.
    static QvString objectName(const QvString& meshPath);
    // Text for an XML attribute: valid UTF-8 whatever the bytes (a byte that starts no valid
    // sequence becomes U+FFFD), markup escaped, and control characters, which XML cannot hold,
    // as '_'.
    static std::string attribute(const char* s);

    enum class ImageType { none, png, jpeg };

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
    struct Mesh {
        Open open;
        bool placed;
        bool useColours;
        QvString name;
        QvString texturePath;
        ImageType image;
        // The texture decoded, for the pictures drawn of the scene.
        std::shared_ptr<const QvImage> picture;
        // Found by the survey: the counts, the triangles written, the corners.
        int numVertices = 0;
        int numFaces = 0;
        uint64_t triangles = 0;
        Corners corners = Corners::none;
        // The property group the corners name, and where the mesh's vertices start in its object.
        int group = 0;
        int firstVertex = 0;
        Written status = Written::ok;
        // Its vertex colours, held from the survey for painting the triangles.
        std::vector<uint32_t> colours = {};
    };
    // Placed points' corners, and whether every coordinate is finite.
    struct Extent {
        std::array<float, 3> low = {INFINITY, INFINITY, INFINITY};
        std::array<float, 3> high = {-INFINITY, -INFINITY, -INFINITY};
        bool finite = true;

        void take(const QvVector3f* points, size_t n);
        // Joined as if each point had been taken in order (of equal bounds, -0 and 0, the first
        // stays), whatever the threads.
        void take(const Extent& other);
    };
    // The lists of a mesh, each read from the source in pieces.
    Pieces writeTexCoords(MeshSource& source, Mesh& mesh, int textureId);
    Pieces writeColours(MeshSource& source, int numVertices, int group);
    Pieces writeVertices(MeshSource& source, const Mesh& mesh);
    Pieces writeTriangles(MeshSource& source, const Mesh& mesh);
    // The passes of the package.
    // Reads the mesh once: its counts and corners, the triangles it writes, its placed extent,
    // and, with a thumbnail, the mesh held whole and drawn. false, the mesh marked, when it cannot
    // be read whole.
    bool survey(Mesh& mesh, Extent& extent);
    // The triangles and the extent of a mesh, its pieces read on the workers wherever they lie
    // (readAt); surveyDrawn draws it in the thumbnail too.
    bool surveyPieces(MeshSource& source, Mesh& mesh, Extent& extent);
    bool surveyDrawn(MeshSource& source, Mesh& mesh, Extent& extent);
    bool writeGroups(Mesh& mesh);
    bool writeObject(const std::vector<Mesh*>& meshes, int id, const std::string& name, int defaultGroup);
    // The model part's text after the survey: metadata, groups, objects and build items.
    bool writeModel(const std::vector<Mesh*>& written, std::vector<int>& items, int& sceneId);
    void writeTextureRels();
    // A relationships part of the entries given.
    void relationships(const char* part, const std::string& entries);
    // The thumbnail started, fitted to box, and the package's relationships written with it when
    // it came out.
    void startPicture(const BBox& box);
    // The box of the placed scene: the caller's, or the points' own; false, the mesh marked,
    // when a mesh's points cannot be read.
    bool sceneBox(BBox& box);
    bool painting() const { return !m_filaments.empty() || m_chooseFilaments > 0; }
    // A kept triangle's filament code, after the triangle's own text, when it is not the first.
    char* paint(char* at, const Mesh& mesh, const int* face, const QvVector2f* uvs, int i, int j, int l) const;
    std::string printerConfig() const;
    void writePackageRels();
    // The Title metadata: the one declared, or the first mesh's name.
    std::string title() const;
    // One pass over a mesh's source: list(source); false, the mesh marked, when it cannot be read.
    bool pass(Mesh& mesh, const std::function<Pieces(MeshSource&)>& list);
    void text(const char* s);
    void text(const std::string& s) { text(s.c_str()); }
    // The texture resource of an image file, declared in the model the first time.
    const Texture& texture(const QvString& declared, ImageType type);
    bool copyTexture(const Texture& texture);
    std::string partsConfig(const std::vector<Mesh*>& meshes, int id) const;

    std::unique_ptr<QvZipWriter> m_zip;
    std::unique_ptr<QvParallelDeflate> m_model;
    std::unique_ptr<QvSceneRender> m_picture;
    std::vector<Texture> m_textures;
    // Each texture file decoded once, by the path it names.
    std::map<std::string, std::pair<QvImage::Read, std::shared_ptr<const QvImage>>> m_decoded;
    std::vector<Mesh> m_meshes;
    int m_nextId = 1;
    // Whether the placement mirrors, and the placed meshes' low corner.
    bool m_mirrored = false;
    QvVector3f m_origin;
    // The filaments painted, and the choice's histogram per thread with its unit of area.
    QvFilaments m_painted;
    std::vector<QvColourChoice> m_choices;
    double m_areaUnit = 0.0;
};
