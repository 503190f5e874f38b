// threemf_bench: the 3MF export against the binary STL export of the same mesh, side by side.
//
// usage: threemf_bench mesh N OUT.orv
//          writes an N x N quad grid whose coordinates use the whole float mantissa, with colours
//        threemf_bench time PLUGIN MESH.orv OUTDIR ROUNDS WORKERS [stl|3mf|both|pictures|filaments]
//          loads the plug-in, declares the mesh, and times its exports, alternating them; prints
//          the median of each and their ratio
//        threemf_bench deflate MODEL.xml ROUNDS WORKERS
//          compresses a model text as the export does (its level, window and piece size) and
//          prints the median time: what the package costs before any text is made
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "Qv3MFExport.h"
#include "QvOrvIO.h"
#include "QvParallelDeflate.h"

namespace {

using Entry = float (*)(char*, double, char*, int, char*, int, char**);

// Vertices are stored row by row, n + 1 to a row, so the quad at column i of row j starts at j *
// (n + 1) + i. With n = 2, the quad at j = 1, i = 0 gets the corners 3, 4, 7, 6. There is one
// colour for each vertex, in vertex order.
int writeMesh(int n, const char* path)
{
    std::vector<float> points;
    std::vector<int32_t> faces;
    std::vector<uint32_t> colours;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // The ripple moves neighbouring vertices by at most 0.002 relative to each other, well
            // below the step of 0.0137, so x still rises along a row and the quads do not fold
            // over.
            const float x = static_cast<float>(i) * 0.0137f + 0.001f * std::sin(static_cast<float>(7 * i + j));
            const float z = static_cast<float>(j) * 0.0131f + 0.001f * std::cos(static_cast<float>(i + 5 * j));
            points.insert(points.end(), {x, 0.3f * std::sin(x * 3.1f) * std::cos(z * 2.3f), z});
            // The product wraps in unsigned arithmetic, and its upper 24 bits become the colour
            // below a top byte of 0xFF. For i = 1 this gives 0xFF9E3779. The colour depends on i
            // alone, so every row repeats the same sequence.
            colours.push_back(0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8 & 0xFFFFFFu));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.insert(faces.end(), {a, a + 1, a + n + 2, a + n + 1});
        }
    FILE* f = std::fopen(path, "wb");
    QvOrvIO io;
    // The && chain stops at the first failure, including a failed fopen, so no block is written to
    // a null file or after a broken one.
    bool ok = f && io.writeFileHeader(f) && io.writeBlock(f, QvOrvIO::s_tagPoints, points.size() / 3, points.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagFace4, faces.size() / 4, faces.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagMRGB, colours.size(), colours.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagEnd, 0, nullptr);
    // fclose comes before ok in the condition so that the file is closed even when a block failed.
    // Its result counts too, because buffered data may only reach the disk here.
    ok = f && std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}

