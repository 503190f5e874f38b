// BridgeFuzz: the host bridge over a simulated host memory image built from the fuzz bytes.
//
// Every input builds a sound scene (a window tree, a document, a progress-bar button, a live
// mesh, a texture) for one host build in a fresh 4 GiB reservation, then changes fields of its
// records as the bytes say (links that go round, stale and unmapped addresses, counts that the
// memory does not back), and runs setVersion, init, the window and progress-bar operations and
// both live exports (the layout is in BridgeFuzzInput.h). Beyond the sanitizers, the hang
// timeout and the allocation limit, it aborts when a fault caught by the guard lies outside the
// host image, or an export breaks its contract: a failure that leaves a file, a binary STL whose
// size disagrees with its triangle count.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BridgeBuilds.h"
#include "BridgeFuzzInput.h"
#include "FuzzSupport.h"
#include "QvException.h"
#include "QvExceptionServiceLinux.h"
#include "QvMatrix4f.h"
#include "QvSTLExport.h"
#include "QvVRMLExport.h"
#include "SimulatedHost.h"
#include "YDocWrapper.h"
#include "YaldirHelper.h"

using namespace bridgefuzz;

namespace {

using H = YaldirHelper;

// The scratch folder is set once and serves all inputs. s_image is the base of the current host
// image and is null between inputs, when checkedHandler accepts no memory fault at all.
std::string s_dir;
unsigned char* s_image = nullptr;

using QvFuzz::check;

// Every fault the guard catches must lie in the host image: the reservation and its guard page.
int32_t checkedHandler(ExceptionInformation* info)
{
    if (info && QvException::isMemoryFault(static_cast<int>(info->theKind))) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(info->theAddress);
        const uintptr_t from = reinterpret_cast<uintptr_t>(s_image);
        // The test for at < from comes first, so the unsigned subtraction cannot wrap. The extra
        // 4096 bytes admit an access that starts just below 4 GiB and runs over the top, such as
        // four bytes read at 0xFFFFFFFE.
        if (!s_image || at < from || at - from >= (uintptr_t{1} << 32) + 4096) {
            std::fprintf(stderr, "contract broken: a guarded fault at %p lies outside the host image\n",
                         info->theAddress);
            std::abort();
        }
    }
    // Faults inside the image, and exceptions that are not memory faults, go on to the ordinary
    // handler, so the guarded code recovers as usual.
    return QvExceptionService::exceptionHandler(info);
}

// Gives slot 7 of the host data a real function to call; it ignores its arguments and reports 0.
int utilityEntry(float, int, int, int, const char*, int)
{
    return 0;
}

