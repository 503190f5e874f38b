// QvOutputFile: the writers' output, buffered in large blocks, numbers as C-locale printf text,
// and replacing the target only once every byte is written.
//
// A regular file (or a path that does not exist yet) is written to a temporary file in the same
// folder and renamed over the target by commit(); a failed export leaves the earlier file as it
// was and nothing behind. Any other target (a device, a FIFO) is written in place. A symbolic
// link is followed, as opening the path would follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "QvNumberText.h"
#include "QvString.h"

class QvOutputFile {
public:
    static constexpr size_t s_bufferSize = 1 << 20;

    QvOutputFile() = default;
    QvOutputFile(const QvOutputFile&) = delete;
    QvOutputFile& operator=(const QvOutputFile&) = delete;
    // An output never committed is abandoned.
    ~QvOutputFile();

    // false when the output cannot be created; nothing is changed then.
    bool open(const QvString& path);
    bool isOpen() const { return m_file != nullptr; }
    // No write failed so far.
    bool good() const { return m_good; }

    void write(const void* bytes, size_t n);
    void text(const char* s);
    void text(const char* s, size_t n) { write(s, n); }
    // "%g" of the float widened to double.
    void numberG(float value);
    // "%f" of the value; a float prints as the double it widens to.
    void numberF(float value);
    void numberF(double value);
    // "%d".
    void number(int value);

    // Room for n bytes (n <= s_bufferSize) at the end of an open output, for text composed in
    // place. What is composed counts once wrote() is given its end, which lies in that room.
    char* room(size_t n)
    {
        if (s_bufferSize - m_used < n)
            flush();
        return m_buffer.get() + m_used;
    }
    void wrote(const char* end) { m_used = static_cast<size_t>(end - m_buffer.get()); }

    // Overwrites bytes already written at a byte offset from the start of the file.
    void patch(long offset, const void* bytes, size_t n);

    // Bytes written so far, the buffered ones included.
    uint64_t position() const { return m_flushed + m_used; }
    // Takes back everything written after position. A file written in place (a device, a
    // FIFO) cannot take back what has left the buffer: the output then counts as failed.
    void rewind(uint64_t position);

    // Writes out, closes and puts the file in place; false (and the target untouched) when
    // any write failed.
    bool commit();
    // Closes and removes what was written, leaving the target as it was.
    void abandon();

    // The texts of numberG, numberF and number, for callers that compose or cache them; buffer
    // holds 64 bytes (16 for formatD).
    static size_t formatG(float value, char* buffer) { return QvNumberText::formatG(value, buffer); }
    static size_t formatF(float value, char* buffer) { return QvNumberText::formatF(value, buffer); }
    static size_t formatF(double value, char* buffer) { return QvNumberText::formatF(value, buffer); }
    static size_t formatD(int value, char* buffer) { return QvNumberText::formatD(value, buffer); }

private:
    void flush();

    FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    // Bytes handed to the file, from the start.
    uint64_t m_flushed = 0;
    bool m_good = false;
    // The temporary file's disk space is reserved up to here, from the start; 0 when none is
    // (or can be).
    uint64_t m_reserved = 0;
    bool m_reserving = false;
    std::string m_target; // empty when written in place
    std::string m_temporary;
};
