// YHostMappedFile: a file's bytes mapped for reading rather than copied (threads read their parts
// where the kernel keeps them), followed by zeros that 64-byte masks and number readers may read.
//
// A mapped page that can no longer be read, because the file was cut short while it was read or
// its device failed, would end the process with SIGBUS. Here it reads as zeros instead, and the
// mapping says it faulted: what was read from it is then not the file.
#pragma once

#include <cstddef>
#include <cstdint>

class YHostMappedFile {
public:
    YHostMappedFile() = default;
    ~YHostMappedFile();
    YHostMappedFile(const YHostMappedFile&) = delete;
    YHostMappedFile& operator=(const YHostMappedFile&) = delete;

    // The first size bytes of the file open at fd; false when they cannot be mapped. An empty file
    // holds nothing to map.
    bool map(int fd, uint64_t size);
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    // Gives back the pages that lie wholly in [from, to), read: the pages are given back by the
    // threads that read them rather than all at the end, so the process holds only the parts
    // being read.
    void release(uint64_t from, uint64_t to) const;
    // Whether a page could not be read since map.
    bool faulted() const;

private:
    void* m_base = nullptr;
    size_t m_length = 0;
    const char* m_data = nullptr;
    size_t m_size = 0;
    int m_slot = -1;
};