// Reads the input front to back and yields zeros once it is used up, so any length decodes to a
// definite scene and callers need no end checks. It does not own the data.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Lowest byte first, whatever the machine's byte order: 01 02 00 00 gives 513.
    uint32_t word()
    {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k)
            w |= static_cast<uint32_t>(byte()) << (8 * k);
        return w;
    }
    // The length is 0 to 32. The text may contain zero bytes, and a caller that passes c_str() on
    // then sees it end at the first of them.
    std::string text()
    {
        const size_t n = byte() % 33;
        std::string s;
        for (size_t k = 0; k < n; ++k)
            s += static_cast<char>(byte());
        return s;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Both values are 32-bit, as the host sees them; an address has to go through the SimulatedHost
// before native code can use it.
struct Record {
    uint32_t address;
    uint32_t size;
};

// The sound scene, every record listed with its size; windows first, in SceneWindow order.
struct Scene {
    SimulatedHost& host;
    std::vector<Record> records;

    // Returns the address it was given, so a record can be created, listed and kept in one
    // expression.
    uint32_t add(uint32_t address, uint32_t size)
    {
        records.push_back({address, size});
        return address;
    }

    // Everything is linked correctly here, and change() does the damage later. The order of the
    // add() calls matters: the input picks records by index, so moving or inserting one gives
    // existing inputs another meaning.
    explicit Scene(SimulatedHost& h) : host(h)
    {
        const HostBuild& L = host.build();
        // The listed size reaches 64 bytes past the start of the pulldown items, so changes can
        // hit the items too. All windows use it, pulldown or not.
        const uint32_t winSize = L.pulldownItems + 64;
        const uint32_t texts[] = {host.text("first"),  host.text("main"), host.text("view"),  host.text("File"),
                                  host.text("Export"), host.text("Bar"),  host.text("Second")};
        const uint32_t button = host.classRecord(0, texts[5], texts[6]);
        const uint32_t top0 = add(host.window(texts[0]), winSize);
        const uint32_t top1 = add(host.window(texts[1]), winSize);
        const uint32_t view = add(host.window(texts[2]), winSize);
        const uint32_t file = add(host.window(texts[3]), winSize);
        const uint32_t untitled = add(host.window(), winSize);
        const uint32_t exportWin = add(host.window(texts[4]), winSize);
        const uint32_t bar = add(host.window(host.text("bar"), button), winSize);
        const uint32_t source = add(host.window(host.text("source"), button), winSize);
        // The pulldown needs the address of this window, so it is created first but listed after
        // the pulldown, to keep the records in SceneWindow order. It gets no parent through
        // appendChild.
        const uint32_t loose = host.window(host.text("loose"));
        add(host.pulldown({exportWin, bar, loose}), winSize);
        add(loose, winSize);
        // The two top windows are joined by hand as siblings. Below top1 hang view, with bar and
        // source, and file, which leads through a window without a text to the export window.
        host.put<uint32_t>(top0 + L.winNext, top1);
        host.put<uint32_t>(top1 + L.winPrev, top0);
        host.appendChild(top1, view);
        host.appendChild(top1, file);
        host.appendChild(file, untitled);
        host.appendChild(untitled, exportWin);
        host.appendChild(view, bar);
        host.appendChild(view, source);
        for (uint32_t t : texts)
            add(t, 276);
        add(button, 64);
        // Both windows get an image of their own, so one progress bar can be damaged while the
        // other stays sound.
        for (uint32_t w : {bar, source}) {
            const uint32_t image = host.buttonImage(16, 4, 8);
            host.markBar(image, 72, 2, 1, 11, 2);
            host.put<uint32_t>(w + L.winImage, image);
            addImage(image);
        }
        // The size ends right after the active view field, which makes that field the last one a
        // change can reach in the document.
        host.setSlot(2, add(host.document(view), L.docActiveView + 4));

        HostMeshArrays a;
        // Four vertices of three words each. Builds with a fixed-point mesh get 16.16 values, so
        // 0.5 becomes 32768; the others get the bits of the float itself.
        for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.5f}) {
            uint32_t w;
            std::memcpy(&w, &v, 4);
            a.vertexWords.push_back(L.fixedMesh ? static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0f)) : w);
        }
        // Two faces of four indices: a triangle, marked by -1 in its last place, and a quad, so
        // the exports meet both kinds.
        a.faces = {0, 1, 2, -1, 0, 1, 2, 3};
        a.uvWords = std::vector<uint32_t>(16, L.fixedMesh ? 0x00800000u : 0x3F000000u);
        a.attribs = std::vector<uint8_t>(32, 0x80);
        // Vertices 0 and 1 mirror each other, as do 2 and 3, so applying the map twice leads back
        // to the start.
        a.symmetry = {1, 0, 3, 2};
        a.scale[1] = 2;
        a.offset[2] = 1;
        const HostMesh m = host.mesh(a);
        add(m.record, L.meshOffset + 12);
        // The three arrays run in parallel: vertices, faces, texture coordinates, attributes,
        // symmetry. The vertex data, for example, is 12 * 4 = 48 bytes.
        const uint32_t elementSizes[] = {12, 16, 32, 8, 4};
        const uint32_t blocks[] = {m.vertexBlock, m.faceBlock, m.uvBlock, m.attribBlock, m.symmetryBlock};
        const int32_t counts[] = {4, 2, 2, 4, 4};
        for (int k = 0; k < 5; ++k) {
            // A block address of 0 means there is no such block, and nothing is listed for it.
            if (!blocks[k])
                continue;
            // Each block adds three records, the block, what its handle field points to and the
            // data, so every step on the way to the data can be damaged separately.
            add(blocks[k], L.blockElementSize + 4);
            add(host.get<uint32_t>(blocks[k] + L.blockHandle), L.blockHandle + 4);
            add(host.blockData(blocks[k]), elementSizes[k] * static_cast<uint32_t>(counts[k]));
        }
        host.setSlot(4, m.record);
        const uint32_t texture = host.buttonImage(8, 4);
        addImage(texture);
        host.setSlot(6, texture);
        host.hostData[7] = reinterpret_cast<char*>(&utilityEntry);
    }

    // Follows the links from the image to its pixel block and on to the pixels, so it must run
    // while they are still sound, before any change().
    void addImage(uint32_t image)
    {
        const HostBuild& L = host.build();
        add(image, L.imagePixelBlock + 4);
        const uint32_t block = host.get<uint32_t>(image + L.imagePixelBlock);
        add(block, L.pixelRowBytes + 2);
        add(host.get<uint32_t>(block + L.pixelData), static_cast<uint32_t>(host.get<int32_t>(block + L.pixelByteSize)));
    }

    // The table is indexed by Field, so its order must match that enum entry for entry. The value
    // must be below kFieldCount, which change() ensures with a remainder.
    uint32_t fieldOffset(Field f) const
    {
        const HostBuild& L = host.build();
        const uint32_t offsets[kFieldCount] = {L.winParent,
                                               L.winChild,
                                               L.winNext,
                                               L.winPrev,
                                               L.winClass,
                                               L.winText,
                                               L.winImage,
                                               L.pulldownCount,
                                               L.pulldownItems,
                                               L.buttonNameSource,
                                               L.docActiveView,
                                               16,
                                               56,
                                               60,
                                               L.imageExtent1,
                                               L.imageExtent2,
                                               L.imagePixelBlock,
                                               L.pixelByteSize,
                                               L.pixelData,
                                               L.pixelRowBytes,
                                               L.blockHandle,
                                               L.blockCount,
                                               L.blockElementSize,
                                               L.meshVertex,
                                               L.meshAttrib,
                                               L.meshVertexCopy,
                                               L.meshAttribCopy,
                                               L.meshSymmetry,
                                               L.meshSymmetryCopy,
                                               L.meshFace,
                                               L.meshUV,
                                               L.meshFaceCopy,
                                               L.meshUVCopy,
                                               L.meshScale,
                                               L.meshOffset};
        return offsets[f];
    }

    // The first address past the committed pages that hold the scene.
    uint32_t endOfCommitted() const
    {
        uint32_t end = 0;
        for (const Record& r : records)
            end = std::max(end, r.address + r.size);
        // Rounds up to a whole page of 4096 bytes: 0x12345 becomes 0x13000, and an address already
        // on a page boundary stays as it is.
        return (end + 4095u) & ~4095u;
    }

    // Takes seven bytes from the input, all read before the bounds test, so a change that is
    // skipped does not shift the meaning of the bytes after it.
    void change(Bytes& in)
    {
        const Record& r = records[in.byte() % records.size()];
        const uint8_t field = in.byte();
        const uint8_t kind = in.byte() % kValueKindCount;
        const uint32_t word = in.word();
        // A raw offset is four times the low seven bits plus the top two bits of the word, which
        // also reaches unaligned places: 5 and 3 give 23. Otherwise the byte picks a named field,
        // whether or not the chosen record is of the kind that has it.
        const uint32_t offset = field & kRawOffset ? 4u * (field & 0x7Fu) + (word >> 30)
                                                   : fieldOffset(static_cast<Field>(field % kFieldCount));
        // The four bytes written must lie inside the record, so a record of 12 bytes takes offsets
        // up to 8. The size is tested first because size - 4 would wrap for a smaller one.
        if (r.size < 4 || offset > r.size - 4)
            return;
        uint32_t value = 0;
        switch (kind) {
        case kRecord: value = records[word % records.size()].address; break;
        // Adds up to 255 bytes, which can go past the end of a short record and into whatever
        // follows it.
        case kInsideRecord: value = records[word % records.size()].address + (word >> 24); break;
        case kZero: value = 0; break;
        case kUnmapped: value = SimulatedHost::kNoAccess + (word % 8192u); break;
        // Yields 0xFFFFFFC0 to 0xFFFFFFFF, where adding a field offset wraps around in 32 bits or
        // an access runs into the guard page.
        case kTopOfSpace: value = 0xFFFFFFFFu - (word % 64u); break;
        // A link to its own record makes the shortest possible cycle for code that walks parents
        // or siblings.
        case kItself: value = r.address; break;
        case kAnyWord: value = word; break;
        case kSmallCount: value = word % 16u; break;
        // The remainder keeps the shift below 32, since shifting a 32-bit value by 32 is
        // undefined.
        case kPowerOfTwo: value = 1u << (word % 32u); break;
        case kFloat: {
            const float choices[] = {0.0f, -1.0f, 1e30f, NAN, INFINITY, 16.0f, 4.7f, -0.0f};
            const float f = choices[word % 8u];
            std::memcpy(&value, &f, 4);
            break;
        }
        // Gives the first address past the committed pages or one up to 63 bytes before it, so a
        // read can start in valid memory and run off its end.
        case kEndOfCommitted: value = endOfCommitted() - (word % 64u); break;
        // Yields -1 to -1000; the extra 1 keeps zero out.
        case kNegative: value = static_cast<uint32_t>(-static_cast<int32_t>(word % 1000u) - 1); break;
        }
        host.put<uint32_t>(r.address + offset, value);
    }

    // Any record can be handed over as a window, including texts, images and mesh blocks, so the
    // bridge also meets pointers to readable memory that holds something else.
    YWin* window(uint8_t pick) const
    {
        if (pick == kNullWindow)
            return nullptr;
        if (pick == kNoAccessWindow)
            return host.win(SimulatedHost::kNoAccess);
        return host.win(records[pick % records.size()].address);
    }
};

