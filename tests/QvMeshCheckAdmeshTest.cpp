// The print check against admesh, a reader nobody on the team wrote: the statistics admesh
// gives of the written binary STL, on the sample meshes and on the Stanford bunny.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CheckAllUtils.h"
#include "Command.h"
#include "OrvFileBuilder.h"
#include "PluginLoader.h"
#include "StanfordBunny.h"
#include "TempDir.h"
#include "ToolReport.h"

namespace {

bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// What CI must have: there a missing piece fails the test, elsewhere it skips it.
#define QV_REQUIRE(condition, message)                                                                                 \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            if (underCI())                                                                                             \
                FAIL() << message;                                                                                     \
            GTEST_SKIP() << message;                                                                                   \
        }                                                                                                              \
    } while (0)

bool admeshInstalled()
{
    return Command::run("command -v admesh").status == 0;
}

struct Stats {
    double facets, open, parts, volume;
};

// admesh matches edges exactly (no nearby search); its part count comes with the normal check.
Stats admesh(const std::string& stl)
{
    const Command run = Command::run("admesh --exact --normal-directions " + Command::quoted(stl));
    const std::string& r = run.out;
    EXPECT_EQ(run.status, 0) << run.err;
    const double one = firstNumberAfter(r, "Facets with 1 disconnected edge");
    const double two = firstNumberAfter(r, "Facets with 2 disconnected edges");
    const double three = firstNumberAfter(r, "Facets with 3 disconnected edges");
    return {firstNumberAfter(r, "Number of facets"), one + 2 * two + 3 * three, firstNumberAfter(r, "Number of parts"),
            firstNumberAfter(r, "Volume   :")};
}

struct Figures {
    float result;
    int32_t triangles, shells, open, nonManifold, flipped;
    float volume;
};

// The file exported as binary STL and checked by the entry point, placed the same way.
Figures exportAndCheck(PluginLoader& plugin, const std::string& orv, const std::string& stl, double height)
{
    plugin.call("StartDeclareOrvFiles");
    plugin.call("AddOneOrvFile", orv.c_str());
    plugin.call("DeclareHeight", nullptr, height);
    plugin.call("DeclareBinaryOrASCII", "binary");
    EXPECT_EQ(plugin.call("ExportSTLAllDeclaredOrv", stl.c_str()), 0.0f);
    char block[32] = {};
    Figures f;
    f.result = plugin.call("CheckAllDeclaredOrv", nullptr, 0, block, sizeof block);
    std::memcpy(&f.triangles, block + CheckAllUtils::s_triangles, 4);
    std::memcpy(&f.shells, block + CheckAllUtils::s_shells, 4);
    std::memcpy(&f.open, block + CheckAllUtils::s_openEdges, 4);
    std::memcpy(&f.nonManifold, block + CheckAllUtils::s_nonManifoldEdges, 4);
    std::memcpy(&f.flipped, block + CheckAllUtils::s_flippedEdges, 4);
    std::memcpy(&f.volume, block + CheckAllUtils::s_volume, 4);
    return f;
}

void expectAgreement(const Figures& f, const Stats& a, const std::string& name)
{
    EXPECT_GE(f.result, 0.0f) << name;
    EXPECT_EQ(a.facets, f.triangles) << name;
    EXPECT_EQ(a.open, f.open) << name;
    // admesh pairs the uses of a non-manifold edge two by two, which can split a shell.
    if (f.nonManifold == 0) {
        EXPECT_EQ(a.parts, f.shells) << name;
    }
    // An open surface encloses no volume: admesh sums one anyway, which depends on the placement.
    // Otherwise admesh turns inconsistent facets round before it measures.
    if (f.open > 0) {
        EXPECT_TRUE(std::isnan(f.volume)) << name;
    } else if (f.flipped == 0) {
        EXPECT_NEAR(a.volume, f.volume, 1e-4 * std::fabs(f.volume)) << name;
    }
}

} // namespace

TEST(QvMeshCheckAdmesh, SamplesAgree)
{
    QV_REQUIRE(admeshInstalled(), "admesh is not installed (Debian package admesh)");
    TempDir dir;
    PluginLoader plugin;
    for (const char* name : {"cube", "sphere", "torus", "open-box", "flipped-box", "two-cubes"}) {
        const std::string orv = dir.file(std::string(name) + ".orv");
        ASSERT_EQ(Command::run(std::string(QV_ORVTOOL_PATH) + " sample " + name + " " + Command::quoted(orv)).status,
                  0);
        const std::string stl = dir.file(std::string(name) + ".stl");
        const Figures f = exportAndCheck(plugin, orv, stl, 30);
        expectAgreement(f, admesh(stl), name);
    }
}

TEST(QvMeshCheckAdmesh, StanfordBunnyAgrees)
{
    QV_REQUIRE(admeshInstalled(), "admesh is not installed (Debian package admesh)");
    TempDir dir;
    const std::string orv = dir.file("bunny.orv");
    std::string why;
    QV_REQUIRE(StanfordBunny::writeOrv(orv, why), why);

    PluginLoader plugin;
    const std::string stl = dir.file("bunny.stl");
    const Figures f = exportAndCheck(plugin, orv, stl, 80);
    EXPECT_EQ(f.triangles, 3674);
    EXPECT_GT(f.volume, 0.0f);
    expectAgreement(f, admesh(stl), "bunny");

    // The welded reading of the written file finds the same.
    const Command summary = Command::run(std::string(QV_YHOST_PATH) + " summary --check " + Command::quoted(stl));
    const std::string& out = summary.out;
    EXPECT_EQ(firstNumberAfter(out, "\ntriangles:"), f.triangles) << out;
    EXPECT_EQ(firstNumberAfter(out, "\nshells:"), f.shells) << out;
    EXPECT_EQ(firstNumberAfter(out, "\nopen edges:"), f.open) << out;
    EXPECT_NEAR(firstNumberAfter(out, "\nvolume:"), f.volume, 1e-4 * f.volume) << out;
}
