// Tests of the Orv file and block headers, and of the block walk the readers share.
#include "QvOrvIO.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "OrvFileBuilder.h"
#include "OrvFileTest.h"
#include "TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Fault = QvOrvIO::Fault;

// A read stream over bytes; closed with fclose.
FILE* streamOf(Bytes& bytes)
{
    // fmemopen reads the vector's own memory, so bytes must outlive the stream and must not be
    // resized while it is open.
    return fmemopen(bytes.data(), bytes.size(), "rb");
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(OrvFileHeader, AcceptsOrvbWhateverTheOther28BytesHold)
{
    Bytes header = bytesOf("Orvb");
    for (int i = 0; i < 28; ++i)
        header.push_back(static_cast<unsigned char>(0xA5 ^ i));
    FILE* file = streamOf(header);
    EXPECT_TRUE(QvOrvIO().readFileHeader(file));
    EXPECT_EQ(std::ftell(file), 32);
    std::fclose(file);
}

TEST(OrvFileHeader, RejectsShortFilesAndAnyOtherMagic)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The builder starts with a 32-byte file header; without its last byte the magic is still
    // right, so only the length can cause the refusal.
    Bytes thirtyOne = OrvFileBuilder().bytes();
    thirtyOne.pop_back();
    const Case cases[] = {
        {"31 bytes", thirtyOne},
        {"magic only", bytesOf("Orvb")},
        {"lower case", OrvFileBuilder().patch(0, "orvb").bytes()},
        {"upper case", OrvFileBuilder().patch(0, "ORVB").bytes()},
        {"last letter", OrvFileBuilder().patch(3, "c").bytes()},
        {"zero bytes", Bytes(32, 0)},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        FILE* file = streamOf(bytes);
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_FALSE(QvOrvIO().readFileHeader(file)) << c.name;
        std::fclose(file);
    }
    EXPECT_FALSE(QvOrvIO().readFileHeader(nullptr));
}

TEST(OrvFileHeader, WritesOrvbAnd28ZeroBytes)
{
    TempDir dir;
    const std::string path = dir.file("header.orv");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(QvOrvIO().writeFileHeader(file));
    std::fclose(file);
    EXPECT_EQ(TempDir::readBytes(path), OrvFileBuilder().bytes());

    EXPECT_FALSE(QvOrvIO().writeFileHeader(nullptr));
    FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(QvOrvIO().writeFileHeader(readOnly));
    std::fclose(readOnly);
}

TEST(OrvBlockHeader, ReadsTheFourFieldsLittleEndian)
{
    // 0x000088B9 is 35001, 0x14 is 20, and 0xFFFFFFFE read as a signed number is -2.
    Bytes bytes = {0xB9, 0x88, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF};
    FILE* file = streamOf(bytes);
    Orv_Header header = {};
    ASSERT_TRUE(QvOrvIO().readBlockHeader(file, header));
    EXPECT_EQ(header.tag, 35001);
    EXPECT_EQ(header.size, 20);
    EXPECT_EQ(header.count, 1);
    EXPECT_EQ(header.reserved, -2);
    std::fclose(file);
}

TEST(OrvBlockHeader, FifteenBytesAreNoHeader)
{
    Bytes bytes(15, 0);
    FILE* file = streamOf(bytes);
    Orv_Header header;
    EXPECT_FALSE(QvOrvIO().readBlockHeader(file, header));
    std::fclose(file);
    EXPECT_FALSE(QvOrvIO().readBlockHeader(nullptr, header));
}

TEST(OrvBlockHeader, WriteGivesTheBytesTheReaderTakes)
{
    TempDir dir;
    const std::string path = dir.file("block.orv");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(QvOrvIO().writeBlockHeader(file, {20001, 48, 2, 7}));
    std::fclose(file);
    EXPECT_EQ(TempDir::readBytes(path), OrvFileBuilder::withoutFileHeader().header(20001, 48, 2, 7).bytes());

    FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(QvOrvIO().writeBlockHeader(readOnly, {0, 16, 0, 0}));
    std::fclose(readOnly);
}

