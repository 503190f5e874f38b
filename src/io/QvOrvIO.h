// QvOrvIO: mesh exchange (Orv) files: their headers, the block readers and the colour block.
//
// An Orv file is a 32-byte file header ("Orvb" and 28 bytes nobody reads), then blocks, each a
// 16-byte Orv_Header followed by size - 16 bytes of payload, closed by an end block (tag 0).
// Everything is little-endian, as laid out in memory here. A block header cut short by the end
// of the file ends the blocks like an end block; bytes after the end block are never read.
//
// The readers open the file by path, empty their outputs first, step over blocks they do not
// want, and close the file before they return. They return false, with every output emptied
// (the box cleared), when the file cannot be opened, is not a regular file, has a wrong file
// header, or is malformed: a block header with size below 16 or a negative count, or a block
// the reader reads whose size is not 16 + count x element size or whose payload runs past the
// end of the file. No output is sized before the reader knows the file holds its payload, and
// each payload goes straight into the output's storage: what the walker's read buffer already
// holds is copied, the rest read in one read. Small blocks are read and stepped over inside that
// buffer. The streaming reader and the box readers read the same blocks by the same rules, in
// pieces instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "BBox.h"
#include "QvArray.h"
#include "QvString.h"
#include "QvVector2f.h"
#include "QvVector3f.h"

// One block header as it lies in the file.
struct Orv_Header {
    int32_t tag;
    // The whole block in bytes, this header included.
    int32_t size;
    int32_t count;
    int32_t reserved;
};

static_assert(sizeof(Orv_Header) == 16);
static_assert(std::is_trivially_copyable_v<Orv_Header>);
static_assert(std::is_standard_layout_v<Orv_Header>);

class QvOrvIO {
public:
    static constexpr int32_t s_tagEnd = 0;
    static constexpr int32_t s_tagPoints = 10001;
    static constexpr int32_t s_tagFace4 = 20001;
    static constexpr int32_t s_tagUV4 = 25001;
    static constexpr int32_t s_tagMask = 30001;
    static constexpr int32_t s_tagMRGB = 35001;

    static constexpr int s_fileHeaderSize = 32;
    static constexpr int s_blockHeaderSize = 16;
    // Points that readBBox and addVertexBlocToBBox hold at a time.
    // Few enough that the chunk comes from the heap, not from pages mapped anew at each call.
    static constexpr int s_bboxChunkPoints = 8192;
    // Elements in one piece of a mesh file read for the STL export and the print check: few
    // enough that a piece is still in the processor's cache when it is used.
    static constexpr int s_streamPiece = 8192;

    // Payload bytes per element of a block kind; 0 for the end block and unknown tags.
    static constexpr int elementSize(int32_t tag)
    {
        switch (tag) {
        case s_tagPoints: return 12;
        case s_tagFace4: return 16;
        case s_tagUV4: return 32;
        case s_tagMask: return 1;
        case s_tagMRGB: return 4;
        default: return 0;
        }
    }
    // The name the log lines use ("Points", "Face4", "UV4", "Mask", "MRGB"), "end" for tag 0,
    // null for an unknown tag.
    static const char* blockName(int32_t tag);

    // Why a file is refused. Readers report only their bool; the walker below keeps the fault.
    enum class Fault {
        none,
        cannotOpen,
        notRegularFile,
        shortFileHeader,
        badMagic,
        sizeBelowHeader,
        negativeCount,
        sizeMismatch,
        payloadPastEnd,
        readFailed,
    };
    // A few plain words on a fault, e.g. "the block size is below 16".
    static const char* describe(Fault fault);

    // The frame every reader shares: opens a file, checks its file header, and walks its
    // blocks with the rules above. Blocks are read or stepped over in file order.
    class BlockWalker {
    public:
        // Opens path with "rb" and reads the file header; see fault() for the outcome.
        explicit BlockWalker(const QvString& path);
        ~BlockWalker();
        BlockWalker(const BlockWalker&) = delete;
        BlockWalker& operator=(const BlockWalker&) = delete;

