// QvFace4: the rule for the faces of a Face4 array that the writers keep, shared by both writers,
// the live path and orvtool's report.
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
};
