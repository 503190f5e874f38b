// make_grid_orv: writes a grid of quads as a mesh exchange file, for the export benchmark.
//
// usage: make_grid_orv N OUT.orv [COPIES]  -- N x N quads ((N+1)^2 vertices); with COPIES the
// grid is split over that many files OUT-1.orv ... OUT-COPIES.orv of the same total size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool put(FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

bool block(FILE* f, int32_t tag, int32_t count, int32_t elementSize, const void* payload)
{
    const int32_t header[4] = {tag, 16 + count * elementSize, count, 0};
    return put(f, header, 16) && put(f, payload, static_cast<size_t>(count) * static_cast<size_t>(elementSize));
}

bool writeGrid(const std::string& path, int n, int rows, int firstRow)
{
    std::vector<float> points;
    std::vector<int32_t> faces;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= n; ++i) {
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
    char head[32] = {'O', 'r', 'v', 'b'};
    const int32_t end[4] = {0, 16, 0, 0};
    bool ok = put(f, head, 32) && block(f, 10001, static_cast<int32_t>(points.size() / 3), 12, points.data()) &&
              block(f, 20001, static_cast<int32_t>(faces.size() / 4), 16, faces.data()) && put(f, end, 16);
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_grid_orv N OUT.orv [COPIES]\n");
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
        return writeGrid(out, n, n, 0) ? 0 : 1;
    const int rows = n / copies;
    const std::string stem = out.size() > 4 ? out.substr(0, out.size() - 4) : out;
    for (int c = 0; c < copies; ++c)
        if (!writeGrid(stem + "-" + std::to_string(c + 1) + ".orv", n, rows, c * rows))
            return 1;
    return 0;
}
