// QvOrvSource: one walk to find the blocks, then a seek and sequential reads per pass.
#include "QvOrvSource.h"

#include "QvLogServer.h"

namespace {

using Array = QvMeshSource::Array;

int32_t tagOf(Array array)
{
    switch (array) {
    case Array::points: return QvOrvIO::s_tagPoints;
    case Array::faces: return QvOrvIO::s_tagFace4;
    case Array::uvs: return QvOrvIO::s_tagUV4;
    case Array::colours: return QvOrvIO::s_tagMRGB;
    }
    return QvOrvIO::s_tagEnd;
}

constexpr Array s_arrays[] = {Array::points, Array::faces, Array::uvs, Array::colours};

} // namespace

QvOrvSource::QvOrvSource() = default;
QvOrvSource::~QvOrvSource() = default;

bool QvOrvSource::open(const QvString& path)
{
    for (Found& f : m_found)
        f = {};
    m_walker = std::make_unique<QvOrvIO::BlockWalker>(path);
    QvOrvIO::BlockWalker& walker = *m_walker;
    while (walker.next()) {
        const Orv_Header& header = walker.header();
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (tagOf(s_arrays[i]) == header.tag)
                index = i;
        if (index < 0) {
            walker.skip();
            continue;
        }
        if (!walker.checkPayload(QvOrvIO::elementSize(header.tag)))
            break;
        switch (s_arrays[index]) {
        case Array::points: QvLogServer::printLine("  Orv Reading [Points] (%d)", header.count); break;
        case Array::faces: QvLogServer::printLine("  Orv Reading [Face4] (%d fac)", header.count); break;
        case Array::uvs: QvLogServer::printLine("  Orv Reading [UV4] (%d)", header.count); break;
        case Array::colours: QvLogServer::printLine("  Orv Reading [MRGB]"); break;
        }
        m_found[index] = {walker.headerOffset() + QvOrvIO::s_blockHeaderSize, header.count};
        if (!walker.skip())
            break;
    }
    if (!walker.ok()) {
        for (Found& f : m_found)
            f = {};
        m_walker.reset();
        return false;
    }
    return true;
}

int QvOrvSource::count(Array array) const
{
    return m_found[static_cast<int>(array)].count;
}

bool QvOrvSource::read(Array array, int first, int n, void* out)
{
    const Found& found = m_found[static_cast<int>(array)];
    if (!m_walker || !holds(array, first, n))
        return false;
    const auto bytes = static_cast<int64_t>(QvMeshSource::elementBytes(array));
    if (first == 0 && !m_walker->seekPayload(found.payloadOffset, bytes * found.count))
        return false;
    return m_walker->read(out, static_cast<size_t>(bytes * n));
}

bool QvOrvSource::readAt(Array array, int first, int n, void* out) const
{
    const Found& found = m_found[static_cast<int>(array)];
    if (!m_walker || !holds(array, first, n))
        return false;
    const auto bytes = static_cast<int64_t>(QvMeshSource::elementBytes(array));
    return m_walker->readAt(found.payloadOffset + bytes * first, out, static_cast<size_t>(bytes * n));
}
