// QvIndexedMesh: a mesh source read whole.
#include "QvIndexedMesh.h"

#include <algorithm>
#include <type_traits>

#include "QvOrvIO.h"
#include "QvThreads.h"

namespace {

// One array of source into out, sized first, then read piece by piece where it lies: on the
// workers, each piece placed there too (points), through readAt; on the calling thread alone
// through the passes' read.
template <class T>
bool loadArray(QvMeshSource& source, QvMeshSource::Array array, QvArray<T>& out, const QvIndexedMesh::Place* place,
               int workers)
{
    const size_t perElement = QvMeshSource::elementBytes(array) / sizeof(T);
    const int count = source.count(array);
    const size_t size = static_cast<size_t>(count) * perElement;
    if (workers > 1) {
        // Mapped in by the workers, a slice each: one thread maps in a few GB/s at most.
        out.reserve(size);
        constexpr size_t s_slice = size_t(4) << 20;
        const size_t bytes = size * sizeof(T);
        char* const base = reinterpret_cast<char*>(out.data());
        QvThreads::forEach(workers, (bytes + s_slice - 1) / s_slice, [&](size_t k, size_t) {
            qvMapInNow(base + k * s_slice, std::min(s_slice, bytes - k * s_slice));
            return true;
        });
    } else {
        out.reserveMapped(size);
    }
    out.resize(size);
    constexpr int s_piece = QvOrvIO::s_streamPiece;
    const size_t pieces = (static_cast<size_t>(count) + s_piece - 1) / s_piece;
    const auto piece = [&](size_t k, bool anyThread) {
        const int first = static_cast<int>(k) * s_piece;
        const int n = std::min(s_piece, count - first);
        T* at = out.data() + static_cast<size_t>(first) * perElement;
        if (!(anyThread ? source.readAt(array, first, n, at) : source.read(array, first, n, at)))
            return false;
        if constexpr (std::is_same_v<T, QvVector3f>)
            if (place && *place)
                (*place)(at, static_cast<size_t>(n));
        return true;
    };
    if (workers > 1)
        return QvThreads::forEach(workers, pieces, [&](size_t k, size_t) { return piece(k, true); });
    for (size_t k = 0; k < pieces; ++k)
        if (!piece(k, false))
            return false;
    return true;
}

} // namespace

bool QvIndexedMesh::load(QvMeshSource& source, const Place& place, unsigned parts, int workers)
{
    using Array = QvMeshSource::Array;
    clear();
    bool whole = true;
    if (parts & withPoints)
        whole = loadArray(source, Array::points, vertices, &place, workers);
    if (whole && (parts & withFaces))
        whole = loadArray(source, Array::faces, faces, nullptr, workers);
    if (whole && (parts & withUVs))
        whole = loadArray(source, Array::uvs, uvs, nullptr, workers);
    if (whole && (parts & withColours))
        whole = loadArray(source, Array::colours, colours, nullptr, workers);
    if (!whole)
        clear();
    return whole;
}

void QvIndexedMesh::clear()
{
    vertices.clear();
    faces.clear();
    uvs.clear();
    colours.clear();
}
