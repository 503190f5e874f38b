// Tests of what the Orv readers allocate: never more than the file justifies.
//
// This executable replaces the global operator new and delete to record the largest single
// request; the memory still comes from malloc, so the sanitizers keep watching it.
#include "QvOrvIO.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>

#include "OrvFileBuilder.h"
#include "TempDir.h"

namespace {

size_t s_largest = 0;

void* allocate(size_t size)
{
    if (size > s_largest)
        s_largest = size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}
void* operator new[](size_t size)
{
    return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

// Runs every reader on path and returns the largest single allocation they made.
size_t largestAllocationOfAllReaders(const QvString& path)
{
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    QvArray<QvVector2f> uvs;
    QvArray<unsigned char> mask;
    QvArray<uint32_t> mrgb;
    bool hasUV4;
    BBox box;
    QvOrvIO io;
    s_largest = 0;
    // Whether each succeeds depends on the blocks it reads; other tests pin that down.
    io.readVertexBloc(path, vertices);
    io.readFace4Bloc(path, faces, hasUV4);
    io.readUV4Bloc(path, uvs);
    io.readMaskBloc(path, mask);
    io.readVertexAndFace4Blocs(path, vertices, faces);
    io.readVtxFace4AndUV4Blocs(path, vertices, faces, uvs);
    io.readVtxFace4UV4AndMRGBBlocs(path, vertices, faces, uvs, mrgb);
    io.readBBox(path, box);
    io.readMRGBBloc(path, mrgb);
    return s_largest;
}

} // namespace

TEST(OrvReaderMemory, HostileCountInATinyFileAllocatesNothingLarge)
{
    TempDir dir;
    for (const OrvFileBuilder::Kind& kind : OrvFileBuilder::kKinds) {
        // The size agrees with the count; only the file's length gives the lie.
        const int32_t count = (INT32_MAX - 16) / kind.elementSize;
        const std::string path = dir.file("hostile" + std::to_string(kind.tag) + ".orv");
        ASSERT_TRUE(OrvFileBuilder().header(kind.tag, 16 + count * kind.elementSize, count).raw("tiny").writeTo(path));
        EXPECT_LT(largestAllocationOfAllReaders(path.c_str()), 4096u) << kind.tag;
    }
}

TEST(OrvReaderMemory, BBoxHoldsAtMost65536PointsWhateverTheCount)
{
    TempDir dir;
    const std::string path = dir.file("many.orv");
    ASSERT_TRUE(OrvFileBuilder().points(std::vector<QvVector3f>(200000, QvVector3f(1, 2, 3))).end().writeTo(path));
    BBox box;
    s_largest = 0;
    ASSERT_TRUE(QvOrvIO().readBBox(path.c_str(), box));
    EXPECT_LE(s_largest, 65536u * sizeof(QvVector3f));
    EXPECT_GT(s_largest, 0u);
}
