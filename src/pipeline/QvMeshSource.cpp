// QvMeshSource: the arrays held whole.
#include "QvMeshSource.h"

#include <cstring>

int QvMeshSource::Held::count(Array array) const
{
    switch (array) {
    case Array::points: return static_cast<int>(m_vertices.size());
    case Array::faces: return static_cast<int>(m_faces.size() / 4);
    // Both arrays hold four entries a face, so equal sizes mean one UV4 per face: 8 and 8 give 2,
    // 4 against 8 gives 0.
    case Array::uvs: return m_uvs.size() == m_faces.size() ? static_cast<int>(m_uvs.size() / 4) : 0;
    case Array::colours: return m_colours ? static_cast<int>(m_colours->size()) : 0;
    }
    return 0;
}

bool QvMeshSource::Held::readAt(Array array, int first, int n, void* out) const
{
    // Checked against count(), so mismatched texture coordinates are refused for n above 0, with
    // out left untouched.
    if (!holds(array, first, n))
        return false;
    const void* data = nullptr;
    switch (array) {
    case Array::points: data = m_vertices.data(); break;
    case Array::faces: data = m_faces.data(); break;
    case Array::uvs: data = m_uvs.data(); break;
    case Array::colours: data = m_colours->data(); break;
    }
    const size_t bytes = elementBytes(array);
    // With n 0 nothing is copied and the read still succeeds; faces from first 2 start at byte 2 *
    // 16 = 32.
    if (n > 0)
        std::memcpy(out, static_cast<const char*>(data) + bytes * static_cast<size_t>(first),
                    bytes * static_cast<size_t>(n));
    return true;
}
