// QvWorkerRuns: a ring of runs, taken in order by the workers and written in order.
#include "QvWorkerRuns.h"

#include "QvAssert.h"
#include "QvOutputFile.h"
#include "QvThreads.h"

QvWorkerRuns::QvWorkerRuns(int workers, size_t room, Write write, Reclaim reclaim)
    : m_workers(workers), m_room(room), m_write(std::move(write)), m_reclaim(std::move(reclaim)),
      m_runs(2 * static_cast<size_t>(workers)), m_states(m_runs.size(), State::Free), m_onWorker(m_runs.size(), 0)
{
    QV_ASSERT(workers >= 1, "a worker at least");
    for (Run& run : m_runs)
        run.grow(room);
}

std::unique_ptr<QvWorkerRuns> QvWorkerRuns::writingTo(QvOutputFile& file, int workers, size_t room)
{
    return std::make_unique<QvWorkerRuns>(
        workers, room, [&file](Run& run) { run.lent = file.lend(run.text.get() + run.skip, run.used - run.skip); },
        [&file](const Run& run) { file.release(run.lent); });
}

QvWorkerRuns::~QvWorkerRuns()
{
    stop();
    if (m_reclaim)
        for (const Run& run : m_runs)
            m_reclaim(run);
}

QvWorkerRuns::Run& QvWorkerRuns::next()
{
    if (m_given - m_written == m_runs.size()) {
        try {
            writeOldest();
        } catch (...) {
            settle();
            throw;
        }
    }
    Run& run = m_runs[m_given % m_runs.size()];
    if (m_reclaim)
        m_reclaim(run);
    run.used = 0;
    run.lent = 0;
    run.skip = 0;
    run.failed = false;
    return run;
}

void QvWorkerRuns::give(Run& run)
{
    QV_ASSERT(&run == &m_runs[m_given % m_runs.size()], "the run next() gave");
    try {
        queue();
    } catch (...) {
        settle();
        throw;
    }
}

void QvWorkerRuns::queue()
{
    if (!m_started && !m_alone) {
        m_started = true;
        // The workers that start take the runs; with none the calling thread composes them.
        m_threads.startUpTo(0, static_cast<size_t>(m_workers), [this](size_t k) { work(static_cast<int>(k)); });
    }
    size_t slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slot = m_given % m_runs.size();
        m_states[slot] = State::Queued;
        ++m_given;
        if (m_threads.empty())
            ++m_taken;
    }
    if (m_threads.empty())
        compose(slot, 0, false);
    else
        m_queued.notify_one();
    // The runs at the head of the line that are done go out now, so the writes overlap the work.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_written == m_given || m_states[m_written % m_runs.size()] != State::Done)
                return;
        }
        writeOldest();
    }
}

void QvWorkerRuns::drain()
{
    try {
        while (m_written < m_given)
            writeOldest();
    } catch (...) {
        settle();
        throw;
    }
}

void QvWorkerRuns::settle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_composed == m_given; });
}

bool QvWorkerRuns::finish()
{
    drain();
    stop();
    return !m_failed;
}

void QvWorkerRuns::writeOldest()
{
    const size_t slot = m_written % m_runs.size();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_states[slot] == State::Done; });
    }
    Run& run = m_runs[slot];
    if (run.failed && m_onWorker[slot] && !m_failed) {
        // A worker could not compose it (under an address-space limit, an allocation that its
        // thread's arena could not make): the calling thread composes it, and every run after.
        goAlone();
        run.failed = false;
        run.used = 0;
        try {
            run.compose(run, 0);
        } catch (...) {
            run.failed = true;
        }
    }
    run.compose = nullptr;
    const std::function<void(Run&)> before = std::move(run.before);
    run.before = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states[slot] = State::Free;
        ++m_written;
    }
    m_failed = m_failed || run.failed;
    if (m_failed)
        return;
    if (before)
        before(run);
    QV_ASSERT(run.skip <= run.used, "more skipped than composed");
    m_write(run);
}

void QvWorkerRuns::work(int worker)
{
    for (;;) {
        size_t slot;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [&] { return m_stopping || m_taken < m_given; });
            if (m_taken == m_given)
                return;
            slot = m_taken++ % m_runs.size();
        }
        compose(slot, worker, true);
    }
}

void QvWorkerRuns::compose(size_t slot, int worker, bool onWorker)
{
    try {
        m_runs[slot].compose(m_runs[slot], worker);
    } catch (...) {
        // A failure stays on its thread: the run is marked, and the calling thread sees it.
        m_runs[slot].failed = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onWorker[slot] = onWorker;
        m_states[slot] = State::Done;
        ++m_composed;
    }
    m_done.notify_all();
}

void QvWorkerRuns::goAlone()
{
    m_alone = true;
    // The workers compose what was queued before they end; those runs are written as they come.
    stop();
}

void QvWorkerRuns::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    m_threads.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = false;
    m_started = false;
}
