// QvFace4: the rule for the faces of a Face4 array that the writers keep and how they split them
// into triangles, shared by the writers, the live path and orvtool's report.
#pragma once

class QvFace4 {
public:
    // A Face4 entry is four vertex indices, -1 as the fourth making it a triangle. The writers
    // leave out every face this refuses. Forced in line: the binary STL loop calls it per face.
    [[gnu::always_inline]] static bool valid(const int* face, int numVertices)
    {
        // Negative indices wrap to above any count.
        const unsigned n = numVertices > 0 ? static_cast<unsigned>(numVertices) : 0u;
        const auto inside = [n](int i) { return static_cast<unsigned>(i) < n; };
        return inside(face[0]) && inside(face[1]) && inside(face[2]) && (face[3] == -1 || inside(face[3]));
    }
    // The corners a face lists: 3 for a triangle, else 4.
    static int corners(const int* face) { return face[3] == -1 ? 3 : 4; }

    // write(face, i, j, k) for the triangles of the faces kept, in file order: face is the face's
    // index and i, j, k the corners of its triangle. A quad's triangles are corners 0, 1, 2 and
    // 0, 2, 3. The writers' lambdas are forced in line: a call per triangle costs about as much as
    // the triangle.
    template <class Write>
    [[gnu::always_inline]] static void forEachTriangleCorners(int numVertices, const int* faces, int numFaces,
                                                              Write write)
    {
        for (int k = 0; k < numFaces; ++k) {
            const int* f = faces + 4 * k;
            if (!valid(f, numVertices))
                continue;
            write(k, 0, 1, 2);
            if (f[3] != -1)
                write(k, 0, 2, 3);
        }
    }

    // write(a, b, c) with the vertex indices of the same triangles.
    template <class Write>
    [[gnu::always_inline]] static void forEachTriangle(int numVertices, const int* faces, int numFaces, Write write)
    {
        forEachTriangleCorners(
            numVertices, faces, numFaces, [&](int k, int i, int j, int l) __attribute__((always_inline)) {
                const int* f = faces + 4 * k;
                write(f[i], f[j], f[l]);
            });
    }
};
