// QvMeshCheck: whether an indexed mesh can be printed: closed, manifold, consistently wound and
// enclosing a positive volume, as slicers see a file; degenerate and self-intersecting triangles
// are warnings, which slicers print through.
//
// The mesh is read as the STL writer writes it: a face the writers leave out (QvFace4::valid)
// is left out, and a quad a, b, c, d is the two triangles a, b, c and a, c, d. Edges are the
// sorted pairs of vertex indices, so corners are joined by index only, never by position.
// Linear in the number of faces: the half-edges are bucketed by their smaller index (a counting
// sort), each bucket is grouped by the other index, and shells are joined by union-find over
// the edges shared; each pass in chunks, on workers when given. Volume and area are accumulated
// in double from the float corners as given (place them first to get the figures in the output's
// units). Self-intersections are counted by QvSelfIntersections on the same workers; wall
// thickness is not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BBox.h"
#include "QvVector3f.h"

class QvMatrix4f;
class QvMeshStages;
class QvString;
struct QvIndexedMesh;

class QvMeshCheck {
public:
    // Why a mesh is not printable, or what a printable one is warned of, one bit each.
    enum Reason : unsigned {
        noTriangles = 1u << 0,
        openEdges = 1u << 1,
        nonManifoldEdges = 1u << 2,
        flippedEdges = 1u << 3,
        degenerateTriangles = 1u << 4,
        volumeNotPositive = 1u << 5,
        selfIntersections = 1u << 6,
        coordinatesNotFinite = 1u << 7,
    };
    static constexpr unsigned s_allReasons = (1u << 8) - 1;
    // The reasons that only warn.
    static constexpr unsigned s_warnings = degenerateTriangles | selfIntersections;
    // A few plain words on a reason, e.g. "open edges (the surface has holes)".
    static const char* describe(Reason reason);

    struct Figures {
        // The triangles of the faces kept, degenerate ones included.
        uint64_t triangles = 0;
        // Connected pieces of the triangles with three distinct indices, joined by shared edges.
        uint64_t shells = 0;
        // Edges used by one triangle, by three or more, and by two in the same direction.
        uint64_t openEdges = 0;
        uint64_t nonManifoldEdges = 0;
        uint64_t flippedEdges = 0;
        // Triangles with a repeated index, or whose float cross product (b - a) x (c - a) is zero.
        uint64_t degenerateTriangles = 0;
        // Triangles that intersect another of their mesh other than in shared corners and edges
        // (QvSelfIntersections); meshes of a scene are not tested against each other.
        uint64_t selfIntersectingTriangles = 0;
        // Signed: negative when the mesh is inside out. NaN when it has open edges (an open
        // surface encloses no volume) or a kept triangle's corner is not a finite number (the
        // area is then not finite either).
        double volume = 0.0;
        double area = 0.0;
        // The box of the corners of the triangles kept.
        BBox box;

        // The reasons that make the mesh not printable; 0 when it is printable.
        unsigned reasons() const;
        // What a mesh is warned of, printable or not (s_warnings bits).
        unsigned warnings() const;
        bool printable() const { return reasons() == 0; }
        // The figures of a scene: the meshes' counts, volumes and areas summed, boxes joined.
        void add(const Figures& other);
    };

    // The most faces one call takes: a Face4 block holds fewer.
    static constexpr int s_maxFaces = (1 << 28) - 1;

    // The check keeps gaining from more workers up to one per CPU (bench/workers_curve.sh).
    static constexpr int s_workersThatPay = 0;

    // workers: the threads a check runs on, the calling one among them (0 or 1: that one
    // alone). The figures are the same whatever their number.
    // selfIntersections false: they are not counted (selfIntersectingTriangles stays 0), for a
    // caller that needs only the closed, manifold and outward figures, as the repair does.
    explicit QvMeshCheck(int workers = 0, bool selfIntersections = true);
    ~QvMeshCheck();
    QvMeshCheck(const QvMeshCheck&) = delete;
    QvMeshCheck& operator=(const QvMeshCheck&) = delete;

    // Checks numFaces faces of four indices each (the fourth -1 for a triangle) over numVertices
    // vertices. False, with figures cleared, for more than s_maxFaces faces. The edge passes take
    // about 4 bytes per vertex, 4 per face and 4 per half-edge (a quad's diagonal is one entry),
    // and 4 more per vertex once a vertex starts 32 half-edges; counting self-intersections, they
    // let that go before the count takes its own (QvSelfIntersections::count), which is kept for
    // the next call; without, theirs is kept.
    bool check(const QvVector3f* vertices, int numVertices, const int* faces, int numFaces, Figures& figures);
    bool check(const QvIndexedMesh& mesh, Figures& figures);
    // Checks the mesh of an Orv file: the Points and Face4 blocks the export reads, the points
    // placed by placement unless it is null, then taken through stages unless they are null, as
    // the exports take them. False, with figures cleared, when the readers refuse the file or a
    // stage refuses the mesh. The file's arrays are kept for the next call too.
    bool checkOrvFile(const QvString& path, const QvMatrix4f* placement, Figures& figures,
                      const QvMeshStages* stages = nullptr);

    // A triangle of no area as the check counts it: its float cross product (b - a) x (c - a) zero.
    [[gnu::always_inline]] static bool zeroArea(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c)
    {
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        return uy * wz - uz * wy == 0.0f && uz * wx - ux * wz == 0.0f && ux * wy - uy * wx == 0.0f;
    }

private:
    int m_workers;
    bool m_selfIntersections;
    struct Scratch;
    std::unique_ptr<Scratch> m_scratch;
};
