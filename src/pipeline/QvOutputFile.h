// QvOutputFile: the writers' output, buffered in large blocks, replacing the target only once
// every byte is written.
//
// The output is written to a temporary file and put in place by commit(); a failed export leaves
// the earlier target as it was and nothing behind. A symbolic link is followed, as opening the
// path would follow it; a loop of links fails. A link whose text names no file (a descriptor's,
// /dev/stdout to pipe:[N]) is opened as it is. A target the process may not write (a read-only
// file of its own included) is refused at open(), as fopen would refuse it. Where the target does
// not exist yet, or is a regular file of ours with no other link, the temporary file lies in the
// target's folder and is renamed over it, taking the target's group and its permissions without
// the set-id bits. Any other target (other hard links, another owner, a folder that cannot hold
// the temporary file, a device, a FIFO, a pipe or socket behind /dev/fd/N) is opened at open(),
// without waiting for a FIFO's reader (a socket's descriptor is duplicated), and the whole output
// is copied into it at commit(), so that it keeps its inode, links and owner. The temporary file
// has no name until commit() where the file system allows it, so a process killed part-way leaves
// nothing behind.
//
// Writing in place cannot be atomic. The copy starts only once the output is finished and the
// target is known to have room for it, and the kernel makes it where it can (copy_file_range; 1
// MiB blocks otherwise), so the window is as short as it can be; but a process killed in that
// window leaves the target partly written: the new bytes from its start, the old ones after them
// (never the set-id bits, which go before the first byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

#include "QvAssert.h"
#include "QvString.h"
#include "QvWriteBehind.h"

class QvOutputFile {
public:
    static constexpr size_t s_bufferSize = 1 << 20;
    // write() sends a piece of this size or more to the file directly.
    static constexpr size_t s_directWrite = 64 << 10;

    QvOutputFile() = default;
    QvOutputFile(const QvOutputFile&) = delete;
    QvOutputFile& operator=(const QvOutputFile&) = delete;
    // An output never committed is abandoned.
    ~QvOutputFile();

    // false when the output cannot be created; nothing is changed then.
    bool open(const QvString& path);
    bool isOpen() const { return m_file != nullptr; }
    // No write failed so far.
    bool good()
    {
        settle();
        return m_good;
    }
    // Set before open(): a full buffer is then written by a thread of the output's own while
    // the next one fills, and write() copies every piece into the buffer. The thread ends at
    // commit() or abandon(). Where the thread, its buffer or its queue cannot be had (no thread
    // to give, a failed allocation), the output is written in turn, into the same bytes.
    void setWriteBehind(bool on) { m_writeBehind = on; }

    void write(const void* bytes, size_t n);
    // write(), but with write-behind a piece of s_directWrite or more is written by the thread
    // from where it lies, without a copy: the bytes must stay as they are until release() of
    // the ticket returned (0 when the piece was copied).
    uint64_t lend(const void* bytes, size_t n);
    // Waits until the piece lent with ticket, and every one before it, is written.
    void release(uint64_t ticket)
    {
        if (m_behind)
            m_behind->settle(ticket);
    }
    void text(const char* s);
    void text(const char* s, size_t n) { write(s, n); }

    // Room for n bytes (n <= s_bufferSize) at the end of an open output, for text composed in
    // place. What is composed counts once wrote() is given its end, which lies in that room.
    char* room(size_t n)
    {
        QV_ASSERT(isOpen(), "room in an output that is not open");
        QV_ASSERT(n <= s_bufferSize, "room larger than the output buffer");
        if (s_bufferSize - m_used < n)
            flush();
        return m_buffer.get() + m_used;
    }
    void wrote(const char* end)
    {
        QV_ASSERT(end >= m_buffer.get() + m_used && end <= m_buffer.get() + s_bufferSize,
                  "the end of composed text lies outside the room");
        m_used = static_cast<size_t>(end - m_buffer.get());
    }

    // Overwrites bytes already written at a byte offset from the start of the file.
    // Precondition: the output is open and offset + n <= position().
    void patch(long offset, const void* bytes, size_t n);

    // Bytes written so far, the buffered ones included.
    uint64_t position() const { return m_flushed + m_used; }
    // Takes back everything written after position. Precondition: the output is open and
    // position <= position().
    void rewind(uint64_t position);

    // Writes out, closes and puts the file in place; false (and the target untouched) when
    // any write failed. An output copied into its target in place can leave the target changed
    // only when a write into it fails after the target had room for the whole output, or when
    // the process is killed while it is copied (the target then partly written, see above).
    bool commit();
    // Closes and removes what was written, leaving the target as it was.
    void abandon();

private:
    void flush();
    // The thread, started with the first piece it is given; false, and the output written in
    // turn from then on, when there is no room for it.
    bool behind();
    // Writes n bytes at offset at, the end of the file, its space reserved ahead.
    void put(const void* bytes, size_t n, uint64_t at);
    // Waits until the thread has written what it was given.
    void settle()
    {
        if (m_behind)
            m_behind->settle();
    }
    // Copies the finished temporary file into the target opened in place.
    bool copyIntoTarget();

    // The temporary file the output is written to.
    FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    bool m_writeBehind = false;
    // The buffer the thread writes from while m_buffer fills, and its piece's ticket.
    std::unique_ptr<char[]> m_spare;
    uint64_t m_spareTicket = 0;
    std::unique_ptr<QvWriteBehind> m_behind;
    // Bytes handed to the file, from the start.
    uint64_t m_flushed = 0;
    bool m_good = false;
    // The temporary file's disk space is reserved up to here, from the start; 0 when none is
    // (or can be).
    uint64_t m_reserved = 0;
    bool m_reserving = false;
    // The path the temporary file is renamed onto, and its folder and name; empty when the
    // target is written in place.
    std::string m_target;
    std::string m_folder;
    std::string m_name;
    // The temporary file's name; empty while it has none.
    std::string m_temporary;
    // The temporary file has no name yet and gets one at commit.
    bool m_unnamed = false;
    // The target written in place, and whether it is a regular file; -1 on the rename road.
    int m_inPlace = -1;
    bool m_inPlaceRegular = false;
    mode_t m_inPlaceMode = 0;
};
