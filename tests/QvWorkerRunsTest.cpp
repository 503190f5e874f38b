// QvWorkerRuns: runs composed by workers come out in the order given, the threads live only
// while the owner does, and a composer's failure reaches the caller once nothing is composed.
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "PluginLoader.h"
#include "QvWorkerRuns.h"

namespace {

// The threads of this process.
int threadCount()
{
    // Linux lists one directory per thread under /proc/self/task. Names that begin with a dot are
    // skipped, which leaves out the two entries for the directory and its parent. If it cannot be
    // opened, the count is 0.
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Gives count runs, run k composing "k;" after a pause that is longest for the first runs of
// each ring, so that later runs finish first.
void giveRuns(QvWorkerRuns& runs, int count, std::atomic<int>* composing = nullptr, int pause = 0)
{
    for (int k = 0; k < count; ++k) {
        QvWorkerRuns::Run& run = runs.next();
        // A worker calls this after the loop has moved on, so k is captured by value. The counter
        // is captured as a pointer and must outlive the composing.
        run.compose = [k, composing, pause](QvWorkerRuns::Run& r, int) {
            if (composing)
                ++*composing;
            // A nonzero pause replaces the pattern and applies to each run alike.
            std::this_thread::sleep_for(std::chrono::microseconds(pause ? pause : k % 8 == 0 ? 2000 : 50));
            const std::string text = std::to_string(k) + ";";
            // copy writes no terminating null, so the writer relies on used for the length. The
            // longest text here, such as "99;", takes 3 of the 64 bytes.
            text.copy(r.text.get(), text.size());
            r.used = text.size();
            if (composing)
                --*composing;
        };
        runs.give(run);
    }
}

std::string expected(int count)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += std::to_string(k) + ";";
    return text;
}

} // namespace

TEST(QvWorkerRuns, RunsAreWrittenInTheOrderGivenAndTheThreadsEndWithTheOwner)
{
    const int before = threadCount();
    for (const int workers : {1, 3, 8}) {
        std::string out;
        {
            QvWorkerRuns runs(workers, 64, [&](const QvWorkerRuns::Run& run) { out.append(run.text.get(), run.used); });
            EXPECT_EQ(threadCount(), before) << "no thread before the first run";
            giveRuns(runs, 100);
            runs.drain();
            EXPECT_EQ(out, expected(100)) << workers << " workers";
            giveRuns(runs, 5);
        }
        // Runs given after the last drain may have gone out, in order, but no others.
        ASSERT_EQ(out.rfind(expected(100), 0), 0u);
        EXPECT_EQ(expected(5).rfind(out.substr(expected(100).size()), 0), 0u) << out;
        EXPECT_EQ(threadCount(), before);
    }
    std::string out;
    QvWorkerRuns runs(4, 64, [&](const QvWorkerRuns::Run& run) { out.append(run.text.get(), run.used); });
    giveRuns(runs, 30);
    EXPECT_TRUE(runs.finish());
    EXPECT_EQ(out, expected(30));
    EXPECT_EQ(threadCount(), before);
}

TEST(QvWorkerRuns, AComposersFailureIsTheRunsResultAndNothingFromItOnIsWritten)
{
    // A composer that throws, and one that marks its run failed.
    const std::function<void(QvWorkerRuns::Run&, int)> failures[] = {
        [](QvWorkerRuns::Run&, int) { throw std::runtime_error("composer"); },
        [](QvWorkerRuns::Run& run, int) { run.failed = true; }};
    for (const auto& failure : failures) {
        std::atomic<int> composing{0};
        std::string out;
        QvWorkerRuns runs(4, 64, [&](const QvWorkerRuns::Run& run) { out.append(run.text.get(), run.used); });
        giveRuns(runs, 3, &composing);
        QvWorkerRuns::Run& failing = runs.next();
        failing.compose = failure;
        runs.give(failing);
        giveRuns(runs, 6, &composing, 5000);
        runs.drain();
        EXPECT_TRUE(runs.failed());
        EXPECT_EQ(composing.load(), 0);
        EXPECT_EQ(out, expected(3)) << "the runs before the failing one are written, none after";
        EXPECT_FALSE(runs.finish());
    }
}

