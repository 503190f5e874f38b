// QvDiskServer: files, copies, extensions and paths.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "QvDiskServerLinux.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// QvString may hand back a null c_str(), which neither std::string nor a stream takes, so null
// becomes the visible "<null>". The path tests compare against that word when nothing is left of a
// name.
std::string text(const QvString& s)
{
    return s.c_str() ? s.c_str() : "<null>";
}

// The term i / 7 shifts the 256-byte cycle of i * 131, so the whole repeats only every 1792 bytes
// and neighbouring blocks differ. Byte 0 is 0, while the first byte of the second mebibyte is
// 149796 & 0xFF = 36: a block copied twice or out of place shows in the comparison.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return bytes;
}

} // namespace

TEST(QvDiskServer, FileExists)
{
    TempDir dir;
    const std::string file = dir.write("x", "1");
    EXPECT_TRUE(QvDiskServer::fileExists(file.c_str()));
    // A volume name before the path has to be dropped. Taken literally, the text would be a
    // relative path starting in a folder called "Disk:".
    EXPECT_TRUE(QvDiskServer::fileExists(("Disk:" + file).c_str()));
    EXPECT_FALSE(QvDiskServer::fileExists(dir.path().c_str()));
    EXPECT_FALSE(QvDiskServer::fileExists(dir.file("missing").c_str()));
    EXPECT_FALSE(QvDiskServer::fileExists(QvString()));
}

TEST(QvDiskServer, OpenDeleteRename)
{
    TempDir dir;
    EXPECT_EQ(QvDiskServer::fileOpen(dir.file("missing").c_str(), "rb"), QvDiskServer::s_invalidFile);
    EXPECT_EQ(QvDiskServer::fileOpen(QvString(), "rb"), QvDiskServer::s_invalidFile);
    FILE* f = QvDiskServer::fileOpen(("Vol:" + dir.file("a")).c_str(), "wb");
    ASSERT_NE(f, QvDiskServer::s_invalidFile);
    std::fputs("hello", f);
    std::fclose(f);
    // Reading back under the bare path shows that the prefixed name created this very file.
    EXPECT_EQ(TempDir::read(dir.file("a")), "hello");
    EXPECT_TRUE(QvDiskServer::renameFile(dir.file("a").c_str(), dir.file("b").c_str()));
    EXPECT_FALSE(fs::exists(dir.file("a")));
    EXPECT_TRUE(QvDiskServer::deleteFile(dir.file("b").c_str()));
    // The second delete finds nothing, and that counts as a failure rather than as already done.
    EXPECT_FALSE(QvDiskServer::deleteFile(dir.file("b").c_str()));
    EXPECT_FALSE(QvDiskServer::deleteFile(QvString()));
}

TEST(QvDiskServer, CopyFileSizes)
{
    TempDir dir;
    // Empty, smaller than a block, exactly a block, and two and a half blocks.
    for (size_t size : {size_t(0), size_t(1000), size_t(1) << 20, (size_t(5) << 20) / 2}) {
        const std::string bytes = pattern(size);
        const std::string src = dir.write("src", bytes);
        ASSERT_TRUE(QvDiskServer::copyFile(src.c_str(), dir.file("dst").c_str())) << size;
        EXPECT_EQ(TempDir::read(dir.file("dst")), bytes) << size;
    }
    // An existing destination is overwritten, not appended to.
    dir.write("src", "short");
    // The sizes above only grow, so this is the copy that shows the old contents being cut: dst
    // still holds 2621440 bytes, and without truncation they would follow the five new ones.
    ASSERT_TRUE(QvDiskServer::copyFile(dir.file("src").c_str(), dir.file("dst").c_str()));
    EXPECT_EQ(TempDir::read(dir.file("dst")), "short");
}

TEST(QvDiskServer, CopyFileFailures)
{
    TempDir dir;
    EXPECT_FALSE(QvDiskServer::copyFile(dir.file("missing").c_str(), dir.file("dst").c_str()));
    // A source that cannot be opened must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(dir.file("dst")));
    const std::string src = dir.write("src", "data");
    EXPECT_FALSE(QvDiskServer::copyFile(src.c_str(), dir.file("no/such/dir/dst").c_str()));
    EXPECT_FALSE(QvDiskServer::copyFile(src.c_str(), QvString()));
    // A folder opens for reading but cannot be read: no short copy reported as a success.
    EXPECT_FALSE(QvDiskServer::copyFile(dir.path().c_str(), dir.file("dst").c_str()));
    EXPECT_FALSE(fs::exists(dir.file("dst")));
}

