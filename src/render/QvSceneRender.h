// QvSceneRender: a picture of the placed scene drawn on the CPU, for the 3MF package's thumbnail
// and the preview PNG.
//
// The scene comes in the frame the 3MF export writes (Z up, millimetres, placed), mesh after mesh.
// The view is orthographic: the scene turned about Z by -30 degrees, seen from the front (-Y,
// looking toward +Y) and from 30 degrees above, fitted so that the scene's box projects inside
// the picture with a margin. Each pixel is the mean of 2 x 2 samples, each sample depth-tested
// (the first of equal depths stays) and lit by a directional light from the viewer's upper left
// on the triangle's facet normal, both sides alike.
//
// The bytes are the same whatever the number of workers: faces are streamed in batches of fixed
// size, each batch's triangles binned into screen tiles by chunks of faces, then each tile drawn by
// one thread, its triangles in the order given. Corners are snapped to a fixed-point sample grid,
// so coverage is exact integer arithmetic, and every sample's value depends only on its triangle
// and its position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "BBox.h"
#include "QvImage.h"
#include "QvIndexedMesh.h"
#include "QvVector2f.h"
#include "QvVector3f.h"

class QvSceneRender {
public:
    static constexpr int s_thumbnailSize = 256;
    static constexpr int s_previewSize = 512;
    static constexpr int s_maxSize = 2048;
    // Samples a pixel along each axis.
    static constexpr int s_samplesPerAxis = 2;
    // The margin on each side, a fraction of the picture's side.
    static constexpr double s_margin = 0.05;
    // Faces are binned by chunks of s_chunkFaces on the workers, and drawn by batches of
    // s_batchFaces, which bound the memory a mesh takes beyond its vertices (12 bytes each).
    static constexpr size_t s_chunkFaces = 4096;
    static constexpr size_t s_batchFaces = 64 * s_chunkFaces;
    // Red, green, blue.
    static constexpr uint8_t s_background[3] = {0xEE, 0xF1, 0xF4};
    static constexpr uint8_t s_clay[3] = {0xC8, 0xC8, 0xC8};
    // The light a sample takes: s_ambient plus s_diffuse times the cosine to the light.
    static constexpr float s_ambient = 0.3f;
    static constexpr float s_diffuse = 0.7f;

    QvSceneRender() = default;
    QvSceneRender(int size, const BBox& sceneBox, int workers) { begin(size, sceneBox, workers); }

    // Starts a picture of size x size pixels, the background alone, with the view fitted to the
    // scene's box, on workers threads (0 or 1: the calling thread alone; at most one per CPU).
    // False when the size is outside [1, s_maxSize] or its samples cannot be had (then there is no
    // picture), or when the box is empty or not finite (then the picture stays the background). A
    // box of zero size is fitted as one of 1 mm.
    bool begin(int size, const BBox& sceneBox, int workers);

    // Draws a mesh: faces are 4 vertex indices each (-1 as the 4th for a triangle), kept and split
    // as QvFace4 does. colours: a word per vertex (red in bits 16-23, green 8-15, blue 0-7) or
    // null. uvs: 4 per face, one per corner, in the mesh file's convention (QvTexCoord::exported
    // turns them) or null. A texture with uvs wins over colours; neither gives clay. A triangle
    // with a corner that is not finite, or that projects farther than 64 times the largest
    // picture outside it, is left out. False when there is no picture or view, vertices or faces
    // are null where needed, or memory runs out (what was drawn before stays).
    bool addMesh(const QvVector3f* vertices, int numVertices, const int* faces, int numFaces, const uint32_t* colours,
                 const QvVector2f* uvs, const QvImage* texture);
    // addMesh in steps, for a mesh whose faces come in pieces: its vertices, which must stay as
    // they are until its last faces are drawn, then its faces in order, each call's faces (and uvs)
    // counted from 0, as one addMesh of them all would draw them when every call but the last
    // brings a multiple of s_batchFaces.
    bool setVertices(const QvVector3f* vertices, int numVertices);
    bool addFaces(const int* faces, int numFaces, const uint32_t* colours, const QvVector2f* uvs,
                  const QvImage* texture);

    // A mesh held whole, with its colours when colours and its texture coordinates when texture
    // is given.
    bool addMesh(const QvIndexedMesh& mesh, bool colours, const QvImage* texture);
    // A mesh held whole, each triangle flat in its own colour: two words per face, the first
    // triangle's and a quad's second's.
    bool addPaintedMesh(const QvIndexedMesh& mesh, const uint32_t* triangleColours);

    // The picture so far: RGBA, alpha 255, rows from the top. False, with an empty picture, when
    // there is none or memory runs out.
    bool finish(QvImage& picture) const;
    QvImage picture() const;

    // Where a scene point lands, in pixels from the picture's top-left corner (x to the right,
    // y down); false when there is no view or the point is not finite.
    bool project(const QvVector3f& p, double& x, double& y) const;

private:
    // A vertex on the sample grid, in 1/256 sample; x and y -2^30 when it is left out.
    struct Vertex {
        int32_t x;
        int32_t y;
        float depth;
    };
    // A triangle whose box holds sample centres, its corners wound so that its edge functions are
    // positive inside. Kept small: a batch's triangles are written once and read once per tile.
    struct Triangle {
        int32_t vertex[3];
        float light;
        uint32_t face;
        // The samples its box holds, inclusive.
        int16_t x0, y0, x1, y1;
        // The corners' places in the face, for its texture coordinates.
        uint8_t corner[3];
    };
    // A chunk of a batch's faces: its triangles, and their indices by tile for those that span
    // few tiles; those that span more are listed once and tested against each tile.
    struct Chunk {
        std::vector<Triangle> triangles;
        std::vector<uint32_t> tileStart;
        std::vector<uint32_t> cursor;
        std::vector<uint32_t> byTile;
        std::vector<uint32_t> large;
    };
    enum class Paint { clay, colours, texture, painted };
    struct Batch;
    struct Edges;

    bool drawFaces(const int* faces, int numFaces, Paint paint, const uint32_t* colours, const QvVector2f* uvs,
                   const QvImage* texture);
    bool transform(const QvVector3f* vertices, int numVertices);
    bool bin(const Batch& batch, size_t chunk);
    [[gnu::noinline]] void keep(const Batch& batch, Chunk& chunk, size_t face, int i, int j, int l, int x0, int y0,
                                int x1, int y1);
    void drawTile(const Batch& batch, size_t tile);
    void draw(const Batch& batch, const Triangle& t, int tx0, int ty0, int tx1, int ty1);

    int m_size = 0;
    int m_samples = 0;
    int m_tilesX = 0;
    int m_workers = 0;
    bool m_view = false;
    // The view: screen right, screen up and the view direction in scene axes, the projected
    // centre of the box, samples per millimetre, and the direction toward the light.
    double m_right[3] = {};
    double m_up[3] = {};
    double m_forward[3] = {};
    double m_centreX = 0.0;
    double m_centreY = 0.0;
    double m_scale = 0.0;
    double m_light[3] = {};
    // The samples, rows from the top: colour packed red | green << 8 | blue << 16, depth along
    // m_forward.
    std::vector<uint32_t> m_colour;
    std::vector<float> m_depth;
    std::unique_ptr<Vertex[]> m_vertices;
    size_t m_vertexRoom = 0;
    std::vector<Chunk> m_chunks;
    // The mesh setVertices gave.
    const QvVector3f* m_meshVertices = nullptr;
    int m_meshVertexCount = 0;
};
