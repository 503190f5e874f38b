// make_grid_orv: writes a grid of quads as a mesh exchange file, for the export benchmark.
//
// usage: make_grid_orv [--displaced] N OUT.orv [COPIES]  -- N x N quads ((N+1)^2 vertices); with
// COPIES the grid is split over that many files OUT-1.orv ... OUT-COPIES.orv of the same total
// size. The plain grid has coordinates that are small integers or quarters; --displaced gives a
// unit grid displaced by waves, whose coordinates use the whole float mantissa as sculpted
// meshes' do.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QvOrvIO.h"

namespace {

bool writeGrid(const std::string& path, int n, int rows, int firstRow, bool displaced)
{
    std::vector<float> points;
    std::vector<int32_t> faces;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= n; ++i) {
            if (displaced) {
                const double u = static_cast<double>(i) / n, v = static_cast<double>(firstRow + j) / n;
                const double h = 0.1 * std::sin(17.0 * u + 3.0 * v) * std::cos(11.0 * v - 5.0 * u);
                points.insert(points.end(), {static_cast<float>(2.0 * u - 1.0 + 0.3 * h), static_cast<float>(h),
                                             static_cast<float>(2.0 * v - 1.0 - 0.2 * h)});
                continue;
            }
            const float x = static_cast<float>(i), z = static_cast<float>(firstRow + j);
            points.insert(points.end(), {x, 0.25f * static_cast<float>((i * 7 + j * 3) % 11), z});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.insert(faces.end(), {a, a + 1, a + n + 2, a + n + 1});
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    QvOrvIO io;
    bool ok = io.writeFileHeader(f) && io.writeBlock(f, QvOrvIO::s_tagPoints, points.size() / 3, points.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagFace4, faces.size() / 4, faces.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagEnd, 0, nullptr);
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const bool displaced = argc > 1 && std::string(argv[1]) == "--displaced";
    if (displaced) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_grid_orv [--displaced] N OUT.orv [COPIES]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int copies = argc > 3 ? std::atoi(argv[3]) : 0;
    if (n < 1 || copies < 0 || (copies > 0 && n % copies != 0)) {
        std::fprintf(stderr, "make_grid_orv: N must be positive and a multiple of COPIES\n");
        return 2;
    }
    const std::string out = argv[2];
    if (copies == 0)
        return writeGrid(out, n, n, 0, displaced) ? 0 : 1;
    const int rows = n / copies;
    const std::string stem = out.size() > 4 ? out.substr(0, out.size() - 4) : out;
    for (int c = 0; c < copies; ++c)
        if (!writeGrid(stem + "-" + std::to_string(c + 1) + ".orv", n, rows, c * rows, displaced))
            return 1;
    return 0;
}
