// IntersectingMeshes: the meshes, built from exactly representable corners.
#include "IntersectingMeshes.h"

#include <cmath>
#include <numbers>

void IntersectingMesh::append(const IntersectingMesh& other)
{
    const int shift = static_cast<int>(points.size());
    points.insert(points.end(), other.points.begin(), other.points.end());
    for (std::array<int32_t, 4> f : other.faces) {
        for (int k = 0; k < 4; ++k)
            if (k < 3 || f[3] != -1)
                f[k] += shift;
        faces.push_back(f);
    }
    intersecting += other.intersecting;
}

namespace IntersectingMeshes {

IntersectingMesh box(const QvVector3f& lo, const QvVector3f& hi)
{
    IntersectingMesh m{"box", {}, {}, 0};
    for (int k = 0; k < 8; ++k)
        m.points.push_back(QvVector3f(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z));
    // Each side's quad counter-clockwise seen from outside, split into two triangles.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides) {
        m.faces.push_back({s[0], s[1], s[2], -1});
        m.faces.push_back({s[0], s[2], s[3], -1});
    }
    return m;
}

IntersectingMesh interpenetratingBoxes()
{
    IntersectingMesh m = box({0, 0, 0}, {1, 1, 1});
    m.append(box({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));
    m.name = "interpenetrating boxes";
    m.intersecting = 12;
    return m;
}

IntersectingMesh foldedSheet()
{
    // The strip's profile in x and z, one unit wide along y: flat from x = 0 to 3, back up to
    // x = 2.25 and down through the flat part at x = 1.75, inside its second quad.
    const float profile[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2.25f, 0.5f}, {1.25f, -0.5f}};
    IntersectingMesh m{"folded sheet", {}, {}, 4};
    for (const auto& p : profile) {
        m.points.push_back(QvVector3f(p[0], 0, p[1]));
        m.points.push_back(QvVector3f(p[0], 1, p[1]));
    }
    for (int i = 0; i + 1 < 6; ++i)
        m.faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    return m;
}

IntersectingMesh torus(int n, int m)
{
    IntersectingMesh t{"torus", {}, {}, 0};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const double u = 2 * std::numbers::pi * i / n, v = 2 * std::numbers::pi * j / m;
            const double r = 1 + 0.35 * std::cos(v);
            t.points.push_back(QvVector3f(static_cast<float>(r * std::cos(u)), static_cast<float>(0.35 * std::sin(v)),
                                          static_cast<float>(r * std::sin(u))));
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const int i1 = (i + 1) % n, j1 = (j + 1) % m;
            t.faces.push_back({i * m + j, i * m + j1, i1 * m + j1, i1 * m + j});
        }
    return t;
}

std::vector<IntersectingMesh> table()
{
    return {interpenetratingBoxes(), foldedSheet(), torus(48, 24)};
}

} // namespace IntersectingMeshes
