// OrvInfo: the block listing, bounding box and diagnosis of one Orv file.
#include "OrvInfo.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "QvFace4.h"
#include "QvOrvIO.h"
#include "ToolPath.h"

namespace {

// ToolPath::forLibrary turns "Disk:file" into "./Disk:file", so the library does not drop the part
// before the colon. The block walk, the box and the mesh reader all take their path from here, so
// that they open the same file.
QvString libraryPath(const std::string& path)
{
    return QvString(ToolPath::forLibrary(path).c_str());
}

// "1 vertex", "98 vertices": the unit a block's count counts.
std::string counted(int64_t n, int32_t tag)
{
    // Every case, the default included, must set both words, as they have no initial value. UV4
    // counts faces because one of its elements holds the four corners of a face.
    const char* one;
    const char* many;
    switch (tag) {
    case QvOrvIO::s_tagPoints: one = "vertex", many = "vertices"; break;
    case QvOrvIO::s_tagFace4:
    case QvOrvIO::s_tagUV4: one = "face", many = "faces"; break;
    case QvOrvIO::s_tagMask: one = "mask entry", many = "mask entries"; break;
    case QvOrvIO::s_tagMRGB: one = "colour word", many = "colour words"; break;
    default: one = "element", many = "elements"; break;
    }
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string bytes(int64_t n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// The first bytes of a file, printable as they are and the rest as \xHH.
std::string shown(const unsigned char* data, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // The quote and the backslash are escaped too, since the caller puts the result between
        // quotes: the bytes O, ", 0x0A come out as O\x22\x0A.
        if (data[i] >= 0x20 && data[i] < 0x7F && data[i] != '"' && data[i] != '\\') {
            out += static_cast<char>(data[i]);
        } else {
            // Four characters and the terminating zero; an unsigned char never needs more than two
            // hex digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", data[i]);
            out += hex;
        }
    }
    return out;
}

// Prints each finding at once and remembers only which kinds occurred; finish() turns that into
// the verdict. A note leaves no trace, so it cannot change the verdict.
class Diagnosis {
public:
    explicit Diagnosis(FILE* out) : m_out(out) {}

    void error(const std::string& text)
    {
        std::fprintf(m_out, "  error: %s\n", text.c_str());
        m_errors = true;
    }
    void warning(const std::string& text)
    {
        std::fprintf(m_out, "  warning: %s\n", text.c_str());
        m_warnings = true;
    }
    void note(const std::string& text) { std::fprintf(m_out, "  note: %s\n", text.c_str()); }

    // Asked while the report is still being built: it picks the wording for a missing box and
    // decides whether the checks across blocks run.
    bool errors() const { return m_errors; }
    // The file itself could not be read, so there is nothing to judge.
    void unreadable(const std::string& text)
    {
        error(text);
        m_unreadable = true;
    }

    // The worst finding wins, so warnings no longer count once there is an error. To be called
    // once, after all checks, because it prints the closing line.
    OrvVerdict finish()
    {
        // Tested before m_errors, which unreadable() sets as well through error(); the other way
        // round this closing line would never be printed. Both cases return the same verdict.
        if (m_unreadable) {
            std::fprintf(m_out, "  unreadable\n");
            return OrvVerdict::malformed;
        }
        if (m_errors) {
            std::fprintf(m_out, "  malformed: the readers that reach the broken part refuse this file\n");
            return OrvVerdict::malformed;
        }
        if (m_warnings) {
            std::fprintf(m_out, "  not well-formed: the readers accept this file, but see the warnings\n");
            return OrvVerdict::notWellFormed;
        }
        std::fprintf(m_out, "  well-formed\n");
        return OrvVerdict::wellFormed;
    }

private:
    // Borrowed from the caller and not closed here.
    FILE* m_out;
    bool m_errors = false;
    bool m_warnings = false;
    bool m_unreadable = false;
};

// Names a block in messages by its row number, kind and offset. A tag without a name is given as
// its number, as in "block 3 (tag 99 at byte 80)".
std::string blockLabel(int index, const Orv_Header& header, int64_t offset)
{
    const char* name = QvOrvIO::blockName(header.tag);
    const std::string kind = name ? name : "tag " + std::to_string(header.tag);
    return "block " + std::to_string(index) + " (" + kind + " at byte " + std::to_string(offset) + ")";
}

// The column widths must stay in step with the heading that walkBlocks prints.
void printRow(FILE* out, int index, const QvOrvIO::BlockWalker& walker)
{
    const Orv_Header& h = walker.header();
    const char* name = QvOrvIO::blockName(h.tag);
    std::fprintf(out, "  %5d %10lld %8d  %-7s %11d %11d\n", index, static_cast<long long>(walker.headerOffset()), h.tag,
                 name ? name : "?", h.count, h.size);
}

// The header faults, told with what the file holds.
void explainOpenFault(const std::string& path, QvOrvIO::Fault fault, int openErrno, int64_t length, Diagnosis& d)
{
    switch (fault) {
    case QvOrvIO::Fault::cannotOpen:
        // The system's reason is added only when errno was set during the opening; with 0 the
        // sentence stands alone.
        d.unreadable(std::string("the file cannot be opened") +
                     (openErrno ? ": " + std::string(std::strerror(openErrno)) : ""));
        break;
    case QvOrvIO::Fault::notRegularFile: d.unreadable("it is not a regular file"); break;
    case QvOrvIO::Fault::shortFileHeader:
        d.error("the file is " + bytes(length) + " long, shorter than the 32-byte file header");
        break;
    case QvOrvIO::Fault::badMagic: {
        unsigned char magic[4] = {};
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            // The read may give fewer than four bytes, so only the number it returned is shown.
            const size_t got = std::fread(magic, 1, sizeof magic, file);
            std::fclose(file);
            d.error("the file does not start with \"Orvb\" but with \"" + shown(magic, got) +
                    "\": it is no mesh exchange file, or it is damaged");
        } else {
            // The walker got as far as the magic, yet this second opening failed, so the bytes
            // cannot be quoted and the general description has to do.
            d.error(QvOrvIO::describe(fault));
        }
        break;
    }
    default: d.error(QvOrvIO::describe(fault)); break;
    }
}

// What the walk over the blocks leaves for the later checks.
struct BlockWalk {
    struct Seen {
        int firstIndex;
        int lastIndex;
        int32_t lastCount;
    };
    // The blocks of known kinds, by tag.
    std::map<int32_t, Seen> seen;
    // The number of rows printed so far.
    int index = 0;
    // Set when a payload runs past the end of the file. diagnoseEnd then does not also complain
    // about the missing end block, which would be the same damage told twice.
    bool endsInsidePayload = false;

