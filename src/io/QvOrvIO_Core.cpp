// QvOrvIO core: the file and block headers, and the block walk every reader shares.
#include "QvOrvIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "QvAssert.h"
#include "QvDiskServerLinux.h"

namespace {

// Four characters without a terminator, so sizeof s_magic is 4 wherever the tag is compared or
// copied; a string literal would make it 5 and bring the zero byte into the comparison.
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
    // Reached only by a value outside the enumeration, since the switch names every enumerator.
    return "unknown fault";
}

bool QvOrvIO::readFileHeader(FILE* file)
{
    if (!file)
        return false;
    unsigned char header[s_fileHeaderSize];
    // All 32 bytes are read although four are compared, which leaves the stream at the first block
    // header.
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
    // With an element size of 1, fread returns bytes, so the four results add up to 16 only when
    // no field was cut short. On false, header may already be partly overwritten.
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
    // This must come before the multiplication and the narrowing casts. For Points the limit is
    // (2147483647 - 16) / 12 = 178956969, which gives a size of 2147483644 and still fits. A tag
    // without an element size has limit 0, so only an empty block passes.
    if (count > maxBlockCount(tag))
        return false;
    const size_t bytes = count * static_cast<size_t>(elementSize(tag));
    const Orv_Header header = {tag, static_cast<int32_t>(s_blockHeaderSize + bytes), static_cast<int32_t>(count), 0};
    // The header goes first, and its failure, a null file included, stops the payload write. With
    // no bytes to write, payload is not touched and may be null.
    return writeBlockHeader(file, header) && (bytes == 0 || std::fwrite(payload, 1, bytes, file) == bytes);
}

bool QvOrvIO::skipBlock(FILE* file, const Orv_Header& header)
{
    // A smaller size would step backwards, into this header or before it.
    if (!file || header.size < s_blockHeaderSize)
        return false;
    // The seek is relative, so the stream must stand right behind the header. Seeking past the end
    // of a file succeeds, so true does not show that the payload is there.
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
    m_fd = fileno(m_file);
    struct stat info;
    if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_fault = Fault::notRegularFile;
        return;
    }
    // Taken once: every later payload check measures against this length, even if the file changes
    // meanwhile.
    m_length = info.st_size;
    // No larger than the file: a tiny file costs a tiny buffer.
    m_bufferCapacity = static_cast<size_t>(std::clamp<int64_t>(m_length, s_fileHeaderSize, s_bufferSize));
    // The bytes start uninitialised; m_bufferLength tells how many are valid. A 10-byte file gets
    // 32 bytes, a 1000-byte file 1000, a 1 MB file 65536.
    m_buffer.reset(new unsigned char[m_bufferCapacity]);
    // The length test stands before memcmp so that only bytes really read are compared.
    if (!fill(0) || m_bufferLength < static_cast<size_t>(s_fileHeaderSize) ||
        std::memcmp(m_buffer.get(), s_magic, sizeof s_magic) != 0) {
        m_fault = m_length < s_fileHeaderSize ? Fault::shortFileHeader : Fault::badMagic;
        return;
    }
    m_offset = s_fileHeaderSize;
}

QvOrvIO::BlockWalker::~BlockWalker()
{
    // Closing the stream also closes m_fd, which belongs to it.
    if (m_file != QvDiskServer::s_invalidFile)
        std::fclose(m_file);
}

