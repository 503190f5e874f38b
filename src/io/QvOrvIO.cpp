// QvOrvIO readers and colour block: each reader is a table of the blocks it wants run through
// one frame.
#include "QvOrvIO.h"

#include <algorithm>
#include <span>
#include <sys/stat.h>

#include "QvDiskServerLinux.h"
#include "QvLogServer.h"

namespace {

using Walker = QvOrvIO::BlockWalker;
using Announce = void (*)(const Orv_Header& header);

// One kind of block a reader reads, and the output it goes to.
struct Target {
    // One target per tag: the walk takes the first entry that matches a block's tag.
    int32_t tag;
    // A block of this tag is accepted only when its size is 16 + count x elementBytes.
    int elementBytes;
    // The log line written just before the payload is read; null for none.
    Announce announce;
    // Reads the payload, already checked against the file, into the output.
    bool (*read)(void* output, Walker& walker);
    // Puts the output in its starting state. It runs before the walk and again when the file is
    // refused, so it must be repeatable.
    void (*clear)(void* output);
    // Asked under Stop::onceOthersHoldData only, and then of the other targets, not of the one
    // just read.
    bool (*holdsData)(const void* output);
    // Borrowed, and untyped so that one table can mix outputs; the functions above cast it back to
    // the type it was made from.
    void* output;
};

enum class Stop {
    // The whole file is walked, so a later block of a wanted tag replaces an earlier one and a
    // malformed header further on still refuses the file.
    atEnd,
    // After a block is read, once every other output holds data; with one output, after the
    // first block read.
    onceOthersHoldData,
};

struct Frame {
    Stop stop;
    // Blocks stepped over get a log line.
    bool logSkips = false;
    // When not null, set once a block of watchedTag is stepped over.
    bool* seen = nullptr;
    // Used only with seen, and must be a tag without a target, since a block that is read is not
    // stepped over.
    int32_t watchedTag = 0;
};

// ok with blocksRead 0 is a sound file that holds none of the wanted blocks; readBBox turns that
// case into a failure.
struct Outcome {
    bool ok;
    int blocksRead;
};

// Looks each block's tag up in targets and reads or steps over it. Leaving the loop does not tell
// success from failure: the walker's own fault decides that afterwards, so a read function that
// returns false must have left a fault there.
Outcome walkBlocks(Walker& walker, std::span<const Target> targets, const Frame& frame)
{
    const auto clearAll = [&] {
        for (const Target& t : targets)
            t.clear(t.output);
        if (frame.seen)
            *frame.seen = false;
    };
    clearAll();
    int blocksRead = 0;
    while (walker.next()) {
        const Orv_Header& header = walker.header();
        const auto found =
            std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.tag == header.tag; });
        if (found == targets.end()) {
            if (frame.seen && header.tag == frame.watchedTag)
                *frame.seen = true;
            if (frame.logSkips)
                QvLogServer::printLine("  Orv Reading: Skipping Bloc tag=%d", header.tag);
            // The result can be dropped: a fault met while skipping makes the next next() return
            // false.
            walker.skip();
            continue;
        }
        // Comes before the log line and the read, so a block that is refused is neither announced
        // nor given storage.
        if (!walker.checkPayload(found->elementBytes))
            break;
        if (found->announce)
            found->announce(header);
        if (!found->read(found->output, walker))
            break;
        ++blocksRead;
        // With Points and Face4 wanted, a file of Points, UV4, Face4 goes on after Points because
        // the faces are still empty, and stops after Face4. With a single target nothing else is
        // asked, so the first block ends the walk even when its count is 0.
        if (frame.stop == Stop::onceOthersHoldData && std::all_of(targets.begin(), targets.end(), [&](const Target& t) {
                return &t == &*found || t.holdsData(t.output);
            }))
            return {true, blocksRead};
    }
    // next() returns false both at the end of the blocks and on a fault. On a fault, blocks read
    // earlier in the walk are emptied too, so the caller never gets part of a file.
    if (!walker.ok()) {
        clearAll();
        return {false, 0};
    }
    return {true, blocksRead};
}

