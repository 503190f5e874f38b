// QvThreads: the worker threads of one call, the one place the plug-in starts threads. Each has a
// stack of s_stackBytes (pthread attributes: std::thread cannot set it), so that many workers fit
// in a host's address space; they start as far as the host lets them, and are joined when the
// set is joined or goes.
//
// What stays on the calling thread: reading the host's memory, which only the calling thread's
// fault guard covers (the live mesh is copied out whole by YLiveMesh before any worker sees
// it), and the log. Workers read mesh files, copies and the caller's arrays only.
#pragma once

#include <cstddef>
#include <functional>
#include <pthread.h>
#include <vector>

class QvThreads {
public:
    // Room for the deepest worker: composing and compressing pieces use heap buffers.
    static constexpr size_t s_stackBytes = size_t(1) << 20;

    QvThreads() = default;
    ~QvThreads() { join(); }
    QvThreads(const QvThreads&) = delete;
    QvThreads& operator=(const QvThreads&) = delete;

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

    // Waits for every thread started, and forgets them.
    void join();
    bool empty() const { return m_threads.empty(); }
    size_t size() const { return m_threads.size(); }

private:
    std::vector<pthread_t> m_threads;
};
