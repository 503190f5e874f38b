// QvParallelDeflate: pieces compressed on the workers' runs and joined in order.
#include "QvParallelDeflate.h"

#include "QvAssert.h"

#include <algorithm>
#include <isa-l/crc.h>
#include <zlib.h>

namespace {

uint32_t crcOf(const char* text, size_t n)
{
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(text), static_cast<uint64_t>(n));
}

} // namespace

char* QvParallelDeflate::Composer::textRoom(size_t n)
{
    if (room < n) {
        text.reset(new char[n]);
        room = n;
    }
    return text.get();
}

QvParallelDeflate::QvParallelDeflate(int level, int historyBits, int workers, Sink sink)
    : m_sink(std::move(sink)), m_here(level, historyBits)
{
    QV_ASSERT(workers >= 0, "QvParallelDeflate: a count of workers");
    if (workers == 0)
        return;
    for (int w = 0; w < workers; ++w)
        m_composers.push_back(std::make_unique<Composer>(level, historyBits));
    m_runs = std::make_unique<QvWorkerRuns>(workers, 0, [this](QvWorkerRuns::Run& run) {
        if (!m_failed)
            emit(reinterpret_cast<const unsigned char*>(run.text.get()), run.used, run.composedCrc, run.composedLength);
    });
}

QvParallelDeflate::~QvParallelDeflate() = default;

void QvParallelDeflate::emit(const unsigned char* bytes, size_t n, uint32_t crc, size_t length)
{
    m_sink(bytes, n);
    m_crc = static_cast<uint32_t>(crc32_combine(m_crc, crc, static_cast<z_off_t>(length)));
    m_size += length;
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
    if (m_here.stream.compress(m_gathered.data(), m_gathered.size(), m_hereOut))
        emit(m_hereOut.bytes.get(), m_hereOut.used, crcOf(m_gathered.data(), m_gathered.size()), m_gathered.size());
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

QvParallelDeflate::Result QvParallelDeflate::pieces(size_t count, size_t maxBytes, size_t inputBytes, const Load& load,
                                                    const ComposeFrom& compose)
{
    if (m_failed)
        return Result::failed;
    // Whatever goes wrong in composing or compressing, on any thread, ends as this result: the
    // stream is then not whole, and no later piece is taken.
    try {
        const Result result = piecesFrom(count, maxBytes, inputBytes, load, compose);
        m_failed = m_failed || result == Result::failed;
        return m_failed ? Result::failed : result;
    } catch (...) {
        // No run may still be composing once the caller's compose and inputs go.
        if (m_runs) {
            try {
                m_runs->drain();
            } catch (...) {
            }
        }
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
        return Result::done;
    }
    flushGathered();
    if (m_failed)
        return Result::failed;
    return m_runs ? piecesOnRuns(count, maxBytes, inputBytes, load, compose)
                  : piecesHere(count, maxBytes, inputBytes, load, compose);
}

QvParallelDeflate::Result QvParallelDeflate::piecesHere(size_t count, size_t maxBytes, size_t inputBytes,
                                                        const Load& load, const ComposeFrom& compose)
{
    std::unique_ptr<unsigned char[]> input(new unsigned char[std::max<size_t>(inputBytes, 1)]);
    for (size_t k = 0; k < count; ++k) {
        if (!load(k, input.get()))
            return Result::loadFailed;
        char* text = m_here.textRoom(maxBytes);
        const size_t n = static_cast<size_t>(compose(k, input.get(), text) - text);
        if (!m_here.stream.compress(text, n, m_hereOut))
            return Result::failed;
        emit(m_hereOut.bytes.get(), m_hereOut.used, crcOf(text, n), n);
    }
    return Result::done;
}

QvParallelDeflate::Result QvParallelDeflate::piecesOnRuns(size_t count, size_t maxBytes, size_t inputBytes,
                                                          const Load& load, const ComposeFrom& compose)
{
    bool loaded = true;
    // The calling thread loads each piece into its run while the workers compose and compress the
    // runs before; a run is loaded again only once its piece is written.
    for (size_t k = 0; k < count && loaded; ++k) {
        QvWorkerRuns::Run& run = m_runs->next();
        run.bytes.resize(std::max<size_t>(inputBytes, 1));
        loaded = load(k, run.bytes.data());
        if (!loaded)
            break;
        run.compose = [this, k, maxBytes, &compose](QvWorkerRuns::Run& r, int worker) {
            Composer& c = *m_composers[static_cast<size_t>(worker)];
            char* text = c.textRoom(maxBytes);
            const size_t n = static_cast<size_t>(compose(k, r.bytes.data(), text) - text);
            // Each run's room grows to the largest piece it has held.
            unsigned char* out = reinterpret_cast<unsigned char*>(r.grow(QvDeflateStream::s_roomFor(n)));
            r.failed = !c.stream.compress(text, n, out, r.room, r.used);
            r.composedCrc = crcOf(text, n);
            r.composedLength = n;
        };
        m_runs->give(run);
    }
    m_runs->drain();
    if (m_runs->failed())
        return Result::failed;
    return loaded ? Result::done : Result::loadFailed;
}

bool QvParallelDeflate::finish()
{
    flushGathered();
    if (m_runs) {
        m_failed = !m_runs->finish() || m_failed;
    }
    if (m_failed)
        return false;
    // An empty final block with the fixed codes.
    static const unsigned char s_last[] = {0x03, 0x00};
    m_sink(s_last, sizeof s_last);
    return true;
}