    // The count of the last block with the tag, -1 when there is none.
    int32_t countOf(int32_t tag) const
    {
        // The -1 keeps a missing block apart from one that is there with a count of 0.
        const auto found = seen.find(tag);
        return found == seen.end() ? -1 : found->second.lastCount;
    }
};

// One row per block up to the end block or the first one that stops the walk, with the faults
// of each payload and the repeated blocks.
BlockWalk walkBlocks(QvOrvIO::BlockWalker& walker, FILE* out, Diagnosis& d)
{
    BlockWalk walk;
    std::fprintf(out, "  %5s %10s %8s  %-7s %11s %11s\n", "block", "offset", "tag", "name", "count", "size");
    while (walker.next()) {
        const int index = ++walk.index;
        // The row comes before any finding, so each message stands below the block it is about.
        printRow(out, index, walker);
        const Orv_Header& h = walker.header();
        const std::string label = blockLabel(index, h, walker.headerOffset());
        // The size in a header includes the header's own 16 bytes: size 1192 means 1176 bytes of
        // payload.
        const int64_t payload = static_cast<int64_t>(h.size) - QvOrvIO::s_blockHeaderSize;
        // What the file really holds after this header, which may be less than the payload needs.
        const int64_t present = walker.fileLength() - walker.headerOffset() - QvOrvIO::s_blockHeaderSize;
        const int elementSize = QvOrvIO::elementSize(h.tag);
        if (elementSize > 0) {
            const QvOrvIO::Fault fault = walker.payloadFault(elementSize);
            if (fault == QvOrvIO::Fault::sizeMismatch) {
                // Worked out in 64 bits, because a large count times the element size can exceed
                // 32: 200000000 x 12 is 2400000000.
                const int64_t expected = static_cast<int64_t>(h.count) * elementSize;
                d.error(label + ": its size is " + std::to_string(h.size) + ", but " + counted(h.count, h.tag) +
                        " take 16 + " + std::to_string(h.count) + " x " + std::to_string(elementSize) + " = " +
                        std::to_string(16 + expected) + " bytes");
            } else if (fault == QvOrvIO::Fault::payloadPastEnd) {
                d.error(label + ": " + counted(h.count, h.tag) + " need " + bytes(payload) +
                        " of payload, but the file ends " + bytes(present) + " after the block header");
                walk.endsInsidePayload = true;
            }
            // try_emplace leaves an existing entry as it is, so firstIndex stays that of the first
            // block with this tag, and first is true only for that one.
            auto [entry, first] = walk.seen.try_emplace(h.tag, BlockWalk::Seen{index, index, h.count});
            if (!first) {
                // Only the second block of a kind is reported. With Points at blocks 1, 3 and 4,
                // block 3 finds both indices at 1 and warns; block 4 finds 1 and 3 and stays
                // silent. The count is updated each time, so countOf gives that of the last block.
                if (entry->second.lastIndex == entry->second.firstIndex)
                    d.warning(label + " is a second " + QvOrvIO::blockName(h.tag) +
                              " block: readers that stop at the first one use block " +
                              std::to_string(entry->second.firstIndex) + ", the others the last one");
                entry->second.lastIndex = index;
                entry->second.lastCount = h.count;
            }
        } else if (!walker.payloadInFile()) {
            // A tag without a known element size has no count to check its size against, so only
            // the presence of its payload is tested, and a lack is a warning, not an error.
            d.warning("the file ends inside " + label + ": its payload needs " + bytes(payload) + ", " +
                      std::to_string(present) + " are there");
            walk.endsInsidePayload = true;
        }
        walker.skip();
    }
    return walk;
}

// How the walk ended: at a block that stops it, at the end block, or at the end of the file.
void diagnoseEnd(const QvOrvIO::BlockWalker& walker, BlockWalk& walk, FILE* out, Diagnosis& d)
{
    // The block that stopped the walk made next() return false, so the loop in walkBlocks did not
    // print it. Its row is added here, with the next number, before the error about it.
    if (!walker.ok()) {
        const Orv_Header& h = walker.header();
        const int index = ++walk.index;
        printRow(out, index, walker);
        const std::string label = blockLabel(index, h, walker.headerOffset());
        if (walker.fault() == QvOrvIO::Fault::sizeBelowHeader)
            d.error(label + ": its size is " + std::to_string(h.size) +
                    ", below the 16 bytes of the block header itself, so the blocks after it cannot be found");
        else if (walker.fault() == QvOrvIO::Fault::negativeCount)
            d.error(label + ": its count is " + std::to_string(h.count) + "; a count cannot be negative");
        else
            d.error(QvOrvIO::describe(walker.fault()));
    } else if (walker.endBlockSeen()) {
        // The end block also ends the loop before its row is printed, so it gets its row here.
        printRow(out, ++walk.index, walker);
        const int64_t after = walker.fileLength() - walker.headerOffset() - QvOrvIO::s_blockHeaderSize;
        if (after > 0)
            d.note(bytes(after) + " after the end block, which no reader looks at");
    } else if (!walk.endsInsidePayload) {
        // Bytes left over where the next header would start: with the last block ending at byte 92
        // of a 100-byte file, the rest is 8. A rest of 0 means that the file stops cleanly between
        // blocks.
        const int64_t rest = walker.fileLength() - walker.headerOffset();
        if (rest > 0)
            d.warning("the file ends " + bytes(rest) + " into a block header, where an end block should be");
        else
            d.warning("the file has no end block: its blocks just stop at the end of the file");
    }
}

// The box the bounding-box reader gives, or why there is none.
void printBox(const std::string& path, FILE* out, const Diagnosis& d)
{
    QvOrvIO io;
    BBox box;
    // The reader opens the file afresh, independently of the walker. Its failure only changes the
    // printed line; d is const here, so the verdict stays as it was.
    if (io.readBBox(libraryPath(path), box)) {
        if (box.isInitialized())
            std::fprintf(out, "  bounding box: min (%g, %g, %g)  max (%g, %g, %g)\n", box.m_min.x, box.m_min.y,
                         box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z);
        else
            std::fprintf(out, "  bounding box: empty (the Points block holds no vertex)\n");
    } else if (d.errors()) {
        // Chosen by the errors found so far, so the walk and diagnoseEnd must have run before.
        std::fprintf(out, "  bounding box: none (the file is malformed)\n");
    } else {
        std::fprintf(out, "  bounding box: none (no Points block)\n");
    }
}

// The rules between blocks of a file the readers accept: counts that must agree, and face
// indices inside the vertices.
void checkAcrossBlocks(const std::string& path, const BlockWalk& walk, Diagnosis& d)
{
    // These are the counts of the last block of each kind, or -1 where the file has none.
    const int32_t points = walk.countOf(QvOrvIO::s_tagPoints);
    const int32_t faces = walk.countOf(QvOrvIO::s_tagFace4);
    const int32_t uvFaces = walk.countOf(QvOrvIO::s_tagUV4);
    const int32_t words = walk.countOf(QvOrvIO::s_tagMRGB);
    // Both blocks must be present to disagree; a file with faces and no UV4 block gets no warning.
    if (faces >= 0 && uvFaces >= 0 && faces != uvFaces)
        d.warning("the Face4 block has " + counted(faces, QvOrvIO::s_tagFace4) + " but the UV4 block " +
                  counted(uvFaces, QvOrvIO::s_tagUV4) + "; the texture coordinates are left out");
    // A missing Points block counts as 0 vertices: an empty MRGB block then agrees with it, while
    // one of 98 words is reported against 0 vertices.
    if (words >= 0 && words != (points < 0 ? 0 : points))
        d.warning("the MRGB block has " + counted(words, QvOrvIO::s_tagMRGB) + " but the Points block " +
                  counted(points < 0 ? 0 : points, QvOrvIO::s_tagPoints) + "; the colours are left out");
    // Covers both a missing Face4 block (-1) and an empty one (0), and saves reading the whole
    // mesh.
    if (faces <= 0)
        return;
    QvOrvIO io;
    QvArray<QvVector3f> vertices;
    QvArray<int> indices;
    QvArray<QvVector2f> uvs;
    QvArray<uint32_t> mrgb;
    if (!io.readVtxFace4UV4AndMRGBBlocs(libraryPath(path), vertices, indices, uvs, mrgb))
        return;
    const int n = static_cast<int>(vertices.size());
    int64_t bad = 0;
    int64_t firstBad = -1;
    // Four indices make a face. The bad++ is reached only for an invalid face and gives the old
    // value, so firstBad is set once: with faces 5 and 9 invalid, bad ends at 2 and firstBad at 5.
    // Faces are numbered from 0, unlike the blocks in the table.
    for (size_t f = 0; f + 3 < indices.size(); f += 4)
        if (!QvFace4::valid(&indices[f], n) && bad++ == 0)
            firstBad = static_cast<int64_t>(f / 4);
    // With 8 vertices this reads "outside 0 .. 7"; with none it would read "0 .. -1", hence the
    // other wording.
    const std::string range = n > 0 ? "outside 0 .. " + std::to_string(n - 1) : "while there is no vertex";
    if (bad > 0)
        d.warning(counted(bad, QvOrvIO::s_tagFace4) + " use vertex indices " + range + " (the first is face " +
                  std::to_string(firstBad) + "); the writers leave such faces out");
}

} // namespace