        // Reads the next block header. False at the end of the blocks (an end block, or a
        // header cut short by the end of the file), and on a fault: a size below 16 or a
        // negative count, or any earlier fault.
        bool next();
        // The header next() read last.
        const Orv_Header& header() const { return m_header; }
        // Offset of that header in the file.
        int64_t headerOffset() const { return m_headerOffset; }
        // The payload of that block lies wholly inside the file.
        bool payloadInFile() const;

        // Fault::none while the file is sound so far.
        Fault fault() const { return m_fault; }
        bool ok() const { return m_fault == Fault::none; }
        // The walk ended at an end block (rather than at the end of the file).
        bool endBlockSeen() const { return m_endBlockSeen; }
        int64_t fileLength() const { return m_length; }

        // Before reading the current block: Fault::sizeMismatch when its size is not 16 + count x
        // elementBytes, Fault::payloadPastEnd when its payload runs past the end of the file,
        // Fault::none otherwise. The walk goes on as it was.
        Fault payloadFault(int elementBytes) const;
        // payloadFault, the fault then being kept: false, and the file refused, unless none.
        bool checkPayload(int elementBytes);
        // Reads the next bytes of the current payload into storage. Precondition: checkPayload
        // passed, the file is sound so far, and bytes does not exceed what is left of the payload.
        bool read(void* storage, size_t bytes);
        // Steps over the current block's payload. Precondition: next() gave this block and none
        // of its payload has been read.
        bool skip();
        // Goes back to the payload of a block passed earlier in this walk, found at
        // payloadOffset with payloadBytes bytes and checked then, to read it after all: read()
        // then reads that payload's bytes.
        bool seekPayload(int64_t payloadOffset, int64_t payloadBytes);
        // Reads bytes at a file offset, leaving the walk as it was, from any thread at once;
        // false when the file holds fewer (it changed under us) or cannot be read.
        bool readAt(int64_t offset, void* storage, size_t bytes) const;

        // The read buffer's largest size: a file of small blocks costs one read per this many
        // bytes.
        static constexpr size_t s_bufferSize = 64 * 1024;

    private:
        // Marks the file refused; the first fault found is the one kept.
        void fail(Fault fault);
        // Fills the buffer from offset on; false when the file holds nothing there.
        bool fill(int64_t offset);
        // Bytes the buffer holds from the current offset on.
        size_t buffered() const;

        FILE* m_file = nullptr;
        // The file's descriptor, read at the walker's own offsets.
        int m_fd = -1;
        Fault m_fault = Fault::none;
        Orv_Header m_header = {};
        int64_t m_length = 0;
        // Where the walk stands in the file.
        int64_t m_offset = 0;
        int64_t m_headerOffset = 0;
        // The end of the payload read() may read from; its checks passed.
        int64_t m_payloadEnd = 0;
        bool m_payloadChecked = false;
        bool m_inBlock = false;
        bool m_done = false;
        bool m_endBlockSeen = false;
        // File bytes from m_bufferOffset on.
        std::unique_ptr<unsigned char[]> m_buffer;
        size_t m_bufferCapacity = 0;
        int64_t m_bufferOffset = 0;
        size_t m_bufferLength = 0;
    };

    // The primitives work on a file opened in binary mode and positioned by the caller.
    // True when the 32 bytes could be read and begin with "Orvb"; false for a null file.
    bool readFileHeader(FILE* file);
    // Writes "Orvb" and 28 zero bytes; true when all 32 were written; false for a null file.
    bool writeFileHeader(FILE* file);
    // Reads tag, size, count and reserved, 4 bytes each; true when all 16 bytes were read.
    // These three are false for a null file as well.
    bool readBlockHeader(FILE* file, Orv_Header& header);
    // Writes the four fields in the same order; true when all 16 bytes were written.
    bool writeBlockHeader(FILE* file, const Orv_Header& header);
    // Writes a whole block of count elements of the tag's kind: its header, of size
    // 16 + count x elementSize(tag), then that many bytes from payload; tag 0 gives the end
    // block. True when every byte was written; false for a null file, for more than
    // maxBlockCount(tag) elements, and for a count on a tag without an element size.
    bool writeBlock(FILE* file, int32_t tag, size_t count, const void* payload);
    // The most elements a block of tag holds, its size having to fit its 32-bit field.
    static constexpr size_t maxBlockCount(int32_t tag)
    {
        const int bytes = elementSize(tag);
        return bytes > 0 ? static_cast<size_t>((INT32_MAX - s_blockHeaderSize) / bytes) : 0;
    }
    // Moves header.size - 16 bytes forward, past the payload of the block just read. False,
    // without moving, for a size below 16, or when the seek fails.
    bool skipBlock(FILE* file, const Orv_Header& header);

