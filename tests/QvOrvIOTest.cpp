// Tests of the Orv block readers: main paths, stop rules, log lines and broken files.
#include "QvOrvIO.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "OrvFileBuilder.h"
#include "OrvFileTest.h"
#include "PluginLoader.h"
#include "QvOrvSource.h"
#include "TempDir.h"

namespace {

using Faces = std::vector<std::array<int32_t, 4>>;
using Lines = std::vector<std::string>;

// The last point sets this set's lowest y, -0.25, and its highest z, 2. The whole set therefore
// has the box (0, -0.25, 0) to (1, 1, 2), which a test of readBBox relies on.
const std::vector<QvVector3f> kPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, -0.25f, 2}};
// A face takes four indices even when the last one is -1, so these two faces become eight ints in
// the flat array the readers fill.
const Faces kFaces = {{0, 1, 2, 3}, {0, 1, 4, -1}};
// Four UVs go with each face, so these eight are two UV4 elements, and the log lines show (2) for
// them.
const std::vector<QvVector2f> kUVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {0.5f, 1}, {0, 0}};
const OrvFileBuilder::Bytes kMask = {0, 255, 17, 3, 9};
// The first four words light one byte each and the last has four different bytes, so a change of
// byte order shows up in a comparison.
const std::vector<uint32_t> kWords = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x12345678u};
// No entry of kReaders lists this tag, so each reader has to step over a block that carries it.
constexpr int32_t kUnknownTag = 4242;

// A second set of each kind, of other lengths, for files with two blocks of a kind.
const std::vector<QvVector3f> kPoints2 = {{7, 8, 9}, {-7, -8, -9}};
// Index 2 lies past the two points of kPoints2. Files pairing the two sets must still read with
// success, so the tests expect no check of indices against points.
const Faces kFaces2 = {{1, 0, 2, -1}};
const std::vector<QvVector2f> kUVs2 = {{0.25f, 0.75f}, {1, 1}, {0, 1}, {0, 0}};
const OrvFileBuilder::Bytes kMask2 = {42};
const std::vector<uint32_t> kWords2 = {0xCAFEBABEu, 1u};

