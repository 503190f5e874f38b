// OrvFuzzSeeds: writes the seed corpus of the Orv fuzz target, small files sound and broken.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "OrvFileBuilder.h"

namespace {

// Builds fifteen small Orv files in memory and writes each one into the given folder as its name
// plus .orv. Many reuse one cube of eight points and six faces, with blocks reordered, repeated or
// left out, or with a header, count or length spoilt. Given a second folder, the program also
// writes each file seven times behind a short prefix of choice and height, which makes 105 more.
// The first write that fails ends the run with exit code 1; wrong arguments give 2.
const std::vector<QvVector3f> kPoints = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// The fourth entry names three points and has -1 in its last slot, so a face short of a corner
// sits among the full ones.
const std::vector<std::array<int32_t, 4>> kFaces = {{0, 3, 2, 1},  {4, 5, 6, 7}, {0, 1, 5, 4},
                                                    {1, 2, 6, -1}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// Repeats the same four corners for each face, because coordinates go four to a face: 6 faces give
// 24 of them, 2 give 8.
std::vector<QvVector2f> uvsOf(size_t faces)
{
    std::vector<QvVector2f> uvs;
    for (size_t f = 0; f < faces; ++f)
        uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    return uvs;
}

OrvFileBuilder cube()
{
    return OrvFileBuilder()
        .points(kPoints)
        .face4(kFaces)
        .uv4(uvsOf(kFaces.size()))
        .mask({0, 1, 2, 3, 4, 5, 6, 7})
        .mrgb({0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x80808080u, 0x12345678u, 0u, 0xFFFFFFFFu})
        .end();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: OrvFuzzSeeds FOLDER [EXPORT-FOLDER]\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The mismatch header claims 32 bytes, room for 16 of header and the four ints written, yet
    // counts 2. The huge count claims 16 + 12 * 100000000 = 1200000016 bytes, which still fits an
    // int, while only four bytes follow.
    const std::pair<const char*, OrvFileBuilder> seeds[] = {
        {"cube", cube()},
        {"faces-first", OrvFileBuilder().face4(kFaces).block(4242, 2, {1, 2}).points(kPoints).end()},
        {"uv4-first", OrvFileBuilder().uv4(uvsOf(2)).face4({{0, 1, 2, 3}, {0, 1, 2, -1}}).points(kPoints).end()},
        {"mrgb-only", OrvFileBuilder().mrgb({0x00FF8000u}).end()},
        {"mask-only", OrvFileBuilder().mask({1, 2, 3}).end()},
        {"twice", OrvFileBuilder().points(kPoints).points({{5, 5, 5}}).face4(kFaces).face4({{0, 1, 2, -1}}).end()},
        {"empty-points", OrvFileBuilder().points({}).end()},
        {"header-only", OrvFileBuilder()},
        {"no-end", OrvFileBuilder().points(kPoints).face4(kFaces)},
        {"size-below-16", OrvFileBuilder().points(kPoints).header(777, 8, 0).end()},
        {"negative-count", OrvFileBuilder().header(10001, 16, -1).end()},
        {"mismatch", OrvFileBuilder().header(20001, 32, 2).int32(0).int32(1).int32(2).int32(-1).end()},
        {"cut-short", cube().truncate(200)},
        {"huge-count", OrvFileBuilder().header(10001, 16 + 12 * 100000000, 100000000).raw("tiny")},
        {"bad-magic", cube().patch(0, "orvb")},
    };
    for (const auto& [name, builder] : seeds) {
        const std::string path = folder + "/" + name + ".orv";
        if (!builder.writeTo(path)) {
            std::fprintf(stderr, "OrvFuzzSeeds: cannot write %s\n", path.c_str());
            return 1;
        }
        // The export target's seeds: a choice of export (format, colours, one file, workers)
        // and a height, negative and not a number included, then the file.
        if (argc == 3)
            for (const auto& [choice, height] : {std::pair{0, 10.0f},
                                                 {1, -10.0f},
                                                 {2, std::nanf("")},
                                                 {6, 10.0f},
                                                 {32, 10.0f},
                                                 {33, 10.0f},
                                                 {38, 10.0f}}) {
                // Built without a file header so that the choice is the very first byte. The
                // string of length one keeps choice 0 as a real zero byte.
                OrvFileBuilder input = OrvFileBuilder::withoutFileHeader();
                input.raw(std::string(1, static_cast<char>(choice))).float32(height).raw(builder.bytes());
                const std::string exportPath =
                    std::string(argv[2]) + "/" + name + "-" + std::to_string(choice) + ".bin";
                if (!input.writeTo(exportPath)) {
                    std::fprintf(stderr, "OrvFuzzSeeds: cannot write %s\n", exportPath.c_str());
                    return 1;
                }
            }
    }
    return 0;
}
