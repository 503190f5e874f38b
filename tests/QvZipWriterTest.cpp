// QvZipWriter: ZIP64 records exactly where a field overflows, found with the limits lowered
// rather than by writing 4 GiB; every container also passes Info-ZIP's unzip -t.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "Command.h"
#include "QvOutputFile.h"
#include "QvZipWriter.h"
#include "TempDir.h"

namespace {

// Reads n bytes as a little-endian number, starting from the highest: 50 4b becomes 0x4b50. The
// cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the others.
uint64_t le(const std::string& b, size_t at, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// What the central directory says of each entry, read here from the bytes.
struct Central {
    std::string name;
    bool zip64Extra = false;
    uint64_t size = 0;
    uint64_t compressed = 0;
    uint64_t offset = 0;
    uint32_t crc = 0;
};

struct Layout {
    bool zip64End = false;
    std::vector<Central> entries;
    // The data descriptor length of each entry: 16 plain, 24 with 8-byte sizes.
    std::vector<int> descriptors;
};

// Parses backwards, as a ZIP reader does: from the end record to the central directory, then to
// each entry's data and descriptor. It trusts none of the writer's own state, so a wrong offset
// shows up as a signature mismatch.
Layout layout(const std::string& b)
{
    Layout l;
    // The end record is 22 bytes when there is no archive comment, so it can be found without a
    // search. The container must be at least that long.
    const size_t end = b.size() - 22;
    EXPECT_EQ(le(b, end, 4), 0x06054b50u);
    // The ZIP64 locator, if there is one, takes the 20 bytes just before the end record.
    l.zip64End = end >= 20 && le(b, end - 20, 4) == 0x07064b50u;
    uint64_t count = le(b, end + 10, 2), at = le(b, end + 16, 4);
    if (l.zip64End) {
        // The locator holds the 64-bit offset of the ZIP64 end record, whose 8-byte count and
        // directory offset replace the 2- and 4-byte ones read above.
        const uint64_t record = le(b, end - 20 + 8, 8);
        EXPECT_EQ(le(b, record, 4), 0x06064b50u);
        count = le(b, record + 32, 8);
        at = le(b, record + 48, 8);
    }
    for (uint64_t k = 0; k < count; ++k) {
        EXPECT_EQ(le(b, at, 4), 0x02014b50u);
        Central c;
        c.crc = static_cast<uint32_t>(le(b, at + 16, 4));
        c.compressed = le(b, at + 20, 4);
        c.size = le(b, at + 24, 4);
        c.offset = le(b, at + 42, 4);
        const size_t nameLength = le(b, at + 28, 2), extraLength = le(b, at + 30, 2);
        c.name = b.substr(at + 46, nameLength);
        size_t x = at + 46 + nameLength;
        if (extraLength) {
            EXPECT_EQ(le(b, x, 2), 1u);
            c.zip64Extra = true;
            // Steps over the extra field's 2-byte tag and 2-byte length to its first value.
            x += 4;
            // The extra field holds only the values whose 4-byte field is 0xFFFFFFFF, in this
            // fixed order, so x advances only for those. If the offset alone overflowed, the first
            // 8 bytes are the offset and not the size.
            for (uint64_t* field : {&c.size, &c.compressed, &c.offset})
                if (*field == 0xFFFFFFFFu) {
                    *field = le(b, x, 8);
                    x += 8;
                }
        }
        l.entries.push_back(c);
        at += 46 + nameLength + extraLength;
    }
    for (const Central& c : l.entries) {
        // The name and extra lengths come from the local header, since its extra field need not
        // match the one in the central directory.
        const size_t data = c.offset + 30 + le(b, c.offset + 26, 2) + le(b, c.offset + 28, 2);
        const size_t descriptor = data + c.compressed;
        EXPECT_EQ(le(b, descriptor, 4), 0x08074b50u) << c.name;
        EXPECT_EQ(le(b, descriptor + 4, 4), c.crc) << c.name;
        // Nothing in the descriptor states its width, so the plain layout is tried first. For 3000
        // stored bytes in the wide form, the field at 12 is the upper half of the compressed size,
        // 0, which differs from 3000. An empty entry reads as plain either way.
        const bool wide = le(b, descriptor + 8, 4) != c.compressed || le(b, descriptor + 12, 4) != c.size;
        l.descriptors.push_back(wide ? 24 : 16);
        if (wide) {
            EXPECT_EQ(le(b, descriptor + 8, 8), c.compressed) << c.name;
            EXPECT_EQ(le(b, descriptor + 16, 8), c.size) << c.name;
        }
    }
    return l;
}

// Stored entries of 100 and 3000 bytes, a deflated one of 2500, a stored one of 10, and empty ones.
std::string container(const TempDir& dir, QvZipWriter::Limits limits, int extraEntries = 0)
{
    const std::string path = dir.file("c.zip");
    QvOutputFile file;
    EXPECT_TRUE(file.open(path.c_str()));
    QvZipWriter zip(file, limits);
    zip.storedEntry("a.txt", std::string(100, 'a').data(), 100);
    zip.storedEntry("big.bin", std::string(3000, 'b').data(), 3000);
    std::string text(2500, 'x');
    unsigned char packed[256];
    z_stream z = {};
    // Negative window bits give raw deflate data without the zlib header and trailer, which is
    // what a ZIP entry holds. The 2500 equal characters shrink far below the 256 bytes of packed,
    // so one call finishes the stream.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(text.data());
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = packed;
    z.avail_out = sizeof packed;
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    zip.beginEntry("dir/packed.txt", QvZipWriter::Method::deflated);
    zip.data(packed, sizeof packed - z.avail_out);
    // The checksum and the size describe the uncompressed text, while the compressed length
    // follows from the bytes passed to data.
    zip.endEntry(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), 2500)), 2500);
    deflateEnd(&z);
    zip.storedEntry("z.txt", "0123456789", 10);
    for (int k = 0; k < extraEntries; ++k)
        zip.storedEntry("more" + std::to_string(k), "", 0);
    // The central directory has to be written before the file is committed; unzip and the parser
    // then read the finished file from its path.
    zip.finish();
    EXPECT_TRUE(file.commit());
    const Command test = Command::run("unzip -t " + Command::quoted(path));
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    return TempDir::read(path);
}

} // namespace