// These overloads turn the plain test data into the array types the readers fill, so that
// EXPECT_EQ can compare whole arrays at once.
QvArray<QvVector3f> array(const std::vector<QvVector3f>& v)
{
    return QvArray<QvVector3f>(v.begin(), v.end());
}
QvArray<QvVector2f> array(const std::vector<QvVector2f>& v)
{
    return QvArray<QvVector2f>(v.begin(), v.end());
}
QvArray<unsigned char> array(const OrvFileBuilder::Bytes& v)
{
    return QvArray<unsigned char>(v.begin(), v.end());
}
QvArray<uint32_t> array(const std::vector<uint32_t>& v)
{
    return QvArray<uint32_t>(v.begin(), v.end());
}
// Flattens the faces in order: kFaces becomes 0, 1, 2, 3, 0, 1, 4, -1.
QvArray<int> array(const Faces& faces)
{
    QvArray<int> out;
    for (const auto& f : faces)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Points, Face4, an unknown block, UV4, Mask, MRGB and the end block.
OrvFileBuilder soundFile()
{
    // The order of the blocks matters: the expected log lines in the tests follow it. The unknown
    // block stands between Face4 and UV4, so readers that want UV4 must get past it.
    return OrvFileBuilder()
        .points(kPoints)
        .face4(kFaces)
        .block(kUnknownTag, 3, {1, 2, 3})
        .uv4(kUVs)
        .mask(kMask)
        .mrgb(kWords)
        .end();
}

// Every output of every reader.
struct Outputs {
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    QvArray<unsigned char> mask;
    QvArray<uint32_t> mrgb;
    // Only readFace4Bloc writes this flag; the other readers leave it as it was.
    bool hasUV4 = false;
    BBox box;

    // Data left over from an earlier file, which every reader must drop.
    void makeStale()
    {
        // The leftovers are never empty, and faces, UVs, mask and words have the same lengths as
        // the first test sets (8, 8, 5 and 5). A reader that keeps old data is thus caught by the
        // value 9, not by the length.
        vertices.assign(3, QvVector3f(9, 9, 9));
        faces.assign(8, 9);
        uvs.assign(8, QvVector2f(9, 9));
        mask.assign(5, 9);
        mrgb.assign(5, 9);
        hasUV4 = true;
        box = BBox(QvVector3f(-9, -9, -9), QvVector3f(9, 9, 9));
    }
};

// One value for each reader that run() can call. addVertexBlocToBBox is left out because it grows
// the box it is given instead of replacing it, so the rule of emptied outputs does not fit it.
enum class Reader { vertex, face4, uv4, mask, vertexAndFace4, vtxFace4AndUV4, vtxFace4UV4AndMRGB, bbox, mrgb };

// What the table-driven tests expect of one reader; they work out the right result for a file from
// these fields instead of spelling it out per reader.
struct ReaderInfo {
    Reader reader;
    const char* name;
    // The tags whose payload it reads.
    std::vector<int32_t> reads;
    // It stops at the first block it reads rather than at the end of the file.
    bool stopsAtFirst;
};

// Two entries need care. readFace4Bloc lists Face4 alone, because it only notes that a UV4 block
// exists and a broken UV4 payload must not fail it. readVertexAndFace4Blocs has stopsAtFirst false
// although it does stop early, once it holds both kinds, so tests that depend on stopping name it
// as a special case.
const ReaderInfo kReaders[] = {
    {Reader::vertex, "readVertexBloc", {OrvFileBuilder::kPoints}, true},
    {Reader::face4, "readFace4Bloc", {OrvFileBuilder::kFace4}, false},
    {Reader::uv4, "readUV4Bloc", {OrvFileBuilder::kUV4}, false},
    {Reader::mask, "readMaskBloc", {OrvFileBuilder::kMask}, true},
    {Reader::vertexAndFace4, "readVertexAndFace4Blocs", {OrvFileBuilder::kPoints, OrvFileBuilder::kFace4}, false},
    {Reader::vtxFace4AndUV4,
     "readVtxFace4AndUV4Blocs",
     {OrvFileBuilder::kPoints, OrvFileBuilder::kFace4, OrvFileBuilder::kUV4},
     false},
    {Reader::vtxFace4UV4AndMRGB,
     "readVtxFace4UV4AndMRGBBlocs",
     {OrvFileBuilder::kPoints, OrvFileBuilder::kFace4, OrvFileBuilder::kUV4, OrvFileBuilder::kMRGB},
     false},
    {Reader::bbox, "readBBox", {OrvFileBuilder::kPoints}, true},
    {Reader::mrgb, "readMRGBBloc", {OrvFileBuilder::kMRGB}, true},
};

// Decides both which outputs a test compares and whether a broken block with this tag must make
// the reader fail.
bool reads(const ReaderInfo& info, int32_t tag)
{
    return std::find(info.reads.begin(), info.reads.end(), tag) != info.reads.end();
}

// Each call uses a fresh QvOrvIO and passes only the outputs that belong to the reader. The other
// members of out keep their stale data, so checks must look at the reader's own outputs alone.
bool run(Reader reader, const QvString& path, Outputs& out)
{
    QvOrvIO io;
    switch (reader) {
    case Reader::vertex: return io.readVertexBloc(path, out.vertices);
    case Reader::face4: return io.readFace4Bloc(path, out.faces, out.hasUV4);
    case Reader::uv4: return io.readUV4Bloc(path, out.uvs);
    case Reader::mask: return io.readMaskBloc(path, out.mask);
    case Reader::vertexAndFace4: return io.readVertexAndFace4Blocs(path, out.vertices, out.faces);
    case Reader::vtxFace4AndUV4: return io.readVtxFace4AndUV4Blocs(path, out.vertices, out.faces, out.uvs);
    case Reader::vtxFace4UV4AndMRGB:
        return io.readVtxFace4UV4AndMRGBBlocs(path, out.vertices, out.faces, out.uvs, out.mrgb);
    case Reader::bbox: return io.readBBox(path, out.box);
    case Reader::mrgb: return io.readMRGBBloc(path, out.mrgb);
    }
    // Reached only with a value outside the enumerators, as each case above returns.
    return false;
}

// The reader's own outputs are all empty: arrays, hasUV4 false, the box cleared.
::testing::AssertionResult ownOutputsEmpty(Reader reader, const Outputs& out)
{
    std::string full;
    // Collects the names of all outputs that fail, joined by commas, so one message can read "not
    // emptied: vertices, faces" instead of stopping at the first.
    const auto check = [&](bool empty, const char* what) {
        if (!empty)
            full += std::string(full.empty() ? "" : ", ") + what;
    };
    switch (reader) {
    case Reader::vertex: check(out.vertices.empty(), "vertices"); break;
    case Reader::face4:
        check(out.faces.empty(), "faces");
        check(!out.hasUV4, "hasUV4");
        break;
    case Reader::uv4: check(out.uvs.empty(), "uvs"); break;
    case Reader::mask: check(out.mask.empty(), "mask"); break;
    case Reader::vertexAndFace4:
        check(out.vertices.empty(), "vertices");
        check(out.faces.empty(), "faces");
        break;
    // This reader has the outputs of the next case plus the words, so it falls through to share
    // those checks. The two cases must stay next to each other in this order.
    case Reader::vtxFace4UV4AndMRGB: check(out.mrgb.empty(), "mrgb"); [[fallthrough]];
    case Reader::vtxFace4AndUV4:
        check(out.vertices.empty(), "vertices");
        check(out.faces.empty(), "faces");
        check(out.uvs.empty(), "uvs");
        break;
    case Reader::bbox:
        check(!out.box.isInitialized(), "box");
        // Being uninitialized is not enough: a cleared box must hold exactly these x values, with
        // the maximum of -1 below the minimum of 0.
        check(out.box.m_min.x == 0.0f && out.box.m_max.x == -1.0f, "box not cleared");
        break;
    case Reader::mrgb: check(out.mrgb.empty(), "mrgb"); break;
    }
    if (full.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not emptied: " << full;
}

// The line some readers log for a block they pass over, such as "  Orv Reading: Skipping Bloc
// tag=10001" for Points. The two leading spaces are part of the comparison.
std::string skipLine(int tag)
{
    return "  Orv Reading: Skipping Bloc tag=" + std::to_string(tag);
}

// GoogleTest builds a new fixture for each test, so the log and the outputs start afresh there.
// Within one test the log lines pile up, and loops that check them per case clear the log first.
class OrvReaders : public OrvFileTest {
protected:
    LogCapture m_log;
    Outputs m_out;
};

} // namespace

// Main paths, with the log lines of each reader.

TEST_F(OrvReaders, VertexBlocReadsThePointsSilently)
{
    // Face4 comes first so that the reader has to step over a block before it finds the points,
    // and must do even that without a log line.
    const QvString path = write(OrvFileBuilder().face4(kFaces).points(kPoints).end());
    m_out.makeStale();
    ASSERT_TRUE(QvOrvIO().readVertexBloc(path, m_out.vertices));
    EXPECT_EQ(m_out.vertices, array(kPoints));
    EXPECT_EQ(m_log.lines(), Lines{});
}

TEST_F(OrvReaders, Face4BlocReadsFacesAndTellsWhetherThereAreUV4)
{
    struct Case {
        const char* name;
        OrvFileBuilder file;
        bool hasUV4;
    };
    // The flag must come out right wherever the UV4 block stands. With UV4 after the faces the
    // reader has to go on past Face4; with UV4 before them it has to remember having passed it.
    const Case cases[] = {
        {"UV4 after", soundFile(), true},
        {"UV4 before", OrvFileBuilder().uv4(kUVs).points(kPoints).face4(kFaces).end(), true},
        {"no UV4", OrvFileBuilder().points(kPoints).face4(kFaces).mrgb(kWords).end(), false},
    };
    for (const Case& c : cases) {
        m_log.clear();
        m_out.makeStale();
        // Starts the flag at the opposite of the expected value, so a reader that never writes it
        // fails in each case, whichever value is right.
        m_out.hasUV4 = !c.hasUV4;
        ASSERT_TRUE(QvOrvIO().readFace4Bloc(write(c.file), m_out.faces, m_out.hasUV4)) << c.name;
        EXPECT_EQ(m_out.faces, array(kFaces)) << c.name;
        // Two faces of four ints each. The stale array also held 8 entries, so appending instead
        // of replacing would give 16.
        EXPECT_EQ(m_out.faces.size(), 8u) << c.name;
        EXPECT_EQ(m_out.hasUV4, c.hasUV4) << c.name;
        EXPECT_EQ(m_log.lines(), Lines{"  Orv Reading [Face4] (2 fac)"}) << c.name;
    }
}

TEST_F(OrvReaders, UV4BlocLogsEveryBlockItSkips)
{
    ASSERT_TRUE(QvOrvIO().readUV4Bloc(write(soundFile()), m_out.uvs));
    EXPECT_EQ(m_out.uvs, array(kUVs));
    EXPECT_EQ(m_out.uvs.size(), 8u);
    // The tags are those of Points, Face4, the unknown block, Mask and MRGB. The two skips after
    // the UV4 line show that the reader runs on to the end of the file, and the end block itself
    // leaves no line.
    const Lines expected = {skipLine(10001),           skipLine(20001), skipLine(kUnknownTag),
                            "  Orv Reading [UV4] (2)", skipLine(30001), skipLine(35001)};
    EXPECT_EQ(m_log.lines(), expected);
}

TEST_F(OrvReaders, UV4BlocOnPointsFace4AndUV4LogsTwoSkipsAndOneUV4Line)
{
    ASSERT_TRUE(
        QvOrvIO().readUV4Bloc(write(OrvFileBuilder().points(kPoints).face4(kFaces).uv4(kUVs).end()), m_out.uvs));
    // The parentheses around the list are needed: the preprocessor would otherwise take its commas
    // as separators between the macro's arguments.
    EXPECT_EQ(m_log.lines(), (Lines{skipLine(10001), skipLine(20001), "  Orv Reading [UV4] (2)"}));
}

TEST_F(OrvReaders, MaskBlocReadsTheMaskBytes)
{
    ASSERT_TRUE(QvOrvIO().readMaskBloc(write(soundFile()), m_out.mask));
    EXPECT_EQ(m_out.mask, array(kMask));
    // Points, Face4, the unknown block and UV4 all come before the mask, yet no skip lines are
    // expected from this reader, unlike readUV4Bloc.
    EXPECT_EQ(m_log.lines(), Lines{"  Orv Reading [Mask] (5)"});
}

TEST_F(OrvReaders, VertexAndFace4BlocsReadBothAndLogBoth)
{
    ASSERT_TRUE(QvOrvIO().readVertexAndFace4Blocs(write(soundFile()), m_out.vertices, m_out.faces));
    EXPECT_EQ(m_out.vertices, array(kPoints));
    EXPECT_EQ(m_out.faces, array(kFaces));
    EXPECT_EQ(m_log.lines(), (Lines{"  Orv Reading [Points] (5)", "  Orv Reading [Face4] (2 fac)"}));
}

TEST_F(OrvReaders, VertexAndFace4BlocsStopOnceBothHoldData)
{
    // After both are read, a broken header is never reached.
    const QvString pointsFirst = write(OrvFileBuilder().points(kPoints).face4(kFaces).header(1, 8, 0));
    ASSERT_TRUE(QvOrvIO().readVertexAndFace4Blocs(pointsFirst, m_out.vertices, m_out.faces));
    EXPECT_EQ(m_out.vertices, array(kPoints));

    // The points come last of the two here, with a mask between, so the reader stops at kPoints
    // and kPoints2 must not replace them.
    const QvString facesFirst =
        write(OrvFileBuilder().face4(kFaces).mask(kMask).points(kPoints).points(kPoints2).end());
    ASSERT_TRUE(QvOrvIO().readVertexAndFace4Blocs(facesFirst, m_out.vertices, m_out.faces));
    EXPECT_EQ(m_out.vertices, array(kPoints));
    EXPECT_EQ(m_out.faces, array(kFaces));

    // An empty Points block holds no data: reading goes on to the next one.
    const QvString emptyFirst = write(OrvFileBuilder().points({}).face4(kFaces).points(kPoints2).end());
    // The arrays still hold the data of the previous file, so finding kPoints2 also shows that the
    // old points were replaced.
    ASSERT_TRUE(QvOrvIO().readVertexAndFace4Blocs(emptyFirst, m_out.vertices, m_out.faces));
    EXPECT_EQ(m_out.vertices, array(kPoints2));

    // Reaching the end with only one of the two kinds is a success. The missing kind comes back
    // empty, not with its stale content.
    const QvString pointsOnly = write(OrvFileBuilder().points(kPoints).end());
    m_out.makeStale();
    ASSERT_TRUE(QvOrvIO().readVertexAndFace4Blocs(pointsOnly, m_out.vertices, m_out.faces));
    EXPECT_EQ(m_out.vertices, array(kPoints));
    EXPECT_TRUE(m_out.faces.empty());
}

TEST_F(OrvReaders, VtxFace4AndUV4BlocsReadAllThreeAndLogTheSkips)
{
    ASSERT_TRUE(QvOrvIO().readVtxFace4AndUV4Blocs(write(soundFile()), m_out.vertices, m_out.faces, m_out.uvs));
    EXPECT_EQ(m_out.vertices, array(kPoints));
    EXPECT_EQ(m_out.faces, array(kFaces));
    EXPECT_EQ(m_out.uvs, array(kUVs));
    // Mask and MRGB follow the last block this reader wants, and their skip lines show that it
    // does not stop once it holds all three.
    const Lines expected = {"  Orv Reading [Points] (5)",
                            "  Orv Reading [Face4] (2 fac)",
                            skipLine(kUnknownTag),
                            "  Orv Reading [UV4] (2)",
                            skipLine(30001),
                            skipLine(35001)};
    EXPECT_EQ(m_log.lines(), expected);
}

TEST_F(OrvReaders, VtxFace4UV4AndMRGBBlocsReadAllFourAndSkipSilently)
{
    ASSERT_TRUE(
        QvOrvIO().readVtxFace4UV4AndMRGBBlocs(write(soundFile()), m_out.vertices, m_out.faces, m_out.uvs, m_out.mrgb));
    EXPECT_EQ(m_out.vertices, array(kPoints));
    EXPECT_EQ(m_out.faces, array(kFaces));
    EXPECT_EQ(m_out.uvs, array(kUVs));
    EXPECT_EQ(m_out.mrgb, array(kWords));
    // The same file gives no skip lines here, and the MRGB line carries no count, whereas
    // readMRGBBloc logs "[MRGB] (5)" for the same block.
    const Lines expected = {"  Orv Reading [Points] (5)", "  Orv Reading [Face4] (2 fac)", "  Orv Reading [UV4] (2)",
                            "  Orv Reading [MRGB]"};
    EXPECT_EQ(m_log.lines(), expected);
}

TEST_F(OrvReaders, VtxFace4UV4AndMRGBBlocsDropUVsOfAnEarlierFile)
{
    ASSERT_TRUE(
        QvOrvIO().readVtxFace4UV4AndMRGBBlocs(write(soundFile()), m_out.vertices, m_out.faces, m_out.uvs, m_out.mrgb));
    // Makes sure the first read left UVs behind; without any, the check that the second read drops
    // them would prove nothing.
    ASSERT_FALSE(m_out.uvs.empty());
    const QvString noUVs = write(OrvFileBuilder().points(kPoints2).face4(kFaces2).end());
    ASSERT_TRUE(QvOrvIO().readVtxFace4UV4AndMRGBBlocs(noUVs, m_out.vertices, m_out.faces, m_out.uvs, m_out.mrgb));
    EXPECT_EQ(m_out.vertices, array(kPoints2));
    EXPECT_EQ(m_out.faces, array(kFaces2));
    EXPECT_TRUE(m_out.uvs.empty());
    EXPECT_TRUE(m_out.mrgb.empty());
}

TEST_F(OrvReaders, MRGBBlocReadsTheWordsAndLogsTheCount)
{
    ASSERT_TRUE(QvOrvIO().readMRGBBloc(write(soundFile()), m_out.mrgb));
    EXPECT_EQ(m_out.mrgb, array(kWords));
    EXPECT_EQ(m_log.lines(), Lines{"  Orv Reading [MRGB] (5)"});
}

// Stop rules.

TEST_F(OrvReaders, LaterBlockOfAKindReplacesAnEarlierOneUnlessTheReaderStopsFirst)
{
    // Each kind appears twice with different data, so the outputs show which block a reader ended
    // with: the first if it stopped, the second if it went on.
    const QvString path = write(OrvFileBuilder()
                                    .points(kPoints)
                                    .face4(kFaces)
                                    .uv4(kUVs)
                                    .mask(kMask)
                                    .mrgb(kWords)
                                    .points(kPoints2)
                                    .face4(kFaces2)
                                    .uv4(kUVs2)
                                    .mask(kMask2)
                                    .mrgb(kWords2)
                                    .end());
    for (const ReaderInfo& info : kReaders) {
        m_out.makeStale();
        ASSERT_TRUE(run(info.reader, path, m_out)) << info.name;
        // readVertexAndFace4Blocs holds both kinds after the second block of this file, so like
        // the readers that stop at the first block it never sees the second set.
        const bool first = info.stopsAtFirst || info.reader == Reader::vertexAndFace4;
        // readBBox reads Points but fills no vertices, so the array would still hold its stale
        // points; its box is checked after the loop.
        if (reads(info, OrvFileBuilder::kPoints) && info.reader != Reader::bbox) {
            EXPECT_EQ(m_out.vertices, array(first ? kPoints : kPoints2)) << info.name;
        }
        if (reads(info, OrvFileBuilder::kFace4)) {
            EXPECT_EQ(m_out.faces, array(first ? kFaces : kFaces2)) << info.name;
        }
        if (reads(info, OrvFileBuilder::kUV4)) {
            EXPECT_EQ(m_out.uvs, array(first ? kUVs : kUVs2)) << info.name;
        }
        if (reads(info, OrvFileBuilder::kMask)) {
            EXPECT_EQ(m_out.mask, array(first ? kMask : kMask2)) << info.name;
        }
        if (reads(info, OrvFileBuilder::kMRGB)) {
            EXPECT_EQ(m_out.mrgb, array(first ? kWords : kWords2)) << info.name;
        }
    }
    // The box must come from kPoints alone. Had the second block been added, the maximum would be
    // (7, 8, 9).
    BBox box;
    ASSERT_TRUE(QvOrvIO().readBBox(path, box));
    EXPECT_EQ(box.getMax(), QvVector3f(1, 1, 2));
}

TEST_F(OrvReaders, ReadersThatStopNeverLookPastTheirStop)
{
    // Every kind once, then a header that cannot be stepped over.
    const QvString path =
        write(OrvFileBuilder().points(kPoints).face4(kFaces).uv4(kUVs).mask(kMask).mrgb(kWords).header(1, 8, 0));
    for (const ReaderInfo& info : kReaders) {
        m_out.makeStale();
        const bool stops = info.stopsAtFirst || info.reader == Reader::vertexAndFace4;
        EXPECT_EQ(run(info.reader, path, m_out), stops) << info.name;
        // The readers that go on have read their data in full by the time they meet the bad
        // header, and must still hand back nothing.
        if (!stops) {
            EXPECT_TRUE(ownOutputsEmpty(info.reader, m_out)) << info.name;
        }
    }
}

// readBBox.

TEST_F(OrvReaders, BBoxStreamsThePointsChunkByChunk)
{
    // The counts sit around the chunk of 65536 points: one short, exactly one chunk, one point
    // over, and 131075 for two full chunks and a rest of 3. With 2 points, the first and the last
    // are all there is.
    for (int count : {2, 65535, 65536, 65537, 2 * 65536 + 3}) {
        // The extremes sit at the first and the last point, and at the end of the first chunk.
        std::vector<QvVector3f> points(static_cast<size_t>(count), QvVector3f(0.5f, 0.5f, 0.5f));
        points.front() = QvVector3f(-1, -2, -3);
        points.back() = QvVector3f(4, 5, 6);
        // With exactly 65536 points, index 65535 is the last point, and writing here would
        // overwrite the (4, 5, 6) placed there; hence the strict comparison.
        if (count > 65536)
            points[65535] = QvVector3f(0, 7, 0);
        BBox box;
        ASSERT_TRUE(QvOrvIO().readBBox(write(OrvFileBuilder().mask(kMask).points(points).end()), box)) << count;
        EXPECT_EQ(box.getMin(), QvVector3f(-1, -2, -3)) << count;
        // The highest y is 7 only when the extra point at the end of the first chunk was set;
        // otherwise it is the 5 of the last point.
        EXPECT_EQ(box.getMax(), QvVector3f(4, count > 65536 ? 7 : 5, 6)) << count;
    }
    EXPECT_EQ(m_log.lines(), Lines{});
}

TEST_F(OrvReaders, BBoxOfAnEmptyPointsBlockIsTrueAndEmpty)
{
    m_out.makeStale();
    // The second block has points, so an empty box shows that readBBox stops at the first Points
    // block even when its count is 0. readVertexAndFace4Blocs goes on in the same situation.
    EXPECT_TRUE(QvOrvIO().readBBox(write(OrvFileBuilder().points({}).points(kPoints).end()), m_out.box));
    EXPECT_FALSE(m_out.box.isInitialized());
}

TEST_F(OrvReaders, BBoxWithoutPointsIsFalse)
{
    m_out.makeStale();
    // A sound file without any Points block counts as a failure for readBBox, while the readers
    // that fill arrays accept such a file and return them empty.
    EXPECT_FALSE(QvOrvIO().readBBox(write(OrvFileBuilder().face4(kFaces).mask(kMask).end()), m_out.box));
    EXPECT_TRUE(ownOutputsEmpty(Reader::bbox, m_out));
}

TEST_F(OrvReaders, BBoxOfPointsCutShortAfterTheFirstChunkIsFalseAndCleared)
{
    // 100,000 points announced, 70,000 present: nothing of the first chunk is kept.
    const std::vector<QvVector3f> points(100000, QvVector3f(1, 2, 3));
    OrvFileBuilder file = OrvFileBuilder().points(points);
    // Keeps the 32 bytes of file header, the 16 of the block header and 70000 points of 12 bytes.
    // That is more than one chunk of 65536, so good data stands before the gap.
    file.truncate(32 + 16 + 70000 * 12);
    m_out.makeStale();
    EXPECT_FALSE(QvOrvIO().readBBox(write(file), m_out.box));
    EXPECT_TRUE(ownOutputsEmpty(Reader::bbox, m_out));
}

// addVertexBlocToBBox: the box of reading the points whole and adding them one by one.

TEST_F(OrvReaders, GrowingABoxByAFileEqualsAddingThePointsItReads)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<QvVector3f> many(2 * 65536 + 3, QvVector3f(0.5f, 0.5f, 0.5f));
    // Index 65536 is the first point of the second chunk, and it alone holds the extremes. Losing
    // it at the chunk border would change the box.
    many[65536] = QvVector3f(-9, 9, -9);
    const QvString cutShort = [&] {
        OrvFileBuilder file = OrvFileBuilder().points(many);
        file.truncate(32 + 16 + 70000 * 12);
        return write(file);
    }();
    const std::pair<const char*, QvString> files[] = {
        {"sound", write(soundFile())},
        {"over several chunks", write(OrvFileBuilder().mask(kMask).points(many).end())},
        {"two points blocks", write(OrvFileBuilder().points(kPoints2).points(kPoints).end())},
        {"empty points first", write(OrvFileBuilder().points({}).points(kPoints2).end())},
        // A NaN first point leaves an empty box, which the next point starts again.
        {"NaN first", write(OrvFileBuilder().points({{nan, 1, 2}, {3, 4, 5}, {-1, nan, 7}}).end())},
        {"no points", write(OrvFileBuilder().face4(kFaces).end())},
        {"cut short", cutShort},
        {"missing", QvString(m_dir.file("missing.orv").c_str())},
    };
    // Growing is tried from an empty box, from one that the files' points partly extend, and from
    // one whose maximum x is already NaN, where the outcome depends on how each comparison treats
    // NaN.
    const BBox starts[] = {BBox(), BBox(QvVector3f(-0.5f, 0, 0), QvVector3f(0.25f, 3, 1)),
                           BBox(QvVector3f(0, 0, 0), QvVector3f(nan, 0, 0))};
    for (const BBox& start : starts)
        for (const auto& [name, path] : files) {
            SCOPED_TRACE(name);
            BBox expected = start;
            QvArray<QvVector3f> vertices;
            const bool read = QvOrvIO().readVertexBloc(path, vertices);
            // Runs even after a failed read, when the array is empty. A failed addVertexBlocToBBox
            // must therefore leave the box as adding no points would, with nothing kept from the
            // chunks before the break.
            expected.add(vertices);
            BBox grown = start;
            EXPECT_EQ(QvOrvIO().addVertexBlocToBBox(path, grown), read);
            // Compares bytes because a NaN is not equal to itself, so comparing by value would
            // fail even for two identical boxes.
            EXPECT_EQ(std::memcmp(&grown, &expected, sizeof(BBox)), 0);
        }
    EXPECT_EQ(m_log.lines(), Lines{});
}

