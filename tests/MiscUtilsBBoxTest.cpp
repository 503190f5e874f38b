// The bounding-box entry points on a script memory block, with guard bytes around the block.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "OrvFileBuilder.h"
#include "PluginLoader.h"
#include "TempDir.h"

namespace {

constexpr unsigned char s_guard = 0xA5;
constexpr int s_margin = 64;

// A block of size bytes inside a larger buffer whose bytes outside the block must not change.
struct Block {
    std::vector<unsigned char> buffer;
    int size;

    // The block starts 64 bytes into the buffer and ends 64 bytes before its end: 48 bytes make a
    // buffer of 176, with the block at 64..111. The fill differs from the guard value.
    explicit Block(int bytes, unsigned char fill = 0x11) : buffer(bytes + 2 * s_margin, s_guard), size(bytes)
    {
        std::memset(data(), fill, static_cast<size_t>(bytes));
    }
    char* data() { return reinterpret_cast<char*>(buffer.data() + s_margin); }
    float at(int byteOffset) const
    {
        float f;
        // Copied byte by byte, because tests use offsets such as 1 and 7 where a float would not
        // be aligned.
        std::memcpy(&f, buffer.data() + s_margin + byteOffset, 4);
        return f;
    }
    // Nothing checks the range: the floats must fit inside the block, or the helper itself
    // overwrites the guard.
    void put(int byteOffset, const std::vector<float>& floats)
    {
        std::memcpy(data() + byteOffset, floats.data(), 4 * floats.size());
    }
    bool guardsIntact() const
    {
        // Each step checks one byte from the front and its mirror image from the back.
        for (int i = 0; i < s_margin; ++i)
            if (buffer[i] != s_guard || buffer[buffer.size() - 1 - i] != s_guard)
                return false;
        return true;
    }
    // The byte offsets whose value differs from another block's.
    std::vector<int> changed(const Block& before) const
    {
        std::vector<int> offsets;
        for (int i = 0; i < size; ++i)
            if (buffer[s_margin + i] != before.buffer[s_margin + i])
                offsets.push_back(i);
        return offsets;
    }
};

std::vector<int> range(int from, int to)
{
    // The end is excluded: range(24, 28) is 24, 25, 26, 27.
    std::vector<int> r;
    for (int i = from; i < to; ++i)
        r.push_back(i);
    return r;
}

// The first list is taken by value and extended. To compare equal to changed(), which lists
// offsets in ascending order, the parts must be given in that order.
std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct BBoxEntries : ::testing::Test {
    TempDir dir;
    PluginLoader plugin;

    std::string meshFile(const std::string& name, const std::vector<QvVector3f>& points)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(OrvFileBuilder().points(points).end().writeTo(path));
        return path;
    }
};

} // namespace

TEST_F(BBoxEntries, InitWritesOnlyTheFirstAndFourthFloatOfTheBox)
{
    // The value is a box number and a box is 24 bytes, so 96 bytes hold four. 1.9999999 must count
    // as box 2 and not be cut down to 1.
    for (const auto& [value, box] : {std::pair{0.0, 0}, {1.0, 1}, {1.9999999, 2}, {2.0, 2}}) {
        Block block(96);
        const Block before = block;
        EXPECT_EQ(plugin.call("InitBBox3D", nullptr, value, block.data(), block.size), 0.0f) << value;
        // For box 1 these are bytes 24..27 and 36..39, the lowest and the highest x. Setting them
        // to 0 and -1 marks the box as empty; the other four floats keep their old content.
        EXPECT_EQ(block.changed(before), join(range(24 * box, 24 * box + 4), range(24 * box + 12, 24 * box + 16)));
        EXPECT_EQ(block.at(24 * box), 0.0f);
        EXPECT_EQ(block.at(24 * box + 12), -1.0f);
        EXPECT_TRUE(block.guardsIntact());
    }
}

