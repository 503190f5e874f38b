// QvParallelDeflate: pieces compressed on workers and joined in order.
#include "QvParallelDeflate.h"

#include "QvAssert.h"
#include "QvDeflateStream.h"
#include "QvThreads.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <mutex>
#include <new>
#include <thread>
#include <zlib.h>

struct QvParallelDeflate::Worker {
    // Every worker's stream in the same bucket, so that a piece comes out alike on any of them.
    QvDeflateStream stream;
    std::unique_ptr<uint8_t[]> levelBuffer;
    uint32_t levelBufferSize;
    int level;
    std::unique_ptr<char[]> text;
    size_t room = 0;

    explicit Worker(int deflateLevel) : levelBufferSize(levelBufferBytes(deflateLevel)), level(deflateLevel)
    {
        QV_ASSERT(level >= 0 && level <= 3, "QvParallelDeflate: the deflate levels are 0 to 3");
        levelBuffer.reset(new uint8_t[levelBufferSize]);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    static uint32_t levelBufferBytes(int level)
    {
        switch (level) {
        case 1: return ISAL_DEF_LVL1_DEFAULT;
        case 2: return ISAL_DEF_LVL2_DEFAULT;
        case 3: return ISAL_DEF_LVL3_DEFAULT;
        default: return 1;
        }
    }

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
    std::unique_ptr<unsigned char[]> out;
    size_t room = 0;
    size_t used = 0;
    uint32_t crc = 0;
    size_t length = 0;
    bool ready = false;
};

QvParallelDeflate::QvParallelDeflate(int level, int workers, Sink sink)
    : m_level(level), m_workers(workers), m_sink(std::move(sink))
{
    QV_ASSERT(workers >= 0, "QvParallelDeflate: a count of workers");
}

QvParallelDeflate::~QvParallelDeflate() = default;

QvParallelDeflate::Worker& QvParallelDeflate::worker(size_t index)
{
    while (m_pool.size() <= index)
        m_pool.push_back(std::make_unique<Worker>(m_level));
    return *m_pool[index];
}

void QvParallelDeflate::compress(Worker& worker, const char* text, size_t n, Slot& slot)
{
    isal_zstream& z = worker.stream.stream();
    // A fresh state per piece: raw deflate (the zip entry carries no header), ended by a sync
    // flush on a byte boundary, never the final block.
    isal_deflate_init(&z);
    z.level = static_cast<uint32_t>(worker.level);
    z.level_buf = worker.levelBuffer.get();
    z.level_buf_size = worker.levelBufferSize;
    z.flush = SYNC_FLUSH;
    z.end_of_stream = 0;
    z.gzip_flag = IGZIP_DEFLATE;
    // A 256-byte window: the model text repeats within a line or two, and the near matches'
    // short distance codes give a package an eighth smaller than a 32 KiB window, and a faster deflate.
    z.hist_bits = 8;
    // Stored blocks' overhead for text that does not compress, and room for the flush.
    const size_t need = n + n / 64 + 1024;
    if (slot.room < need) {
        slot.out.reset(new unsigned char[need]);
        slot.room = need;
    }
    z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    z.avail_in = static_cast<uint32_t>(n);
    z.next_out = slot.out.get();
    z.avail_out = static_cast<uint32_t>(slot.room);
    if (isal_deflate(&z) != COMP_OK || z.avail_in != 0 || z.avail_out == 0)
        throw std::bad_alloc();
    slot.used = slot.room - z.avail_out;
    slot.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(text), static_cast<uint64_t>(n));
    slot.length = n;
}

void QvParallelDeflate::emit(const Slot& slot)
{
    m_sink(slot.out.get(), slot.used);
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
    if (m_gathered.empty())
        return;
    Slot slot;
    compress(worker(0), m_gathered.data(), m_gathered.size(), slot);
    emit(slot);
    m_gathered.clear();
}

void QvParallelDeflate::pieces(size_t count, size_t maxBytes, const Compose& compose)
{
    pieces(
        count, maxBytes, 0, [](size_t, void*) { return true; },
        [&compose](size_t piece, const void*, char* at) { return compose(piece, at); });
}

bool QvParallelDeflate::piecesHere(size_t count, size_t maxBytes, size_t inputBytes, const Load& load,
                                   const ComposeFrom& compose)
{
    Worker& w = worker(0);
    Slot slot;
    slot.input.reset(new unsigned char[std::max<size_t>(inputBytes, 1)]);
    for (size_t k = 0; k < count; ++k) {
        if (!load(k, slot.input.get()))
            return false;
        char* text = w.textRoom(maxBytes);
        const char* end = compose(k, slot.input.get(), text);
        compress(w, text, static_cast<size_t>(end - text), slot);
        emit(slot);
    }
    return true;
}

bool QvParallelDeflate::pieces(size_t count, size_t maxBytes, size_t inputBytes, const Load& load,
                               const ComposeFrom& compose)
{
    if (count == 0)
        return true;
    // A single piece is no work to share: it joins the gathered text.
    if (count == 1) {
        std::unique_ptr<unsigned char[]> input(new unsigned char[std::max<size_t>(inputBytes, 1)]);
        if (!load(0, input.get()))
            return false;
        const size_t before = m_gathered.size();
        m_gathered.resize(before + maxBytes);
        char* end = compose(0, input.get(), m_gathered.data() + before);
        m_gathered.resize(static_cast<size_t>(end - m_gathered.data()));
        if (m_gathered.size() >= s_gatherBytes)
            flushGathered();
        return true;
    }
    flushGathered();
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
    std::exception_ptr failure;

    const auto fail = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure)
            failure = e;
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
                compress(w, text, static_cast<size_t>(end - text), slot);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    slot.ready = true;
                }
                composed.notify_one();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };

    // Joins every thread started, however the writing ends.
    struct Joiner {
        std::vector<std::thread> threads;
        std::function<void()> stopAll;
        ~Joiner()
        {
            stopAll();
            for (std::thread& t : threads)
                t.join();
        }
    } joiner;
    joiner.stopAll = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        queued.notify_all();
        composed.notify_all();
    };
    // The workers that start share the pieces; with none the calling thread composes them.
    if (QvThreads::startUpTo(joiner.threads, 0, threads, [&](size_t t) { work(*m_pool[t]); }) == 0)
        return piecesHere(count, maxBytes, inputBytes, load, compose);

    try {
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
    } catch (...) {
        fail(std::current_exception());
    }
    joiner.stopAll();
    for (std::thread& t : joiner.threads)
        t.join();
    joiner.threads.clear();
    if (failure)
        std::rethrow_exception(failure);
    return !loadFailed;
}

void QvParallelDeflate::finish()
{
    flushGathered();
    // An empty final block with the fixed codes.
    static const unsigned char s_last[] = {0x03, 0x00};
    m_sink(s_last, sizeof s_last);
}