// The points and faces of a file read in pieces (QvOrvSource): what readVertexAndFace4Blocs holds.

namespace {

// Reads a file through QvOrvSource and gathers the pieces, so the result can be set against one
// whole read. Use a new object for each file: the arrays only grow and the flags are not reset.
struct Streamed {
    bool opened = false, whole = false;
    // Stays at -1 unless the file opens, which keeps "not opened" apart from a count of 0.
    int numPoints = -1, numFaces = -1;
    QvArray<QvVector3f> gotPoints;
    QvArray<int> gotFaces;
    bool pieceTooLong = false;
    // Runs once, on the first piece, before that piece is stored. It lets a test change the file
    // in the middle of reading.
    std::function<void()> onFirstPiece;

    void piece(int n)
    {
        // One bad length sets the flag for good. An empty piece counts as bad too, and n counts
        // points or faces, not floats or ints.
        pieceTooLong |= n <= 0 || n > QvOrvIO::s_streamPiece;
        if (onFirstPiece)
            std::exchange(onFirstPiece, nullptr)();
    }
    void read(const QvString& path)
    {
        using Array = QvMeshSource::Array;
        QvOrvSource source;
        opened = source.openPointsAndFaces(path);
        if (!opened)
            return;
        numPoints = source.count(Array::points);
        numFaces = source.count(Array::faces);
        // The faces are streamed only if the points came through whole, since && stops at the
        // first false.
        whole = source.forEachPiece<QvVector3f>(Array::points, QvOrvIO::s_streamPiece, [&](const QvVector3f* p, int n) {
            piece(n);
            gotPoints.insert(gotPoints.end(), p, p + n);
        }) && source.forEachPiece<int>(Array::faces, QvOrvIO::s_streamPiece, [&](const int* f, int n) {
            piece(n);
            // The length n counts faces, and each face is four ints, so 4 * n ints are copied.
            gotFaces.insert(gotFaces.end(), f, f + 4 * n);
        });
    }
};

} // namespace

