// QvWriteBehind: a queue filled by the calling thread and emptied in order by the thread.
#include "QvWriteBehind.h"

#include <new>

QvWriteBehind::~QvWriteBehind()
{
    if (m_thread.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_one();
    m_thread.join();
}

uint64_t QvWriteBehind::give(std::function<void()> work)
{
    // Without a thread the work is done here: slower, but the same.
    if (m_thread.empty() && !m_thread.start([this] { run(); })) {
        work();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_doneCount = ++m_given;
        return m_given;
    }
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Unchanged when it throws: the work is still whole.
        m_queue.push_back(std::move(work));
        ++m_given;
    } catch (const std::bad_alloc&) {
        // No room to queue it: done here, once the pieces before it are, so that the order holds.
        settle();
        work();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_doneCount = ++m_given;
        return m_given;
    }
    m_queued.notify_one();
    return m_given;
}

void QvWriteBehind::settle(uint64_t ticket)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_doneCount >= ticket; });
}

void QvWriteBehind::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        // Work given is done before the thread stops.
        if (m_queue.empty())
            return;
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
        ++m_doneCount;
        m_done.notify_all();
    }
}
