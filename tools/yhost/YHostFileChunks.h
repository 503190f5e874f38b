// YHostFileChunks: a regular file read with pread in chunks, several chunks at the same time on a
// few threads, each thread into a buffer of its own. Nothing is mapped: a file cut short under the
// reader reads short, and the chunk then cannot be read.
//
// A chunk of text is the lines that start in its stretch of the file, so that chunks are read
// apart from each other and no line is cut; a chunk of records holds whole records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "QvThreads.h"

class YHostFileChunks {
public:
    // The bytes [start, end) of the file open at fd, in chunks of 128 KiB of whole units of unit
    // bytes, for up to threads threads.
    YHostFileChunks(int fd, uint64_t start, uint64_t end, uint64_t unit, int threads);

    size_t count() const { return m_count; }
    // Where chunk k's stretch starts.
    uint64_t offset(size_t k) const { return m_start + k * m_chunk; }

    // The bytes of chunk k's stretch, read into buffer; false when they cannot be read whole.
    bool records(size_t k, std::vector<char>& buffer, std::string_view& bytes) const;
    // The lines that start in chunk k's stretch, each with its '\n' (the file's last line with
    // what it ends with); false when they cannot be read whole.
    bool lines(size_t k, std::vector<char>& buffer, std::string_view& text) const;

    // read(k, buffer) for every chunk k, on up to the threads given (the calling thread among
    // them; fewer when no more can start), each with a buffer of its own; the threads are joined
    // on return. false when a read returned false: no more chunks are read then.
    template <class Read>
    bool forEach(Read read) const;

private:
    // Bytes [from, to) of the file into buffer at at.
    bool readAt(uint64_t from, uint64_t to, std::vector<char>& buffer, size_t at) const;

    int m_fd;
    uint64_t m_start;
    uint64_t m_end;
    uint64_t m_chunk;
    size_t m_count;
    int m_threads;
};

template <class Read>
bool YHostFileChunks::forEach(Read read) const
{
    std::vector<std::vector<char>> buffers(static_cast<size_t>(std::max(m_threads, 1)));
    return QvThreads::forEach(m_threads, m_count, [&](size_t k, size_t thread) { return read(k, buffers[thread]); });
}
