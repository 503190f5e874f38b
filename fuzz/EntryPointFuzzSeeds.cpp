// EntryPointFuzzSeeds: writes the seed corpus of the entry-point fuzz target, a few scripts in
// its encoding: declarations and exports, boxes in blocks, copies, and exports onto a FIFO, a
// loop of links, a folder and a hard-linked file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Indices into the target's tables.
enum EntryIndex : unsigned char {
    // The target picks an entry as byte modulo 24, so each value must equal the position in its
    // s_entries; inserting an entry there makes later seeds call something else without any error.
    declareBinaryOrASCII = 2,
    declareHeight = 3,
    declareExportVertexColors = 4,
    addOneOrvFile = 6,
    setTexture = 7,
    initBBox3D = 11,
    addBBox3D = 12,
    getBBoxFromOrvFile = 13,
    exportSTL = 14,
    exportVRML = 15,
    setCopySrc = 16,
    doCopyTo = 17,
    fileDelete = 18,
};
// Same order as the target's s_names.
enum Name : unsigned char { cube, tri, input, outStl, outWrl, fresh, pipe, loop, folder, hard, hard2 };

constexpr unsigned char s_noText = 0;
// The low three bits select the kind of text and the rest the name: path(pipe) is 6 << 3 | 1 = 49,
// which the target splits back into kind 1, a plain path, and name 6. Kind 1 reads no further
// bytes.
constexpr unsigned char path(Name name)
{
    return static_cast<unsigned char>(name << 3 | 1);
}
// Kind 4 picks from the target's fixed words: word(1) is 12 and gives "ascii", word(5) gives the
// text full of printf conversions.
constexpr unsigned char word(int index)
{
    return static_cast<unsigned char>(index << 3 | 4);
}
// Positions in the target's s_values, 0.0 and 10.0. Bytes from 224 up would make it read eight
// more bytes as a raw double.
constexpr unsigned char s_zero = 0, s_ten = 5;
constexpr unsigned char s_noBlock = 0;
// A 48-byte block of hostile floats, twelve table indices following.
constexpr unsigned char s_boxBlock = 0x80 | 8 << 2 | 1;

struct Script {
    Bytes bytes;
    // The target reads the first byte as a count of 16-byte steps, so the mesh must be a multiple
    // of 16 and at most 4080 bytes; leftover bytes would be decoded as calls.
    explicit Script(const Bytes& mesh = {})
    {
        bytes.push_back(static_cast<unsigned char>(mesh.size() / 16));
        bytes.insert(bytes.end(), mesh.begin(), mesh.end());
    }
    // The bytes go in the order the target consumes them: entry, text, value, first block, second
    // block. One missing or extra byte shifts the decoding of every later call.
    Script& call(unsigned char entry, unsigned char text, unsigned char value, bool box = false)
    {
        bytes.insert(bytes.end(), {entry, text, value, box ? s_boxBlock : s_noBlock});
        // s_boxBlock is 0xA1: its top bit asks for floats, and (0xA1 >> 2) & 31 = 8 picks size 48.
        // That is 12 floats at one index byte each, so this list must keep twelve entries. Index 4
        // is NaN, 5 and 6 the infinities.
        if (box)
            for (unsigned char f : {0, 1, 2, 3, 2, 2, 4, 5, 6, 1, 0, 9})
                bytes.push_back(f);
        bytes.push_back(s_noBlock);
        return *this;
    }
};

void append(Bytes& to, const void* bytes, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    to.insert(to.end(), b, b + n);
}

// The length field includes the 16-byte header, while count is in elements: three points are 36
// bytes of payload, giving length 52 and count 3.
void block(Bytes& to, int32_t tag, int32_t count, const void* payload, size_t n)
{
    const int32_t header[4] = {tag, static_cast<int32_t>(16 + n), count, 0};
    append(to, header, sizeof header);
    append(to, payload, n);
}

// A triangle mesh file, padded to whole 16-byte steps after its end block.
Bytes triangleMesh()
{
    Bytes file = {'O', 'r', 'v', 'b'};
    file.resize(32, 0);
    const float points[9] = {0, 0, 0, 2, 0, 0, 0, 3, 1};
    const int32_t face[4] = {0, 1, 2, -1};
    block(file, 10001, 3, points, sizeof points);
    block(file, 20001, 1, face, sizeof face);
    block(file, 0, 0, nullptr, 0);
    // 32 + 52 + 32 + 16 = 132 bytes round up to 144, so the script's first byte becomes 9.
    file.resize((file.size() + 15) / 16 * 16, 0);
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: EntryPointFuzzSeeds FOLDER\n");
        return 2;
    }
    // Within a script order matters: the scratch folder starts without the file "new", so
    // fileDelete has something to remove only if the copy before it made one.
    const std::pair<const char*, Script> seeds[] = {
        {"exports", Script()
                        .call(addOneOrvFile, path(tri), s_zero)
                        .call(setTexture, word(5), s_zero)
                        .call(addOneOrvFile, path(cube), s_zero)
                        .call(declareBinaryOrASCII, word(1), s_zero)
                        .call(declareHeight, s_noText, s_ten)
                        .call(declareExportVertexColors, word(2), s_zero)
                        .call(exportSTL, path(outStl), s_zero)
                        .call(exportVRML, path(outWrl), s_zero)},
        {"boxes", Script()
                      .call(initBBox3D, s_noText, s_zero, true)
                      .call(getBBoxFromOrvFile, path(tri), s_zero, true)
                      .call(addBBox3D, s_noText, s_zero, true)},
        {"special-targets", Script()
                                .call(addOneOrvFile, path(tri), s_zero)
                                .call(exportSTL, path(pipe), s_zero)
                                .call(exportSTL, path(loop), s_zero)
                                .call(exportVRML, path(folder), s_zero)
                                .call(exportSTL, path(hard), s_zero)
                                .call(setCopySrc, path(tri), s_zero)
                                .call(doCopyTo, path(hard2), s_zero)
                                .call(doCopyTo, path(fresh), s_zero)
                                .call(fileDelete, path(fresh), s_zero)},
        {"own-mesh", Script(triangleMesh())
                         .call(addOneOrvFile, path(input), s_zero)
                         .call(declareBinaryOrASCII, word(0), s_zero)
                         .call(exportSTL, path(outStl), s_zero)
                         .call(getBBoxFromOrvFile, path(input), s_zero, true)},
    };
    for (const auto& [name, script] : seeds) {
        const std::string file = std::string(argv[1]) + "/" + name + ".bin";
        FILE* f = std::fopen(file.c_str(), "wb");
        // fclose is checked too, since buffered bytes may fail to reach the disk only then.
        if (!f || std::fwrite(script.bytes.data(), 1, script.bytes.size(), f) != script.bytes.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "EntryPointFuzzSeeds: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
