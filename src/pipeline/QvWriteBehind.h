// QvWriteBehind: one thread of an output's own that does the pieces of work it is given, one
// at a time and in order, while the calling thread goes on, so that composing an output and
// writing it overlap.
//
// The thread starts with the first piece and is joined by the destructor, once every piece given
// is done, so none outlives the owner. Each piece has a ticket, counted from 1; settle(ticket)
// waits until that piece and the ones before it are done.
#pragma once

#include "QvThreads.h"
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class QvWriteBehind {
public:
    QvWriteBehind() = default;
    ~QvWriteBehind();
    QvWriteBehind(const QvWriteBehind&) = delete;
    QvWriteBehind& operator=(const QvWriteBehind&) = delete;

    // Queues work and returns its ticket; without a thread, or without room to queue it, work is
    // done here, after the pieces before it. work must not throw.
    uint64_t give(std::function<void()> work);
    // Waits until the pieces up to ticket are done (0: none).
    void settle(uint64_t ticket);
    // Waits until every piece given is done.
    void settle() { settle(m_given); }

private:
    void run();

    QvThreads m_thread;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_queue;
    // Pieces given and done, from the first; given is the calling thread's alone.
    uint64_t m_given = 0;
    uint64_t m_doneCount = 0;
    bool m_stopping = false;
};
