// QvWorkerRuns: pieces of an output composed by worker threads, each into a buffer of its own,
// and written by the calling thread in the order they were given.
//
// The threads start with the first run and are joined by finish() or the destructor, so none
// outlives the owner; where none can start, the calling thread composes each run as it is given.
// A fixed number of runs is in flight at a time (two per worker): give() waits for a free one,
// writing the finished runs at the head of the line meanwhile, so memory stays that of the runs
// whatever the output's size. A composer must not touch what the calling thread changes before
// drain(). A run that a worker could not compose (its composer threw, a failed allocation most
// likely, or set failed) is composed again by the calling thread when its turn to be written
// comes: the workers are stopped and joined first, and the calling thread composes every run
// from then on, as worker 0, into the same bytes. A composer must therefore give the same run
// when it composes it again after a failure. A run that fails on the calling thread is the runs'
// result: it and every run after it are left unwritten and failed() tells; the owner's output is
// then not whole. What the calling thread's own writes throw comes out of give() or drain() once
// no run is being composed any more, so that the caller's data may then go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "QvThreads.h"

class QvOutputFile;

class QvWorkerRuns {
public:
    struct Run {
        // room bytes of room for the text: the runs' room, or what grow() gave.
        std::unique_ptr<char[]> text;
        size_t room = 0;
        size_t used = 0;
        // The input the run took a copy of, or the bytes the calling thread loaded for it, for
        // composers that need one.
        std::vector<int> ints;
        std::vector<unsigned char> bytes;
        // For a text made from what was composed (compressed): the composed text's CRC-32 and
        // length.
        uint32_t composedCrc = 0;
        size_t composedLength = 0;
        // Set by a composer that could not compose the run.
        bool failed = false;

        // Room for at least n bytes of text, for composers whose text has no fixed bound (their
        // runs have no room of their own); what the text held is gone.
        char* grow(size_t n)
        {
            if (room < n) {
                text = std::make_unique_for_overwrite<char[]>(n);
                room = n;
            }
            return text.get();
        }
        // Composes the text and sets used; worker is the composing thread's number, from 0.
        std::function<void(Run& run, int worker)> compose;
        // What a write that lends the text to another thread keeps to reclaim it by.
        uint64_t lent = 0;
        // Bytes at the start of the text that the write leaves out.
        size_t skip = 0;
        // Runs on the calling thread, in order, right before the run is written: it may write
        // what goes before the text and set skip, knowing the runs before it.
        std::function<void(Run& run)> before;
    };
    using Write = std::function<void(Run& run)>;
    // Waits until the text a write lent under run.lent is no longer read; called before the
    // run's room is used again or let go.
    using Reclaim = std::function<void(const Run& run)>;

    // workers >= 1; room is each run's text room (0: none, the composers grow their own).
    QvWorkerRuns(int workers, size_t room, Write write, Reclaim reclaim = nullptr);
    // Runs whose texts, but their skipped bytes, are lent to file as they come
    // (QvOutputFile::lend), each room reclaimed by its ticket.
    static std::unique_ptr<QvWorkerRuns> writingTo(QvOutputFile& file, int workers, size_t room);
    ~QvWorkerRuns();
    QvWorkerRuns(const QvWorkerRuns&) = delete;
    QvWorkerRuns& operator=(const QvWorkerRuns&) = delete;

    int workers() const { return m_workers; }
    size_t room() const { return m_room; }
    // Whether a run failed: the runs from it on were not written.
    bool failed() const { return m_failed; }

    // A free run, to be filled (compose, ints) and handed over by give().
    Run& next();
    void give(Run& run);
    // Writes every run given, in order.
    void drain();
    // drain() and joins the threads.
    // Whether every run was written (not failed()).
    bool finish();

private:
    enum class State { Free, Queued, Done };

    // give() but for the waiting when it fails.
    void queue();
    void work(int worker);
    // Composes the run in slot, taken by worker (on a worker's thread or not), and marks it done.
    void compose(size_t slot, int worker, bool onWorker);
    // Stops the workers for good: the calling thread composes every run from here on.
    void goAlone();
    // Waits for the oldest run given and writes it.
    void writeOldest();
    // Waits until every run given is composed.
    void settle();
    void stop();

    const int m_workers;
    const size_t m_room;
    const Write m_write;
    const Reclaim m_reclaim;
    std::vector<Run> m_runs;
    std::vector<State> m_states;
    // Whether each run was composed on a worker's thread.
    std::vector<char> m_onWorker;
    QvThreads m_threads;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_done;
    // Runs counted from the first: given, taken by a worker, written.
    uint64_t m_given = 0;
    uint64_t m_taken = 0;
    uint64_t m_written = 0;
    uint64_t m_composed = 0;
    bool m_stopping = false;
    bool m_started = false;
    // A worker could not compose a run: no worker starts again.
    bool m_alone = false;
    bool m_failed = false;
};
