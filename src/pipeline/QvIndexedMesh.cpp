// QvIndexedMesh: a mesh source read whole.
#include "QvIndexedMesh.h"

#include <type_traits>

#include "QvOrvIO.h"

namespace {

// One array of source appended to out in pieces; the array is mapped in whole first and never
// filled before it is read.
template <class T>
bool loadArray(QvMeshSource& source, QvMeshSource::Array array, QvArray<T>& out, const QvIndexedMesh::Place* place)
{
    const size_t perElement = QvMeshSource::elementBytes(array) / sizeof(T);
    out.reserveMapped(static_cast<size_t>(source.count(array)) * perElement);
    return source.forEachPiece<T>(array, QvOrvIO::s_streamPiece, [&](const T* values, int n) {
        const size_t at = out.size();
        out.insert(out.end(), values, values + static_cast<size_t>(n) * perElement);
        if constexpr (std::is_same_v<T, QvVector3f>)
            if (place && *place)
                (*place)(out.data() + at, static_cast<size_t>(n));
    });
}

} // namespace

bool QvIndexedMesh::load(QvMeshSource& source, const Place& place, bool attributes)
{
    using Array = QvMeshSource::Array;
    clear();
    bool whole = loadArray(source, Array::points, vertices, &place) && loadArray(source, Array::faces, faces, nullptr);
    if (whole && attributes)
        whole = loadArray(source, Array::uvs, uvs, nullptr) && loadArray(source, Array::colours, colours, nullptr);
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
