// QvThreadPool: one job at a time, posted by a generation count.
#include "QvThreadPool.h"

#include "QvThreads.h"

namespace {

// The pool the thread made, innermost first; workers have none, so a forEach inside a job starts
// threads of its own rather than wait for the pool it runs on.
thread_local QvThreadPool* t_pool = nullptr;

} // namespace

QvThreadPool::QvThreadPool(int threads) : m_outer(t_pool), m_threads(std::make_unique<QvThreads>())
{
    if (threads > 1)
        m_workers = m_threads->startUpTo(1, static_cast<size_t>(threads), [this](size_t k) { work(k); }) - 1;
    t_pool = this;
}

QvThreadPool::~QvThreadPool()
{
    t_pool = m_outer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_posted.notify_all();
    m_threads->join();
}

bool QvThreadPool::run(size_t threads, const std::function<void(size_t)>& job)
{
    QvThreadPool* pool = t_pool;
    // A forEach inside a job the pool runs for this thread (its share, thread 0) starts its own.
    if (!pool || pool->m_busy || threads < 2 || pool->m_workers + 1 < threads)
        return false;
    pool->m_busy = true;
    {
        std::lock_guard<std::mutex> lock(pool->m_mutex);
        pool->m_job = &job;
        pool->m_wanted = threads - 1;
        pool->m_done = 0;
        ++pool->m_generation;
    }
    pool->m_posted.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(pool->m_mutex);
    pool->m_finished.wait(lock, [pool] { return pool->m_done == pool->m_wanted; });
    pool->m_job = nullptr;
    pool->m_busy = false;
    return true;
}

void QvThreadPool::work(size_t thread)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [&] { return m_stopping || m_generation != seen; });
        if (m_stopping)
            return;
        seen = m_generation;
        if (thread > m_wanted)
            continue;
        const std::function<void(size_t)>* job = m_job;
        lock.unlock();
        (*job)(thread);
        lock.lock();
        if (++m_done == m_wanted)
            m_finished.notify_one();
    }
}