TEST_F(BBoxEntries, GetBBoxTakesAByteOffset)
{
    const std::string file = meshFile("m.orv", {{1, 2, 3}, {-4, 5, 0.5f}});
    // Here the value counts bytes, not boxes, and needs no alignment: 1 and 7 are accepted as they
    // are.
    for (int offset : {0, 24, 1, 7}) {
        Block block(64);
        const Block before = block;
        EXPECT_EQ(plugin.call("GetBBoxFromOrvFile", file.c_str(), offset, block.data(), block.size), 0.0f);
        const std::vector<int> changed = block.changed(before);
        ASSERT_FALSE(changed.empty()) << offset;
        EXPECT_EQ(changed.front(), offset);
        // The lowest x, y, z come first, then the highest, each taken over both points separately.
        const float expected[6] = {-4, 2, 0.5f, 1, 5, 3};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(block.at(offset + 4 * k), expected[k]) << offset << " " << k;
        EXPECT_TRUE(block.guardsIntact());
    }
    EXPECT_TRUE(plugin.logLines.empty());
}

TEST_F(BBoxEntries, CommonBoxOfSeveralFilesTheWayAScriptMeasuresIt)
{
    const std::string files[] = {meshFile("a.orv", {{0, 0, 0}, {1, 1, 1}}), meshFile("b.orv", {{-2, 0.5f, 3}}),
                                 meshFile("c.orv", {{5, -1, 0}, {4, 0, 2}})};
    Block block(48);
    // Box 0 collects the result, and the box at byte 24 takes each file's own box in turn. After
    // file a the result is 0 0 0 / 1 1 1, after b -2 0 0 / 1 1 3, after c -2 -1 0 / 5 1 3.
    ASSERT_EQ(plugin.call("InitBBox3D", nullptr, 0, block.data(), block.size), 0.0f);
    for (const std::string& f : files) {
        ASSERT_EQ(plugin.call("GetBBoxFromOrvFile", f.c_str(), 24, block.data(), block.size), 0.0f);
        ASSERT_EQ(plugin.call("AddBBox3D", nullptr, 0, block.data(), block.size), 0.0f);
    }
    const float expected[6] = {-2, -1, 0, 5, 1, 3};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(block.at(4 * k), expected[k]) << k;
    EXPECT_TRUE(block.guardsIntact());
}