// An export into the scratch folder: on failure no file may be left; a binary STL's size must
// follow its triangle count.
void exportLive(bool vrml, uint32_t arg)
{
    const std::string path = s_dir + (vrml ? "/live.wrl" : "/live.stl");
    std::error_code ignored;
    // Removed first so that a file found after the export must come from this export.
    std::filesystem::remove(path, ignored);
    QvMatrix4f matrix = QvMatrix4f::m_identity;
    // Bit 0 of arg selects binary STL, bit 1 sets the last VRML argument and bit 2 this scale,
    // whose negative y mirrors the mesh. For an STL export, arg = 5 means binary and mirrored.
    if (arg & 4)
        matrix.setScale(QvVector3f(2.0f, -1.0f, 0.5f));
    const bool binary = (arg & 1) != 0;
    const bool ok = vrml ? exportYMeshToVRML(path.c_str(), matrix, "tex.png", (arg & 2) != 0)
                         : exportYMeshToSTL(path.c_str(), matrix, binary);
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    // Checked both ways: success must leave a file, and failure must leave none.
    check(ok == exists, "an export's result and its file agree");
    size_t files = 0;
    // The scratch folder holds nothing else, so counting its entries finds a leftover temporary
    // file under any name.
    for (const auto& entry : std::filesystem::directory_iterator(s_dir)) {
        static_cast<void>(entry);
        ++files;
    }
    check(files == (ok ? 1u : 0u), "an export leaves no temporary file");
    if (ok && !vrml && binary) {
        FILE* f = std::fopen(path.c_str(), "rb");
        check(f != nullptr, "the exported file opens");
        unsigned char head[84] = {};
        const size_t n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        check(n == sizeof head, "a binary STL has its header");
        // The count sits behind the 80-byte header. Each triangle takes 50 bytes, so two triangles
        // make 184. The 64-bit product keeps a huge count from wrapping to a size that happens to
        // fit.
        uint32_t count;
        std::memcpy(&count, head + 80, 4);
        check(std::filesystem::file_size(path) == 84u + 50u * uint64_t{count}, "binary size follows the count");
    }
    std::filesystem::remove(path, ignored);
}

