// YHostFileChunks: the chunks' stretches, and the line ends found past them.
#include "YHostFileChunks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A chunk stays in the processor's cache between its read and its reading, and there are many
// a thread, so that threads that run slower than others (on a busy machine some share a core)
// take fewer (measured: the fastest of 64 KiB to 4 MiB).
constexpr uint64_t s_chunk = 128 << 10;
// The piece read at a time past a chunk's stretch for the end of its last line.
constexpr uint64_t s_lineEndPiece = 4 << 10;

// The kernel copies a file's bytes several times slower to an address a few bytes past theirs in
// its page than to the same place (measured here: 140 ms against 30 ms for 347 MB), so bytes are
// read to the place of the buffer that lies where they lie in their page.
constexpr uint64_t s_page = 4096;

// Where in buffer to read length bytes of the file from from on, the buffer grown to hold them.
size_t placeIn(std::vector<char>& buffer, uint64_t from, uint64_t length)
{
    if (buffer.size() < s_page + length)
        buffer.resize(static_cast<size_t>(s_page + length));
    return static_cast<size_t>((from - reinterpret_cast<uintptr_t>(buffer.data())) & (s_page - 1));
}

} // namespace

YHostFileChunks::YHostFileChunks(int fd, uint64_t start, uint64_t end, uint64_t unit, int threads)
    : m_fd(fd), m_start(start), m_end(std::max(start, end)), m_threads(std::max(threads, 1))
{
    m_chunk = std::max<uint64_t>(unit, s_chunk / unit * unit);
    m_count = static_cast<size_t>((m_end - m_start + m_chunk - 1) / m_chunk);
}

bool YHostFileChunks::readAt(uint64_t from, uint64_t to, std::vector<char>& buffer, size_t at) const
{
    if (buffer.size() < at + (to - from))
        buffer.resize(at + (to - from));
    while (from < to) {
        const ssize_t n = ::pread(m_fd, buffer.data() + at, static_cast<size_t>(to - from), static_cast<off_t>(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += static_cast<uint64_t>(n);
        at += static_cast<size_t>(n);
    }
    return true;
}

bool YHostFileChunks::records(size_t k, std::vector<char>& buffer, std::string_view& bytes) const
{
    const uint64_t from = offset(k), to = std::min(m_end, from + m_chunk);
    const size_t place = placeIn(buffer, from, to - from);
    if (!readAt(from, to, buffer, place))
        return false;
    bytes = std::string_view(buffer.data() + place, static_cast<size_t>(to - from));
    return true;
}

bool YHostFileChunks::lines(size_t k, std::vector<char>& buffer, std::string_view& text) const
{
    // From the first line that starts at or after the stretch's start, read from the byte before
    // it, to the end of the line that holds the stretch's last byte.
    const uint64_t start = offset(k), stretchEnd = std::min(m_end, start + m_chunk);
    const uint64_t from = start > m_start ? start - 1 : start;
    const size_t place = placeIn(buffer, from, stretchEnd - from + s_lineEndPiece);
    if (!readAt(from, stretchEnd, buffer, place))
        return false;
    size_t first = 0, length = static_cast<size_t>(stretchEnd - from);
    if (from < start) {
        const void* newline = std::memchr(buffer.data() + place, '\n', length);
        if (!newline) {
            text = {};
            return true;
        }
        first = static_cast<size_t>(static_cast<const char*>(newline) - (buffer.data() + place)) + 1;
    }
    for (uint64_t at = stretchEnd; at < m_end && buffer[place + length - 1] != '\n';) {
        const uint64_t to = std::min(m_end, at + s_lineEndPiece);
        if (!readAt(at, to, buffer, place + length))
            return false;
        const char* const piece = buffer.data() + place + length;
        const void* newline = std::memchr(piece, '\n', static_cast<size_t>(to - at));
        length +=
            newline ? static_cast<size_t>(static_cast<const char*>(newline) - piece) + 1 : static_cast<size_t>(to - at);
        at = to;
    }
    text = std::string_view(buffer.data() + place + first, length - first);
    return true;
}
