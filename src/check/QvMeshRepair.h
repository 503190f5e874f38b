// QvMeshRepair: mends a placed mesh so that the print check finds it closed, manifold and
// outward, in six counted steps:
//   1. corners with equal coordinates (0 and -0 equal) become one vertex;
//   2. triangles that repeat an index are dropped, and zero-area triangles removed without
//      opening the surface: a cap (its third corner on its long edge) by flipping that edge into
//      the neighbour across it, a needle (two corners all but equal) by joining its short edge;
//   3. of triangles with the same corners, one kept when they face the same way, and a pair
//      facing opposite ways (an internal wall) dropped;
//   4. edges used by three or more triangles split into pairs (the uses of one shell together
//      first), and every vertex split so that its triangles make one fan, a disc or half-disc;
//   5. each shell wound consistently (the fewer triangles turned), then outward: its volume
//      positive, or negative for a shell inside an odd number of others (a cavity); the other
//      way round under a mirroring placement;
//   6. every hole filled: a loop of up to s_maxTableLoop edges by its minimum-area
//      triangulation that adds no flat triangle and no edge the mesh has, a longer one by
//      triangulations of its stretches round a new vertex at its centre; once the tables have
//      spent s_tableBudget steps, the loops left (but triangles) are fanned round their centre.
// Self-intersections are not removed.
//
// The mesh is read as the check and the writers read it: a face QvFace4::valid refuses is left
// out, and a quad a, b, c, d becomes the triangles a, b, c and a, c, d. A mesh the check finds
// sound (no open, non-manifold or flipped edge, no degenerate triangle, a positive volume) is
// left exactly as it is, so its output bytes do not change. Any other comes out as triangles
// (fourth index -1), its vertices that no triangle uses dropped. Kept corners keep their texture
// coordinates and vertices their colours; a new triangle's corner takes the coordinates of a
// corner at its vertex, and a new vertex those of the nearest vertex of its loop and its colour.
// Texture coordinates not one UV4 per face, or colours not one per vertex, are dropped, since
// the writers would not write them anyway.
//
// Near linear: a hash table for the weld, counting sorts by vertex of the triangles (for the
// duplicates), of the half-edges and of the corners, a union-find over each vertex's corners for
// its fans, a cursor a direction for the uses of a crowded edge and a walk for the shells; only
// the loops' tables grow with the square (and cube) of a loop's length, which s_maxTableLoop
// bounds. The soundness test is the check's, without its self-intersections.
// Step 5 tests a shell against another only when its box lies in the other's, found through a
// tree of the shells' boxes; the boxes compared and the triangles visited are bounded by
// shellBudget, past which the shells left are taken as inside none (wound outward). The workers
// take the chunks of each pass that can be split; the result is the same whatever their number.
#pragma once

#include <cstdint>

struct QvIndexedMesh;

class QvMeshRepair {
public:
    // What each step did.
    struct Counts {
        // Vertices joined to an equal one (step 1).
        uint64_t welded = 0;
        // Triangles removed as degenerate: a repeated index, a cap, a needle and the triangles
        // its joined edge flattens (step 2).
        uint64_t degenerate = 0;
        // Triangles removed as copies or internal walls (step 3).
        uint64_t duplicates = 0;
        // Vertices added by splitting edges and fans (step 4).
        uint64_t splits = 0;
        // Triangles of the mesh turned round (step 5).
        uint64_t turned = 0;
        // Holes filled and the triangles that filled them (step 6).
        uint64_t holes = 0;
        uint64_t added = 0;

        void add(const Counts& other);
    };

    // The longest loop triangulated as a whole; the table takes about 10 bytes per pair of its
    // vertices.
    static constexpr int s_maxTableLoop = 300;

    // workers: the threads a repair runs on, the calling one among them (0 or 1: that one alone).
    // mirrored: the mesh was placed by a mirroring placement, which writers undo by their own
    // rules (the 3MF writer reverses every triangle): sound and outward then mean a negative
    // volume, as a sound mesh comes out of such a placement.
    explicit QvMeshRepair(int workers = 0, bool mirrored = false) : m_workers(workers), m_mirrored(mirrored) {}

    // Repairs mesh in place and counts what was done. False, the mesh and counts left as they
    // were, for a mesh larger than the check takes (QvMeshCheck::s_maxFaces faces).
    bool repair(QvIndexedMesh& mesh, Counts& counts);

    // What the last repair's step 5 spent finding the shells inside others: the boxes it
    // compared and the triangles whose solid angles it summed; and what step 6's tables spent
    // (about n^3 / 6 steps for a loop or stretch of n edges).
    struct Effort {
        uint64_t boxes = 0;
        uint64_t triangles = 0;
        uint64_t tables = 0;
    };
    const Effort& effort() const { return m_effort; }
    // The most boxes and triangles step 5 spends on a mesh of that many triangles.
    static constexpr uint64_t shellBudget(uint64_t triangles) { return 32 * triangles + 65536; }
    // The most table steps step 6 spends (some seconds of one thread): the loops past it, in
    // their order, are fanned round a new vertex at their centre instead, so that a mesh of many
    // long holes cannot hold the host for minutes.
    static constexpr uint64_t s_tableBudget = uint64_t(1) << 28;
    // For the tests: a smaller table budget.
    void setTableBudget(uint64_t steps) { m_tableBudget = steps; }

private:
    int m_workers;
    bool m_mirrored;
    Effort m_effort;
    uint64_t m_tableBudget = s_tableBudget;
};
