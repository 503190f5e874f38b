// QvOrvIO core: the file and block headers, and the block walk every reader shares.
#include "QvOrvIO.h"

#include <cstring>
#include <sys/stat.h>

#include "QvDiskServerLinux.h"

namespace {

constexpr char s_magic[4] = {'O', 'r', 'v', 'b'};

} // namespace

const char* QvOrvIO::blockName(int32_t tag)
{
    switch (tag) {
    case s_tagEnd: return "end";
    case s_tagPoints: return "Points";
    case s_tagFace4: return "Face4";
    case s_tagUV4: return "UV4";
    case s_tagMask: return "Mask";
    case s_tagMRGB: return "MRGB";
    default: return nullptr;
    }
}

const char* QvOrvIO::describe(Fault fault)
{
    switch (fault) {
    case Fault::none: return "no fault";
    case Fault::cannotOpen: return "the file cannot be opened";
    case Fault::notRegularFile: return "it is not a regular file";
    case Fault::shortFileHeader: return "the file is shorter than its 32-byte file header";
    case Fault::badMagic: return "the file does not start with \"Orvb\"";
    case Fault::sizeBelowHeader: return "a block's size is below the 16 bytes of its own header";
    case Fault::negativeCount: return "a block's count is negative";
    case Fault::sizeMismatch: return "a block's size does not match its count";
    case Fault::payloadPastEnd: return "a block's payload runs past the end of the file";
    case Fault::readFailed: return "the file could not be read";
    }
    return "unknown fault";
}

bool QvOrvIO::readFileHeader(FILE* file)
{
    if (!file)
        return false;
    unsigned char header[s_fileHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header)
        return false;
    return std::memcmp(header, s_magic, sizeof s_magic) == 0;
}

bool QvOrvIO::writeFileHeader(FILE* file)
{
    if (!file)
        return false;
    unsigned char header[s_fileHeaderSize] = {};
    std::memcpy(header, s_magic, sizeof s_magic);
    return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

bool QvOrvIO::readBlockHeader(FILE* file, Orv_Header& header)
{
    if (!file)
        return false;
    size_t got = std::fread(&header.tag, 1, 4, file);
    got += std::fread(&header.size, 1, 4, file);
    got += std::fread(&header.count, 1, 4, file);
    got += std::fread(&header.reserved, 1, 4, file);
    return got == s_blockHeaderSize;
}

bool QvOrvIO::writeBlockHeader(FILE* file, const Orv_Header& header)
{
    if (!file)
        return false;
    size_t put = std::fwrite(&header.tag, 1, 4, file);
    put += std::fwrite(&header.size, 1, 4, file);
    put += std::fwrite(&header.count, 1, 4, file);
    put += std::fwrite(&header.reserved, 1, 4, file);
    return put == s_blockHeaderSize;
}

bool QvOrvIO::writeBlock(FILE* file, int32_t tag, size_t count, const void* payload)
{
    if (count > maxBlockCount(tag))
        return false;
    const size_t bytes = count * static_cast<size_t>(elementSize(tag));
    const Orv_Header header = {tag, static_cast<int32_t>(s_blockHeaderSize + bytes), static_cast<int32_t>(count), 0};
    return writeBlockHeader(file, header) && (bytes == 0 || std::fwrite(payload, 1, bytes, file) == bytes);
}

bool QvOrvIO::skipBlock(FILE* file, const Orv_Header& header)
{
    // A smaller size would step backwards, into this header or before it.
    if (!file || header.size < s_blockHeaderSize)
        return false;
    return fseeko(file, static_cast<off_t>(header.size) - s_blockHeaderSize, SEEK_CUR) == 0;
}

QvOrvIO::BlockWalker::BlockWalker(const QvString& path)
{
    m_file = QvDiskServer::fileOpen(path, "rb");
    if (m_file == QvDiskServer::s_invalidFile) {
        m_fault = Fault::cannotOpen;
        return;
    }
    // Payloads are checked against the file's length before anything is sized, and only a
    // regular file has a length known in advance.
    struct stat info;
    if (fstat(fileno(m_file), &info) != 0 || !S_ISREG(info.st_mode)) {
        m_fault = Fault::notRegularFile;
        return;
    }
    m_length = info.st_size;
    if (!QvOrvIO().readFileHeader(m_file)) {
        m_fault = m_length < s_fileHeaderSize ? Fault::shortFileHeader : Fault::badMagic;
        return;
    }
    m_offset = s_fileHeaderSize;
}

QvOrvIO::BlockWalker::~BlockWalker()
{
    if (m_file != QvDiskServer::s_invalidFile)
        std::fclose(m_file);
}

bool QvOrvIO::BlockWalker::next()
{
    if (m_fault != Fault::none || m_done)
        return false;
    m_headerOffset = m_offset;
    if (!QvOrvIO().readBlockHeader(m_file, m_header)) {
        m_done = true;
        return false;
    }
    m_offset += s_blockHeaderSize;
    if (m_header.tag == s_tagEnd) {
        m_done = true;
        m_endBlockSeen = true;
        return false;
    }
    // Such a block can be neither stepped over nor sized.
    if (m_header.size < s_blockHeaderSize) {
        fail(Fault::sizeBelowHeader);
        return false;
    }
    if (m_header.count < 0) {
        fail(Fault::negativeCount);
        return false;
    }
    return true;
}

bool QvOrvIO::BlockWalker::payloadInFile() const
{
    return static_cast<int64_t>(m_header.size) - s_blockHeaderSize <= m_length - (m_headerOffset + s_blockHeaderSize);
}

QvOrvIO::Fault QvOrvIO::BlockWalker::payloadFault(int elementBytes) const
{
    const int64_t payload = static_cast<int64_t>(m_header.size) - s_blockHeaderSize;
    if (payload != static_cast<int64_t>(m_header.count) * elementBytes)
        return Fault::sizeMismatch;
    if (!payloadInFile())
        return Fault::payloadPastEnd;
    return Fault::none;
}

bool QvOrvIO::BlockWalker::checkPayload(int elementBytes)
{
    const Fault fault = payloadFault(elementBytes);
    if (fault == Fault::none)
        return true;
    fail(fault);
    return false;
}

bool QvOrvIO::BlockWalker::read(void* storage, size_t bytes)
{
    if (bytes == 0)
        return true;
    const size_t got = std::fread(storage, 1, bytes, m_file);
    m_offset += static_cast<int64_t>(got);
    if (got != bytes) {
        // The file changed under us or could not be read: its length promised these bytes.
        fail(Fault::readFailed);
        return false;
    }
    return true;
}

bool QvOrvIO::BlockWalker::skip()
{
    if (!QvOrvIO().skipBlock(m_file, m_header)) {
        fail(Fault::readFailed);
        return false;
    }
    m_offset += static_cast<int64_t>(m_header.size) - s_blockHeaderSize;
    return true;
}

bool QvOrvIO::BlockWalker::seekPayload(int64_t payloadOffset)
{
    if (m_fault != Fault::none)
        return false;
    if (fseeko(m_file, static_cast<off_t>(payloadOffset), SEEK_SET) != 0) {
        fail(Fault::readFailed);
        return false;
    }
    m_offset = payloadOffset;
    return true;
}

void QvOrvIO::BlockWalker::fail(Fault fault)
{
    if (m_fault == Fault::none)
        m_fault = fault;
}