TEST(OrvBlock, WritesHeaderAndPayloadAsTheBuilderLaysThemOut)
{
    TempDir dir;
    const std::string path = dir.file("blocks.orv");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<QvVector3f> points = {{1, 2, 3}, {4, 5, 6}};
    const int32_t faces[] = {0, 1, 1, -1};
    QvOrvIO io;
    EXPECT_TRUE(io.writeBlock(file, QvOrvIO::s_tagPoints, points.size(), points.data()));
    EXPECT_TRUE(io.writeBlock(file, QvOrvIO::s_tagFace4, 1, faces));
    // A count of 0 needs no data and still writes the 16-byte header. In all the file takes 40 +
    // 32 + 16 + 16 = 104 bytes.
    EXPECT_TRUE(io.writeBlock(file, QvOrvIO::s_tagMRGB, 0, nullptr));
    EXPECT_TRUE(io.writeBlock(file, QvOrvIO::s_tagEnd, 0, nullptr));
    std::fclose(file);
    EXPECT_EQ(TempDir::readBytes(path),
              OrvFileBuilder::withoutFileHeader().points(points).face4({{0, 1, 1, -1}}).mrgb({}).end().bytes());
}

TEST(OrvBlock, RefusesWhatItCannotWriteAndWritesNothingThen)
{
    TempDir dir;
    const std::string path = dir.file("refused.orv");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8};
    QvOrvIO io;
    // Each call fails for its own reason: a count past the limit, an element in an end block, a
    // tag without a known element size. words holds far fewer elements than the first count, so
    // the refusal has to come before the data is read.
    EXPECT_FALSE(io.writeBlock(file, QvOrvIO::s_tagMRGB, QvOrvIO::maxBlockCount(QvOrvIO::s_tagMRGB) + 1, words));
    EXPECT_FALSE(io.writeBlock(file, QvOrvIO::s_tagEnd, 1, words));
    EXPECT_FALSE(io.writeBlock(file, 4242, 1, words));
    // ftell also counts bytes still in the stream's buffer, so 0 means that not even a header was
    // queued.
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
    EXPECT_FALSE(io.writeBlock(nullptr, QvOrvIO::s_tagEnd, 0, nullptr));
    FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(io.writeBlock(readOnly, QvOrvIO::s_tagMRGB, 2, words));
    std::fclose(readOnly);

    // The largest block of each kind still has a size that fits 32 bits; one more element not.
    for (int32_t tag :
         {QvOrvIO::s_tagPoints, QvOrvIO::s_tagFace4, QvOrvIO::s_tagUV4, QvOrvIO::s_tagMask, QvOrvIO::s_tagMRGB}) {
        // 64-bit, because the second sum is meant to pass INT32_MAX. For points at 12 bytes the
        // limit is 178,956,969: 16 + 12 * 178,956,969 = 2,147,483,644 fits, and 12 more does not.
        const int64_t most = static_cast<int64_t>(QvOrvIO::maxBlockCount(tag));
        EXPECT_LE(16 + most * QvOrvIO::elementSize(tag), INT32_MAX) << tag;
        EXPECT_GT(16 + (most + 1) * QvOrvIO::elementSize(tag), INT32_MAX) << tag;
    }
}

TEST(OrvSkipBlock, MovesSizeMinus16Forward)
{
    Bytes bytes(64, 0);
    FILE* file = streamOf(bytes);
    std::fseek(file, 10, SEEK_SET);
    // The size includes the 16 header bytes, which the stream has already passed: 16 moves
    // nothing, 36 moves 20, from 10 to 30.
    EXPECT_TRUE(QvOrvIO().skipBlock(file, {12345, 16, 0, 0}));
    EXPECT_EQ(std::ftell(file), 10);
    EXPECT_TRUE(QvOrvIO().skipBlock(file, {12345, 36, 0, 0}));
    EXPECT_EQ(std::ftell(file), 30);
    std::fclose(file);
}

