// The script utilities, through the loaded plug-in.
#include <filesystem>
#include <gtest/gtest.h>
#include <sched.h>

#include "PluginLoader.h"
#include "TempDir.h"

namespace fs = std::filesystem;

TEST(MiscUtils, OneSourceCopiedToTwoDestinations)
{
    TempDir dir;
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    const std::string src = dir.write("src.bin", std::string("\0\1\2binary\xff", 10));
    PluginLoader plugin;
    EXPECT_EQ(plugin.call("SetCopySrc", src.c_str()), 0.0f);
    EXPECT_EQ(plugin.call("DoCopyTo", dir.file("one.bin").c_str()), 0.0f);
    // The source stays set after a copy, so the second call needs no new SetCopySrc.
    EXPECT_EQ(plugin.call("DoCopyTo", dir.file("two.bin").c_str()), 0.0f);
    EXPECT_EQ(TempDir::read(dir.file("one.bin")), TempDir::read(src));
    EXPECT_EQ(TempDir::read(dir.file("two.bin")), TempDir::read(src));
    // Every copy logs two lines, the source and then the destination.
    const std::vector<std::string> log = {
        "Copy done : " + src,
        "  -> " + dir.file("one.bin"),
        "Copy done : " + src,
        "  -> " + dir.file("two.bin"),
    };
    EXPECT_EQ(plugin.logLines, log);
}

TEST(MiscUtils, FailedCopiesReturnMinusOneAndChangeNothing)
{
    TempDir dir;
    PluginLoader plugin;
    // No source set yet: the error lines carry an empty source.
    EXPECT_EQ(plugin.call("DoCopyTo", dir.file("out.bin").c_str()), -1.0f);
    EXPECT_FALSE(fs::exists(dir.file("out.bin")));
    EXPECT_EQ(plugin.logLines, (std::vector<std::string>{"*** Copy ERROR *** : ", "   -> " + dir.file("out.bin")}));

    const std::string src = dir.write("src.bin", "precious");
    plugin.call("SetCopySrc", src.c_str());
    // Copying a file onto itself must fail before the destination is opened for writing, or the
    // content would be lost.
    EXPECT_EQ(plugin.call("DoCopyTo", src.c_str()), -1.0f);
    EXPECT_EQ(TempDir::read(src), "precious");
    EXPECT_EQ(plugin.call("DoCopyTo", dir.file("no/dir/out.bin").c_str()), -1.0f);
    EXPECT_EQ(plugin.call("DoCopyTo", nullptr), -1.0f);
    // A missing source must not leave an empty destination behind.
    plugin.call("SetCopySrc", dir.file("missing").c_str());
    EXPECT_EQ(plugin.call("DoCopyTo", dir.file("out.bin").c_str()), -1.0f);
    EXPECT_FALSE(fs::exists(dir.file("out.bin")));
}

TEST(MiscUtils, FileDelete)
{
    TempDir dir;
    const std::string file = dir.write("f", "x");
    PluginLoader plugin;
    EXPECT_EQ(plugin.call("FileDelete", dir.file("missing").c_str()), -1.0f);
    EXPECT_EQ(plugin.call("FileDelete", nullptr), -1.0f);
    EXPECT_EQ(plugin.call("FileDelete", file.c_str()), 0.0f);
    EXPECT_FALSE(fs::exists(file));
    // Neither the failed deletions nor the successful one write to the log.
    EXPECT_TRUE(plugin.logLines.empty());
}

TEST(MiscUtils, SystemRunsTheCommandToItsEnd)
{
    TempDir dir;
    PluginLoader plugin;
    // The pause comes before the file is written, so the read below would find nothing if the call
    // returned without waiting.
    const std::string command = "sleep 0.1; echo made > '" + dir.file("made.txt") + "'";
    EXPECT_EQ(plugin.call("System", command.c_str()), 0.0f);
    EXPECT_EQ(TempDir::read(dir.file("made.txt")), "made\n");
    // The command's exit status is not passed on: 3 still gives 0, and so does a null command.
    EXPECT_EQ(plugin.call("System", "exit 3"), 0.0f);
    EXPECT_EQ(plugin.call("System", nullptr), 0.0f);
}

TEST(MiscUtils, GetNumProcsCountsTheProcessCpuSet)
{
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    PluginLoader plugin;
    EXPECT_EQ(plugin.call("GetNumProcs"), static_cast<float>(CPU_COUNT(&set)));

    // Restricted to one CPU, the count follows.
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU the process may already use, since CPU 0 need not be among them.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const float restricted = plugin.call("GetNumProcs");
    // The affinity is restored before the result is checked, because it would otherwise stay in
    // force for later tests in the same process.
    sched_setaffinity(0, sizeof set, &set);
    EXPECT_EQ(restricted, 1.0f);
}

TEST(MiscUtils, PrintInLogTakesTheTextAsData)
{
    PluginLoader plugin;
    EXPECT_EQ(plugin.call("PrintInLog", "100% done"), 0.0f);
    // Used as a format string, this text would fetch arguments that were never passed, and %n
    // would even write through one. The log must show it unchanged, with "%%" still doubled.
    EXPECT_EQ(plugin.call("PrintInLog", "%s %n %d %x %p %%"), 0.0f);
    // A null text logs the prefix alone.
    EXPECT_EQ(plugin.call("PrintInLog", nullptr), 0.0f);
    EXPECT_EQ(plugin.logLines,
              (std::vector<std::string>{"Script: 100% done", "Script: %s %n %d %x %p %%", "Script: "}));
}
