// SimulatedHost: the reservation, the allocator and the record builders.
#include "SimulatedHost.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "YHostMemory.h"

namespace {

// Plays the host's 32-bit address space inside one large mapping: a host address is an offset from
// m_base, and address 0 stands for no record. alloc() hands out zeroed memory from a rising
// m_next, and the record builders write fields into it at the offsets of the current HostBuild.
// Records refer to each other by address, so inner ones are built first and passed to outer ones,
// such as pixels, then pixelBlock(), then image(). Nothing is freed singly; the destructor unmaps
// everything and restores the earlier base.
constexpr uint64_t kSpan = 1ull << 32;
constexpr uint64_t kPage = 4096;

// name, document, window links / class / text / image, pull-down, button name source, image,
// pixel block, fixed extents, data block, mesh fields, fixed mesh.
constexpr HostBuild layoutA(const char* name, uint32_t doc, bool fixedExtents, bool fixedMesh, uint32_t face,
                            uint32_t uv, uint32_t faceCopy, uint32_t uvCopy, uint32_t scale, uint32_t offset)
{
    // The values are positional and must follow the field order of HostBuild, where a swapped pair
    // of numbers still compiles. The two zeros are the symmetry offsets, which mark these builds
    // as having no symmetry block.
    return HostBuild{name, doc, 80,  84, 88,   92, 120,          128,    132,   192,    196,      56,
                     44,   48,  100, 36, 40,   54, fixedExtents, 40,     44,    92,     100,      112,
                     120,  128, 0,   0,  face, uv, faceCopy,     uvCopy, scale, offset, fixedMesh};
}

constexpr HostBuild layoutB(const char* name, uint32_t symmetry, uint32_t symmetryCopy)
{
    // The offsets from the window links through the vertex and attribute copies are each 4 more
    // than in layoutA.
    return HostBuild{name, 532, 84,       88,           92,  96,  124,   132, 136, 196, 200,  60,
                     48,   52,  104,      40,           44,  58,  false, 44,  48,  96,  104,  116,
                     124,  132, symmetry, symmetryCopy, 552, 556, 588,   592, 612, 624, false};
}

} // namespace

const HostBuild kHostBuilds[kHostBuildCount] = {
    layoutA("3.1", 524, true, true, 520, 524, 556, 560, 580, 592),
    layoutA("3.12", 528, false, false, 520, 524, 556, 560, 580, 592),
    layoutA("3.12 B27", 528, true, false, 548, 552, 584, 588, 608, 620),
    layoutB("3.12 B43", 0, 0),
    layoutB("3.12 B46", 488, 492),
};

SimulatedHost::SimulatedHost(const HostBuild& build) : m_build(&build)
{
    // With no access and no reserved swap, the 4 GiB cost address space only. The extra page
    // catches an access that starts near the top address and runs past it.
    void* p = mmap(nullptr, kSpan + kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        ADD_FAILURE() << "cannot reserve the host's address space";
        return;
    }
    m_base = static_cast<unsigned char*>(p);
    // The previous base is kept for the destructor, so hosts that overlap in life must be
    // destroyed in reverse order of construction.
    m_previousBase = YHostMemory::base();
    YHostMemory::setBase(m_base);
}

SimulatedHost::~SimulatedHost()
{
    if (!m_base)
        return;
    YHostMemory::setBase(m_previousBase);
    munmap(m_base, kSpan + kPage);
}

void SimulatedHost::protect(uint32_t address, uint32_t size, int prot)
{
    // mprotect needs whole pages, so the range is widened at both ends: 0x20 bytes at 0x100FF0
    // become 0x100000 to 0x102000, two pages. The end is computed in 64 bits because a range
    // reaching 4 GiB would wrap to 0 in 32.
    const uint64_t from = address & ~(kPage - 1);
    const uint64_t to = (static_cast<uint64_t>(address) + size + kPage - 1) & ~(kPage - 1);
    if (mprotect(m_base + from, to - from, prot) != 0)
        ADD_FAILURE() << "mprotect failed at " << address;
}

void SimulatedHost::commit(uint32_t address, uint32_t size)
{
    protect(address, size, PROT_READ | PROT_WRITE);
}

uint32_t SimulatedHost::alloc(uint32_t size)
{
    const uint32_t address = m_next;
    // Rounds up to the next multiple of 16: 20 bytes at 0x100000 move m_next to 0x100020.
    m_next = (m_next + size + 15u) & ~15u;
    // A size of 0 still commits one byte, so the address can be read. m_next does not move then,
    // and the next alloc returns the same address.
    commit(address, size ? size : 1);
    std::memset(native(address), 0, size);
    return address;
}