// The order matters: the walk fills the table that the later steps use, diagnoseEnd needs the
// walker where the walk left it, and finish() comes last on both ways out.
OrvVerdict printOrvInfo(const std::string& path, FILE* out)
{
    Diagnosis d(out);
    // Cleared first, so that a value left by an earlier call is not taken for the reason of a
    // failed opening.
    errno = 0;
    QvOrvIO::BlockWalker walker(libraryPath(path));
    // Copied at once, since the printing below may change errno.
    const int openErrno = errno;
    const QvOrvIO::Fault openFault = walker.fault();
    // Without an opened regular file no length is given in the heading.
    if (openFault == QvOrvIO::Fault::cannotOpen || openFault == QvOrvIO::Fault::notRegularFile)
        std::fprintf(out, "%s:\n", path.c_str());
    else
        std::fprintf(out, "%s: %s\n", path.c_str(), bytes(walker.fileLength()).c_str());
    if (openFault != QvOrvIO::Fault::none) {
        explainOpenFault(libraryPath(path).c_str(), openFault, openErrno, walker.fileLength(), d);
        return d.finish();
    }

    BlockWalk walk = walkBlocks(walker, out, d);
    diagnoseEnd(walker, walk, out, d);
    printBox(path, out, d);
    // The checks across blocks are for files the readers accept, so one error rules them out;
    // warnings do not.
    if (!d.errors())
        checkAcrossBlocks(path, walk, d);
    return d.finish();
}
