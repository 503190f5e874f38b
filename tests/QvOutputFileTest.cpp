// QvOutputFile: numbers whatever the locale, large outputs, and the all-or-nothing replacement.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommaLocale.h"
#include "FileSizeLimit.h"
#include "QvOutputFile.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string printfText(const char* format, double d)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, d);
    return buffer;
}

} // namespace

TEST(QvOutputFile, NumberTextsIgnoreTheProcessLocale)
{
    TempDir dir;
    std::string commaText;
    {
        const CommaLocale comma;
        if (!comma.installed())
            GTEST_SKIP() << CommaLocale::s_missing;
        commaText = printfText("%f", 1.5);
        QvOutputFile out;
        ASSERT_TRUE(out.open(dir.file("n.txt").c_str()));
        out.numberG(1.5f);
        out.text(" ");
        out.numberF(-2.25);
        out.text(" ");
        out.numberF(0.75f);
        out.text(" ");
        out.number(-42);
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(commaText, "1,500000") << "the locale did not take effect";
    EXPECT_EQ(TempDir::read(dir.file("n.txt")), "1.5 -2.250000 0.750000 -42");
}

TEST(QvOutputFile, LargeOutputsAndPatches)
{
    TempDir dir;
    const std::string path = dir.file("big.bin");
    std::string expected;
    QvOutputFile out;
    ASSERT_TRUE(out.open(path.c_str()));
    out.write("HEAD", 4);
    expected += "HEAD";
    const std::string chunk(700000, 'x');
    for (int i = 0; i < 4; ++i) {
        out.write(chunk.data(), chunk.size());
        expected += chunk;
        out.number(i);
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

TEST(QvOutputFile, RewindTakesBackWhatFollowsAPosition)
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
        ASSERT_TRUE(out.open(path.c_str()));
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

TEST(QvOutputFile, SpaceReservedAheadOfTheWritesIsGivenBack)
{
    // Space is reserved some MiB at a time; what lies past the end at commit, also after a
    // rewind, goes back to the file system.
    TempDir dir;
    const std::string path = dir.file("big.bin");
    const std::string chunk(1 << 20, 'z');
    QvOutputFile out;
    ASSERT_TRUE(out.open(path.c_str()));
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

TEST(QvOutputFile, SpecialFilesAreWrittenInPlace)
{
    QvOutputFile out;
    ASSERT_TRUE(out.open("/dev/null"));
    out.text("discarded");
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // What has left the buffer cannot be taken back from a device: the output fails.
    const std::string chunk(700000, 'x');
    for (const size_t taken : {size_t(5), 5 + chunk.size()}) {
        ASSERT_TRUE(out.open("/dev/null"));
        out.write(chunk.data(), chunk.size());
        out.text("still");
        out.rewind(out.position() - taken);
        EXPECT_EQ(out.commit(), taken == 5) << taken;
    }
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

TEST(QvOutputFile, AWriteFailingPartWayKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("out.stl", "old contents");
    const int status = runWithFileSizeLimit(1 << 20, [&] {
        QvOutputFile out;
        if (!out.open(path.c_str()))
            return 2;
        const std::string chunk(300000, 'y');
        for (int i = 0; i < 10; ++i)
            out.write(chunk.data(), chunk.size());
        return out.commit() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the failed output was reported as written";
    EXPECT_EQ(TempDir::read(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
