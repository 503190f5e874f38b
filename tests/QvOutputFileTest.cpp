// QvOutputFile: large outputs, the all-or-nothing replacement, and a target that keeps what it is.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "NoUnnamedFiles.h"
#include "QvOutputFile.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// The exit status of body run in a child process, as the user uid when it is not -1; -1 when
// the child did not exit, killed by the alarm after seconds included.
int inChild(const std::function<int()>& body, uid_t uid = static_cast<uid_t>(-1), unsigned seconds = 20)
{
    return runInChild([&] {
        alarm(seconds);
        if (uid != static_cast<uid_t>(-1) && (setgid(uid) != 0 || setuid(uid) != 0))
            return 100;
        return body();
    });
}

struct Identity {
    ino_t inode;
    nlink_t links;
    uid_t owner;
    gid_t group;
    mode_t mode;
};

Identity identityOf(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, info.st_nlink, info.st_uid, info.st_gid, info.st_mode};
}

bool replaceWith(const std::string& path, const std::string& bytes)
{
    QvOutputFile out;
    if (!out.open(path.c_str()))
        return false;
    out.text(bytes.c_str());
    return out.commit();
}

size_t entriesIn(const std::string& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Set-ups that make files of other users.
bool runsAsRoot()
{
    return geteuid() == 0;
}
constexpr const char* s_needsRoot = "making files of another user needs root (CI runs as root)";
constexpr uid_t s_otherUser = 4321;
constexpr uid_t s_nobody = 65534;

// The exit status of a child that writes 3 MB to path under a 1 MiB file size limit: 0 when the
// output was reported failed, 1 when written, 2 when it could not be opened.
int writeThreeMegabytesUnderALimit(const std::string& path, bool writeBehind = false)
{
    return runWithFileSizeLimit(1 << 20, [&] {
        QvOutputFile out;
        out.setWriteBehind(writeBehind);
        if (!out.open(path.c_str()))
            return 2;
        // Lent pieces too: their failure counts as a write's does.
        const std::string chunk(300000, 'y');
        for (int i = 0; i < 10; ++i)
            if (i % 2)
                out.lend(chunk.data(), chunk.size());
            else
                out.write(chunk.data(), chunk.size());
        return out.commit() ? 1 : 0;
    });
}

// The cases that the output's own writing thread changes, run with it and without.
class QvOutputFileWrites : public ::testing::TestWithParam<bool> {
protected:
    bool open(QvOutputFile& out, const std::string& path)
    {
        out.setWriteBehind(GetParam());
        return out.open(path.c_str());
    }
};

INSTANTIATE_TEST_SUITE_P(Behind, QvOutputFileWrites, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "WrittenBehind" : "WrittenInTurn";
});

} // namespace

TEST_P(QvOutputFileWrites, LargeOutputsAndPatches)
{
    TempDir dir;
    const std::string path = dir.file("big.bin");
    std::string expected;
    QvOutputFile out;
    ASSERT_TRUE(open(out, path));
    out.write("HEAD", 4);
    expected += "HEAD";
    const std::string chunk(700000, 'x');
    for (int i = 0; i < 4; ++i) {
        out.write(chunk.data(), chunk.size());
        expected += chunk;
        out.text(std::to_string(i).c_str());
        expected += std::to_string(i);
    }
    out.patch(1, "EA", 2);
    out.text("tail");
    expected += "tail";
    expected.replace(1, 2, "EA");
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(TempDir::read(path), expected);
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), path) << "a temporary file was left behind";
}

TEST_P(QvOutputFileWrites, LentPiecesComeOutInOrderWithTheTextAround)
{
    TempDir dir;
    const std::string path = dir.file("lent.bin");
    std::string expected;
    QvOutputFile out;
    ASSERT_TRUE(open(out, path));
    // Each piece is spoilt as soon as its ticket is released: one still read after that comes
    // out spoilt. A short piece is copied, as write() would.
    for (int i = 0; i < 12; ++i) {
        const size_t size = i % 4 == 3 ? 1000 : QvOutputFile::s_directWrite + (static_cast<size_t>(i) << 19);
        std::string piece(size, static_cast<char>('a' + i));
        out.release(out.lend(piece.data(), piece.size()));
        expected += piece;
        piece.assign(size, '!');
        const std::string between = "<" + std::to_string(i) + ">";
        out.text(between.c_str());
        expected += between;
    }
    EXPECT_EQ(out.position(), expected.size());
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(TempDir::read(path), expected);
}

