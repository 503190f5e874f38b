// threemf_bench: the 3MF export against the binary STL export of the same mesh, side by side.
//
// usage: threemf_bench mesh N OUT.orv
//          writes an N x N quad grid whose coordinates use the whole float mantissa, with colours
//        threemf_bench time PLUGIN MESH.orv OUTDIR ROUNDS WORKERS [stl|3mf|both]
//          loads the plug-in, declares the mesh, and times its exports, alternating them; prints
//          the median of each and their ratio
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

#include "QvOrvIO.h"

namespace {

using Entry = float (*)(char*, double, char*, int, char*, int, char**);

int writeMesh(int n, const char* path)
{
    std::vector<float> points;
    std::vector<int32_t> faces;
    std::vector<uint32_t> colours;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = static_cast<float>(i) * 0.0137f + 0.001f * std::sin(static_cast<float>(7 * i + j));
            const float z = static_cast<float>(j) * 0.0131f + 0.001f * std::cos(static_cast<float>(i + 5 * j));
            points.insert(points.end(), {x, 0.3f * std::sin(x * 3.1f) * std::cos(z * 2.3f), z});
            colours.push_back(0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8 & 0xFFFFFFu));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.insert(faces.end(), {a, a + 1, a + n + 2, a + n + 1});
        }
    FILE* f = std::fopen(path, "wb");
    QvOrvIO io;
    bool ok = f && io.writeFileHeader(f) && io.writeBlock(f, QvOrvIO::s_tagPoints, points.size() / 3, points.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagFace4, faces.size() / 4, faces.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagMRGB, colours.size(), colours.data()) &&
              io.writeBlock(f, QvOrvIO::s_tagEnd, 0, nullptr);
    ok = f && std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "mesh") == 0)
        return writeMesh(std::atoi(argv[2]), argv[3]);
    if (argc < 7 || std::strcmp(argv[1], "time") != 0) {
        std::fprintf(stderr, "usage: threemf_bench mesh N OUT.orv | time PLUGIN MESH OUTDIR ROUNDS WORKERS "
                             "[stl|3mf|both|pictures]\n");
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
