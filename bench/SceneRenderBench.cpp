// The scene's picture: a 256-pixel thumbnail and a 512-pixel preview of a 2,000,000-triangle
// grid displaced by waves (coordinates using the whole float mantissa), placed as the 3MF export
// places it, on the calling thread alone and on every CPU.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#include "QvSceneRender.h"
#include "QvThreads.h"

namespace {

struct Grid {
    std::vector<QvVector3f> vertices;
    std::vector<int> faces;
    BBox box;

    explicit Grid(int n)
    {
        vertices.reserve(static_cast<size_t>(n + 1) * (n + 1));
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const double u = static_cast<double>(i) / n, v = static_cast<double>(j) / n;
                const double h = std::sin(17.0 * u + 3.0 * v) * std::cos(11.0 * v - 5.0 * u);
                vertices.push_back(QvVector3f(static_cast<float>(100.0 * u + 1.5 * h),
                                              static_cast<float>(100.0 * v - 1.0 * h),
                                              static_cast<float>(10.0 + 10.0 * h)));
            }
        faces.reserve(4 * static_cast<size_t>(n) * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i;
                faces.insert(faces.end(), {a, a + 1, a + n + 2, a + n + 1});
            }
        box.add(vertices.data(), vertices.size());
    }
};

const Grid& grid()
{
    static const Grid g(1000);
    return g;
}

// Arguments: the picture's side, and the workers (-1: one per CPU).
void BM_ScenePicture(benchmark::State& state)
{
    const Grid& g = grid();
    const int size = static_cast<int>(state.range(0));
    const int workers = state.range(1) < 0 ? QvThreads::processors() : static_cast<int>(state.range(1));
    for (auto _ : state) {
        QvSceneRender render(size, g.box, workers);
        benchmark::DoNotOptimize(render.addMesh(g.vertices.data(), static_cast<int>(g.vertices.size()), g.faces.data(),
                                                static_cast<int>(g.faces.size() / 4), nullptr, nullptr, nullptr));
        QvImage picture = render.picture();
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    state.SetLabel(std::to_string(workers) + " workers");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.faces.size() / 2));
}

} // namespace

BENCHMARK(BM_ScenePicture)
    ->ArgNames({"size", "workers"})
    ->ArgsProduct({{256, 512}, {0, -1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
