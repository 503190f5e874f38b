// QvOrvSource: one walk to find the blocks, then a seek and sequential reads per pass.
#include "QvOrvSource.h"

namespace {

using Array = QvMeshSource::Array;

} // namespace

QvOrvSource::QvOrvSource() = default;
QvOrvSource::~QvOrvSource() = default;

bool QvOrvSource::open(const QvString& path)
{
    return open(path, false);
}

bool QvOrvSource::openPointsAndFaces(const QvString& path)
{
    return open(path, true);
}

// Replaces any file opened before. After a refusal the walker is dropped, which makes both read
// functions return false, and the counts are 0.
bool QvOrvSource::open(const QvString& path, bool pointsAndFacesOnly)
{
    static_assert(static_cast<int>(Array::points) == 0 && static_cast<int>(Array::faces) == 1 &&
                  static_cast<int>(Array::uvs) == 2 && static_cast<int>(Array::colours) == 3);
    m_walker = std::make_unique<QvOrvIO::BlockWalker>(path);
    if (QvOrvIO::findMeshBlocks(*m_walker, pointsAndFacesOnly, m_found))
        return true;
    m_walker.reset();
    return false;
}

int QvOrvSource::count(Array array) const
{
    return m_found[static_cast<int>(array)].count;
}

// Only first == 0 seeks; later pieces go on from the walker's single position. A pass must
// therefore start at 0, run in order and finish before another array's pass begins.
bool QvOrvSource::read(Array array, int first, int n, void* out)
{
    const QvOrvIO::FoundBlock& found = m_found[static_cast<int>(array)];
    if (!m_walker || !holds(array, first, n))
        return false;
    const auto bytes = static_cast<int64_t>(QvMeshSource::elementBytes(array));
    if (first == 0 && !m_walker->seekPayload(found.payloadOffset, bytes * found.count))
        return false;
    return m_walker->read(out, static_cast<size_t>(bytes * n));
}

// Computes the file offset from first, so pieces may be asked for in any order: with 12-byte
// elements, first = 8192 starts 98304 bytes into the payload. The 64-bit bytes keeps that product
// from overflowing.
bool QvOrvSource::readAt(Array array, int first, int n, void* out) const
{
    const QvOrvIO::FoundBlock& found = m_found[static_cast<int>(array)];
    if (!m_walker || !holds(array, first, n))
        return false;
    const auto bytes = static_cast<int64_t>(QvMeshSource::elementBytes(array));
    return m_walker->readAt(found.payloadOffset + bytes * first, out, static_cast<size_t>(bytes * n));
}