uint32_t SimulatedHost::text(const char* s)
{
    // The length sits at 16 and the characters at 20. The 256 bytes hold up to 255 characters plus
    // the zero that alloc left behind them.
    const uint32_t record = alloc(20 + 256);
    const size_t n = s ? std::strlen(s) : 0;
    put<int32_t>(record + 16, static_cast<int32_t>(n));
    if (n)
        std::memcpy(native(record + 20), s, n);
    return record;
}

uint32_t SimulatedHost::classRecord(uint16_t kind, uint32_t nameText, uint32_t secondText)
{
    const uint32_t record = alloc(64);
    put<uint16_t>(record + 16, kind);
    put<uint32_t>(record + 56, nameText);
    put<uint32_t>(record + 60, secondText);
    return record;
}

uint32_t SimulatedHost::window(uint32_t textRecord, uint32_t classRecord)
{
    // Every window has room for 16 pull-down items after its other fields, which is also the limit
    // for pulldown(): at layoutA's offsets 196 + 64 = 260 bytes.
    const uint32_t w = alloc(m_build->pulldownItems + 4 * 16);
    put<uint32_t>(w + m_build->winText, textRecord);
    put<uint32_t>(w + m_build->winClass, classRecord);
    return w;
}

void SimulatedHost::appendChild(uint32_t parent, uint32_t child)
{
    put<uint32_t>(child + m_build->winParent, parent);
    uint32_t last = childOf(parent);
    if (!last) {
        put<uint32_t>(parent + m_build->winChild, child);
        return;
    }
    // Walks to the end of the sibling chain. The child's own next link is left alone, so it must
    // be 0 for the child to end up last.
    while (nextOf(last))
        last = nextOf(last);
    put<uint32_t>(last + m_build->winNext, child);
    put<uint32_t>(child + m_build->winPrev, last);
}

std::vector<uint32_t> SimulatedHost::children(uint32_t parent) const
{
    std::vector<uint32_t> result;
    // The limit of 100 ends the walk when the next links form a circle.
    for (uint32_t w = childOf(parent); w && result.size() < 100; w = nextOf(w))
        result.push_back(w);
    return result;
}

uint32_t SimulatedHost::pulldown(std::initializer_list<uint32_t> items)
{
    const uint32_t w = window(0, classRecord(1007, 0, 0));
    put<int32_t>(w + m_build->pulldownCount, static_cast<int32_t>(items.size()));
    uint32_t at = w + m_build->pulldownItems;
    for (uint32_t item : items) {
        put<uint32_t>(at, item);
        at += 4;
    }
    return w;
}

uint32_t SimulatedHost::document(uint32_t activeView)
{
    const uint32_t d = alloc(m_build->docActiveView + 4);
    put<uint32_t>(d + m_build->docActiveView, activeView);
    return d;
}

uint32_t SimulatedHost::image(float extent1Word, float extent2Word, uint32_t pixelBlock)
{
    const uint32_t record = alloc(m_build->imagePixelBlock + 4);
    if (m_build->fixedExtents) {
        // 16.16 fixed point: 1.5 is stored as 98304. Extents must stay below 32768 to fit the
        // 32-bit field.
        put<int32_t>(record + m_build->imageExtent1, static_cast<int32_t>(extent1Word * 65536.0f));
        put<int32_t>(record + m_build->imageExtent2, static_cast<int32_t>(extent2Word * 65536.0f));
    } else {
        put<float>(record + m_build->imageExtent1, extent1Word);
        put<float>(record + m_build->imageExtent2, extent2Word);
    }
    put<uint32_t>(record + m_build->imagePixelBlock, pixelBlock);
    return record;
}

uint32_t SimulatedHost::pixelBlock(uint32_t data, int32_t byteSize, int16_t rowBytes)
{
    const uint32_t block = alloc(m_build->pixelRowBytes + 2);
    put<uint32_t>(block + m_build->pixelData, data);
    put<int32_t>(block + m_build->pixelByteSize, byteSize);
    put<int16_t>(block + m_build->pixelRowBytes, rowBytes);
    return block;
}

uint32_t SimulatedHost::buttonImage(int width, int height, int padding)
{
    // A width of 3, height of 2 and padding of 4 give rows of 16 bytes and 32 bytes in all. The
    // row length is stored in 16 bits, so it must not exceed 32767.
    const int rowBytes = 4 * width + padding;
    const int size = rowBytes * height;
    const uint32_t pixels = alloc(static_cast<uint32_t>(size));
    std::memset(native(pixels), 255, static_cast<size_t>(size));
    // The height goes in as the first extent and the width as the second.
    return image(static_cast<float>(height), static_cast<float>(width),
                 pixelBlock(pixels, size, static_cast<int16_t>(rowBytes)));
}