TEST_F(OrvReaders, PointsAndFacesInPiecesAreWhatReadingThemWouldHold)
{
    // Five points over one piece give a full piece and a short one. The faces below give two full
    // pieces and a last piece of a single face.
    const std::vector<QvVector3f> many(QvOrvIO::s_streamPiece + 5, QvVector3f(1, 2, 3));
    const Faces manyFaces(2 * QvOrvIO::s_streamPiece + 1, {0, 1, 2, -1});
    // The offsets decide where a file breaks. "size mismatch" gives 12 payload bytes for one face,
    // which needs 16. "faces cut short" keeps 20 bytes of face data, so one whole face and a
    // quarter of the next. "bad magic" leaves just 2 bytes of the file.
    const std::pair<const char*, OrvFileBuilder> files[] = {
        {"sound", soundFile()},
        {"several pieces", OrvFileBuilder().face4(manyFaces).mask(kMask).points(many).end()},
        {"faces first, a second points block after the stop",
         OrvFileBuilder().face4(kFaces).points(kPoints).points(kPoints2).end()},
        {"two points blocks before the faces", OrvFileBuilder().points(kPoints2).points(kPoints).face4(kFaces).end()},
        {"empty blocks go on", OrvFileBuilder().points({}).face4({}).points(kPoints2).face4(kFaces2).end()},
        {"points only", OrvFileBuilder().points(kPoints).end()},
        {"faces only", OrvFileBuilder().face4(kFaces).end()},
        {"broken after the stop", OrvFileBuilder().points(kPoints).face4(kFaces).header(1, 8, 0)},
        {"broken before the stop", OrvFileBuilder().points(kPoints).header(1, 8, 0).face4(kFaces).end()},
        {"size mismatch", OrvFileBuilder().points(kPoints).header(QvOrvIO::s_tagFace4, 16 + 12, 1).end()},
        {"faces cut short", OrvFileBuilder().points(kPoints).face4(kFaces).truncate(32 + 16 + 5 * 12 + 16 + 20)},
        {"bad magic", OrvFileBuilder().points(kPoints).face4(kFaces).end().truncate(2)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const QvString path = write(file);
        m_log.clear();
        Outputs read;
        const bool ok = QvOrvIO().readVertexAndFace4Blocs(path, read.vertices, read.faces);
        // The lines of the whole read are saved before the log is cleared, because the streamed
        // read must produce the same ones in the same order.
        const Lines readLines = m_log.lines();
        m_log.clear();
        Streamed streamed;
        streamed.read(path);
        EXPECT_EQ(streamed.opened && streamed.whole, ok);
        EXPECT_EQ(m_log.lines(), readLines);
        // This holds for the failing files as well. A failed whole read leaves its arrays empty,
        // so a broken file has to be refused before the first piece is handed out.
        EXPECT_EQ(streamed.gotPoints, read.vertices);
        EXPECT_EQ(streamed.gotFaces, read.faces);
        if (ok) {
            EXPECT_EQ(streamed.numPoints, static_cast<int>(read.vertices.size()));
            EXPECT_EQ(streamed.numFaces, static_cast<int>(read.faces.size() / 4));
        }
        EXPECT_FALSE(streamed.pieceTooLong);
    }
}

TEST_F(OrvReaders, PiecesFailWhenTheFileShrinksWhileItIsRead)
{
    const Faces manyFaces(2 * QvOrvIO::s_streamPiece, {0, 1, 2, -1});
    const std::string path = write(OrvFileBuilder().points(kPoints).face4(manyFaces).end()).c_str();
    Streamed streamed;
    // Cuts the file during the first piece, which holds points, so opening has already succeeded.
    // What remains is the five points and 1000 of the faces.
    streamed.onFirstPiece = [&] { ASSERT_EQ(truncate(path.c_str(), 32 + 16 + 5 * 12 + 16 + 1000 * 16), 0); };
    streamed.read(QvString(path.c_str()));
    EXPECT_TRUE(streamed.opened);
    EXPECT_FALSE(streamed.whole);
    // The points lie before the cut and arrive whole; the failure belongs to the faces alone.
    EXPECT_EQ(streamed.gotPoints, array(kPoints));
    // Some faces may be delivered before the missing data is noticed, so only an upper bound is
    // checked.
    EXPECT_LT(streamed.gotFaces.size(), 4 * manyFaces.size());
}

// Broken files.

TEST_F(OrvReaders, BrokenBeforeAnyBlockEveryReaderFailsWithItsOutputsEmptied)
{
    struct Case {
        const char* name;
        OrvFileBuilder file;
    };
    // A size includes the 16 bytes of the block header, so 12 and 0 are both impossible. The
    // negative count with the unknown tag shows that the header is checked even for a block whose
    // payload nobody reads.
    const Case cases[] = {
        {"wrong magic", soundFile().patch(0, "Orvc")},
        {"shorter than the header", OrvFileBuilder().truncate(20)},
        {"empty file", OrvFileBuilder::withoutFileHeader()},
        {"size below 16", OrvFileBuilder().header(kUnknownTag, 12, 0).raw("abcd").points(kPoints).end()},
        {"size 0", OrvFileBuilder().header(OrvFileBuilder::kPoints, 0, 0).end()},
        {"negative count", OrvFileBuilder().header(kUnknownTag, 16, -5).points(kPoints).end()},
        {"negative Points count", OrvFileBuilder().header(OrvFileBuilder::kPoints, 16, -1).end()},
    };
    for (const Case& c : cases) {
        const QvString path = write(c.file);
        for (const ReaderInfo& info : kReaders) {
            m_out.makeStale();
            EXPECT_FALSE(run(info.reader, path, m_out)) << c.name << ", " << info.name;
            EXPECT_TRUE(ownOutputsEmpty(info.reader, m_out)) << c.name << ", " << info.name;
        }
    }
    for (const ReaderInfo& info : kReaders) {
        m_out.makeStale();
        // A path that does not exist must empty the outputs just as a broken file does.
        EXPECT_FALSE(run(info.reader, m_dir.file("missing.orv").c_str(), m_out)) << info.name;
        EXPECT_TRUE(ownOutputsEmpty(info.reader, m_out)) << info.name;
    }
    EXPECT_EQ(m_log.lines(), Lines{});
}

TEST_F(OrvReaders, ExactlyTheFileHeaderIsAFileWithoutBlocks)
{
    const QvString path = write(OrvFileBuilder());
    for (const ReaderInfo& info : kReaders) {
        m_out.makeStale();
        // With no blocks at all, each reader but readBBox succeeds with empty outputs; a box needs
        // a Points block.
        EXPECT_EQ(run(info.reader, path, m_out), info.reader != Reader::bbox) << info.name;
        EXPECT_TRUE(ownOutputsEmpty(info.reader, m_out)) << info.name;
    }
}

TEST_F(OrvReaders, BrokenBlockFailsTheReadersThatReadItOnly)
{
    using Kind = OrvFileBuilder::Kind;
    // A sound block of every kind but one, so that the readers have read data before they fail.
    const auto othersThan = [](int32_t tag) {
        // The caller appends the faulty block after these, so a reader that wants that kind has
        // already filled its other outputs when it fails, and must empty them again.
        OrvFileBuilder file;
        if (tag != OrvFileBuilder::kFace4)
            file.face4(kFaces);
        if (tag != OrvFileBuilder::kPoints)
            file.points(kPoints);
        if (tag != OrvFileBuilder::kUV4)
            file.uv4(kUVs);
        if (tag != OrvFileBuilder::kMask)
            file.mask(kMask);
        if (tag != OrvFileBuilder::kMRGB)
            file.mrgb(kWords);
        return file;
    };
    const auto payload = [](const Kind& kind, int elements) {
        OrvFileBuilder::Bytes bytes(static_cast<size_t>(kind.elementSize * elements));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i % 3);
        return bytes;
    };
    struct Fault {
        const char* name;
        std::function<OrvFileBuilder(const Kind&)> make;
    };
    const Fault faults[] = {
        {"count one more than the payload holds",
         [&](const Kind& k) { return othersThan(k.tag).block(k.tag, 3, payload(k, 2)).end(); }},
        {"count one less than the payload holds",
         [&](const Kind& k) { return othersThan(k.tag).block(k.tag, 1, payload(k, 2)).end(); }},
        {"count 0 with a payload",
         [&](const Kind& k) { return othersThan(k.tag).block(k.tag, 0, payload(k, 1)).end(); }},
        {"payload past the end of the file",
         [&](const Kind& k) { return othersThan(k.tag).block(k.tag, 4, payload(k, 4)).dropLast(1); }},
        {"huge count in a tiny file",
         [&](const Kind& k) {
             // The largest count for which 16 + count * elementSize still fits an int32_t. For
             // points of 12 bytes it is 178956969, giving a size of 2147483644. Size and count
             // agree, so only the length of the file can expose the block.
             const int32_t count = (INT32_MAX - 16) / k.elementSize;
             return othersThan(k.tag).header(k.tag, 16 + count * k.elementSize, count).raw(payload(k, 1));
         }},
    };
    for (const Kind& kind : OrvFileBuilder::kKinds) {
        for (const Fault& fault : faults) {
            const QvString path = write(fault.make(kind));
            for (const ReaderInfo& info : kReaders) {
                m_out.makeStale();
                // A fault in a payload matters only to readers of that tag. The others step over
                // the block by its size, or find the file ending inside it, and must still
                // succeed.
                const bool broken = reads(info, kind.tag);
                EXPECT_EQ(run(info.reader, path, m_out), !broken)
                    << fault.name << ", tag " << kind.tag << ", " << info.name;
                if (broken) {
                    EXPECT_TRUE(ownOutputsEmpty(info.reader, m_out))
                        << fault.name << ", tag " << kind.tag << ", " << info.name;
                }
            }
        }
    }
}