TEST(QvWorkerRuns, ATextLentByTheWriteIsReclaimedBeforeItsRoomIsUsedAgain)
{
    // The set is shared by the write and reclaim callbacks and by the composers on worker threads,
    // so each access takes this lock.
    std::mutex mutex;
    std::set<const char*> lent;
    std::atomic<int> reusedWhileLent{0};
    std::string out;
    {
        QvWorkerRuns runs(
            3, 64,
            [&](QvWorkerRuns::Run& run) {
                out.append(run.text.get(), run.used);
                std::lock_guard<std::mutex> lock(mutex);
                lent.insert(run.text.get());
                // Marks the text as still in use after the write returns. From here until the
                // reclaim callback runs, no composer may write to that address.
                run.lent = 1;
            },
            [&](const QvWorkerRuns::Run& run) {
                std::lock_guard<std::mutex> lock(mutex);
                // Runs that were never lent may arrive here too, so the flag is tested before the
                // address is removed.
                if (run.lent)
                    lent.erase(run.text.get());
            });
        for (int k = 0; k < 50; ++k) {
            QvWorkerRuns::Run& run = runs.next();
            run.compose = [&, k](QvWorkerRuns::Run& r, int) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Adds 1 if the room about to be overwritten is still in the set. The failure
                    // is only counted, since the check runs on a worker, and the test reads the
                    // total at the end.
                    reusedWhileLent += lent.count(r.text.get()) > 0;
                }
                const std::string text = std::to_string(k) + ";";
                text.copy(r.text.get(), text.size());
                r.used = text.size();
            };
            runs.give(run);
        }
        runs.drain();
        // Draining writes the runs but does not reclaim them all; that happens when the room is
        // reused or, for the last ones, at the closing brace below.
        EXPECT_FALSE(lent.empty()) << "the last runs written stay lent until the owner goes";
    }
    EXPECT_EQ(out, expected(50));
    EXPECT_EQ(reusedWhileLent.load(), 0);
    EXPECT_TRUE(lent.empty()) << "every run is reclaimed before its room goes";
}

TEST(QvWorkerRuns, PluginExportsTheClass)
{
    PluginLoader plugin;
    // The mangled names fix the parameter types as well: the constructor takes an int, an unsigned
    // long and two std::function objects, so changing a callback's signature fails here.
    plugin.expectExports({"_ZN12QvWorkerRunsC1EimSt8functionIFvRNS_3RunEEES0_IFvRKS1_EE", "_ZN12QvWorkerRunsD1Ev",
                          "_ZN12QvWorkerRuns4nextEv", "_ZN12QvWorkerRuns4giveERNS_3RunE", "_ZN12QvWorkerRuns5drainEv",
                          "_ZN12QvWorkerRuns6finishEv", "_ZN14STLPlugin_Impl20declareWorkerThreadsEd"});
}

// A run a worker could not compose (an allocation its thread could not make) is composed by the
// calling thread when its turn comes, the workers stopped: the output is whole, the same. (Which
// thread composes the runs already taken when the worker failed depends on the timing.)
TEST(QvWorkerRuns, ARunAWorkerCouldNotComposeIsComposedByTheCallingThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool throws : {true, false}) {
        std::string out;
        std::atomic<int> composedByCaller{0};
        QvWorkerRuns runs(4, 64, [&](const QvWorkerRuns::Run& run) { out.append(run.text.get(), run.used); });
        for (int k = 0; k < 40; ++k) {
            QvWorkerRuns::Run& run = runs.next();
            run.compose = [&, k](QvWorkerRuns::Run& r, int) {
                if (k == 10) {
                    if (std::this_thread::get_id() != caller) {
                        if (throws)
                            throw std::bad_alloc();
                        r.failed = true;
                        return;
                    }
                    ++composedByCaller;
                }
                const std::string text = std::to_string(k) + ";";
                text.copy(r.text.get(), text.size());
                r.used = text.size();
            };
            runs.give(run);
        }
        EXPECT_TRUE(runs.finish()) << throws;
        EXPECT_FALSE(runs.failed());
        EXPECT_EQ(out, expected(40)) << throws;
        EXPECT_EQ(composedByCaller.load(), 1) << "the run composed once, by the calling thread";
    }
}
