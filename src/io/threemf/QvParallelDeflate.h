// QvParallelDeflate: one raw deflate stream made of pieces that are composed and compressed
// independently, on worker threads, and joined in order.
//
// Deflate and the CRC are ISA-L's (zlib combines the CRCs). Each piece is compressed from a fresh state and ends on a
// byte boundary (a sync flush), so the pieces joined in order and closed by an empty final block are one valid stream,
// and its CRC is the pieces' CRCs combined. Pieces are fixed by the caller's sizes, never by the number of workers, so
// the bytes are the same whatever that number, on one build and one kind of processor; on every build they inflate to
// the same text. The pieces are the workers' runs (QvWorkerRuns), compressed on the worker that composed them, written
// in order on the calling thread; the threads start with the first run given and are joined by the stream's end.
// Memory: per worker one piece of text and two of output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "QvDeflateStream.h"
#include "QvWorkerRuns.h"

class QvParallelDeflate {
public:
    // Receives the compressed bytes in stream order, on the calling thread.
    using Sink = std::function<void(const unsigned char* bytes, size_t n)>;
    // Composes a piece's text at at, which has room for the piece's maximum, and returns its end.
    using Compose = std::function<char*(size_t piece, char* at)>;
    // Fills a piece's input on the calling thread, pieces in order; false stops the pieces.
    using Load = std::function<bool(size_t piece, void* input)>;
    // Composes a piece's text from the input that Load gave it.
    using ComposeFrom = std::function<char*(size_t piece, const void* input, char* at)>;

    // How a run of pieces ended: every piece written; a load that failed, after the pieces
    // before it; a piece that could not be composed or compressed (an allocation failure), the
    // stream then unusable.
    enum class Result { done, loadFailed, failed };

    // Pieces smaller than this are gathered with the text around them rather than compressed
    // alone.
    static constexpr size_t s_gatherBytes = 1 << 20;

    // level: the deflate level, 0 to 3; historyBits: the window, 2^historyBits bytes (8 to 15, 0
    // for 32 KiB); workers: the threads that compress, 0 for the calling thread alone.
    QvParallelDeflate(int level, int historyBits, int workers, Sink sink);
    ~QvParallelDeflate();
    QvParallelDeflate(const QvParallelDeflate&) = delete;
    QvParallelDeflate& operator=(const QvParallelDeflate&) = delete;

    // Text of the stream, in order with the pieces.
    void text(const char* s, size_t n);
    // count pieces of at most maxBytes each, in order, every one written before it returns.
    Result pieces(size_t count, size_t maxBytes, const Compose& compose);
    // The same for pieces composed from inputs of at most inputBytes, read in order by load on
    // the calling thread (a mesh file streamed in pieces) while the workers compose and compress
    // the pieces before. After a failed load the stream lacks the rest.
    Result pieces(size_t count, size_t maxBytes, size_t inputBytes, const Load& load, const ComposeFrom& compose);
    // Ends the stream with its final block; false when a piece failed, the stream then not whole.
    bool finish();

    // What went in: its CRC-32 and its length.
    uint32_t crc() const { return m_crc; }
    uint64_t size() const { return m_size; }

private:
    // A thread's deflate state and the room its pieces are composed in.
    struct Composer {
        QvDeflateStream stream;
        std::unique_ptr<char[]> text;
        size_t room = 0;

        Composer(int level, int historyBits) : stream(level, historyBits) {}
        char* textRoom(size_t n);
    };

    void flushGathered();
    void emit(const unsigned char* bytes, size_t n, uint32_t crc, size_t length);
    // pieces() once nothing has failed, throwing what the pieces' work throws.
    Result piecesFrom(size_t count, size_t maxBytes, size_t inputBytes, const Load& load, const ComposeFrom& compose);
    // The pieces on the calling thread alone, and on the workers' runs.
    Result piecesHere(size_t count, size_t maxBytes, size_t inputBytes, const Load& load, const ComposeFrom& compose);
    Result piecesOnRuns(size_t count, size_t maxBytes, size_t inputBytes, const Load& load, const ComposeFrom& compose);

    Sink m_sink;
    // The calling thread's own, for the gathered text and for pieces without workers.
    Composer m_here;
    QvDeflateStream::Output m_hereOut;
    // One per worker; the runs go first, so that no worker outlives its composer.
    std::vector<std::unique_ptr<Composer>> m_composers;
    std::unique_ptr<QvWorkerRuns> m_runs;
    std::vector<char> m_gathered;
    uint32_t m_crc = 0;
    uint64_t m_size = 0;
    bool m_failed = false;
};