TEST_F(OrvReaders, MalformedBlockIsNotAnnounced)
{
    // Five faces would need 80 bytes, and the block has 4.
    const QvString path = write(OrvFileBuilder().points(kPoints).block(OrvFileBuilder::kFace4, 5, {1, 2, 3, 4}).end());
    EXPECT_FALSE(QvOrvIO().readVertexAndFace4Blocs(path, m_out.vertices, m_out.faces));
    // The Points line stays, as that block was sound, but no Face4 line follows: a block is
    // checked before its line is logged.
    EXPECT_EQ(m_log.lines(), Lines{"  Orv Reading [Points] (5)"});
}

TEST_F(OrvReaders, SkippedPayloadCutShortEndsTheFileAsUsual)
{
    // Only the payloads a reader reads must be whole; the file just ends inside another one.
    const QvString path = write(OrvFileBuilder().points(kPoints).block(kUnknownTag, 4, {1, 2, 3, 4}).dropLast(2));
    EXPECT_TRUE(QvOrvIO().readVtxFace4UV4AndMRGBBlocs(path, m_out.vertices, m_out.faces, m_out.uvs, m_out.mrgb));
    EXPECT_EQ(m_out.vertices, array(kPoints));
}

TEST_F(OrvReaders, NotARegularFileIsRefused)
{
    for (const ReaderInfo& info : kReaders) {
        m_out.makeStale();
        // Neither the device here nor the directory below is a regular file. Both paths exist, so
        // this is a different failure from the missing file tested above.
        EXPECT_FALSE(run(info.reader, "/dev/null", m_out)) << info.name;
        EXPECT_TRUE(ownOutputsEmpty(info.reader, m_out)) << info.name;
        // The first run has emptied the outputs, so they need stale data again before the second.
        m_out.makeStale();
        EXPECT_FALSE(run(info.reader, m_dir.path().c_str(), m_out)) << info.name;
        EXPECT_TRUE(ownOutputsEmpty(info.reader, m_out)) << info.name;
    }
}

