// SimulatedHost: a host's memory for tests, with the host's records laid out at a build's offsets.
//
// Reserves 4 GiB plus a guard page of address space with no access, makes it the base of host
// addresses, and commits only the pages where records are built: a wrong address faults on a
// page with no access and never reaches the test's own memory. The offsets of each build are
// typed here independently of the bridge, so a wrong offset there shows as a failing test.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

struct YWin;
struct YDoc;

struct HostBuild {
    const char* name;
    uint32_t docActiveView;
    uint32_t winParent, winChild, winNext, winPrev, winClass, winText, winImage;
    uint32_t pulldownCount, pulldownItems;
    uint32_t buttonNameSource; // the class field a button without text shares
    uint32_t imageExtent1, imageExtent2, imagePixelBlock;
    uint32_t pixelByteSize, pixelData, pixelRowBytes;
    bool fixedExtents;
    uint32_t blockHandle, blockCount, blockElementSize;
    uint32_t meshVertex, meshAttrib, meshVertexCopy, meshAttribCopy;
    uint32_t meshSymmetry, meshSymmetryCopy; // 0 where the build has none
    uint32_t meshFace, meshUV, meshFaceCopy, meshUVCopy;
    uint32_t meshScale, meshOffset;
    bool fixedMesh;
};

// 3.1, 3.12, 3.12 build 27, build 43, build 46, in this order.
enum HostBuildIndex { kBuild31, kBuild312, kBuild312B27, kBuild312B43, kBuild312B46, kHostBuildCount };
extern const HostBuild kHostBuilds[kHostBuildCount];

// The arrays of a live mesh, as the host's data blocks hold them.
struct HostMeshArrays {
    std::vector<uint32_t> vertexWords; // 3 a vertex: floats, or 16.16 ints for 3.1
    std::vector<int32_t> faces;        // 4 a face
    std::vector<uint32_t> uvWords;     // 8 a face: floats, or 8.24 ints for 3.1
    std::vector<uint8_t> attribs;      // 8 a vertex
    std::vector<int32_t> symmetry;     // 1 a vertex
    float scale[3] = {1, 1, 1};
    float offset[3] = {0, 0, 0};
};

// A mesh record and the data blocks it names.
struct HostMesh {
    uint32_t record = 0;
    uint32_t vertexBlock = 0, faceBlock = 0, uvBlock = 0, attribBlock = 0, symmetryBlock = 0;
};

class SimulatedHost {
public:
    // An address in the middle of the reservation that no builder commits.
    static constexpr uint32_t kNoAccess = 0x80000000u;

    explicit SimulatedHost(const HostBuild& build = kHostBuilds[kBuild31]);
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    const HostBuild& build() const { return *m_build; }
    // Builds the records that follow at another build's offsets.
    void useBuild(const HostBuild& build) { m_build = &build; }

    // Gives [address, address + size) read and write access.
    void commit(uint32_t address, uint32_t size);
    // Zeroed committed memory, 16-byte aligned, from addresses above 1 MiB.
    uint32_t alloc(uint32_t size);

    unsigned char* native(uint32_t address) const { return m_base + address; }
    YWin* win(uint32_t address) const { return reinterpret_cast<YWin*>(native(address)); }
    YDoc* doc(uint32_t address) const { return reinterpret_cast<YDoc*>(native(address)); }

    template <class T>
    void put(uint32_t address, T value)
    {
        std::memcpy(native(address), &value, sizeof(T));
    }
    template <class T>
    T get(uint32_t address) const
    {
        T value;
        std::memcpy(&value, native(address), sizeof(T));
        return value;
    }

    // A text record holding text (length strlen) or, with a null text, length 0.
    uint32_t text(const char* text);
    uint32_t textLength(uint32_t record) const { return get<uint32_t>(record + 16); }
    const char* textChars(uint32_t record) const { return reinterpret_cast<const char*>(native(record + 20)); }
    uint32_t classRecord(uint16_t kind, uint32_t nameText, uint32_t secondText);
    uint32_t window(uint32_t textRecord = 0, uint32_t classRecord = 0);
    // A window whose own text is text (none for null).
    uint32_t namedWindow(const char* text) { return window(text ? this->text(text) : 0); }
    // Links child as the last child of parent.
    void appendChild(uint32_t parent, uint32_t child);
    // A pull-down window (class kind 1007) with the given items.
    uint32_t pulldown(std::initializer_list<uint32_t> items);
    uint32_t document(uint32_t activeView);

    // The window links at this build's offsets.
    uint32_t parentOf(uint32_t w) const { return get<uint32_t>(w + m_build->winParent); }
    uint32_t childOf(uint32_t w) const { return get<uint32_t>(w + m_build->winChild); }
    uint32_t nextOf(uint32_t w) const { return get<uint32_t>(w + m_build->winNext); }
    uint32_t prevOf(uint32_t w) const { return get<uint32_t>(w + m_build->winPrev); }
    // The children of parent along the next links.
    std::vector<uint32_t> children(uint32_t parent) const;

    // An image record with a pixel block; extents are encoded as this build stores them.
    uint32_t image(float extent1Word, float extent2Word, uint32_t pixelBlock);
    uint32_t pixelBlock(uint32_t data, int32_t byteSize, int16_t rowBytes);
    // A width x height image whose pixels are all 255, rows 4 x width + padding bytes apart.
    uint32_t buttonImage(int width, int height, int padding = 0);
    uint32_t imagePixels(uint32_t image) const;
    // Makes the pixels of the box x0..x1, y0..y1 (inclusive) part of the bar: byte 0 becomes 0.
    void markBar(uint32_t image, int rowBytes, int x0, int y0, int x1, int y1);

    // A data block of count elements of elementSize bytes, with the data at data.
    uint32_t dataBlock(int32_t count, int32_t elementSize, uint32_t data);
    uint32_t blockData(uint32_t block) const;
    // A data block holding a copy of the bytes.
    uint32_t arrayBlock(const void* bytes, size_t size, int32_t count, int32_t elementSize);
    // The mesh record with its blocks and address copies; empty arrays give no uv, attribute or
    // symmetry block.
    HostMesh mesh(const HostMeshArrays& arrays);

    // The host data array: slot 2 document, 4 mesh, 6 texture image, 7 utility entry.
    char* hostData[8] = {};
    void setSlot(int slot, uint32_t address)
    {
        hostData[slot] = address ? reinterpret_cast<char*>(native(address)) : nullptr;
    }

private:
    // Gives [address, address + size) the access prot.
    void protect(uint32_t address, uint32_t size, int prot);

    const HostBuild* m_build;
    unsigned char* m_base = nullptr;
    unsigned char* m_previousBase = nullptr;
    uint32_t m_next = 0x00100000u;
};
