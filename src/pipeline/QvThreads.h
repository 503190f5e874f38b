// QvThreads: the worker threads of one call, the one place the plug-in starts threads. Each has a
// stack of s_stackBytes (pthread attributes: std::thread cannot set it), sized to what the workers
// need, so that many workers fit in a host's address space; they start as far as the host lets
// them, and are joined when the set is joined or goes.
//
// Under an address-space limit (RLIMIT_AS) a thread starts only while the room it may take (its
// stack, and the malloc arena glibc reserves for a thread of its own, 64 MiB) leaves s_roomKept
// for the calling thread; each thread makes its arena before the next one is weighed, so that a
// host whose M_ARENA_MAX makes threads share arenas gets more workers. A worker whose piece fails
// (a failed allocation, most likely) leaves that piece, and the rest of its work, to the calling
// thread: an export goes on with fewer threads or none, into the same bytes.
//
// What stays on the calling thread: reading the host's memory, which only the calling thread's
// fault guard covers (the live mesh is copied out whole by YLiveMesh before any worker sees
// it), and the log. Workers read mesh files, copies and the caller's arrays only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <pthread.h>
#include <vector>

#include "QvThreadPool.h"

class QvThreads {
public:
    // Room for the deepest worker: composing and compressing pieces use heap buffers (the deepest
    // measured, with textures, the check and the preview, touched 24 KiB), and glibc places the
    // thread's static TLS in it too. The sanitizers' frames are larger.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t s_stackBytes = size_t(1) << 20;
#else
    static constexpr size_t s_stackBytes = size_t(256) << 10;
#endif
    // Under an address-space limit: what a new thread may take of it (its stack, and an arena of
    // its own: glibc reserves 64 MiB, and places it in 128 MiB of room), and what must be left
    // for the calling thread once it has.
    static constexpr size_t s_roomPerThread = (size_t(64) << 20) + s_stackBytes;
    static constexpr size_t s_roomKept = size_t(128) << 20;

    QvThreads() = default;
    ~QvThreads()
    {
        join();
    }
    QvThreads(const QvThreads&) = delete;
    QvThreads& operator=(const QvThreads&) = delete;

    // The CPUs this process may run on, at least 1.
    static int processors();

    // A thread running run, which must not throw (it ends the process, as with std::thread);
    // false when the host has no thread to give, or, under an address-space limit, no room for one
    // beside s_roomKept.
    bool start(std::function<void()> run);
    // The process's address-space limit and the address space it takes, in bytes; 0 for no limit
    // (or none that can be told).
    static uint64_t addressSpaceLimit();
    static uint64_t addressSpaceUsed();
    // Of wanted threads, those the address space has room for now, each s_roomPerThread beside
    // s_roomKept (all without a limit): what a caller sizes its workers' rooms by.
    static int affordable(int wanted);

    // A thread running run(k) for each k from first to end - 1, in order, until one cannot start;
    // returns the k of the first not started, end when all did. The callers do the rest of the
    // work themselves, so an export goes on with fewer threads or none, into the same bytes.
    template <class Run>
    size_t startUpTo(size_t first, size_t end, const Run& run)
    {
        size_t k = first;
        while (k < end && start([run, k] { run(k); }))
            ++k;
        return k;
    }

    // work(k, thread) for each k from 0 to count - 1, each k taken once, in order, by whichever of
    // up to threads threads is free (the calling thread is thread 0). Returns whether every k gave
    // true. The threads that start take the share of those that could not, so what is done is the
    // same whatever their number. A piece that fails on a worker (a false, or a throw: a failed
    // allocation, most likely) ends that worker's share, and the calling thread does the piece
    // again once the others are done, so work must give the same whether a piece is done once or
    // again after a failure. A false on the calling thread stops the handing out, and what it throws
    // comes out of forEach once every thread is done. On the calling thread's QvThreadPool, when it
    // made one, rather than threads of its own.
    template <class Work>
    static bool forEach(int threads, size_t count, const Work& work)
    {
        constexpr size_t s_none = ~size_t{0};
        size_t wanted = std::min(static_cast<size_t>(std::max(threads, 1)), count);
        // The piece each worker left, at most one: it takes no more after it.
        std::unique_ptr<std::atomic<size_t>[]> left;
        if (wanted > 1) {
            left.reset(new (std::nothrow) std::atomic<size_t>[wanted]);
            if (!left)
                wanted = 1;
            for (size_t t = 0; t < wanted && left; ++t)
                left[t].store(s_none, std::memory_order_relaxed);
        }
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::exception_ptr thrown;
        const auto take = [&](size_t thread) {
            for (size_t k; !failed.load(std::memory_order_relaxed) &&
                           (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
                bool done = false;
                try {
                    done = work(k, thread);
                } catch (...) {
                    if (thread == 0)
                        thrown = std::current_exception();
                }
                if (done)
                    continue;
                if (thread == 0)
                    failed.store(true, std::memory_order_relaxed);
                else
                    left[thread].store(k, std::memory_order_relaxed);
                return;
            }
        };
        if (!(wanted > 1 && QvThreadPool::run(wanted, take))) {
            QvThreads set;
            if (wanted > 1)
                set.startUpTo(1, wanted, take);
            take(0);
            set.join();
        }
        if (thrown)
            std::rethrow_exception(thrown);
        if (failed.load())
            return false;
        for (size_t t = 1; t < wanted; ++t) {
            const size_t k = left[t].load(std::memory_order_relaxed);
            if (k != s_none && !work(k, 0))
                return false;
        }
        return true;
    }

    // Waits for every thread started, and forgets them.
    void join();
    bool empty() const
    {
        return m_threads.empty();
    }
    size_t size() const
    {
        return m_threads.size();
    }

private:
    std::vector<pthread_t> m_threads;
};
