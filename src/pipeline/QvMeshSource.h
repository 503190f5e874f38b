// QvMeshSource: a mesh's arrays as the exports read them, in pieces, so that a mesh file need
// not be held whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "QvArray.h"
#include "QvAssert.h"
#include "QvVector2f.h"
#include "QvVector3f.h"

class QvMeshSource {
public:
    enum class Array { points, faces, uvs, colours };
    // Bytes per element: a point, a face (4 ints), a UV4 (4 coordinates), a colour word.
    static constexpr size_t elementBytes(Array array)
    {
        switch (array) {
        case Array::points: return sizeof(QvVector3f);
        case Array::faces: return 4 * sizeof(int);
        case Array::uvs: return 4 * sizeof(QvVector2f);
        case Array::colours: return sizeof(uint32_t);
        }
        return 0;
    }

    // Elements of each array; 0 for none.
    virtual int count(Array array) const = 0;
    // The n elements from first on into out. Calls for one array come in order, a call with
    // first 0 starting a new pass over it. false when the array cannot be read.
    virtual bool read(Array array, int first, int n, void* out) = 0;
    // The same elements in any order, from any number of threads at once.
    virtual bool readAt(Array array, int first, int n, void* out) const = 0;
    // Whether the n elements from first on lie in the array.
    bool holds(Array array, int first, int n) const
    {
        return first >= 0 && n >= 0 && first + static_cast<int64_t>(n) <= count(array);
    }
    // One pass over the array in pieces of at most piece elements, use(values, n) for each, the
    // values of type T (several to an element, as a face's 4 ints); false when a read fails
    // part-way, after the pieces before it.
    template <class T, class Use>
    bool forEachPiece(Array array, int piece, Use use)
    {
        QV_ASSERT(elementBytes(array) % sizeof(T) == 0, "QvMeshSource: whole values to an element");
        const size_t perElement = elementBytes(array) / sizeof(T);
        const int total = count(array);
        QvArray<T> storage(static_cast<size_t>(std::min(total, piece)) * perElement);
        for (int done = 0; done < total;) {
            const int n = std::min(total - done, piece);
            if (!read(array, done, n, storage.data()))
                return false;
            use(storage.data(), n);
            done += n;
        }
        return true;
    }

    // A mesh held whole in arrays (faces 4 ints each, texture coordinates 4 per face); the
    // arrays must outlive it. Texture coordinates not one UV4 per face count as none.
    class Held;

protected:
    ~QvMeshSource() = default;
};

class QvMeshSource::Held : public QvMeshSource {
public:
    Held(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces, const QvArray<QvVector2f>& uvs,
         const QvArray<uint32_t>* colours)
        : m_vertices(vertices), m_faces(faces), m_uvs(uvs), m_colours(colours)
    {
    }
    int count(Array array) const override;
    bool read(Array array, int first, int n, void* out) override { return readAt(array, first, n, out); }
    bool readAt(Array array, int first, int n, void* out) const override;

private:
    const QvArray<QvVector3f>& m_vertices;
    const QvArray<int>& m_faces;
    const QvArray<QvVector2f>& m_uvs;
    const QvArray<uint32_t>* m_colours;
};
