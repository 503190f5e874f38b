// make_torus_orv: writes a closed torus of quads as a mesh exchange file, for the print check's
// benchmark: every coordinate uses the whole float mantissa, and the mesh is printable.
// With --holes, square patches of 5 x 5 to 50 x 50 quads (holes of 20 to 200 edges), apart from
// one another, are left out until 1% of the quads are: a mesh for the repair's benchmark.
//
// usage: make_torus_orv [--holes] N OUT.orv  -- N x N quads (N^2 vertices, 2 N^2 triangles, 3 N^2
//        edges)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QvOrvIO.h"

int main(int argc, char** argv)
{
    const bool holes = argc == 4 && std::string(argv[1]) == "--holes";
    if (holes)
        ++argv, --argc;
    const int n = argc == 3 ? std::atoi(argv[1]) : 0;
    if (n < 3 || n > 10000 || (holes && n < 120)) {
        std::fprintf(stderr, "usage: make_torus_orv [--holes] N OUT.orv   (3 <= N <= 10000, 120 with --holes)\n");
        return 2;
    }
    // The patches, one to a cell of 60 x 60 quads, their sides in a spread of 5 to 50.
    std::vector<char> out(static_cast<size_t>(n) * n, 0);
    const int cells = n / 60;
    for (int h = 0, removed = 0; holes && removed * 100 < n * n && h < cells * cells; ++h) {
        const int k = 5 + (h * 17) % 46;
        const int i0 = (h % cells) * 60 + 5, j0 = (h / cells) * 60 + 5;
        for (int i = i0; i < i0 + k; ++i)
            for (int j = j0; j < j0 + k; ++j)
                out[static_cast<size_t>(i) * n + j] = 1;
        removed += k * k;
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
            if (!out[static_cast<size_t>(i) * n + j])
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
