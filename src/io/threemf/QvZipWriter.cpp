// QvZipWriter: the local headers, data descriptors and central directory of a zip container.
#include "QvZipWriter.h"

#include <zlib.h>

#include "QvAssert.h"
#include "QvOutputFile.h"

namespace {

// Little-endian fields composed in order.
class Record {
public:
    Record& u16(uint64_t v) { return put(v, 2); }
    Record& u32(uint64_t v) { return put(v, 4); }
    Record& u64(uint64_t v) { return put(v, 8); }
    Record& bytes(const std::string& s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    void writeTo(QvOutputFile& file) const { file.write(m_bytes.data(), m_bytes.size()); }
    size_t size() const { return m_bytes.size(); }

private:
    Record& put(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    std::string m_bytes;
};

constexpr uint32_t s_localSignature = 0x04034b50;
constexpr uint32_t s_descriptorSignature = 0x08074b50;
constexpr uint32_t s_centralSignature = 0x02014b50;
constexpr uint32_t s_zip64EndSignature = 0x06064b50;
constexpr uint32_t s_zip64LocatorSignature = 0x07064b50;
constexpr uint32_t s_endSignature = 0x06054b50;
// The sizes follow the data, in the descriptor.
constexpr uint16_t s_flagDescriptor = 0x0008;
constexpr uint16_t s_version = 20;
constexpr uint16_t s_versionZip64 = 45;
// Made on Unix; a regular file, rw-r--r--.
constexpr uint16_t s_madeByUnix = 3 << 8;
constexpr uint32_t s_fileMode = 0100644u << 16;
// A fixed time, 1980-01-01 00:00, so that the same meshes give the same bytes.
constexpr uint16_t s_dosTime = 0;
constexpr uint16_t s_dosDate = (1 << 5) | 1;
constexpr uint32_t s_marker32 = 0xFFFFFFFFu;
constexpr uint16_t s_marker16 = 0xFFFFu;

} // namespace

void QvZipWriter::beginEntry(const std::string& name, Method method)
{
    QV_ASSERT(!m_open, "a zip entry is already open");
    m_entries.push_back({name, method, 0, 0, 0, m_file.position()});
    Record()
        .u32(s_localSignature)
        .u16(s_version)
        .u16(s_flagDescriptor)
        .u16(static_cast<uint16_t>(method))
        .u16(s_dosTime)
        .u16(s_dosDate)
        .u32(0)
        .u32(0)
        .u32(0)
        .u16(name.size())
        .u16(0)
        .bytes(name)
        .writeTo(m_file);
    m_open = true;
    m_dataStart = m_file.position();
}

void QvZipWriter::data(const void* bytes, size_t n)
{
    QV_ASSERT(m_open, "zip data outside an entry");
    m_file.write(bytes, n);
}

void QvZipWriter::endEntry(uint32_t crc, uint64_t size)
{
    QV_ASSERT(m_open, "no zip entry is open");
    Entry& e = m_entries.back();
    e.crc = crc;
    e.size = size;
    e.compressed = m_file.position() - m_dataStart;
    Record descriptor;
    descriptor.u32(s_descriptorSignature).u32(crc);
    if (wide(e.size) || wide(e.compressed))
        descriptor.u64(e.compressed).u64(e.size);
    else
        descriptor.u32(e.compressed).u32(e.size);
    descriptor.writeTo(m_file);
    m_open = false;
}

void QvZipWriter::storedEntry(const std::string& name, const void* bytes, size_t n)
{
    beginEntry(name, Method::stored);
    data(bytes, n);
    endEntry(static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(bytes), static_cast<uInt>(n))), n);
}

void QvZipWriter::finish()
{
    QV_ASSERT(!m_open, "a zip entry is still open");
    const uint64_t directoryStart = m_file.position();
    for (const Entry& e : m_entries) {
        // The ZIP64 extra field holds, in this order, only the values that do not fit.
        Record extra;
        if (wide(e.size))
            extra.u64(e.size);
        if (wide(e.compressed))
            extra.u64(e.compressed);
        if (wide(e.offset))
            extra.u64(e.offset);
        const bool zip64 = needsZip64(e);
        Record header;
        header.u32(s_centralSignature)
            .u16(s_madeByUnix | (zip64 ? s_versionZip64 : s_version))
            .u16(zip64 ? s_versionZip64 : s_version)
            .u16(s_flagDescriptor)
            .u16(static_cast<uint16_t>(e.method))
            .u16(s_dosTime)
            .u16(s_dosDate)
            .u32(e.crc)
            .u32(wide(e.compressed) ? s_marker32 : e.compressed)
            .u32(wide(e.size) ? s_marker32 : e.size)
            .u16(e.name.size())
            .u16(zip64 ? 4 + extra.size() : 0)
            .u16(0)
            .u16(0)
            .u16(0)
            .u32(s_fileMode)
            .u32(wide(e.offset) ? s_marker32 : e.offset)
            .bytes(e.name);
        if (zip64)
            header.u16(0x0001).u16(extra.size());
        header.writeTo(m_file);
        if (zip64)
            extra.writeTo(m_file);
    }
    const uint64_t directoryEnd = m_file.position();
    const uint64_t directorySize = directoryEnd - directoryStart;
    const uint64_t count = m_entries.size();
    const bool manyEntries = count > m_limits.field16;
    if (manyEntries || wide(directorySize) || wide(directoryStart)) {
        Record()
            .u32(s_zip64EndSignature)
            .u64(44)
            .u16(s_madeByUnix | s_versionZip64)
            .u16(s_versionZip64)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(directorySize)
            .u64(directoryStart)
            .writeTo(m_file);
        Record().u32(s_zip64LocatorSignature).u32(0).u64(directoryEnd).u32(1).writeTo(m_file);
    }
    Record()
        .u32(s_endSignature)
        .u16(0)
        .u16(0)
        .u16(manyEntries ? s_marker16 : count)
        .u16(manyEntries ? s_marker16 : count)
        .u32(wide(directorySize) ? s_marker32 : directorySize)
        .u32(wide(directoryStart) ? s_marker32 : directoryStart)
        .u16(0)
        .writeTo(m_file);
}