TEST_F(OrvReaders, VolumePrefixOfAPathIsDropped)
{
    const QvString path = write(soundFile());
    // The text up to the colon is dropped, so the prefixed path opens the same file as the plain
    // one.
    const QvString withVolume = QvString("Disk:") + path;
    EXPECT_TRUE(QvOrvIO().readVertexBloc(withVolume, m_out.vertices));
    EXPECT_EQ(m_out.vertices, array(kPoints));
}

TEST(OrvReadersExport, ThePlugInExportsEveryOperation)
{
    PluginLoader plugin;
    // These are mangled C++ names, which include the parameter types: "RK8QvString" is a const
    // QvString&, and a final "Rb" is a bool&. Changing a parameter changes the name and fails the
    // test, as does removing the function. A changed return type goes unnoticed, because it is not
    // part of the name of an ordinary function.
    plugin.expectExports({
        "_ZN7QvOrvIO14readFileHeaderEP8_IO_FILE",
        "_ZN7QvOrvIO15writeFileHeaderEP8_IO_FILE",
        "_ZN7QvOrvIO15readBlockHeaderEP8_IO_FILER10Orv_Header",
        "_ZN7QvOrvIO16writeBlockHeaderEP8_IO_FILERK10Orv_Header",
        "_ZN7QvOrvIO9skipBlockEP8_IO_FILERK10Orv_Header",
        "_ZN7QvOrvIO14readVertexBlocERK8QvStringR7QvArrayI10QvVector3fE",
        "_ZN7QvOrvIO13readFace4BlocERK8QvStringR7QvArrayIiERb",
        "_ZN7QvOrvIO11readUV4BlocERK8QvStringR7QvArrayI10QvVector2fE",
        "_ZN7QvOrvIO12readMaskBlocERK8QvStringR7QvArrayIhE",
        "_ZN7QvOrvIO23readVertexAndFace4BlocsERK8QvStringR7QvArrayI10QvVector3fERS3_IiE",
        "_ZN7QvOrvIO23readVtxFace4AndUV4BlocsERK8QvStringR7QvArrayI10QvVector3fERS3_IiERS3_I10QvVector2fE",
        "_ZN7QvOrvIO27readVtxFace4UV4AndMRGBBlocsERK8QvStringR7QvArrayI10QvVector3fERS3_IiERS3_I10QvVector2fERS3_"
        "IjE",
        "_ZN7QvOrvIO8readBBoxERK8QvStringR4BBox",
        "_ZN7QvOrvIO12readMRGBBlocERK8QvStringR7QvArrayIjE",
        "_ZN7QvOrvIO13writeMRGBBlocERK8QvStringR7QvArrayIjE",
        "_ZN7QvOrvIO23convertOneMRGBToColor3fER10QvVector3fRK7QvArrayIjEi",
        "_ZN7QvOrvIO25convertMRGBBlocToColors3fER7QvArrayI10QvVector3fERKS0_IjE",
    });
}
