// QvWriteBehind: a single slot, filled by the calling thread and emptied by the thread.
#include "QvWriteBehind.h"

#include <system_error>

QvWriteBehind::~QvWriteBehind()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void QvWriteBehind::give(std::function<void()> work)
{
    // Without a thread the work is done here: slower, but the same.
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            work();
            return;
        }
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        m_work = std::move(work);
        m_busy = true;
    }
    m_changed.notify_all();
}

void QvWriteBehind::settle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void QvWriteBehind::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_stopping; });
        // Work given is done before the thread stops.
        if (!m_busy)
            return;
        lock.unlock();
        m_work();
        lock.lock();
        m_work = nullptr;
        m_busy = false;
        m_changed.notify_all();
    }
}
