// Throughput of the writers: triangles per second for binary STL, ASCII STL and VRML.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "QvSTLExport.h"
#include "QvVRMLExport.h"

namespace {

// A grid of n x n quads with texture coordinates, placed by a scale about a centre.
struct Grid {
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    QvMatrix4f matrix;

    // Fills vertices row by row and gives the uvs one entry for each face corner, parallel to
    // faces, not one for each vertex.
    explicit Grid(int n)
    {
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                vertices.push_back(QvVector3f(0.37f * i, 0.11f * (i ^ j), 0.53f * j));
        // The height uses i ^ j, the bitwise exclusive or, so it jumps unevenly between
        // neighbours: i = 5, j = 3 gives 6 * 0.11 = 0.66. All four corners of a quad get the same
        // texture coordinate, that of its first corner.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i;
                faces.insert(faces.end(), {a, a + 1, a + n + 2, a + n + 1});
                for (int c = 0; c < 4; ++c)
                    uvs.push_back(QvVector2f(static_cast<float>(i) / n, static_cast<float>(j) / n));
            }
        matrix.setScale(QvVector3f(1.7f, 1.7f, 1.7f), QvVector3f(3.0f, 1.0f, 2.0f));
    }
};

// Built on the first call and shared by every benchmark after that: 501 * 501 = 251001 vertices
// and 250000 quads.
const Grid& grid()
{
    static const Grid g(500);
    return g;
}

// The process id keeps two benchmark runs at the same time from writing to the same file.
std::string outputPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/qv-writers-bench." + std::to_string(getpid());
}

void stl(benchmark::State& state, bool binary)
{
    const Grid& g = grid();
    // The writer gets working copies, so the shared grid stays as built. They are made once,
    // before the loop, and are not timed.
    QvArray<QvVector3f> vertices = g.vertices;
    QvArray<int> faces = g.faces;
    const std::string path = outputPath();
    // Each iteration creates a new writer and exports to the same path, so opening and finishing
    // the file are part of the measured time.
    for (auto _ : state) {
        QvSTLExport writer;
        writer.m_matrix = g.matrix;
        writer.m_useMatrix = true;
        writer.startExportYMeshes(path.c_str(), binary);
        writer.writeYMesh(vertices, faces);
        benchmark::DoNotOptimize(writer.endExportYMeshes());
    }
    unlink(path.c_str());
    // Four indices make a quad and a quad makes two triangles, hence size / 2: 1000000 indices
    // count as 500000 triangles.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.faces.size() / 2));
}

void BM_BinarySTL(benchmark::State& state)
{
    stl(state, true);
}
void BM_AsciiSTL(benchmark::State& state)
{
    stl(state, false);
}

void BM_VRML(benchmark::State& state)
{
    const Grid& g = grid();
    const std::string path = outputPath();
    for (auto _ : state) {
        QvVRMLExport writer;
        writer.m_matrix = g.matrix;
        writer.m_useMatrix = true;
        writer.startExportYMeshes(path.c_str());
        // Unlike the STL runs, this one also passes texture coordinates and a texture name, so its
        // rate includes writing them.
        writer.writeYMesh(g.vertices, g.faces, g.uvs, "grid.jpg", nullptr);
        benchmark::DoNotOptimize(writer.endExportYMeshes());
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.faces.size() / 2));
}

} // namespace

BENCHMARK(BM_BinarySTL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiSTL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VRML)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
