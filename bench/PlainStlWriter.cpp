// plain_stl_writer: the yardstick for the binary export's speed. It reads the first two blocks
// of a mesh file as make_grid_orv lays them out (points, then faces), computes the normals and
// writes binary STL records in 1 MiB blocks: no placement pass, no transform, no checks, no
// temporary file. What the plug-in does on top of this is what its ratio to cp pays for.
//
// usage: plain_stl_writer IN.orv OUT.stl
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Point {
    float x, y, z;
};

bool readBlock(FILE* in, int32_t& count, std::vector<char>& payload, int elementSize)
{
    int32_t header[4];
    if (std::fread(header, 4, 4, in) != 4 || header[2] < 0)
        return false;
    count = header[2];
    payload.resize(static_cast<size_t>(count) * static_cast<size_t>(elementSize));
    return std::fread(payload.data(), 1, payload.size(), in) == payload.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: plain_stl_writer IN.orv OUT.stl\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    char fileHeader[32];
    int32_t numPoints = 0, numFaces = 0;
    std::vector<char> points, faces;
    if (!in || std::fread(fileHeader, 1, 32, in) != 32 || !readBlock(in, numPoints, points, 12) ||
        !readBlock(in, numFaces, faces, 16)) {
        std::fprintf(stderr, "plain_stl_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::fclose(in);
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "plain_stl_writer: cannot create %s\n", argv[2]);
        return 1;
    }
    std::vector<char> buffer(1 << 20);
    size_t used = 84;
    std::memset(buffer.data(), ' ', 80);
    uint32_t triangles = 0;
    const Point* v = reinterpret_cast<const Point*>(points.data());
    const auto triangle = [&](const Point& a, const Point& b, const Point& c) {
        if (buffer.size() - used < 50) {
            std::fwrite(buffer.data(), 1, used, out);
            used = 0;
        }
        const Point u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - b.x, c.y - b.y, c.z - b.z};
        Point n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length >= 1e-24f)
            n = {n.x / length, n.y / length, n.z / length};
        char* record = buffer.data() + used;
        std::memcpy(record, &n, 12);
        std::memcpy(record + 12, &a, 12);
        std::memcpy(record + 24, &b, 12);
        std::memcpy(record + 36, &c, 12);
        record[48] = record[49] = ' ';
        used += 50;
        ++triangles;
    };
    for (int32_t k = 0; k < numFaces; ++k) {
        int32_t f[4];
        std::memcpy(f, faces.data() + 16 * static_cast<size_t>(k), 16);
        triangle(v[f[0]], v[f[1]], v[f[2]]);
        if (f[3] != -1)
            triangle(v[f[0]], v[f[2]], v[f[3]]);
    }
    bool ok = std::fwrite(buffer.data(), 1, used, out) == used;
    ok = std::fseek(out, 80, SEEK_SET) == 0 && std::fwrite(&triangles, 4, 1, out) == 1 && ok;
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