// The walker lives for this call only, which closes the file before the reader returns.
Outcome walkBlocks(const QvString& path, std::span<const Target> targets, const Frame& frame)
{
    Walker walker(path);
    return walkBlocks(walker, targets, frame);
}

// PerElement is the number of array entries in one block element: a Face4 block of count 100 gives
// 400 ints, read as 1600 bytes.
template <class T, int PerElement>
bool readArray(void* output, Walker& walker)
{
    auto& array = *static_cast<QvArray<T>*>(output);
    const size_t n = static_cast<size_t>(walker.header().count) * PerElement;
    // Emptied first so that growing the array copies nothing of an earlier block.
    array.clear();
    array.reserveMapped(n);
    array.resize(n);
    return walker.read(array.data(), n * sizeof(T));
}

template <class T>
void clearArray(void* output)
{
    static_cast<QvArray<T>*>(output)->clear();
}

// A block of count 0 leaves the array empty and so does not count as data: the walk goes on
// looking for another.
template <class T>
bool arrayHoldsData(const void* output)
{
    return !static_cast<const QvArray<T>*>(output)->empty();
}

// Ties tag, element size and array type together at compile time: Face4 has 4 ints of 4 bytes, 16
// in all, which must equal elementSize(Tag).
template <int32_t Tag, int PerElement, class T>
Target arrayTarget(QvArray<T>& array, Announce announce)
{
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(sizeof(T) * PerElement == QvOrvIO::elementSize(Tag),
                  "a payload is read straight into the array's storage");
    return {Tag,   QvOrvIO::elementSize(Tag), announce, &readArray<T, PerElement>, &clearArray<T>, &arrayHoldsData<T>,
            &array};
}

void logPoints(const Orv_Header& h)
{
    QvLogServer::printLine("  Orv Reading [Points] (%d)", h.count);
}

Target pointsTarget(QvArray<QvVector3f>& vertices, Announce announce)
{
    return arrayTarget<QvOrvIO::s_tagPoints, 1>(vertices, announce);
}

void logFace4(const Orv_Header& h)
{
    QvLogServer::printLine("  Orv Reading [Face4] (%d fac)", h.count);
}

Target face4Target(QvArray<int>& faces)
{
    return arrayTarget<QvOrvIO::s_tagFace4, 4>(faces, &logFace4);
}

void logUV4(const Orv_Header& h)
{
    QvLogServer::printLine("  Orv Reading [UV4] (%d)", h.count);
}

Target uv4Target(QvArray<QvVector2f>& uvs)
{
    return arrayTarget<QvOrvIO::s_tagUV4, 4>(uvs, &logUV4);
}

void logMRGB(const Orv_Header&)
{
    QvLogServer::printLine("  Orv Reading [MRGB]");
}

Target mrgbTarget(QvArray<uint32_t>& mrgb, Announce announce)
{
    return arrayTarget<QvOrvIO::s_tagMRGB, 1>(mrgb, announce);
}

// Streams the points through one chunk: 20000 points are read as 8192, 8192 and 3616. A failed
// read leaves the box partly grown, which the target's clear function then undoes.
bool readBox(void* output, Walker& walker)
{
    BBox& box = *static_cast<BBox*>(output);
    int remaining = walker.header().count;
    // Sized by the smaller of the two, so a small block takes little memory and an empty one skips
    // the loop.
    QvArray<QvVector3f> chunk(static_cast<size_t>(std::min(remaining, QvOrvIO::s_bboxChunkPoints)));
    while (remaining > 0) {
        const int n = std::min(remaining, QvOrvIO::s_bboxChunkPoints);
        if (!walker.read(chunk.data(), static_cast<size_t>(n) * sizeof(QvVector3f)))
            return false;
        box.add(chunk.data(), static_cast<size_t>(n));
        remaining -= n;
    }
    return true;
}

Target boxTarget(BBox& box)
{
    return {QvOrvIO::s_tagPoints,
            QvOrvIO::elementSize(QvOrvIO::s_tagPoints),
            nullptr,
            &readBox,
            [](void* output) { static_cast<BBox*>(output)->clear(); },
            [](const void* output) { return static_cast<const BBox*>(output)->isInitialized(); },
            &box};
}

} // namespace