TEST(QvOutputFile, NothingAppearsBeforeCommitAndAbandonKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("out.stl", "old contents");
    {
        QvOutputFile out;
        ASSERT_TRUE(out.open(path.c_str()));
        out.text("new contents");
        EXPECT_EQ(TempDir::read(path), "old contents");
    }
    EXPECT_EQ(TempDir::read(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(QvOutputFile, PermissionsOfNewAndReplacedFiles)
{
    TempDir dir;
    const mode_t previous = umask(022);
    QvOutputFile fresh;
    ASSERT_TRUE(fresh.open(dir.file("new.txt").c_str()));
    ASSERT_TRUE(fresh.commit());
    const std::string old = dir.write("old.txt", "x");
    chmod(old.c_str(), 0640);
    QvOutputFile replacing;
    ASSERT_TRUE(replacing.open(old.c_str()));
    ASSERT_TRUE(replacing.commit());
    umask(previous);
    struct stat info;
    ASSERT_EQ(stat(dir.file("new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(old.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(QvOutputFile, SymbolicLinksAreFollowed)
{
    TempDir dir;
    const std::string real = dir.write("real.txt", "old");
    fs::create_symlink("real.txt", dir.file("link.txt"));
    QvOutputFile out;
    ASSERT_TRUE(out.open(dir.file("link.txt").c_str()));
    out.text("new");
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(TempDir::read(real), "new");
}

TEST_P(QvOutputFileWrites, RewindTakesBackWhatFollowsAPosition)
{
    TempDir dir;
    const std::string chunk(700000, 'x');
    struct Case {
        const char* name;
        size_t before; // bytes of chunk written before the mark
        size_t after;  // and after it, then taken back
    };
    // Taken back from the buffer only, from what has left it, and across the patched header.
    for (const Case c : {Case{"in the buffer", 10, 1000}, Case{"written out", 10, 2 * chunk.size()},
                         Case{"all", 0, 3 * chunk.size()}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("r.bin");
        QvOutputFile out;
        ASSERT_TRUE(open(out, path));
        out.write("HEAD", 4);
        out.write(chunk.data(), c.before);
        const uint64_t mark = out.position();
        EXPECT_EQ(mark, 4 + c.before);
        const std::string taken(c.after, 'y');
        out.write(taken.data(), taken.size());
        EXPECT_EQ(out.position(), mark + c.after);
        out.rewind(mark);
        EXPECT_EQ(out.position(), mark);
        out.patch(0, "ha", 2);
        out.text("tail");
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(TempDir::read(path), "haAD" + chunk.substr(0, c.before) + "tail");
    }
}

TEST_P(QvOutputFileWrites, SpaceReservedAheadOfTheWritesIsGivenBack)
{
    // Space is reserved some MiB at a time; what lies past the end at commit, also after a
    // rewind, goes back to the file system.
    TempDir dir;
    const std::string path = dir.file("big.bin");
    const std::string chunk(1 << 20, 'z');
    QvOutputFile out;
    ASSERT_TRUE(open(out, path));
    for (int i = 0; i < 10; ++i)
        out.write(chunk.data(), chunk.size() / 2 - 1000);
    const uint64_t mark = out.position();
    for (int i = 0; i < 12; ++i)
        out.write(chunk.data(), chunk.size() / 2 - 1000);
    out.rewind(mark);
    out.text("end");
    ASSERT_TRUE(out.commit());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), mark + 3);
    EXPECT_LE(static_cast<uint64_t>(info.st_blocks) * 512, mark + 3 + 65536);
}

TEST(QvOutputFile, SpecialFilesTakeTheFinishedOutput)
{
    // The whole output is finished before it reaches a device, so taking bytes back works as
    // for a file; a device that refuses the bytes fails the output.
    const std::string chunk(700000, 'x');
    for (const size_t taken : {size_t(5), 5 + chunk.size()}) {
        QvOutputFile out;
        ASSERT_TRUE(out.open("/dev/null"));
        out.write(chunk.data(), chunk.size());
        out.text("still");
        out.rewind(out.position() - taken);
        EXPECT_TRUE(out.commit()) << taken;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    QvOutputFile full;
    ASSERT_TRUE(full.open("/dev/full"));
    full.text("no room");
    EXPECT_FALSE(full.commit());
}

TEST(QvOutputFile, FailuresAreReported)
{
    TempDir dir;
    QvOutputFile out;
    EXPECT_FALSE(out.open(dir.file("no/such/folder/x.stl").c_str()));
    EXPECT_FALSE(out.open(QvString()));
    EXPECT_FALSE(out.commit());
    // A volume prefix is dropped as for every path.
    EXPECT_TRUE(out.open(("Disk:" + dir.file("v.txt")).c_str()));
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(fs::exists(dir.file("v.txt")));
}

TEST_P(QvOutputFileWrites, AWriteFailingPartWayKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("out.stl", "old contents");
    const int status = writeThreeMegabytesUnderALimit(path, GetParam());
    EXPECT_EQ(status, 0) << "the failed output was reported as written";
    EXPECT_EQ(TempDir::read(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Where the file system makes no unnamed files (vfat, some network file systems), a named
// temporary file beside the target takes its place: the same all-or-nothing replacement, and
// nothing left behind, written or failed.
TEST(QvOutputFile, WithoutUnnamedFilesANamedTemporaryFileTakesTheirPlace)
{
    TempDir dir;
    const std::string replaced = dir.write("replaced.stl", "old contents");
    const std::string failed = dir.write("failed.stl", "old contents");
    const int status = runWithFileSizeLimit(1 << 20, [&] {
        if (!refuseUnnamedFiles())
            return 10;
        if (::open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600) >= 0 || errno != EOPNOTSUPP)
            return 11;
        if (!replaceWith(replaced, "new contents") || !replaceWith(dir.file("new.stl"), "made"))
            return 12;
        // Past the file size limit.
        return replaceWith(failed, std::string(3 << 20, 'y')) ? 13 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(TempDir::read(replaced), "new contents");
    EXPECT_EQ(TempDir::read(dir.file("new.stl")), "made");
    EXPECT_EQ(TempDir::read(failed), "old contents");
    EXPECT_EQ(entriesIn(dir.path()), 3u) << "a temporary file was left behind";
}

TEST(QvOutputFile, ATargetWithOtherLinksOrOwnersIsOverwrittenInPlace)
{
    if (!runsAsRoot())
        GTEST_SKIP() << s_needsRoot;
    struct Case {
        const char* name;
        std::function<void(TempDir&, const std::string&)> setUp;
        uid_t exporter;
    };
    const Case cases[] = {
        {"a second hard link",
         [](TempDir& dir, const std::string& path) { fs::create_hard_link(path, dir.file("other")); },
         static_cast<uid_t>(-1)},
        {"another owner",
         [](TempDir&, const std::string& path) { ASSERT_EQ(chown(path.c_str(), s_otherUser, s_otherUser), 0); },
         static_cast<uid_t>(-1)},
        // A writable file in a folder the exporter cannot write.
        {"a read-only folder",
         [](TempDir& dir, const std::string& path) {
             ASSERT_EQ(chown(path.c_str(), s_nobody, s_nobody), 0);
             ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
         },
         s_nobody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("out.stl", "old contents, longer than the new");
        ASSERT_EQ(chmod(path.c_str(), 0664), 0);
        c.setUp(dir, path);
        const Identity before = identityOf(path);
        const size_t entries = entriesIn(dir.path());
        EXPECT_EQ(inChild([&] { return replaceWith(path, "new") ? 0 : 1; }, c.exporter), 0);
        const Identity after = identityOf(path);
        EXPECT_EQ(TempDir::read(path), "new");
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.links, before.links);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(entriesIn(dir.path()), entries) << "a temporary file was left behind";
    }
}

TEST(QvOutputFile, SetIdBitsAreNeverCarried)
{
    // Both roads: the rename of a file of ours, and the copy into a file with a second link.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "copied in place" : "renamed");
        TempDir dir;
        const std::string path = dir.write("tool", "old");
        if (linked)
            fs::create_hard_link(path, dir.file("other"));
        ASSERT_EQ(chmod(path.c_str(), 06755), 0);
        ASSERT_TRUE(replaceWith(path, "new"));
        EXPECT_EQ(TempDir::read(path), "new");
        EXPECT_EQ(identityOf(path).mode & 07777, 0755u);
    }
}

TEST(QvOutputFile, AReplacedFileKeepsItsGroup)
{
    if (!runsAsRoot())
        GTEST_SKIP() << s_needsRoot;
    TempDir dir;
    const std::string path = dir.write("out.stl", "old");
    ASSERT_EQ(chown(path.c_str(), geteuid(), s_otherUser), 0);
    ASSERT_TRUE(replaceWith(path, "new"));
    EXPECT_EQ(identityOf(path).group, s_otherUser);
    EXPECT_EQ(identityOf(path).owner, geteuid());
}

TEST(QvOutputFile, AFifoWithoutAReaderFailsAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The alarm ends a child that blocks.
    EXPECT_EQ(inChild([&] { return replaceWith(fifo, "lost") ? 1 : 0; }, static_cast<uid_t>(-1), 5), 0);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(QvOutputFile, AFifoReceivesTheOutputWithItsPatches)
{
    // A header patched after the body (a binary STL's triangle count) reaches the reader.
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = TempDir::read(fifo); });
    const std::string body(3 << 20, 'b');
    QvOutputFile out;
    bool opened = false;
    // The reader may not have opened its end yet.
    for (int attempt = 0; attempt < 2000 && !opened; ++attempt) {
        opened = out.open(fifo.c_str());
        if (!opened)
            usleep(1000);
    }
    ASSERT_TRUE(opened);
    out.write("HEAD", 4);
    out.write(body.data(), body.size());
    out.patch(0, "ha", 2);
    EXPECT_TRUE(out.commit());
    reader.join();
    EXPECT_EQ(received.size(), 4 + body.size());
    EXPECT_EQ(received.substr(0, 5), "haADb");
}

TEST(QvOutputFile, ALoopOfSymbolicLinksFails)
{
    TempDir dir;
    fs::create_symlink("b", dir.file("a"));
    fs::create_symlink("a", dir.file("b"));
    EXPECT_FALSE(replaceWith(dir.file("a"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("a")));
    EXPECT_TRUE(fs::is_symlink(dir.file("b")));
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(QvOutputFile, AProcessKilledPartWayLeavesNothingBehind)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "copied in place" : "renamed");
        TempDir dir;
        const std::string path = dir.write("out.stl", "old contents");
        if (linked)
            fs::create_hard_link(path, dir.file("other"));
        const size_t entries = entriesIn(dir.path());
        inChild([&] {
            QvOutputFile out;
            if (!out.open(path.c_str()))
                return 1;
            const std::string chunk(1 << 20, 'n');
            for (int i = 0; i < 3; ++i)
                out.write(chunk.data(), chunk.size());
            kill(getpid(), SIGKILL);
            return 2;
        });
        EXPECT_EQ(TempDir::read(path), "old contents");
        EXPECT_EQ(entriesIn(dir.path()), entries) << "a temporary file was left behind";
    }
}

TEST(QvOutputFile, ACopyInPlaceWithoutRoomKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("out.stl", "old contents");
    fs::create_hard_link(path, dir.file("other"));
    const int status = writeThreeMegabytesUnderALimit(path);
    EXPECT_EQ(status, 0) << "the failed output was reported as written";
    EXPECT_EQ(TempDir::read(path), "old contents");
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

// A target the exporter may not write is refused, as fopen("wb") refuses it, on every road: a
// read-only file of the exporter's own (which a rename could replace), and one with a second
// link. A writable file in a folder the exporter cannot write still takes the output. Root's
// fopen opens a read-only file, so the exporter is nobody, in a folder of its own.
TEST(QvOutputFile, ATargetTheExporterMayNotWriteIsRefused)
{
    TempDir dir;
    const uid_t exporter = runsAsRoot() ? s_nobody : static_cast<uid_t>(-1);
    if (runsAsRoot()) {
        ASSERT_EQ(chown(dir.path().c_str(), s_nobody, s_nobody), 0);
    }
    const std::string own = dir.file("own.stl"), linked = dir.file("linked.stl"), folder = dir.file("closed");
    const std::string inClosed = folder + "/open.stl";
    const int status = inChild(
        [&] {
            // Made by the exporter, as its own files are.
            if (!replaceWith(own, "old") || !replaceWith(linked, "old") ||
                link(linked.c_str(), (linked + ".2").c_str()) || mkdir(folder.c_str(), 0755) != 0 ||
                !replaceWith(inClosed, "old"))
                return 10;
            if (chmod(own.c_str(), 0444) != 0 || chmod(linked.c_str(), 0444) != 0 || chmod(folder.c_str(), 0555) != 0)
                return 11;
            if (std::FILE* probe = std::fopen(own.c_str(), "wb")) {
                std::fclose(probe);
                return 12;
            }
            if (replaceWith(own, "new"))
                return 1;
            if (replaceWith(linked, "new"))
                return 2;
            if (!replaceWith(inClosed, "new"))
                return 3;
            return 0;
        },
        exporter);
    EXPECT_EQ(status, 0) << "1: a read-only file of the exporter's own was replaced, 2: a read-only file with a "
                            "second link was written, 3: a writable file in a read-only folder was refused";
    EXPECT_EQ(TempDir::read(own), "old");
    EXPECT_EQ(identityOf(own).mode & 07777, 0444u);
    EXPECT_EQ(TempDir::read(linked), "old");
    EXPECT_EQ(TempDir::read(inClosed), "new");
    EXPECT_EQ(entriesIn(dir.path()), 4u) << "a temporary file was left behind";
    EXPECT_EQ(entriesIn(folder), 1u) << "a temporary file was left behind";
}

namespace {

// What reaches the read end of a pipe, or a socket, while body writes into the other end in a
// child process; the child's status in status. The parent reads on its one thread: a fork while
// another thread allocates can leave the child's allocator locked.
std::string receivedFromChild(int readEnd, int writeEnd, const std::function<int()>& body, int& status)
{
    std::string received;
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        ::close(readEnd);
        _exit(body());
    }
    ::close(writeEnd);
    char buffer[65536];
    for (ssize_t n; child > 0 && (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<size_t>(n));
    ::close(readEnd);
    int result = 0;
    status = child > 0 && waitpid(child, &result, 0) == child && WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return received;
}

} // namespace

// /dev/stdout, /dev/stderr and /dev/fd/N lead to a descriptor: where that is a pipe or a socket,
// whose link names no file (pipe:[N], socket:[N]), the output goes into it in place.
TEST(QvOutputFile, ThePipeOrSocketBehindADescriptorTakesTheOutput)
{
    const std::string body(3 << 20, 'p');
    for (const char* target : {"/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N", "socket"}) {
        SCOPED_TRACE(target);
        int ends[2];
        const bool socket = std::string(target) == "socket";
        ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
        int status = -1;
        const std::string received = receivedFromChild(
            ends[0], ends[1],
            [&] {
                std::string path = target;
                if (path == "/dev/stdout" || path == "/dev/stderr") {
                    if (dup2(ends[1], path == "/dev/stdout" ? 1 : 2) < 0)
                        return 10;
                    ::close(ends[1]);
                } else {
                    path = (path == "/proc/self/fd/N" ? "/proc/self/fd/" : "/dev/fd/") + std::to_string(ends[1]);
                }
                QvOutputFile out;
                if (!out.open(path.c_str()))
                    return 1;
                out.write("HEAD", 4);
                out.write(body.data(), body.size());
                out.patch(0, "he", 2);
                return out.commit() ? 0 : 2;
            },
            status);
        EXPECT_EQ(status, 0) << "1: not opened, 2: not written";
        EXPECT_EQ(received.size(), 4 + body.size());
        EXPECT_EQ(received.substr(0, 5), "heADp");
    }
}

// A target with a second link is written in place, which cannot be atomic: a process killed
// while the finished output is copied into it leaves it partly written, the new bytes from the
// start and the old ones after them. It never leaves it holding set-id bits it would not have
// kept (the kernel takes them away at the first write of anyone but root): they go before the
// first byte is written. The kill comes as soon as the target's first byte is new.
TEST(QvOutputFile, AKillDuringACopyInPlaceLeavesThePartWrittenWithoutSetIdBits)
{
    TempDir dir;
    const std::string old(24 << 20, 'o'), written(48 << 20, 'n');
    const std::string path = dir.write("tool", old);
    fs::create_hard_link(path, dir.file("other"));
    ASSERT_EQ(chmod(path.c_str(), 06755), 0);
    const int watched = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(watched, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        QvOutputFile out;
        _exit(out.open(path.c_str()) && (out.write(written.data(), written.size()), out.commit()) ? 0 : 1);
    }
    char first = 'o';
    for (int spins = 0; spins < 100000000 && first == 'o' && waitpid(child, nullptr, WNOHANG) == 0; ++spins)
        ASSERT_EQ(pread(watched, &first, 1, 0), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ::close(watched);
    const std::string left = TempDir::read(path);
    ASSERT_EQ(left[0], 'n') << "the target never changed";
    const size_t newBytes = std::min(left.find_first_not_of('n'), left.size());
    SCOPED_TRACE("new bytes: " + std::to_string(newBytes) + " of " + std::to_string(left.size()));
    EXPECT_EQ(left.find_first_not_of('o', newBytes), std::string::npos) << "not the new bytes, then the old ones";
    // The file grows as the copy passes the old end.
    EXPECT_EQ(left.size(), std::max(old.size(), newBytes));
    EXPECT_EQ(identityOf(path).mode & 07777, 0755u) << "a changed target kept its set-id bits";
}
