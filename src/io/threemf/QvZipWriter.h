// QvZipWriter: a zip container written front to back onto an output, for packages whose entries
// are composed while they are written.
//
// Each entry is a local header, its data as stored, and a data descriptor with its CRC and
// sizes, so nothing is ever written twice and the output need not be seekable; the central
// directory follows the last entry. The ZIP64 records appear only where a size, an offset or the
// number of entries does not fit its field: an entry's sizes in the central directory and its
// descriptor, and the end records of the directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QvOutputFile;

class QvZipWriter {
public:
    enum class Method : uint16_t { stored = 0, deflated = 8 };

    // The largest value each field holds before the ZIP64 records take over; tests lower them.
    struct Limits {
        uint64_t field32 = 0xFFFFFFFEu;
        uint64_t field16 = 0xFFFEu;
    };

    QvZipWriter(QvOutputFile& file, Limits limits) : m_file(file), m_limits(limits) {}

    // Starts an entry: its local header. Precondition: no entry is open.
    void beginEntry(const std::string& name, Method method);
    // The entry's bytes as stored (compressed for a deflated entry).
    void data(const void* bytes, size_t n);
    // Ends the open entry: crc and size are those of its uncompressed bytes.
    void endEntry(uint32_t crc, uint64_t size);
    // Writes the central directory and its end records. Precondition: no entry is open.
    void finish();

    // An entry whole, stored: begin, data, end.
    void storedEntry(const std::string& name, const void* bytes, size_t n);

private:
    struct Entry {
        std::string name;
        Method method;
        uint32_t crc;
        uint64_t compressed;
        uint64_t size;
        uint64_t offset;
    };
    bool wide(uint64_t value) const { return value > m_limits.field32; }
    bool needsZip64(const Entry& e) const { return wide(e.size) || wide(e.compressed) || wide(e.offset); }

    QvOutputFile& m_file;
    Limits m_limits;
    std::vector<Entry> m_entries;
    bool m_open = false;
    uint64_t m_dataStart = 0;
};
