// QvThreads: every run once on a thread of the workers' stack size, joined before the set goes;
// none started where the host gives no thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "NoThreads.h"
#include "QvThreadPool.h"
#include "QvThreads.h"

TEST(QvThreads, EachRunOnceOnAThreadWithTheWorkersStack)
{
    std::vector<std::atomic<int>> runs(6);
    std::vector<size_t> stacks(runs.size());
    {
        QvThreads threads;
        EXPECT_EQ(threads.startUpTo(2, runs.size(),
                                    [&](size_t k) {
                                        ++runs[k];
                                        pthread_attr_t attributes;
                                        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                                            pthread_attr_getstacksize(&attributes, &stacks[k]);
                                            pthread_attr_destroy(&attributes);
                                        }
                                    }),
                  runs.size());
        EXPECT_EQ(threads.size(), runs.size() - 2);
        // The set's end joins them.
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k], k >= 2 ? 1 : 0) << k;
        if (k >= 2) {
            EXPECT_EQ(stacks[k], QvThreads::s_stackBytes) << k;
        }
    }
    QvThreads again;
    std::atomic<int> ran{0};
    ASSERT_TRUE(again.start([&] { ++ran; }));
    again.join();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(again.empty());
}

TEST(QvThreads, NoneStartWhereTheHostGivesNoThread)
{
    EXPECT_EQ(runWhereNoThreadStarts([] {
                  QvThreads threads;
                  int ran = 0;
                  const size_t first = threads.startUpTo(3, 7, [&](size_t) { ++ran; });
                  return first == 3 && threads.empty() && ran == 0 ? 0 : 1;
              }),
              0);
}

namespace {

// highest becomes value when value is higher, whatever thread calls.
void raiseTo(std::atomic<size_t>& highest, size_t value)
{
    size_t seen = highest.load();
    while (value > seen && !highest.compare_exchange_weak(seen, value)) {}
}

} // namespace

TEST(QvThreads, ForEachTakesEveryItemOnceWhateverTheThreads)
{
    for (int threads : {0, 1, 3, 40}) {
        std::vector<std::atomic<int>> taken(25);
        std::atomic<size_t> highestThread{0};
        EXPECT_TRUE(QvThreads::forEach(threads, taken.size(), [&](size_t k, size_t thread) {
            ++taken[k];
            raiseTo(highestThread, thread);
            return true;
        }));
        for (size_t k = 0; k < taken.size(); ++k)
            EXPECT_EQ(taken[k], 1) << threads << " " << k;
        EXPECT_LT(highestThread.load(), static_cast<size_t>(std::max(threads, 1))) << threads;
    }
    // A false stops the handing out, and is the answer.
    std::atomic<int> calls{0};
    EXPECT_FALSE(QvThreads::forEach(1, 10, [&](size_t k, size_t) {
        ++calls;
        return k != 3;
    }));
    EXPECT_EQ(calls, 4);
    // With no thread to be had, the calling thread takes every item.
    EXPECT_EQ(runWhereNoThreadStarts([] {
                  int sum = 0;
                  const bool all = QvThreads::forEach(8, 5, [&](size_t k, size_t thread) {
                      sum += static_cast<int>(k) + static_cast<int>(thread);
                      return true;
                  });
                  return all && sum == 10 ? 0 : 1;
              }),
              0);
}

TEST(QvThreadPool, ForEachRunsOnThePoolsWorkersWhileItLives)
{
    // Many short runs: each item once, on threads of the pool (the same few ids every run), a
    // forEach inside a job on threads of its own.
    QvThreadPool pool(4);
    std::atomic<size_t> highest{0};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::atomic<int>> taken(9);
        EXPECT_TRUE(QvThreads::forEach(4, taken.size(), [&](size_t k, size_t thread) {
            ++taken[k];
            raiseTo(highest, thread);
            return true;
        }));
        for (size_t k = 0; k < taken.size(); ++k)
            ASSERT_EQ(taken[k], 1) << round << " " << k;
    }
    EXPECT_LT(highest.load(), 4u);
    // A forEach inside a job, on the calling thread's share as on the workers', many times over:
    // each of its items once, the outer job's count kept.
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> inner{0}, outer{0};
        EXPECT_TRUE(QvThreads::forEach(4, 8, [&](size_t, size_t) {
            ++outer;
            return QvThreads::forEach(3, 5, [&](size_t, size_t) {
                ++inner;
                return true;
            });
        }));
        ASSERT_EQ(outer, 8) << round;
        ASSERT_EQ(inner, 40) << round;
    }
    // More threads than the pool has: threads of their own, the work the same.
    std::atomic<int> wide{0};
    EXPECT_TRUE(QvThreads::forEach(8, 30, [&](size_t, size_t) { return ++wide > 0; }));
    EXPECT_EQ(wide, 30);
}

TEST(QvThreadPool, APoolWithoutThreadsLeavesTheWorkToTheCallingThread)
{
    EXPECT_EQ(runWhereNoThreadStarts([] {
                  QvThreadPool pool(6);
                  int sum = 0;
                  const bool all = QvThreads::forEach(6, 5, [&](size_t k, size_t thread) {
                      sum += static_cast<int>(k) + static_cast<int>(thread);
                      return true;
                  });
                  return all && sum == 10 ? 0 : 1;
              }),
              0);
}

// A piece a worker could not do (a failed allocation under an address-space limit, thrown or
// told by a false) ends that worker's share and is done again by the calling thread once the
// others are done: every piece is done, the same whatever the threads. A piece that fails there
// too is the answer; what the calling thread's own piece throws comes out once the workers are
// done. Run in a child, where a throw on a worker that nobody catches ends only the child.
TEST(QvThreads, WhatAWorkerCouldNotDoTheCallingThreadDoesAgain)
{
    const auto check = [](bool inPool) {
        std::unique_ptr<QvThreadPool> pool;
        if (inPool)
            pool = std::make_unique<QvThreadPool>(6);
        std::vector<std::atomic<int>> done(200);
        std::atomic<int> refused{0};
        const bool all = QvThreads::forEach(6, done.size(), [&](size_t k, size_t thread) {
            if (thread != 0 && k % 3 == 0) {
                ++refused;
                if (k % 2)
                    throw std::bad_alloc();
                return false;
            }
            ++done[k];
            // Slow enough that every thread takes pieces.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            return true;
        });
        if (!all)
            return 1;
        for (const std::atomic<int>& d : done)
            if (d != 1)
                return 2;
        if (refused == 0)
            return 3;
        // A piece that fails on the calling thread too.
        if (QvThreads::forEach(6, 50, [](size_t k, size_t) { return k != 20; }))
            return 4;
        std::atomic<int> running{0};
        try {
            QvThreads::forEach(6, 400, [&](size_t, size_t thread) {
                ++running;
                if (thread == 0)
                    throw std::runtime_error("calling thread");
                // Slow enough that the calling thread takes a piece too.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                --running;
                return true;
            });
            return 5;
        } catch (const std::runtime_error&) {
            // Every worker done: only the calling thread's piece is left counted.
            if (running != 1)
                return 6;
        }
        return 0;
    };
    EXPECT_EQ(runInChild([&] { return check(false); }), 0) << "threads of its own";
    EXPECT_EQ(runInChild([&] { return check(true); }), 0) << "on a pool";
}
