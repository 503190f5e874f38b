// QvParallelDeflate: pieces compressed on workers and joined in order.
#include "QvParallelDeflate.h"

#include "QvAssert.h"
#include "QvDeflateStream.h"
#include "QvThreads.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <isa-l/crc.h>
#include <mutex>
#include <zlib.h>

struct QvParallelDeflate::Worker {
    QvDeflateStream stream;
    std::unique_ptr<char[]> text;
    size_t room = 0;

    Worker(int level, int historyBits) : stream(level, historyBits) {}

    char* textRoom(size_t n)
    {
        if (room < n) {
            text.reset(new char[n]);
            room = n;
        }
        return text.get();
    }
};

struct QvParallelDeflate::Slot {
    std::unique_ptr<unsigned char[]> input;
    QvDeflateStream::Output out;
    uint32_t crc = 0;
    size_t length = 0;
    bool ready = false;
};

QvParallelDeflate::QvParallelDeflate(int level, int historyBits, int workers, Sink sink)
    : m_level(level), m_historyBits(historyBits), m_workers(workers), m_sink(std::move(sink))
{
    QV_ASSERT(workers >= 0, "QvParallelDeflate: a count of workers");
}

QvParallelDeflate::~QvParallelDeflate() = default;

QvParallelDeflate::Worker& QvParallelDeflate::worker(size_t index)
{
    while (m_pool.size() <= index)
        m_pool.push_back(std::make_unique<Worker>(m_level, m_historyBits));
    return *m_pool[index];
}

bool QvParallelDeflate::compress(Worker& worker, const char* text, size_t n, Slot& slot)
{
    if (!worker.stream.compress(text, n, slot.out))
        return false;
    slot.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(text), static_cast<uint64_t>(n));
    slot.length = n;
    return true;
}

void QvParallelDeflate::emit(const Slot& slot)
{
    m_sink(slot.out.bytes.get(), slot.out.used);
    m_crc = static_cast<uint32_t>(crc32_combine(m_crc, slot.crc, static_cast<z_off_t>(slot.length)));
    m_size += slot.length;
}

void QvParallelDeflate::text(const char* s, size_t n)
{
    m_gathered.insert(m_gathered.end(), s, s + n);
    if (m_gathered.size() >= s_gatherBytes)
        flushGathered();
}

void QvParallelDeflate::flushGathered()
{
    if (m_gathered.empty() || m_failed)
        return;
    Slot slot;
    if (compress(worker(0), m_gathered.data(), m_gathered.size(), slot))
        emit(slot);
    else
        m_failed = true;
    m_gathered.clear();
}

QvParallelDeflate::Result QvParallelDeflate::pieces(size_t count, size_t maxBytes, const Compose& compose)
{
    return pieces(
        count, maxBytes, 0, [](size_t, void*) { return true; },
        [&compose](size_t piece, const void*, char* at) { return compose(piece, at); });
}

QvParallelDeflate::Result QvParallelDeflate::piecesHere(size_t count, size_t maxBytes, size_t inputBytes,
                                                        const Load& load, const ComposeFrom& compose)
{
    Worker& w = worker(0);
    Slot slot;
    slot.input.reset(new unsigned char[std::max<size_t>(inputBytes, 1)]);
    for (size_t k = 0; k < count; ++k) {
        if (!load(k, slot.input.get()))
            return Result::loadFailed;
        char* text = w.textRoom(maxBytes);
        const char* end = compose(k, slot.input.get(), text);
        if (!compress(w, text, static_cast<size_t>(end - text), slot))
            return Result::failed;
        emit(slot);
    }
    return Result::done;
}

QvParallelDeflate::Result QvParallelDeflate::pieces(size_t count, size_t maxBytes, size_t inputBytes, const Load& load,
                                                    const ComposeFrom& compose)
{
    if (m_failed)
        return Result::failed;
    // Whatever goes wrong in composing or compressing, on any thread, ends as this result: the
    // stream is then not whole, and no later piece is taken.
    try {
        const Result result = piecesFrom(count, maxBytes, inputBytes, load, compose);
        m_failed = result == Result::failed;
        return result;
    } catch (...) {
        m_failed = true;
        return Result::failed;
    }
}

