// BridgeFuzzSeeds: writes the seed corpus of the bridge fuzz target: for every host build, the
// sound scene with every operation, and the scene with links that go round, stale records and
// counts the memory does not back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BridgeFuzzInput.h"

using namespace bridgefuzz;

namespace {

constexpr int kBuildCount = 5;

struct Seed {
    std::vector<uint8_t> bytes;

    Seed& byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    Seed& word(uint32_t w)
    {
        for (int k = 0; k < 4; ++k)
            byte(static_cast<uint8_t>(w >> (8 * k)));
        return *this;
    }
    Seed& change(uint8_t record, uint8_t field, ValueKind kind, uint32_t w = 0)
    {
        return byte(record).byte(field).byte(kind).word(w);
    }
    Seed& op(Op o, uint8_t a, uint8_t b = kNullWindow, uint32_t arg = 0, const std::string& text = "")
    {
        byte(o).byte(a).byte(b).word(arg);
        if (o == kPath || o == kBarText) {
            byte(static_cast<uint8_t>(text.size()));
            for (char c : text)
                byte(static_cast<uint8_t>(c));
        }
        return *this;
    }
    Seed& allOps()
    {
        return op(kRoot, kExport)
            .op(kParentOf, kBar)
            .op(kPath, kTop1, kNullWindow, 0, "File:Export")
            .op(kChildIndex, kSource)
            .op(kFullPath, kExport)
            .op(kInitBar, kBar)
            .op(kPercentage, kBar, kNullWindow, 0x42480000u) // 50.0f
            .op(kNoPercentage, kBar, kNullWindow, 5)
            .op(kBarText, kBar, kNullWindow, 0, "40%")
            .op(kInitBar2, kLoose, kSource)
            .op(kMove, kLoose, kView, 1)
            .op(kDisconnect, kFile)
            .op(kExportSTL, 0, 0, 1)
            .op(kExportSTL, 0, 0, 4)
            .op(kExportVRML, 0, 0, 2)
            .op(kInitAgain, 0, 0, 1);
    }
};

bool write(const std::string& path, const Seed& seed)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) == seed.bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: BridgeFuzzSeeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    bool ok = true;
    for (uint8_t build = 0; build < kBuildCount; ++build) {
        auto save = [&](const Seed& s) { ok = write(dir + "/seed-" + std::to_string(n++), s) && ok; };
        save(Seed().byte(build).byte(0).allOps());
        // An untitled window that is its own sibling and child, a parent that is its own.
        save(Seed()
                 .byte(build)
                 .byte(3)
                 .change(kUntitled, kNext, kItself)
                 .change(kUntitled, kChild, kItself)
                 .change(kExport, kParent, kItself)
                 .allOps());
        // Stale text, class and image records, with the wrapper kept.
        save(Seed()
                 .byte(build | kForceWrapper)
                 .byte(4)
                 .change(kFile, kText, kUnmapped)
                 .change(kBar, kImage, kUnmapped)
                 .change(kSource, kClass, kTopOfSpace, 8)
                 .change(kView, kParent, kUnmapped)
                 .allOps());
        // A vertex count and a face count the memory does not back, with the blocks sized by
        // the vertex count gone. The scene makes 10 windows, 7 texts, a class, two images of
        // three records, the document, then the mesh record and its blocks (block, handle, data).
        const uint8_t mesh = 25, vertexBlock = 26, faceBlock = 29;
        for (const uint8_t block : {vertexBlock, faceBlock})
            save(Seed()
                     .byte(build)
                     .byte(3)
                     .change(mesh, kMeshAttrib, kZero)
                     .change(mesh, kMeshSymmetry, kZero)
                     .change(block, kBlockCount, kPowerOfTwo, 28)
                     .allOps());
    }
    return ok ? 0 : 1;
}
