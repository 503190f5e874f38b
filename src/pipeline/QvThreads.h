// QvThreads: the worker threads of one call, the one place the plug-in starts threads. Each has a
// stack of s_stackBytes (pthread attributes: std::thread cannot set it), so that many workers fit
// in a host's address space; they start as far as the host lets them, and are joined when the
// set is joined or goes.
//
// What stays on the calling thread: reading the host's memory, which only the calling thread's
// fault guard covers (the live mesh is copied out whole by YLiveMesh before any worker sees
// it), and the log. Workers read mesh files, copies and the caller's arrays only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <pthread.h>
#include <vector>

#include "QvThreadPool.h"

class QvThreads {
public:
    // Room for the deepest worker: composing and compressing pieces use heap buffers.
    static constexpr size_t s_stackBytes = size_t(1) << 20;

    QvThreads() = default;
    ~QvThreads() { join(); }
    QvThreads(const QvThreads&) = delete;
    QvThreads& operator=(const QvThreads&) = delete;

    // The CPUs this process may run on, at least 1.
    static int processors();

    // A thread running run, which must not throw (it ends the process, as with std::thread);
    // false when the host has no thread to give.
    bool start(std::function<void()> run);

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
    // up to threads threads is free (the calling thread is thread 0); a false stops the handing
    // out. Returns whether every k was taken and gave true. The threads that start take the
    // share of those that could not, so what is done is the same whatever their number. On the
    // calling thread's QvThreadPool, when it made one, rather than threads of its own. work must
    // not throw.
    template <class Work>
    static bool forEach(int threads, size_t count, const Work& work)
    {
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        const auto take = [&](size_t thread) {
            for (size_t k;
                 !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                if (!work(k, thread))
                    failed.store(true, std::memory_order_relaxed);
        };
        const size_t wanted = std::min(static_cast<size_t>(std::max(threads, 1)), count);
        if (wanted > 1 && QvThreadPool::run(wanted, take))
            return !failed.load();
        QvThreads set;
        if (wanted > 1)
            set.startUpTo(1, wanted, take);
        take(0);
        set.join();
        return !failed.load();
    }

    // Waits for every thread started, and forgets them.
    void join();
    bool empty() const { return m_threads.empty(); }
    size_t size() const { return m_threads.size(); }

private:
    std::vector<pthread_t> m_threads;
};