bool QvOrvIO::BlockWalker::fill(int64_t offset)
{
    m_bufferOffset = offset;
    m_bufferLength = 0;
    // pread may deliver less than asked, so the loop goes on until the buffer is full, the file
    // ends or a read fails. The last two just leave a shorter buffer, which callers detect through
    // m_bufferLength.
    while (m_bufferLength < m_bufferCapacity) {
        const ssize_t got = pread(m_fd, m_buffer.get() + m_bufferLength, m_bufferCapacity - m_bufferLength,
                                  static_cast<off_t>(offset + static_cast<int64_t>(m_bufferLength)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        m_bufferLength += static_cast<size_t>(got);
    }
    return m_bufferLength > 0;
}

size_t QvOrvIO::BlockWalker::buffered() const
{
    // The walk can leave the buffer at either side: forwards by a skip or a large read, backwards
    // by seekPayload.
    if (m_offset < m_bufferOffset || m_offset >= m_bufferOffset + static_cast<int64_t>(m_bufferLength))
        return 0;
    return static_cast<size_t>(m_bufferOffset + static_cast<int64_t>(m_bufferLength) - m_offset);
}

bool QvOrvIO::BlockWalker::next()
{
    // Cleared before any return, so that after a false result no earlier block can be checked or
    // read.
    m_inBlock = false;
    m_payloadChecked = false;
    if (m_fault != Fault::none || m_done)
        return false;
    m_headerOffset = m_offset;
    // A header straddling the buffer's end is fetched again whole: with 6 bytes left, the refill
    // starts at the header itself. The capacity is at least 32, so a header fits.
    if (buffered() < static_cast<size_t>(s_blockHeaderSize))
        fill(m_offset);
    if (buffered() < static_cast<size_t>(s_blockHeaderSize)) {
        m_done = true;
        return false;
    }
    // Copied rather than cast, because payloads of odd length can leave a header at an unaligned
    // address.
    std::memcpy(&m_header, m_buffer.get() + (m_offset - m_bufferOffset), s_blockHeaderSize);
    m_offset += s_blockHeaderSize;
    // Tested before size and count, so those fields of an end block are not validated.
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
    m_inBlock = true;
    // For a header at 32 with size 1216, the payload runs from 48 to 1248. The end is not compared
    // with the file length here, so a block that is merely skipped may run past it; the following
    // call then finds no header and ends the walk.
    m_payloadEnd = m_offset + (static_cast<int64_t>(m_header.size) - s_blockHeaderSize);
    return true;
}

bool QvOrvIO::BlockWalker::payloadInFile() const
{
    // Measured from m_headerOffset, not m_offset, so the answer stays the same once reading has
    // begun.
    return static_cast<int64_t>(m_header.size) - s_blockHeaderSize <= m_length - (m_headerOffset + s_blockHeaderSize);
}

QvOrvIO::Fault QvOrvIO::BlockWalker::payloadFault(int elementBytes) const
{
    const int64_t payload = static_cast<int64_t>(m_header.size) - s_blockHeaderSize;
    // Multiplied in 64 bits, as a large count times 32 would overflow an int. 100 points need
    // exactly 1200 payload bytes, hence size 1216.
    if (payload != static_cast<int64_t>(m_header.count) * elementBytes)
        return Fault::sizeMismatch;
    if (!payloadInFile())
        return Fault::payloadPastEnd;
    return Fault::none;
}

bool QvOrvIO::BlockWalker::checkPayload(int elementBytes)
{
    QV_ASSERT(m_inBlock, "a payload checked without a block");
    const Fault fault = payloadFault(elementBytes);
    if (fault == Fault::none) {
        m_payloadChecked = true;
        return true;
    }
    fail(fault);
    return false;
}

bool QvOrvIO::BlockWalker::read(void* storage, size_t bytes)
{
    QV_ASSERT(m_payloadChecked && m_fault == Fault::none, "a payload read before its checks passed");
    QV_ASSERT(static_cast<int64_t>(bytes) <= m_payloadEnd - m_offset, "a read past the end of the payload");
    if (bytes == 0)
        return true;
    auto* at = static_cast<unsigned char*>(storage);
    // For a 200000-byte payload at 48 and a buffer holding bytes 0 to 65535, 65488 bytes are
    // copied here and the remaining 134512 are read directly.
    const size_t held = std::min(buffered(), bytes);
    if (held) {
        std::memcpy(at, m_buffer.get() + (m_offset - m_bufferOffset), held);
        at += held;
        bytes -= held;
        m_offset += static_cast<int64_t>(held);
    }
    if (bytes == 0)
        return true;
    // A rest smaller than the buffer comes through it, with the blocks that follow.
    if (bytes < m_bufferCapacity) {
        // Refilling discards the old contents, which is fine because everything held was consumed
        // above.
        if (fill(m_offset) && m_bufferLength >= bytes) {
            std::memcpy(at, m_buffer.get(), bytes);
            m_offset += static_cast<int64_t>(bytes);
            return true;
        }
        // The file changed under us or could not be read: its length promised these bytes.
        fail(Fault::readFailed);
        return false;
    }
    // The buffer is left alone; m_offset then lies beyond it, so the next header triggers a
    // refill.
    if (!readAt(m_offset, at, bytes)) {
        fail(Fault::readFailed);
        return false;
    }
    m_offset += static_cast<int64_t>(bytes);
    return true;
}

bool QvOrvIO::BlockWalker::readAt(int64_t offset, void* storage, size_t bytes) const
{
    auto* at = static_cast<unsigned char*>(storage);
    while (bytes) {
        const ssize_t got = pread(m_fd, at, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early. Part of storage may be filled by then.
        if (got <= 0)
            return false;
        at += got;
        bytes -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool QvOrvIO::BlockWalker::skip()
{
    QV_ASSERT(m_inBlock && m_offset == m_headerOffset + s_blockHeaderSize,
              "a block stepped over without its header or after part of its payload");
    // The walker reads at its own offsets: stepping over costs nothing, and the next header is
    // still in the buffer when the payload was small.
    m_offset = m_payloadEnd;
    // Makes a second skip, or a check after skipping, trip the assertion.
    m_inBlock = false;
    return true;
}

bool QvOrvIO::BlockWalker::seekPayload(int64_t payloadOffset, int64_t payloadBytes)
{
    QV_ASSERT(payloadOffset >= s_fileHeaderSize + s_blockHeaderSize && payloadBytes >= 0 &&
                  payloadOffset + payloadBytes <= m_length,
              "a payload sought outside the file");
    if (m_fault != Fault::none)
        return false;
    m_offset = payloadOffset;
    m_payloadEnd = payloadOffset + payloadBytes;
    m_payloadChecked = true;
    // m_header still describes the block next() read last, not this one, so checkPayload and skip
    // must not be used here. A later next() would continue from wherever reading this payload
    // stops.
    m_inBlock = false;
    return true;
}

void QvOrvIO::BlockWalker::fail(Fault fault)
{
    // Later faults may only follow from the first, so they do not replace it.
    if (m_fault == Fault::none)
        m_fault = fault;
}