// Opening the destination for writing would empty the source before a byte of it was read, so a
// copy onto the same file has to be refused before that.
TEST(QvDiskServer, CopyFileOntoItselfKeepsTheFile)
{
    TempDir dir;
    const std::string src = dir.write("src", "precious");
    EXPECT_FALSE(QvDiskServer::copyFile(src.c_str(), src.c_str()));
    EXPECT_FALSE(QvDiskServer::copyFile(src.c_str(), ("Disk:" + src).c_str()));
    // The link has a path of its own but is the same file, so comparing names, even without their
    // prefix, would not catch it.
    fs::create_hard_link(src, dir.file("link"));
    EXPECT_FALSE(QvDiskServer::copyFile(src.c_str(), dir.file("link").c_str()));
    EXPECT_EQ(TempDir::read(src), "precious");
}

TEST(QvDiskServer, CopyFileFailedWriteLeavesNoPartialFile)
{
    TempDir dir;
    // Three mebibytes against a limit of one: the destination is opened and can take data before a
    // write fails, so there is something to clear away.
    const std::string src = dir.write("src", pattern(3 << 20));
    const std::string dst = dir.file("dst");
    // A file-size limit makes the writes fail part-way.
    EXPECT_EQ(runWithFileSizeLimit(1 << 20, [&] { return QvDiskServer::copyFile(src.c_str(), dst.c_str()) ? 1 : 0; }),
              0)
        << "copyFile reported success";
    EXPECT_FALSE(fs::exists(dst));
}

TEST(QvDiskServer, CurrentPathAndOpenFolder)
{
    TempDir dir;
    // The current folder belongs to the whole process, so it is kept here and restored at the end
    // for the tests that follow. The checks between are EXPECTs, since a failing ASSERT would
    // return before the restore.
    const QvString before = QvDiskServer::getCurrentPath();
    ASSERT_TRUE(QvDiskServer::openFolder(dir.path().c_str()));
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link, which the reported path can have resolved.
    EXPECT_EQ(fs::canonical(text(QvDiskServer::getCurrentPath())), fs::canonical(dir.path()));
    EXPECT_FALSE(QvDiskServer::openFolder(dir.file("missing").c_str()));
    ASSERT_TRUE(QvDiskServer::openFolder(before));
}

TEST(QvDiskServer, LaunchApplication)
{
    TempDir dir;
    const std::string marker = dir.file("launched");
    // The script writes only its first argument, so "hello world" arriving as two arguments would
    // leave just "hello". It finds the marker's folder from its own path, not from the current
    // folder.
    const std::string script = dir.write("app.sh", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/launched\"\n");
    chmod(script.c_str(), 0755);
    ASSERT_TRUE(QvDiskServer::launchApplication(script.c_str(), "hello world", true));
    // The launch may return before the script has run, so this polls for up to 500 x 10 ms = 5 s.
    // It waits for contents, not existence, because the shell creates the marker before echo fills
    // it.
    for (int i = 0; i < 500 && TempDir::read(marker).empty(); ++i)
        usleep(10000);
    EXPECT_EQ(TempDir::read(marker), "hello world\n");
    EXPECT_FALSE(QvDiskServer::launchApplication(dir.file("missing").c_str(), "", false));
    EXPECT_FALSE(QvDiskServer::launchApplication(QvString(), "", false));
}