TEST_F(BBoxEntries, MergeRules)
{
    Block block(48);
    // The first box is empty because its highest x, -1, is below its lowest, 0. Merging then
    // copies the second box whole; a merge by minimum and maximum would let the 9s through.
    block.put(0, {0, 9, 9, -1, 9, 9});
    block.put(24, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(plugin.call("AddBBox3D", nullptr, 0, block.data(), block.size), 0.0f);
    const float copy[6] = {1, 2, 3, 4, 5, 6};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(block.at(4 * k), copy[k]);
    // An empty second box still adds its two corners as points.
    block.put(24, {0, -7, 0, -1, 0, 0});
    ASSERT_EQ(plugin.call("AddBBox3D", nullptr, 0, block.data(), block.size), 0.0f);
    const float grown[6] = {-1, -7, 0, 4, 5, 6};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(block.at(4 * k), grown[k]) << k;
}

TEST_F(BBoxEntries, FilesThatCannotBeMeasured)
{
    const std::string noPoints = dir.file("faces.orv");
    // A readable file that has faces but no points, so there is nothing to measure.
    ASSERT_TRUE(OrvFileBuilder().face4({{0, 1, 2, -1}}).end().writeTo(noPoints));
    const std::string notOrv = dir.write("text.orv", "solid x\n");
    for (const std::string& f : {noPoints, notOrv, dir.file("missing.orv")}) {
        Block block(24);
        EXPECT_EQ(plugin.call("GetBBoxFromOrvFile", f.c_str(), 0, block.data(), block.size), -1.0f) << f;
        // Although the call fails, the box is written as empty. In an untouched block both floats
        // would hold the same fill and the comparison would not hold.
        EXPECT_LT(block.at(12), block.at(0)) << "the box reads as empty";
        EXPECT_TRUE(block.guardsIntact());
    }
    Block block(24);
    EXPECT_EQ(plugin.call("GetBBoxFromOrvFile", nullptr, 0, block.data(), block.size), -1.0f);
}

TEST_F(BBoxEntries, BoxesOutsideTheBlockAreRefusedAndNothingIsWritten)
{
    const std::string file = meshFile("m.orv", {{1, 2, 3}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The sizes sit one byte short of what is needed: box 1 ends at byte 48, so 47 is refused, and
    // offset 25 needs 49 bytes. Box 89478486 would start at byte 2147483664, just above the
    // largest 32-bit int, and offset 2147483647 overflows once the box size is added. The offset
    // -0.5 must not be rounded to 0.
    struct Case {
        const char* entry;
        double value;
        int size;
        bool nullBlock;
    } cases[] = {
        {"InitBBox3D", 0, 23, false},
        {"InitBBox3D", 1, 47, false},
        {"InitBBox3D", -1, 96, false},
        {"InitBBox3D", 0, 24, true},
        {"InitBBox3D", nan, 96, false},
        {"InitBBox3D", inf, 96, false},
        {"InitBBox3D", 1e10, 96, false},
        {"InitBBox3D", 89478486, 96, false},
        {"InitBBox3D", 0, -24, false},
        {"AddBBox3D", 0, 47, false},
        {"AddBBox3D", 0, 48, true},
        {"AddBBox3D", 0, 0, false},
        {"GetBBoxFromOrvFile", 1, 24, false},
        {"GetBBoxFromOrvFile", 25, 48, false},
        {"GetBBoxFromOrvFile", -0.5, 48, false},
        {"GetBBoxFromOrvFile", nan, 48, false},
        {"GetBBoxFromOrvFile", -inf, 48, false},
        {"GetBBoxFromOrvFile", 2147483647.0, 48, false},
        {"GetBBoxFromOrvFile", 0, 48, true},
    };
    for (const Case& c : cases) {
        // The real block is 96 bytes whatever size the call is told, so a write beyond the stated
        // size can still land inside and show up in changed().
        Block block(96);
        const Block before = block;
        const float result = plugin.call(c.entry, file.c_str(), c.value, c.nullBlock ? nullptr : block.data(), c.size);
        EXPECT_EQ(result, -1.0f) << c.entry << " " << c.value << " " << c.size;
        EXPECT_TRUE(block.changed(before).empty()) << c.entry << " " << c.value;
        EXPECT_TRUE(block.guardsIntact());
    }
    // The last box that fits is accepted.
    Block block(48);
    // Box 1 covers bytes 24..47 and so exactly fills the 48.
    EXPECT_EQ(plugin.call("InitBBox3D", nullptr, 1, block.data(), 48), 0.0f);
    EXPECT_EQ(plugin.call("GetBBoxFromOrvFile", file.c_str(), 24, block.data(), 48), 0.0f);
    EXPECT_TRUE(block.guardsIntact());
}

TEST_F(BBoxEntries, DecoratedCopiesBehaveTheSame)
{
    const std::string file = meshFile("m.orv", {{1, 2, 3}, {4, 5, 6}});
    using Entry = PluginLoader::EntryPoint;
    // The same entry points under their C++ symbol names. The casts are not checked by the
    // compiler, so each function must really have the Entry signature.
    auto init = reinterpret_cast<Entry>(plugin.symbol("_Z10InitBBox3DPcdS_iS_iPS_"));
    auto add = reinterpret_cast<Entry>(plugin.symbol("_Z9AddBBox3DPcdS_iS_iPS_"));
    auto get = reinterpret_cast<Entry>(plugin.symbol("_Z18GetBBoxFromOrvFilePcdS_iS_iPS_"));
    ASSERT_TRUE(init && add && get);
    Block block(48);
    // The entry point takes a non-const char pointer, so the name is passed from a copy that may
    // be written to.
    std::string text = file;
    EXPECT_EQ(init(nullptr, 0, block.data(), 48, nullptr, 0, nullptr), 0.0f);
    EXPECT_EQ(get(text.data(), 24, block.data(), 48, nullptr, 0, nullptr), 0.0f);
    EXPECT_EQ(add(nullptr, 0, block.data(), 48, nullptr, 0, nullptr), 0.0f);
    EXPECT_EQ(block.at(0), 1.0f);
    // Byte 20 is the highest z. Box 0 was empty, so the merge copied the file's box from byte 24
    // as a whole.
    EXPECT_EQ(block.at(20), 6.0f);
    // Box 2 would start at byte 48, right behind the block.
    EXPECT_EQ(init(nullptr, 2, block.data(), 48, nullptr, 0, nullptr), -1.0f);
}