// Sorts its own copy, so the caller's order is kept. With an even count it takes the upper of the
// two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The model text given, in pieces of the export's size, through the export's deflate.
int timeDeflate(const char* path, int rounds, int workers)
{
    FILE* f = std::fopen(path, "rb");
    std::vector<char> text;
    if (f) {
        char block[1 << 16];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            text.insert(text.end(), block, block + n);
        std::fclose(f);
    }
    if (text.empty()) {
        std::fprintf(stderr, "threemf_bench: cannot read %s\n", path);
        return 1;
    }
    // About a piece of faces' text, as the export composes them.
    constexpr size_t piece = 1 << 20;
    const size_t count = (text.size() + piece - 1) / piece;
    std::vector<double> times;
    size_t compressed = 0;
    for (int r = 0; r < rounds; ++r) {
        compressed = 0;
        const auto start = std::chrono::steady_clock::now();
        QvParallelDeflate deflate(Qv3MFExport::s_modelLevel, Qv3MFExport::s_modelHistoryBits, workers,
                                  [&](const unsigned char*, size_t n) { compressed += n; });
        const auto result = deflate.pieces(count, piece, [&](size_t k, char* at) {
            const size_t n = std::min(piece, text.size() - k * piece);
            std::memcpy(at, text.data() + k * piece, n);
            return at + n;
        });
        if (result != QvParallelDeflate::Result::done || !deflate.finish()) {
            std::fprintf(stderr, "threemf_bench: deflate failed\n");
            return 1;
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("workers %d: deflate of %zu bytes of model text %.3f s, %zu bytes (medians of %d)\n", workers,
                text.size(), median(times), compressed, rounds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "mesh") == 0)
        return writeMesh(std::atoi(argv[2]), argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "deflate") == 0)
        return timeDeflate(argv[2], std::max(1, std::atoi(argv[3])), std::atoi(argv[4]));
    if (argc < 7 || std::strcmp(argv[1], "time") != 0) {
        std::fprintf(stderr, "usage: threemf_bench mesh N OUT.orv | time PLUGIN MESH OUTDIR ROUNDS WORKERS "
                             "[stl|3mf|both|pictures|filaments] | deflate MODEL.xml ROUNDS WORKERS\n");
        return 2;
    }
    void* plugin = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "threemf_bench: %s\n", dlerror());
        return 1;
    }
    const auto entry = [&](const char* name) {
        Entry e = reinterpret_cast<Entry>(dlsym(plugin, name));
        if (!e) {
            std::fprintf(stderr, "threemf_bench: no entry point %s\n", name);
            std::exit(1);
        }
        return e;
    };
    const auto call = [](Entry e, std::string text, double value = 0) {
        return e(text.data(), value, nullptr, 0, nullptr, 0, nullptr);
    };
    call(entry("DeclareWorkerThreads"), "", std::atof(argv[6]));
    const std::string mode = argc > 7 ? argv[7] : "both";
    const std::string out = argv[4];
    const int rounds = std::max(1, std::atoi(argv[5]));
    call(entry("DeclareHeight"), "", 100.0);
    call(entry("DeclareExportVertexColors"), "yes");
    call(entry("StartDeclareOrvFiles"), "");
    call(entry("AddOneOrvFile"), argv[3]);
    call(entry("SetTextureFileNameForLastOrv"), "");
    const Entry stl = entry("ExportSTLAllDeclaredOrv"), threeMF = entry("Export3MFAllDeclaredOrv");
    std::vector<double> stlTimes, threeMFTimes;
    // Each export writes a new file, as bench/export_bench.sh times them: replacing the last
    // round's file would time the release of its pages too.
    const auto timed = [&](Entry e, const std::string& path, std::vector<double>& times) {
        std::remove(path.c_str());
        const auto start = std::chrono::steady_clock::now();
        if (call(e, path) != 0.0f) {
            std::fprintf(stderr, "threemf_bench: export to %s failed\n", path.c_str());
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    if (mode == "filaments") {
        // The package plain, painted with 4 filaments, painted with 8 given and with 8 chosen from
        // the scene: the choice costs what the chosen package takes beyond the given one.
        const Entry filaments = entry("DeclareFilaments");
        const char* const four = "#d01010 #f0f0f0 #202020 #1060d0";
        const char* const eight = "#d01010 #f0f0f0 #202020 #1060d0 #10d010 #d0d010 #d010d0 #10d0d0";
        std::vector<double> fourTimes, eightTimes, chosenTimes;
        for (int r = 0; r < rounds; ++r) {
            timed(stl, out + "/bench.stl", stlTimes);
            call(filaments, "", 0);
            timed(threeMF, out + "/plain.3mf", threeMFTimes);
            call(filaments, four);
            timed(threeMF, out + "/four.3mf", fourTimes);
            call(filaments, eight);
            timed(threeMF, out + "/eight.3mf", eightTimes);
            filaments(nullptr, 8, nullptr, 0, nullptr, 0, nullptr);
            timed(threeMF, out + "/chosen.3mf", chosenTimes);
        }
        call(filaments, "", 0);
        const double choice = median(chosenTimes) - median(eightTimes);
        std::printf("workers %d: binary STL %.3f s, 3MF %.3f s, with 4 filaments %.3f s (ratio %.2f), with 8 %.3f s, "
                    "with 8 chosen %.3f s (the choice %.3f s, ratio to binary STL %.2f) (medians of %d)\n",
                    std::atoi(argv[6]), median(stlTimes), median(threeMFTimes), median(fourTimes),
                    median(fourTimes) / median(threeMFTimes), median(eightTimes), median(chosenTimes), choice,
                    choice / median(stlTimes), rounds);
        return 0;
    }
    if (mode == "pictures") {
        // The package with and without its thumbnail, and the preview alone, round by round beside
        // the binary STL export.
        const Entry thumbnail = entry("DeclareThumbnail"), preview = entry("ExportPreviewAllDeclaredOrv");
        std::vector<double> plainTimes, previewTimes;
        for (int r = 0; r < rounds; ++r) {
            timed(stl, out + "/bench.stl", stlTimes);
            call(thumbnail, "", 1);
            timed(threeMF, out + "/bench.3mf", threeMFTimes);
            call(thumbnail, "", 0);
            timed(threeMF, out + "/plain.3mf", plainTimes);
            timed(preview, out + "/preview.png", previewTimes);
        }
        std::printf("workers %d: binary STL %.3f s, 3MF %.3f s (ratio %.2f), without its thumbnail %.3f s (thumbnail "
                    "ratio %.2f), 512-pixel preview %.3f s (ratio to binary STL %.2f) (medians of %d)\n",
                    std::atoi(argv[6]), median(stlTimes), median(threeMFTimes), median(threeMFTimes) / median(stlTimes),
                    median(plainTimes), median(threeMFTimes) / median(plainTimes), median(previewTimes),
                    median(previewTimes) / median(stlTimes), rounds);
        return 0;
    }
    for (int r = 0; r < rounds; ++r) {
        if (mode != "3mf")
            timed(stl, out + "/bench.stl", stlTimes);
        if (mode != "stl")
            timed(threeMF, out + "/bench.3mf", threeMFTimes);
    }
    if (mode == "both")
        std::printf("workers %d: binary STL %.3f s, 3MF %.3f s, ratio %.2f (medians of %d)\n", std::atoi(argv[6]),
                    median(stlTimes), median(threeMFTimes), median(threeMFTimes) / median(stlTimes), rounds);
    return 0;
}