QvParallelDeflate::Result QvParallelDeflate::piecesFrom(size_t count, size_t maxBytes, size_t inputBytes,
                                                        const Load& load, const ComposeFrom& compose)
{
    if (count == 0)
        return Result::done;
    // A single piece is no work to share: it joins the gathered text.
    if (count == 1) {
        std::unique_ptr<unsigned char[]> input(new unsigned char[std::max<size_t>(inputBytes, 1)]);
        if (!load(0, input.get()))
            return Result::loadFailed;
        const size_t before = m_gathered.size();
        m_gathered.resize(before + maxBytes);
        char* end = compose(0, input.get(), m_gathered.data() + before);
        m_gathered.resize(static_cast<size_t>(end - m_gathered.data()));
        if (m_gathered.size() >= s_gatherBytes)
            flushGathered();
        return m_failed ? Result::failed : Result::done;
    }
    flushGathered();
    if (m_failed)
        return Result::failed;
    const size_t threads = std::min(static_cast<size_t>(m_workers), count);
    if (threads == 0)
        return piecesHere(count, maxBytes, inputBytes, load, compose);

    for (size_t t = 0; t < threads; ++t)
        worker(t);
    // The calling thread loads and writes at most the ring of slots ahead of each other; the
    // workers take the pieces loaded.
    const size_t ring = 2 * threads;
    std::vector<Slot> slots(ring);
    for (Slot& slot : slots)
        slot.input.reset(new unsigned char[std::max<size_t>(inputBytes, 1)]);
    std::mutex mutex;
    // Pieces loaded wake one worker each, and a piece composed wakes the calling thread: with
    // many workers, waking them all for every change costs more than the work.
    std::condition_variable queued;
    std::condition_variable composed;
    size_t next = 0;
    size_t loaded = 0;
    bool stop = false;
    bool loadFailed = false;
    bool failed = false;

    const auto fail = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        failed = true;
        stop = true;
        queued.notify_all();
        composed.notify_all();
    };
    const auto work = [&](Worker& w) {
        try {
            for (;;) {
                size_t k;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    queued.wait(lock, [&] { return stop || next >= count || next < loaded; });
                    if (stop || next >= count)
                        return;
                    k = next++;
                }
                Slot& slot = slots[k % ring];
                char* text = w.textRoom(maxBytes);
                const char* end = compose(k, slot.input.get(), text);
                if (!compress(w, text, static_cast<size_t>(end - text), slot))
                    return fail();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    slot.ready = true;
                }
                composed.notify_one();
            }
        } catch (...) {
            // A failure stays on its thread: the calling thread sees the flag.
            fail();
        }
    };

    // Joins every thread started, however the writing ends.
    struct Joiner {
        QvThreads threads;
        std::function<void()> stopAll;
        ~Joiner()
        {
            stopAll();
            threads.join();
        }
    } joiner;
    joiner.stopAll = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        queued.notify_all();
        composed.notify_all();
    };
    // The workers that start share the pieces; with none the calling thread composes them.
    if (joiner.threads.startUpTo(0, threads, [&](size_t t) { work(*m_pool[t]); }) == 0)
        return piecesHere(count, maxBytes, inputBytes, load, compose);

    // What the calling thread throws ends the pieces once the joiner has stopped the workers.
    for (size_t written = 0; written < count; ++written) {
        // A slot is loaded again only once its piece is written.
        for (size_t k = loaded; k < count && k < written + ring && !loadFailed; ++k) {
            if (!load(k, slots[k % ring].input.get())) {
                loadFailed = true;
                break;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                loaded = k + 1;
            }
            queued.notify_one();
        }
        if (written >= loaded)
            break;
        Slot& slot = slots[written % ring];
        {
            std::unique_lock<std::mutex> lock(mutex);
            composed.wait(lock, [&] { return stop || slot.ready; });
            if (!slot.ready)
                break;
        }
        emit(slot);
        {
            std::lock_guard<std::mutex> lock(mutex);
            slot.ready = false;
        }
    }
    joiner.stopAll();
    joiner.threads.join();
    return failed ? Result::failed : (loadFailed ? Result::loadFailed : Result::done);
}

bool QvParallelDeflate::finish()
{
    flushGathered();
    if (m_failed)
        return false;
    // An empty final block with the fixed codes.
    static const unsigned char s_last[] = {0x03, 0x00};
    m_sink(s_last, sizeof s_last);
    return true;
}