// A sound file without a Points block gives true with vertices empty; callers have to check the
// array as well.
bool QvOrvIO::readVertexBloc(const QvString& path, QvArray<QvVector3f>& vertices)
{
    const Target targets[] = {pointsTarget(vertices, nullptr)};
    return walkBlocks(path, targets, {.stop = Stop::onceOthersHoldData}).ok;
}

// Walks to the end even once faces are read, since a UV4 block may lie anywhere in the file.
// hasUV4 is set to false first and again when the file is refused.
bool QvOrvIO::readFace4Bloc(const QvString& path, QvArray<int>& faces, bool& hasUV4)
{
    const Target targets[] = {face4Target(faces)};
    return walkBlocks(path, targets, {.stop = Stop::atEnd, .seen = &hasUV4, .watchedTag = s_tagUV4}).ok;
}

bool QvOrvIO::readUV4Bloc(const QvString& path, QvArray<QvVector2f>& uvs)
{
    const Target targets[] = {uv4Target(uvs)};
    return walkBlocks(path, targets, {.stop = Stop::atEnd, .logSkips = true}).ok;
}

bool QvOrvIO::readMaskBloc(const QvString& path, QvArray<unsigned char>& mask)
{
    const Target targets[] = {arrayTarget<s_tagMask, 1>(
        mask, [](const Orv_Header& h) { QvLogServer::printLine("  Orv Reading [Mask] (%d)", h.count); })};
    return walkBlocks(path, targets, {.stop = Stop::onceOthersHoldData}).ok;
}

// In a file of Points, Face4, Points, the second Points block is not reached, as both arrays hold
// data after the Face4 block.
bool QvOrvIO::readVertexAndFace4Blocs(const QvString& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces)
{
    const Target targets[] = {pointsTarget(vertices, &logPoints), face4Target(faces)};
    return walkBlocks(path, targets, {.stop = Stop::onceOthersHoldData}).ok;
}

namespace {

// Notes where the payload starts instead of reading it: a header at offset 32 puts it at 48. Since
// checkPayload has passed by then, the place noted lies inside the file.
bool findBlock(void* output, Walker& walker)
{
    auto& found = *static_cast<QvOrvIO::FoundBlock*>(output);
    found = {walker.headerOffset() + QvOrvIO::s_blockHeaderSize, walker.header().count};
    return walker.skip();
}

// What reading the block into an array would hold.
Target foundTarget(int32_t tag, Announce announce, QvOrvIO::FoundBlock& found)
{
    return {tag,
            QvOrvIO::elementSize(tag),
            announce,
            &findBlock,
            [](void* output) { *static_cast<QvOrvIO::FoundBlock*>(output) = {}; },
            [](const void* output) { return static_cast<const QvOrvIO::FoundBlock*>(output)->count > 0; },
            &found};
}

} // namespace

// The order of found is fixed: QvOrvSource indexes it by its Array enum and asserts the same
// order.
bool QvOrvIO::findMeshBlocks(BlockWalker& walker, bool pointsAndFace4Only, FoundBlock (&found)[4])
{
    // walkBlocks clears only the outputs of the targets it is given, so with pointsAndFace4Only
    // the last two entries would otherwise keep old values.
    for (FoundBlock& f : found)
        f = {};
    const Target targets[] = {foundTarget(s_tagPoints, &logPoints, found[0]),
                              foundTarget(s_tagFace4, &logFace4, found[1]), foundTarget(s_tagUV4, &logUV4, found[2]),
                              foundTarget(s_tagMRGB, &logMRGB, found[3])};
    // The first two targets are Points and Face4, so the table's order matters here too.
    if (pointsAndFace4Only)
        return walkBlocks(walker, std::span(targets, 2), {.stop = Stop::onceOthersHoldData}).ok;
    return walkBlocks(walker, targets, {.stop = Stop::atEnd}).ok;
}