TEST(OrvSkipBlock, NeverStepsBackwards)
{
    Bytes bytes(64, 0);
    FILE* file = streamOf(bytes);
    std::fseek(file, 40, SEEK_SET);
    // Size 15 would give a step of -1, and INT32_MIN - 16 does not fit 32 bits. The position must
    // stay, or a walk could read the same blocks forever.
    for (int size : {15, 0, -16, INT32_MIN}) {
        EXPECT_FALSE(QvOrvIO().skipBlock(file, {1, size, 0, 0})) << size;
        EXPECT_EQ(std::ftell(file), 40) << size;
    }
    std::fclose(file);
}

TEST(OrvFormat, TriangleIsStoredWithMinusOneAsFourthIndex)
{
    const Bytes expected = {0x05, 0, 0, 0, 0x06, 0, 0, 0, 0x07, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(OrvFileBuilder::bytesOf(std::vector<std::array<int32_t, 4>>{{5, 6, 7, -1}}), expected);

    TempDir dir;
    const std::string path = dir.file("triangle.orv");
    ASSERT_TRUE(OrvFileBuilder().header(20001, 32, 1).raw(expected).end().writeTo(path));
    QvArray<int> faces;
    bool hasUV4 = true;
    ASSERT_TRUE(QvOrvIO().readFace4Bloc(path.c_str(), faces, hasUV4));
    // The reader keeps the -1 in place, so a triangle takes four entries like a quad.
    EXPECT_EQ(faces, (QvArray<int>{5, 6, 7, -1}));
}

TEST(OrvBlockName, NamesTheKnownKinds)
{
    EXPECT_STREQ(QvOrvIO::blockName(0), "end");
    EXPECT_STREQ(QvOrvIO::blockName(10001), "Points");
    EXPECT_STREQ(QvOrvIO::blockName(20001), "Face4");
    EXPECT_STREQ(QvOrvIO::blockName(25001), "UV4");
    EXPECT_STREQ(QvOrvIO::blockName(30001), "Mask");
    EXPECT_STREQ(QvOrvIO::blockName(35001), "MRGB");
    EXPECT_EQ(QvOrvIO::blockName(10002), nullptr);
    EXPECT_EQ(QvOrvIO::elementSize(10002), 0);
}

using OrvWalk = OrvFileTest;

TEST_F(OrvWalk, VisitsEveryBlockInFileOrderWithOffsets)
{
    // Block 777 claims a count of 5 with a payload of 2 bytes. For a tag without a known element
    // size the two cannot be compared, and the walk goes by the size alone.
    const QvString path = write(OrvFileBuilder().mask({1, 2, 3}).block(777, 5, {9, 9}).points({{1, 2, 3}}).end());
    QvOrvIO::BlockWalker walker(path);
    std::vector<std::pair<int32_t, int64_t>> seen;
    while (walker.next()) {
        seen.emplace_back(walker.header().tag, walker.headerOffset());
        EXPECT_TRUE(walker.payloadInFile());
        walker.skip();
    }
    EXPECT_TRUE(walker.ok());
    EXPECT_TRUE(walker.endBlockSeen());
    // The file header takes 32 bytes, the mask block 16 + 3 and block 777 16 + 2: 32 + 19 = 51 and
    // 51 + 18 = 69.
    const std::vector<std::pair<int32_t, int64_t>> expected = {{30001, 32}, {777, 51}, {10001, 69}};
    EXPECT_EQ(seen, expected);
}

TEST_F(OrvWalk, EndOfFileEndsTheBlocksWithoutAnEndBlock)
{
    // A header cut short ends the walk like an end block; bytes after an end block are unread.
    const QvString cut = write(OrvFileBuilder().points({{1, 2, 3}}).raw("\x01\x02\x03"));
    QvOrvIO::BlockWalker walker(cut);
    ASSERT_TRUE(walker.next());
    walker.skip();
    EXPECT_FALSE(walker.next());
    EXPECT_TRUE(walker.ok());
    EXPECT_FALSE(walker.endBlockSeen());

    // The header after the end block has a size below 16 and a negative count, so reading it would
    // leave a fault and ok() would be false.
    const QvString trailing = write(OrvFileBuilder().end().header(1, 2, -3));
    QvOrvIO::BlockWalker after(trailing);
    EXPECT_FALSE(after.next());
    EXPECT_TRUE(after.ok());
    EXPECT_TRUE(after.endBlockSeen());
}

TEST_F(OrvWalk, FaultsNameWhatIsWrong)
{
    struct Case {
        const char* name;
        OrvFileBuilder file;
        Fault fault;
    };
    // "count one more" has size 28, room for one point of 12 bytes, while a count of 2 needs 40.
    // In the last case size and count agree at 1,200,000,016 bytes, so only a comparison with the
    // file's real length finds the fault.
    const Case cases[] = {
        {"sound", OrvFileBuilder().points({{1, 2, 3}}).end(), Fault::none},
        {"short file header", OrvFileBuilder().truncate(31), Fault::shortFileHeader},
        {"empty file", OrvFileBuilder::withoutFileHeader(), Fault::shortFileHeader},
        {"wrong magic", OrvFileBuilder().patch(0, "Orva").end(), Fault::badMagic},
        {"size below 16", OrvFileBuilder().header(4242, 15, 0), Fault::sizeBelowHeader},
        {"negative size", OrvFileBuilder().header(4242, -1, 0), Fault::sizeBelowHeader},
        {"negative count", OrvFileBuilder().header(4242, 16, -1), Fault::negativeCount},
        {"count one more", OrvFileBuilder().header(10001, 28, 2).float32(1).float32(2).float32(3).end(),
         Fault::sizeMismatch},
        {"payload cut short", OrvFileBuilder().points({{1, 2, 3}, {4, 5, 6}}).dropLast(1), Fault::payloadPastEnd},
        {"hostile count", OrvFileBuilder().header(10001, 16 + 12 * 100000000, 100000000).float32(1),
         Fault::payloadPastEnd},
    };
    for (const Case& c : cases) {
        QvOrvIO::BlockWalker walker(write(c.file));
        while (walker.next()) {
            if (walker.header().tag != 10001) {
                walker.skip();
                continue;
            }
            // Telling the fault leaves the walk going; checking it keeps the same fault.
            const Fault told = walker.payloadFault(12);
            EXPECT_TRUE(walker.ok()) << c.name;
            if (walker.checkPayload(12)) {
                EXPECT_EQ(told, Fault::none) << c.name;
                // Sized only after the check has held the count against the file: 100,000,000
                // points would ask for 1.2 GB here.
                std::vector<float> xyz(static_cast<size_t>(walker.header().count) * 3);
                walker.read(xyz.data(), xyz.size() * sizeof(float));
            } else {
                // Nothing is skipped or read after a failed check; the loop relies on the recorded
                // fault to make next() return false.
                EXPECT_EQ(walker.fault(), told) << c.name;
            }
        }
        EXPECT_EQ(walker.fault(), c.fault) << c.name;
        EXPECT_STRNE(QvOrvIO::describe(walker.fault()), "unknown fault") << c.name;
    }
}

TEST_F(OrvWalk, MissingFilesAndNonRegularFilesAreRefused)
{
    EXPECT_EQ(QvOrvIO::BlockWalker(m_dir.file("absent.orv").c_str()).fault(), Fault::cannotOpen);
    // A directory can be opened for reading on Linux, and /dev/null too, so opening alone does not
    // rule them out; the file type has to be looked at.
    EXPECT_EQ(QvOrvIO::BlockWalker(m_dir.path().c_str()).fault(), Fault::notRegularFile);
    EXPECT_EQ(QvOrvIO::BlockWalker("/dev/null").fault(), Fault::notRegularFile);
}

TEST_F(OrvWalk, PayloadInFileTellsWhetherASkippedPayloadIsWhole)
{
    const QvString path = write(OrvFileBuilder().block(4242, 3, {1, 2, 3}).dropLast(1));
    QvOrvIO::BlockWalker walker(path);
    // The header is whole, so next() succeeds; only 2 of the 3 payload bytes are there, which a
    // seek past the end would not notice.
    ASSERT_TRUE(walker.next());
    EXPECT_FALSE(walker.payloadInFile());
}

namespace {

// The system calls body makes, counted by tracing it in a child process; -1 when the child
// cannot be traced or body fails.
long systemCallsOf(const std::function<bool()>& body)
{
    // fork gives the child a copy of memory, so what body changes is lost to the parent; only its
    // result comes back, as the exit status.
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        // Holds the child until the parent has set its options, so that body runs traced from its
        // first call.
        raise(SIGSTOP);
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise be run and written twice.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return -1;
    // TRACESYSGOOD adds 0x80 to the signal of a system call stop, which sets it apart from a plain
    // SIGTRAP; EXITKILL ends the child if the parent dies.
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    long stops = 0;
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0 || waitpid(child, &status, 0) != child)
            return -1;
        signal = 0;
        // A system call stops the child twice, on entry and on return, hence the half. The final
        // exit has only the entry stop, and the integer division drops it.
        if (WIFEXITED(status))
            return WEXITSTATUS(status) == 0 ? stops / 2 : -1;
        if (WIFSIGNALED(status))
            return -1;
        // Other signals are handed back on the next resume. Swallowed, a SIGSEGV would repeat
        // without end, as the same instruction runs again; delivered, it ends the child and gives
        // -1.
        if (WSTOPSIG(status) == (SIGTRAP | 0x80))
            ++stops;
        else
            signal = WSTOPSIG(status);
    }
}

} // namespace