// The operation, both windows and arg are read in every case, even where unused, so an operation
// starts with seven bytes; two of them then read a text as well. Return values are mostly ignored,
// because what counts is that no call faults outside the image or hangs.
void run(Scene& scene, Bytes& in, int build)
{
    const uint8_t op = in.byte() % kOpCount;
    YWin* a = scene.window(in.byte());
    YWin* b = scene.window(in.byte());
    const uint32_t arg = in.word();
    switch (op) {
    case kRoot: H::getRootWindow(a); break;
    case kParentOf: H::getParentWindow(a); break;
    case kPath: H::getWindowFromPath(a, QvString(in.text().c_str())); break;
    case kChildIndex: H::getWindowChildIndex(a); break;
    case kDisconnect: H::disconnectWindow(a); break;
    case kMove: H::moveWindow(a, b, static_cast<int32_t>(arg)); break;
    case kInitBar: H::initProgressBar(a); break;
    case kInitBar2: H::initProgressBar2(a, b); break;
    case kBarText: H::setProgressBarText(a, in.text().c_str()); break;
    case kPercentage: {
        float percent;
        // Takes the bits of arg as a float, so NaN, infinities and huge values all reach the
        // percentage code.
        std::memcpy(&percent, &arg, 4);
        H::setProgressBarPercentage(a, percent);
        break;
    }
    case kNoPercentage: H::setProgressBarNoPercentage(a, static_cast<int32_t>(arg)); break;
    case kFullPath:
        // There may be no wrapper when init did not set one up, and the operation then does
        // nothing.
        if (H::s_docWrapper)
            H::s_docWrapper->getFullPathName(a);
        break;
    case kExportSTL: exportLive(false, arg); break;
    case kExportVRML: exportLive(true, arg); break;
    // Runs init again over host data that earlier operations may have altered. With an odd arg, a
    // missing wrapper is put in by hand so that the operations after it still have one.
    case kInitAgain:
        H::init(scene.host.hostData);
        if (!H::s_docWrapper && (arg & 1)) {
            H::s_docIsValid = true;
            H::s_docWrapper = kBridgeBuilds[build].wrapper;
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A memory file system where there is one: the exports write a file an operation.
    s_dir = QvFuzz::makeScratchFolder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp", "bridgefuzz");
    // Installed once for the whole process; it finds the image of the current input through
    // s_image.
    QvExceptionService::s_exceptionHandler = checkedHandler;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    // The low three bits choose the host build, and the remainder maps them onto the builds there
    // are. Other bits of the same byte are flags.
    const uint8_t head = in.byte();
    const int build = (head & 7) % kHostBuildCount;
    double version = kBridgeBuilds[build].version;
    // Eight input bytes become the version as they are, so setVersion also meets NaN, negative
    // numbers and versions that differ from the build in memory.
    if (head & kOtherVersion) {
        uint64_t bits = uint64_t{in.word()} | uint64_t{in.word()} << 32;
        std::memcpy(&version, &bits, 8);
    }
    {
        // The inner block ends the host's life before s_image is cleared, so faults during its
        // destruction are still measured against the image.
        SimulatedHost host(kHostBuilds[build]);
        s_image = host.native(0);
        Scene scene(host);
        const int changes = in.byte() % kMaxChanges;
        // The changes come before setVersion and init, so even the first look at the host memory
        // sees the damaged scene.
        for (int k = 0; k < changes; ++k)
            scene.change(in);
        H::setVersion(version);
        H::init(host.hostData);
        // If init left no wrapper, this flag supplies the one of the chosen build, so that the
        // operations behind it are still reached with a damaged scene.
        if (!H::s_docWrapper && (head & kForceWrapper)) {
            H::s_docIsValid = true;
            H::s_docWrapper = kBridgeBuilds[build].wrapper;
        }
        // Stops at kMaxOps or when the input is used up. An operation that starts on the last byte
        // reads zeros for the rest of its arguments.
        for (int k = 0; k < kMaxOps && !in.empty(); ++k)
            run(scene, in, build);
        // Called while the host still exists, so the helper's state is cleared before the memory
        // it was initialized from goes away.
        H::clear();
    }
    s_image = nullptr;
    return 0;
}
