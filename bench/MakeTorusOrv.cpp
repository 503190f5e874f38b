// make_torus_orv: writes a closed torus of quads as a mesh exchange file, for the print check's
// benchmark: every coordinate uses the whole float mantissa, and the mesh is printable.
//
// usage: make_torus_orv N OUT.orv  -- N x N quads (N^2 vertices, 2 N^2 triangles, 3 N^2 edges)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QvOrvIO.h"

int main(int argc, char** argv)
{
    const int n = argc == 3 ? std::atoi(argv[1]) : 0;
    if (n < 3 || n > 10000) {
        std::fprintf(stderr, "usage: make_torus_orv N OUT.orv   (3 <= N <= 10000)\n");
        return 2;
    }
    const double pi = 3.14159265358979323846;
    std::vector<float> points;
    points.reserve(3 * static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i) {
        const double u = 2 * pi * i / n;
        for (int j = 0; j < n; ++j) {
            const double v = 2 * pi * j / n;
            const double d = 10.3 + 3.7 * std::cos(v);
            points.insert(points.end(), {static_cast<float>(d * std::cos(u)), static_cast<float>(3.7 * std::sin(v)),
                                         static_cast<float>(d * std::sin(u))});
        }
    }
    const auto at = [n](int i, int j) { return (i % n) * n + j % n; };
    std::vector<int32_t> faces;
    faces.reserve(4 * static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            faces.insert(faces.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
    FILE* f = std::fopen(argv[2], "wb");
    if (!f)
        return 1;
    QvOrvIO io;
    bool ok = io.writeFileHeader(f) && io.writeBlock(f, QvOrvIO::s_tagPoints, points.size() / 3, points.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagFace4, faces.size() / 4, faces.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagEnd, 0, nullptr);
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}