    // The block readers. Each empties its outputs first; see the top of this file for false.
    // The first Points block; no log line.
    bool readVertexBloc(const QvString& path, QvArray<QvVector3f>& vertices);
    // Every Face4 block, the last one winning; hasUV4 tells whether the file has a UV4 block.
    bool readFace4Bloc(const QvString& path, QvArray<int>& faces, bool& hasUV4);
    // Every UV4 block, the last one winning; other blocks are logged as skipped.
    bool readUV4Bloc(const QvString& path, QvArray<QvVector2f>& uvs);
    // The first Mask block.
    bool readMaskBloc(const QvString& path, QvArray<unsigned char>& mask);
    // Points and Face4 blocks, up to the first moment the other array already holds data.
    bool readVertexAndFace4Blocs(const QvString& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces);

    // Where a block's payload lies, found by a walk that steps over it; count 0 for none.
    struct FoundBlock {
        int64_t payloadOffset = 0;
        int count = 0;
    };
    // The blocks a reader of arrays would read, found by one walk that steps over every payload,
    // with that reader's log lines and verdict, for reading them afterwards in pieces; every
    // block is emptied when the file is refused. found holds the Points, Face4, UV4 and MRGB
    // blocks: those readVtxFace4UV4AndMRGBBlocs reads, or with pointsAndFace4Only those
    // readVertexAndFace4Blocs reads (the walk then stops as it does, UV4 and MRGB left empty).
    static bool findMeshBlocks(BlockWalker& walker, bool pointsAndFace4Only, FoundBlock (&found)[4]);
    // Every Points, Face4 and UV4 block; other blocks are logged as skipped.
    bool readVtxFace4AndUV4Blocs(const QvString& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces,
                                 QvArray<QvVector2f>& uvs);
    // Every Points, Face4, UV4 and MRGB block.
    bool readVtxFace4UV4AndMRGBBlocs(const QvString& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces,
                                     QvArray<QvVector2f>& uvs, QvArray<uint32_t>& mrgb);
    // The box of the first Points block, streamed s_bboxChunkPoints points at a time. True only when a
    // Points block was found and read whole; the box is cleared first and on failure.
    bool readBBox(const QvString& path, BBox& box);
    // Adds the points of the first Points block to box in file order, streamed as readBBox
    // streams them: the box readVertexBloc and adding its points would give, without holding
    // them. A file that fails leaves box as it was; no log line.
    bool addVertexBlocToBBox(const QvString& path, BBox& box);

    // The first MRGB block.
    bool readMRGBBloc(const QvString& path, QvArray<uint32_t>& mrgb);
    // Writes a new file at path (replacing one) holding one MRGB block with every word and the
    // end block. False when path cannot be opened for writing, and after any failed write, the
    // partial file then being deleted (a device or pipe at path is left in place).
    bool writeMRGBBloc(const QvString& path, QvArray<uint32_t>& mrgb);

    // color = (red, green, blue) of mrgb[index], each byte / 255 in float; the mask is dropped.
    // Precondition: 0 <= index < mrgb.size().
    static void convertOneMRGBToColor3f(QvVector3f& color, const QvArray<uint32_t>& mrgb, int index);
    // The same colour of one word.
    static QvVector3f colorOfMRGB(uint32_t word)
    {
        return QvVector3f(static_cast<float>((word >> 16) & 255u) / 255.0f,
                          static_cast<float>((word >> 8) & 255u) / 255.0f, static_cast<float>(word & 255u) / 255.0f);
    }
    // colors = the float colour of every word, same length and order.
    static void convertMRGBBlocToColors3f(QvArray<QvVector3f>& colors, const QvArray<uint32_t>& mrgb);
};

static_assert(std::is_empty_v<QvOrvIO>);