bool QvOrvIO::readVtxFace4AndUV4Blocs(const QvString& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces,
                                      QvArray<QvVector2f>& uvs)
{
    const Target targets[] = {pointsTarget(vertices, &logPoints), face4Target(faces), uv4Target(uvs)};
    return walkBlocks(path, targets, {.stop = Stop::atEnd, .logSkips = true}).ok;
}

bool QvOrvIO::readVtxFace4UV4AndMRGBBlocs(const QvString& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces,
                                          QvArray<QvVector2f>& uvs, QvArray<uint32_t>& mrgb)
{
    const Target targets[] = {pointsTarget(vertices, &logPoints), face4Target(faces), uv4Target(uvs),
                              mrgbTarget(mrgb, &logMRGB)};
    return walkBlocks(path, targets, {.stop = Stop::atEnd}).ok;
}

// A file without a Points block is sound to the walk, so blocksRead is needed to report it as a
// failure.
bool QvOrvIO::readBBox(const QvString& path, BBox& box)
{
    const Target targets[] = {boxTarget(box)};
    const Outcome outcome = walkBlocks(path, targets, {.stop = Stop::onceOthersHoldData});
    return outcome.ok && outcome.blocksRead > 0;
}

// Runs readBox on the caller's box, but with a clear function that restores a copy taken
// beforehand instead of emptying it. A sound file without a Points block returns true and adds
// nothing.
bool QvOrvIO::addVertexBlocToBBox(const QvString& path, BBox& box)
{
    struct Growing {
        BBox& box;
        // Copied before the walk starts; the clearing at the start of the walk therefore changes
        // nothing.
        const BBox before;
    } growing{box, box};
    const auto read = [](void* output, Walker& walker) { return readBox(&static_cast<Growing*>(output)->box, walker); };
    // Clearing puts the box back as it was, so that a failed file adds nothing.
    const auto restore = [](void* output) {
        Growing& g = *static_cast<Growing*>(output);
        g.box = g.before;
    };
    const Target targets[] = {
        {s_tagPoints, elementSize(s_tagPoints), nullptr, read, restore, [](const void*) { return true; }, &growing}};
    return walkBlocks(path, targets, {.stop = Stop::onceOthersHoldData}).ok;
}

bool QvOrvIO::readMRGBBloc(const QvString& path, QvArray<uint32_t>& mrgb)
{
    const Target targets[] = {
        mrgbTarget(mrgb, [](const Orv_Header& h) { QvLogServer::printLine("  Orv Reading [MRGB] (%d)", h.count); })};
    return walkBlocks(path, targets, {.stop = Stop::onceOthersHoldData}).ok;
}

bool QvOrvIO::writeMRGBBloc(const QvString& path, QvArray<uint32_t>& mrgb)
{
    const size_t n = mrgb.size();
    // Refused before the file at path is touched.
    if (n > maxBlockCount(s_tagMRGB))
        return false;
    FILE* file = QvDiskServer::fileOpen(path, "wb");
    if (file == QvDiskServer::s_invalidFile)
        return false;
    // Stops at the first write that fails; the code below still closes the file and then decides
    // whether to delete it.
    bool ok =
        writeFileHeader(file) && writeBlock(file, s_tagMRGB, n, mrgb.data()) && writeBlock(file, s_tagEnd, 0, nullptr);
    // Only a regular file is a partial file to delete; a device or a pipe at path stays.
    struct stat info;
    // Has to be asked before fclose, after which the descriptor is gone.
    const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    // Buffered bytes reach the file only when it is closed, and that can fail too.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok && regular)
        QvDiskServer::deleteFile(path);
    return ok;
}

void QvOrvIO::convertOneMRGBToColor3f(QvVector3f& color, const QvArray<uint32_t>& mrgb, int index)
{
    color = colorOfMRGB(mrgb[static_cast<size_t>(index)]);
}

// Resized first, as the loop assigns to existing elements.
void QvOrvIO::convertMRGBBlocToColors3f(QvArray<QvVector3f>& colors, const QvArray<uint32_t>& mrgb)
{
    colors.resize(mrgb.size());
    for (size_t i = 0; i < mrgb.size(); ++i)
        convertOneMRGBToColor3f(colors[i], mrgb, static_cast<int>(i));
}
