// Number texts per second: %g and %f of floats as the writers print them, against snprintf.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "QvNumberText.h"

namespace {

// Components of unit normals in every direction, and coordinates of a model some units across.
std::vector<float> normals()
{
    // The fixed seed gives the same values on every run and in every benchmark that calls this, so
    // formatG and snprintf are timed on identical input.
    std::mt19937 random(3);
    std::normal_distribution<float> gauss;
    std::vector<float> values;
    for (int i = 0; i < 100000; ++i) {
        const float x = gauss(random), y = gauss(random), z = gauss(random);
        // Three independent Gaussian components divided by their length give directions spread
        // evenly over the sphere. The 100000 vectors yield 300000 floats, as many as coordinates()
        // returns.
        const float length = std::sqrt(x * x + y * y + z * z);
        values.insert(values.end(), {x / length, y / length, z / length});
    }
    return values;
}

std::vector<float> coordinates()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-250.0f, 250.0f);
    std::vector<float> values(300000);
    for (float& v : values)
        v = spread(random);
    return values;
}

// Format is a template argument, so the call target is known at compile time. The caller builds
// the values before the timing loop starts, which keeps random number generation out of the
// result.
template <size_t (*Format)(float, char*)>
void formatter(benchmark::State& state, const std::vector<float>& values)
{
    char buffer[64];
    for (auto _ : state)
        for (float v : values) {
            // Marking the returned length as used keeps the optimizer from dropping the call as
            // dead code.
            benchmark::DoNotOptimize(Format(v, buffer));
            benchmark::ClobberMemory();
        }
    // One item is one float, so the reported rate is numbers per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

size_t printfG(float v, char* buffer)
{
    return static_cast<size_t>(std::snprintf(buffer, 64, "%g", v));
}
// The 64 bytes match the buffer in formatter and hold any finite float: the longest %f text has a
// sign, 39 digits, a point and 6 decimals, 47 characters and the terminator.
size_t printfF(float v, char* buffer)
{
    return static_cast<size_t>(std::snprintf(buffer, 64, "%f", v));
}

void BM_FormatG_Normals(benchmark::State& state)
{
    formatter<QvNumberText::formatG>(state, normals());
}
void BM_FormatG_Coordinates(benchmark::State& state)
{
    formatter<QvNumberText::formatG>(state, coordinates());
}
void BM_FormatF_Coordinates(benchmark::State& state)
{
    formatter<QvNumberText::formatF>(state, coordinates());
}
void BM_PrintfG_Normals(benchmark::State& state)
{
    formatter<printfG>(state, normals());
}
void BM_PrintfF_Coordinates(benchmark::State& state)
{
    formatter<printfF>(state, coordinates());
}

} // namespace

BENCHMARK(BM_FormatG_Normals);
BENCHMARK(BM_FormatG_Coordinates);
BENCHMARK(BM_FormatF_Coordinates);
BENCHMARK(BM_PrintfG_Normals);
BENCHMARK(BM_PrintfF_Coordinates);
BENCHMARK_MAIN();