TEST_F(OrvWalk, SmallBlocksAreSteppedOverInsideTheReadBuffer)
{
    // 20,000 small blocks before the points: a read for every few thousand of them, not one
    // for each.
    OrvFileBuilder file;
    for (int i = 0; i < 20000; ++i)
        file.block(4242 + i % 3, 2, {static_cast<unsigned char>(i), 7});
    const QvString path = write(file.points({{1, 2, 3}, {4, 5, 6}}).end());
    // The points are checked inside the body, since they exist only in the child.
    const long calls = systemCallsOf([&] {
        QvArray<QvVector3f> points;
        return QvOrvIO().readVertexBloc(path, points) && points.size() == 2 && points[1].z == 6.0f;
    });
    ASSERT_GE(calls, 0) << "the read failed, or the child could not be traced";
    // A single call for each block would already make 20,000.
    EXPECT_LT(calls, 200) << "system calls to read a file of " << 20000 * 18 << " bytes";
}

TEST_F(OrvWalk, PayloadsAcrossTheReadBufferReadWhole)
{
    // Payloads that start inside the buffer and end past it, or are larger than it.
    for (const int count : {5000, 5461, 5462, 30000}) {
        // The points take 60,000, 65,532, 65,544 and 360,000 bytes; the middle two lie on either
        // side of 65,536.
        SCOPED_TRACE(count);
        std::vector<QvVector3f> points;
        for (int i = 0; i < count; ++i)
            points.push_back({static_cast<float>(i), static_cast<float>(-i), 0.5f});
        OrvFileBuilder file;
        // Two blocks to step over first, whose sizes shift the points: with 5,000 of them their
        // payload starts at 32 + 1016 + 5016 + 16 = 6080.
        file.block(4242, 1000, Bytes(1000, 3)).mask(std::vector<unsigned char>(static_cast<size_t>(count), 1));
        const QvString path = write(file.points(points).end());
        QvArray<QvVector3f> read;
        ASSERT_TRUE(QvOrvIO().readVertexBloc(path, read));
        ASSERT_EQ(read.size(), points.size());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(read[static_cast<size_t>(i)].x, static_cast<float>(i));
    }
}