TEST(QvDiskServer, Extensions)
{
    // Each result tells whether the name was changed. The extension may come with or without its
    // dot and is compared with case, so "model.STL" gains ".stl"; a null one adds the dot alone.
    struct Case {
        const char* name;
        const char* ext;
        bool withResult;
        const char* with;
        bool withoutResult;
        const char* without;
    } cases[] = {
        {"model", "stl", true, "model.stl", false, "model"},
        {"model.stl", ".stl", false, "model.stl", true, "model"},
        {"model.STL", "stl", true, "model.STL.stl", false, "model.STL"},
        {"model.obj", "stl", true, "model.obj.stl", false, "model.obj"},
        {"model", nullptr, true, "model.", false, "model"},
    };
    for (const Case& c : cases) {
        QvString with(c.name);
        EXPECT_EQ(QvDiskServer::makeFilenameWithExt(with, c.ext), c.withResult) << c.name;
        EXPECT_EQ(text(with), c.with);
        // Both calls edit the string they are given, so each starts from a fresh copy.
        QvString without(c.name);
        EXPECT_EQ(QvDiskServer::makeFilenameWithoutExt(without, c.ext), c.withoutResult) << c.name;
        EXPECT_EQ(text(without), c.without);
        EXPECT_EQ(QvDiskServer::fileNameHasExtension(c.name, c.ext), c.withoutResult) << c.name;
    }
}

TEST(QvDiskServer, RemovePathFromFilename)
{
    // Either slash separates, whatever the platform. A name ending in one leaves a null string,
    // and the call still returns true, as it does when there is no path to remove.
    const char* cases[][2] = {
        {"/a/b/c.jpg", "c.jpg"}, {"C:\\t\\c.jpg", "c.jpg"}, {"c.jpg", "c.jpg"}, {"/a/b/", "<null>"}};
    for (const auto& c : cases) {
        QvString name(c[0]);
        EXPECT_TRUE(QvDiskServer::removePathFromFilename(name));
        EXPECT_EQ(text(name), c[1]) << c[0];
    }
}

TEST(QvDiskServer, AFifoNeverMakesAnOpenWait)
{
    // Run in a child whose alarm ends an open that blocks: a FIFO declared as a mesh file or
    // named in a copy must not hang the host.
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string src = dir.write("src", "bytes");
    const int status = runInChild([&] {
        // SIGALRM's default action kills the child, which ends a blocked open.
        alarm(5);
        // Checks made in the child would not reach the parent's test results, so wrong outcomes
        // are counted and returned as its status.
        int failures = 0;
        failures += QvDiskServer::fileOpen(fifo.c_str(), "wb") != QvDiskServer::s_invalidFile;
        FILE* reading = QvDiskServer::fileOpen(fifo.c_str(), "rb");
        failures += reading == QvDiskServer::s_invalidFile;
        if (reading)
            failures += std::fgetc(reading) != EOF;
        // Closed before the copy, so that the copy too meets a FIFO with no reader, the case in
        // which a plain open for writing waits.
        if (reading)
            std::fclose(reading);
        failures += QvDiskServer::copyFile(src.c_str(), fifo.c_str());
        return failures;
    });
    ASSERT_NE(status, -1) << "an open waited for the other end of the FIFO";
    EXPECT_EQ(status, 0);
    // The refused copy must not remove the FIFO as if it were its own partial file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(QvDiskServer, OpenModesAreThoseOfFopen)
{
    TempDir dir;
    const std::string path = dir.file("f");
    struct Step {
        const char* mode;
        const char* write;
        const char* expected;
    };
    // The steps share one file and depend on their order: "ab" appends to what "wb" left, "r+b"
    // overwrites the first two bytes and keeps the rest, and "w+b" empties the file first.
    for (const Step step :
         {Step{"wb", "one", "one"}, Step{"ab", "two", "onetwo"}, Step{"r+b", "ON", "ONetwo"}, Step{"w+b", "x", "x"}}) {
        FILE* f = QvDiskServer::fileOpen(path.c_str(), step.mode);
        ASSERT_NE(f, QvDiskServer::s_invalidFile) << step.mode;
        EXPECT_GE(std::fputs(step.write, f), 0) << step.mode;
        std::fclose(f);
        EXPECT_EQ(TempDir::read(path), step.expected) << step.mode;
    }
    EXPECT_EQ(QvDiskServer::fileOpen(dir.file("absent").c_str(), "rb"), QvDiskServer::s_invalidFile);
    EXPECT_EQ(QvDiskServer::fileOpen(path.c_str(), "q"), QvDiskServer::s_invalidFile);
    FILE* reading = QvDiskServer::fileOpen(path.c_str(), "rb");
    ASSERT_NE(reading, QvDiskServer::s_invalidFile);
    // A stream opened with "rb" must refuse the write itself.
    EXPECT_EQ(std::fputc('z', reading), EOF);
    std::fclose(reading);
}
