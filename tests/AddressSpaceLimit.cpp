// Exports with workers under an address-space limit (RLIMIT_AS, ulimit -v): wherever an export
// succeeds without workers it succeeds with them, into the same bytes. Threads take address space
// (a stack, and the malloc arena glibc reserves for each, 64 MiB), so the workers start only as
// far as they leave room, and what a worker could not do the calling thread does.
//
// Built into the release tests alone: the sanitizers reserve terabytes of shadow memory and cannot
// run under such a limit (tests/CMakeLists.txt leaves this file out of the sanitized build).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Command.h"
#include "OrvFileBuilder.h"
#include "TempDir.h"

namespace {

// A coloured grid of n x n quads, displaced so that its numbers take many digits.
std::string grid(const TempDir& dir, int n)
{
    std::vector<QvVector3f> points;
    std::vector<uint32_t> colours;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            points.push_back({static_cast<float>(i) / 7.0f, static_cast<float>((i * 13 + j * 7) % 17) / 9.0f,
                              static_cast<float>(j) / 3.0f});
            colours.push_back(0xff000000u | static_cast<uint32_t>(i * 2654435761u + j));
        }
    std::vector<std::array<int32_t, 4>> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    const std::string path = dir.file("grid.orv");
    OrvFileBuilder().points(points).face4(faces).mrgb(colours).end().writeTo(path);
    return path;
}

// yhost export under a limit of megabytes MB, on threads workers (0: none); its exit status.
int exportUnder(int megabytes, int threads, const std::string& format, const std::string& mesh, const std::string& out)
{
    return Command::run("ulimit -v " + std::to_string(megabytes << 10) + " && exec " + QV_YHOST_PATH + " export " +
                        format + " --colors --threads " + std::to_string(threads) + " -o " + Command::quoted(out) +
                        " " + Command::quoted(mesh) + " >/dev/null 2>&1")
        .status;
}

} // namespace

TEST(AddressSpaceLimit, EveryExportWithWorkersSucceedsWhereItDoesWithout)
{
    TempDir dir;
    const std::string mesh = grid(dir, 300);
    for (const char* format : {"", "--ascii", "--vrml", "--3mf"}) {
        SCOPED_TRACE(*format ? format : "binary STL");
        const std::string alone = dir.file("alone.out"), workers = dir.file("workers.out");
        // The lowest limit of 8 MB steps that the export fits in without workers.
        int lowest = 16;
        while (lowest < 1024 && exportUnder(lowest, 0, format, mesh, alone) != 0)
            lowest += 8;
        ASSERT_LT(lowest, 1024) << "the export fits in no limit below 1 GB";
        // From there up to 1.5 GB, where 15 workers' arenas alone would take 960 MB. Near the lowest
        // limit an export without workers may fit one time and not the next (where the system
        // places the mappings): only the limits it fits in count.
        int limits = 0, fitted = 0;
        for (int limit = lowest; limit <= 1536; limit = limit < 256 ? limit + 24 : limit * 5 / 4) {
            SCOPED_TRACE("limit " + std::to_string(limit) + " MB");
            ++limits;
            if (exportUnder(limit, 0, format, mesh, alone) != 0)
                continue;
            ++fitted;
            EXPECT_EQ(exportUnder(limit, 15, format, mesh, workers), 0) << "with 15 workers";
            EXPECT_TRUE(TempDir::read(workers) == TempDir::read(alone)) << "not the same bytes";
        }
        EXPECT_GE(fitted, limits - 1) << "the export without workers failed at higher limits than the lowest";
    }
}