uint32_t SimulatedHost::imagePixels(uint32_t image) const
{
    return get<uint32_t>(get<uint32_t>(image + m_build->imagePixelBlock) + m_build->pixelData);
}

void SimulatedHost::markBar(uint32_t image, int rowBytes, int x0, int y0, int x1, int y1)
{
    const uint32_t pixels = imagePixels(image);
    // rowBytes must include the image's padding: with rows of 16 bytes, pixel x 2, y 1 starts at
    // byte 8 + 16 = 24. Its other three bytes keep their value.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            native(pixels + static_cast<uint32_t>(4 * x + y * rowBytes))[0] = 0;
}

uint32_t SimulatedHost::dataBlock(int32_t count, int32_t elementSize, uint32_t data)
{
    const uint32_t block = alloc(m_build->blockElementSize + 4);
    const uint32_t handle = alloc(m_build->blockHandle + 4);
    // The data is two steps away: the block names a handle, and the handle names the data at the
    // same offset, 40 in both for layoutA. blockData() follows the same two steps.
    put<uint32_t>(block + m_build->blockHandle, handle);
    put<uint32_t>(handle + m_build->blockHandle, data);
    put<int32_t>(block + m_build->blockCount, count);
    put<int32_t>(block + m_build->blockElementSize, elementSize);
    return block;
}

uint32_t SimulatedHost::blockData(uint32_t block) const
{
    return get<uint32_t>(get<uint32_t>(block + m_build->blockHandle) + m_build->blockHandle);
}

uint32_t SimulatedHost::arrayBlock(const void* bytes, size_t size, int32_t count, int32_t elementSize)
{
    // Without bytes the block still exists, with data address 0, and the source pointer, which may
    // be null for an empty vector, is not used.
    uint32_t data = 0;
    if (size) {
        data = alloc(static_cast<uint32_t>(size));
        std::memcpy(native(data), bytes, size);
    }
    return dataBlock(count, elementSize, data);
}

HostMesh SimulatedHost::mesh(const HostMeshArrays& a)
{
    HostMesh m;
    // The offset triple is the last field, so the record ends 12 bytes after its start: 604 bytes
    // for 3.1.
    m.record = alloc(m_build->meshOffset + 12);
    auto count = [](size_t n, size_t per) { return static_cast<int32_t>(n / per); };
    // Counts are whole elements: 12 vertex words make 4 vertices of 12 bytes. Vertex and face
    // blocks are made even for empty arrays.
    m.vertexBlock = arrayBlock(a.vertexWords.data(), a.vertexWords.size() * 4, count(a.vertexWords.size(), 3), 12);
    m.faceBlock = arrayBlock(a.faces.data(), a.faces.size() * 4, count(a.faces.size(), 4), 16);
    if (!a.uvWords.empty())
        m.uvBlock = arrayBlock(a.uvWords.data(), a.uvWords.size() * 4, count(a.uvWords.size(), 8), 32);
    if (!a.attribs.empty())
        m.attribBlock = arrayBlock(a.attribs.data(), a.attribs.size(), count(a.attribs.size(), 8), 8);
    if (!a.symmetry.empty() && m_build->meshSymmetry)
        m.symmetryBlock = arrayBlock(a.symmetry.data(), a.symmetry.size() * 4, count(a.symmetry.size(), 1), 4);
    // Stores the block's address and, beside it, a direct copy of its data address. Without a
    // block both fields stay 0.
    auto link = [&](uint32_t blockField, uint32_t copyField, uint32_t block) {
        put<uint32_t>(m.record + blockField, block);
        if (block)
            put<uint32_t>(m.record + copyField, blockData(block));
    };
    link(m_build->meshVertex, m_build->meshVertexCopy, m.vertexBlock);
    link(m_build->meshFace, m_build->meshFaceCopy, m.faceBlock);
    link(m_build->meshUV, m_build->meshUVCopy, m.uvBlock);
    link(m_build->meshAttrib, m_build->meshAttribCopy, m.attribBlock);
    // An offset of 0 means the build has no such field; linking anyway would write to the start of
    // the record.
    if (m_build->meshSymmetry)
        link(m_build->meshSymmetry, m_build->meshSymmetryCopy, m.symmetryBlock);
    for (int k = 0; k < 3; ++k) {
        put<float>(m.record + m_build->meshScale + 4 * k, a.scale[k]);
        put<float>(m.record + m_build->meshOffset + 4 * k, a.offset[k]);
    }
    return m;
}
