// QvThreadPool: workers kept for the length of one call, for the many short QvThreads::forEach
// calls the calling thread makes meanwhile (a mesh read in pieces, a picture drawn batch by
// batch): starting threads for each of them costs more than much of their work. While a pool is
// alive, forEach on the thread that made it runs on the pool's workers; the workers are joined
// when the pool goes, so none outlives the call.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QvThreads;

class QvThreadPool {
public:
    // threads - 1 workers, as many as the host gives; 0 or 1: none.
    explicit QvThreadPool(int threads);
    ~QvThreadPool();
    QvThreadPool(const QvThreadPool&) = delete;
    QvThreadPool& operator=(const QvThreadPool&) = delete;

    // job(thread) on threads threads, the calling one thread 0, when the calling thread made a pool
    // of that many threads or more; returns when every thread is done. false, with nothing run,
    // when it has none (the caller then starts threads of its own).
    static bool run(size_t threads, const std::function<void(size_t thread)>& job);

private:
    void work(size_t thread);

    QvThreadPool* m_outer;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::condition_variable m_finished;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_wanted = 0;
    size_t m_done = 0;
    uint64_t m_generation = 0;
    bool m_stopping = false;
    // Set by the calling thread alone while a job runs.
    bool m_busy = false;
    size_t m_workers = 0;
    std::unique_ptr<QvThreads> m_threads;
};