TEST(QvZipWriter, Zip64RecordsExactlyWhereAFieldOverflows)
{
    // container calls unzip for each case, so without it every case would fail for a reason
    // unrelated to the writer.
    if (Command::run("command -v unzip").status != 0)
        GTEST_SKIP() << "unzip is not installed (Debian package unzip)";
    TempDir dir;
    struct Case {
        const char* what;
        QvZipWriter::Limits limits;
        int extraEntries;
        std::vector<bool> zip64Extra;
        std::vector<int> descriptors;
        bool zip64End;
    };
    // Without local extra fields a.txt takes 30 + 5 + 100 + 16 = 151 bytes and big.bin 30 + 7 +
    // 3000 + 16 = 3053. The third entry then starts at 3204, past the limit of 3100 but below
    // 3300. In the last case four entries and two empty ones make 6, one more than the limit of 5.
    const Case cases[] = {
        {"default limits", {}, 0, {false, false, false, false}, {16, 16, 16, 16}, false},
        // Sizes past 2999: the big entry; the two after it also start past 2999.
        {"sizes", {2999, 0xFFFE}, 0, {false, true, true, true}, {16, 24, 16, 16}, true},
        // Offsets only: the entries after the big one start past 3100; so does the directory.
        {"offsets", {3100, 0xFFFE}, 0, {false, false, true, true}, {16, 16, 16, 16}, true},
        // A directory offset past the limit with every entry below it.
        {"directory", {3300, 0xFFFE}, 0, {false, false, false, false}, {16, 16, 16, 16}, true},
        {"entry count", {0xFFFFFFFE, 5}, 2, {false, false, false, false, false, false}, {16, 16, 16, 16, 16, 16}, true},
    };
    for (const Case& c : cases) {
        const Layout l = layout(container(dir, c.limits, c.extraEntries));
        // Stops the test on a wrong count, because the loop below indexes the expected vectors by
        // entry.
        ASSERT_EQ(l.entries.size(), c.zip64Extra.size()) << c.what;
        for (size_t i = 0; i < l.entries.size(); ++i) {
            EXPECT_EQ(l.entries[i].zip64Extra, c.zip64Extra[i]) << c.what << " entry " << i;
            EXPECT_EQ(l.descriptors[i], c.descriptors[i]) << c.what << " entry " << i;
        }
        EXPECT_EQ(l.zip64End, c.zip64End) << c.what;
        // Where the size overflowed, 3000 can only come from the extra field, so this also checks
        // the value stored there.
        EXPECT_EQ(l.entries[1].size, 3000u) << c.what;
        EXPECT_EQ(l.entries[2].size, 2500u) << c.what;
    }
}
