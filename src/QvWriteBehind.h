// QvWriteBehind: one thread of an output's own that does one piece of work at a time while the
// calling thread goes on, so that composing an output and writing it overlap.
//
// The thread starts with the first piece and is joined by the destructor, so none outlives the
// owner. give() waits until the piece before is done; settle() waits for the last one.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QvWriteBehind {
public:
    QvWriteBehind() = default;
    ~QvWriteBehind();
    QvWriteBehind(const QvWriteBehind&) = delete;
    QvWriteBehind& operator=(const QvWriteBehind&) = delete;

    // Hands work to the thread once the piece before is done. work must not throw.
    void give(std::function<void()> work);
    // Waits until every piece given is done.
    void settle();

private:
    void run();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_work;
    bool m_busy = false;
    bool m_stopping = false;
};
