// QvSelfIntersections: the triangles of a mesh that meet another of its triangles other than in
// the corners they share, as mesh tools select self-intersecting faces.
//
// Two triangles meet properly when they have no point in common, or only the corners they share
// and, for two shared corners, the edge between them. Anything more is an intersection: crossing
// triangles, a corner or an edge touching another triangle, coplanar triangles that overlap or
// touch, two triangles folded onto each other across their shared edge, and the same triangle
// twice. Corners are shared by position, not by index, so a seam of doubled vertices is no
// intersection. Triangles without area (a repeated index, corners on one line) and those with a
// coordinate that is not finite take no part: the check counts the first as degenerate.
//
// The triangles are read as the check reads them (QvFace4: the faces kept, a quad a, b, c, d the
// triangles a, b, c and a, c, d), ordered along a Morton curve of their boxes' centres and packed
// into a tree of boxes, eight to a node; each leaf's triangles are tested against each other and
// against those of the leaves after it whose boxes touch, pair by pair where the triangles' own
// boxes touch. Every decision is exact, over the float coordinates as given (QvOrientation), so
// the count does not depend on the workers or on the order of the faces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "QvVector3f.h"

class QvSelfIntersections {
public:
    // workers: the threads a count runs on, the calling one among them (0 or 1: that one alone).
    explicit QvSelfIntersections(int workers = 0);
    ~QvSelfIntersections();
    QvSelfIntersections(const QvSelfIntersections&) = delete;
    QvSelfIntersections& operator=(const QvSelfIntersections&) = delete;

    // The triangles of numFaces faces of four indices each (the fourth -1 for a triangle) over
    // numVertices vertices that intersect another. The working memory is kept for the next call:
    // about 7.5 bytes per triangle (its number in tree order, its mark, the nodes' boxes); during
    // the call, a byte a face and the buckets' counts while the order is made, and each worker's
    // last 128 leaves read (about 120 KB).
    uint64_t count(const QvVector3f* vertices, int numVertices, const int* faces, int numFaces);

    // Whether triangles t and u (three corners each, neither of them without area) intersect.
    static bool intersect(const QvVector3f* t, const QvVector3f* u);
    // Whether a triangle takes no part: a coordinate not finite, or its corners on one line.
    static bool withoutArea(const QvVector3f* t);

private:
    int m_workers;
    struct Scratch;
    std::unique_ptr<Scratch> m_scratch;
};
