// QvSTLExport: the array path of the STL writer and the triangle loop it shares.
#include "QvSTLExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "QvFace4.h"
#include "QvNumberText.h"
#include "QvOrvIO.h"
#include "QvThreads.h"

namespace {

static_assert(QvSTLExport::s_recordSize == 50);
static_assert(QvSTLExport::s_maxVertexText == 39);
static_assert(QvSTLExport::s_maxFacetText == 222);
// Faces are composed a run at a time; the room must hold a run's longest text.
constexpr int s_runFaces = 2048;

// Four floats in one vector register, a point in the first three lanes. Lane 3 holds whatever
// followed the point in memory; it is computed with but never reaches the output.
typedef float Float4 __attribute__((vector_size(16)));

// The point at index as a Float4: 16 bytes loaded, except for the last point, which has
// nothing past it.
[[gnu::always_inline]] inline Float4 loadPoint(const QvVector3f* points, int index, int last)
{
    Float4 v;
    if (index < last) {
        std::memcpy(&v, points + index, 16);
        return v;
    }
    const QvVector3f& p = points[index];
    return Float4{p.x, p.y, p.z, 0.0f};
}

// The facet normal (B - A) x (C - B) in float, normalised as QvVector3f::normalize does it: the
// same float operations in the same order, so the same bits, with the three divisions in one.
[[gnu::always_inline]] inline Float4 facetNormal(Float4 a, Float4 b, Float4 c)
{
    const Float4 u = b - a;
    const Float4 w = c - b;
    const Float4 n = __builtin_shufflevector(u, u, 1, 2, 0, 0) * __builtin_shufflevector(w, w, 2, 0, 1, 1) -
                     __builtin_shufflevector(u, u, 2, 0, 1, 1) * __builtin_shufflevector(w, w, 1, 2, 0, 0);
    const Float4 square = n * n;
    const float len = std::sqrt(square[0] + square[1] + square[2]);
    if (len < 1e-24f)
        return n;
    return n / len;
}

// Copies a piece of known length by a fixed-size copy of s_copySize bytes, which compiles to a
// few vector moves; source and destination both have that much room.
constexpr size_t s_copySize = 48;
static_assert(s_copySize >= QvSTLExport::s_maxVertexText);
// Composing writes at most this far past the end of its text: a number's formatting may use
// its whole buffer, a copy its fixed size.
constexpr size_t s_overrun = 64;
static_assert(s_copySize <= s_overrun);

char* put(char* at, const char* piece, size_t length)
{
    std::memcpy(at, piece, s_copySize);
    return at + length;
}

template <size_t N>
char* put(char* at, const char (&piece)[N])
{
    std::memcpy(at, piece, N - 1);
    return at + N - 1;
}

} // namespace

QvSTLExport::QvSTLExport()
{
    m_matrix.setIdentity();
}

QvSTLExport::~QvSTLExport() = default;

bool QvSTLExport::startExportYMeshes(const QvString& path, bool binary)
{
    m_binary = binary;
    m_numTriangles = 0;
    m_meshStart = s_noMesh;
    // With workers asked for, the file is written behind the composing too.
    m_file.setWriteBehind(m_workers > 0);
    if (!m_file.open(path))
        return false;
    if (!binary && m_workers > 0)
        m_runs = QvWorkerRuns::writingTo(m_file, m_workers, facetRoom(s_runFaces));
    if (binary) {
        char head[s_headerSize + s_countSize];
        std::memset(head, ' ', s_headerSize);
        std::memset(head + s_headerSize, 0, s_countSize);
        m_file.write(head, sizeof head);
    } else {
        m_file.text(s_solidHead);
    }
    return true;
}

bool QvSTLExport::writeYMesh(QvArray<QvVector3f>& vertices, QvArray<int>& faces)
{
    if (m_binary)
        writeYMesh_BIN(vertices, faces);
    else
        writeYMesh_ASCII(vertices, faces);
    return true;
}

void QvSTLExport::writeYMesh_BIN(QvArray<QvVector3f>& vertices, QvArray<int>& faces)
{
    const int count = static_cast<int>(vertices.size());
    writeTriangles(placeVertices(vertices.data(), count), count, faces.data(), static_cast<int>(faces.size() / 4),
                   true);
}

void QvSTLExport::writeYMesh_ASCII(QvArray<QvVector3f>& vertices, QvArray<int>& faces)
{
    const int count = static_cast<int>(vertices.size());
    writeTriangles(placeVertices(vertices.data(), count), count, faces.data(), static_cast<int>(faces.size() / 4),
                   false);
}

bool QvSTLExport::endExportYMeshes()
{
    if (!m_file.isOpen())
        return false;
    if (m_runs) {
        const bool whole = m_runs->finish();
        m_runs.reset();
        // A run that could not be composed leaves the file short of its facets.
        if (!whole) {
            m_file.abandon();
            return false;
        }
    }
    if (m_binary)
        m_file.patch(s_headerSize, &m_numTriangles, s_countSize);
    else
        m_file.text(s_solidTail);
    m_placed.clear();
    m_texts.clear();
    return m_file.commit();
}

const QvVector3f* QvSTLExport::placeVertices(const QvVector3f* vertices, int count)
{
    if (!m_useMatrix)
        return vertices;
    m_placed.clear();
    m_placedUpTo = 0;
    m_placed.reserveMapped(static_cast<size_t>(count));
    appendPlaced(vertices, count);
    placeRest();
    return m_placed.data();
}

void QvSTLExport::appendPlaced(const QvVector3f* vertices, int count)
{
    // With workers the points are placed where they lie, all at once, before the faces come.
    if (!m_useMatrix || m_workers > 0) {
        m_placed.insert(m_placed.end(), vertices, vertices + count);
        return;
    }
    // Appended a chunk at a time rather than resized, so that the array is not filled before
    // it is written.
    constexpr int s_chunk = 1024;
    QvVector3f chunk[s_chunk];
    for (int i = 0; i < count; i += s_chunk) {
        const int n = std::min(s_chunk, count - i);
        m_matrix.multVec3f(chunk, vertices + i, static_cast<size_t>(n));
        m_placed.insert(m_placed.end(), chunk, chunk + n);
    }
}

void QvSTLExport::placeRest()
{
    const size_t first = m_placedUpTo;
    const size_t n = m_placed.size() - first;
    m_placedUpTo = m_placed.size();
    if (!m_useMatrix || m_workers == 0 || n == 0)
        return;
    // Each point is placed on its own, so slices of them give the bits of placing them in order.
    static constexpr size_t s_slicePoints = 1 << 16;
    QvVector3f* const points = m_placed.data() + first;
    QvThreads::forEach(m_workers, (n + s_slicePoints - 1) / s_slicePoints, [this, points, n](size_t k, size_t) {
        const size_t from = k * s_slicePoints;
        placePoints(points + from, std::min(s_slicePoints, n - from));
        return true;
    });
}

void QvSTLExport::drainRuns()
{
    if (m_runs)
        m_runs->drain();
}

void QvSTLExport::beginYMesh(int numVertices)
{
    drainRuns();
    m_meshStart = m_file.position();
    m_meshFirstTriangle = m_numTriangles;
    m_meshHasFaces = false;
    m_placed.clear();
    m_placedUpTo = 0;
    m_placed.reserveMapped(static_cast<size_t>(std::max(numVertices, 0)));
}

void QvSTLExport::addYMeshVertices(const QvVector3f* vertices, int count)
{
    // The workers read the placed vertices, which may move as they grow.
    drainRuns();
    appendPlaced(vertices, count);
}

void QvSTLExport::addYMeshFaces(const int* faces, int count)
{
    const int numVertices = static_cast<int>(m_placed.size());
    if (!m_meshHasFaces) {
        placeRest();
        startTriangles(numVertices, m_binary);
        m_meshHasFaces = true;
    }
    appendTriangles(m_placed.data(), numVertices, faces, count, m_binary);
}

void QvSTLExport::dropYMesh()
{
    if (m_meshStart == s_noMesh)
        return;
    drainRuns();
    m_file.rewind(m_meshStart);
    m_numTriangles = m_meshFirstTriangle;
    m_meshStart = s_noMesh;
}

void QvSTLExport::writeYMesh(QvMeshSource& source)
{
    using Array = QvMeshSource::Array;
    if (source.count(Array::faces) == 0)
        return;
    beginYMesh(source.count(Array::points));
    const bool whole =
        source.forEachPiece<QvVector3f>(Array::points, QvOrvIO::s_streamPiece,
                                        [this](const QvVector3f* points, int n) { addYMeshVertices(points, n); }) &&
        source.forEachPiece<int>(Array::faces, QvOrvIO::s_streamPiece,
                                 [this](const int* faces, int n) { addYMeshFaces(faces, n); });
    if (!whole)
        dropYMesh();
}

void QvSTLExport::writeTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces, bool binary)
{
    startTriangles(numVertices, binary);
    appendTriangles(placed, numVertices, faces, numFaces, binary);
    // The vertices may be the caller's.
    drainRuns();
}

void QvSTLExport::startTriangles(int, bool binary)
{
    if (binary)
        return;
    drainRuns();
    if (m_texts.empty())
        m_texts.resize(static_cast<size_t>(1 + (m_runs ? m_runs->workers() : 0)));
    // A new mesh number makes every kept text stale; past the last one the stores start afresh.
    if (++m_mesh == 0) {
        m_texts.clear();
        m_texts.resize(static_cast<size_t>(1 + (m_runs ? m_runs->workers() : 0)));
        m_mesh = 1;
    }
}

void QvSTLExport::appendTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces,
                                  bool binary)
{
    if (!m_file.isOpen())
        return;
    const int last = numVertices - 1;
    if (!binary) {
        if (!m_runs) {
            constexpr int s_piece = 64;
            for (int k = 0; k < numFaces; k += s_piece) {
                const int n = std::min(s_piece, numFaces - k);
                char* at = m_file.room(facetRoom(n));
                m_file.wrote(composeFacets(placed, numVertices, faces + 4 * k, n, m_texts[0], m_mesh, at));
            }
            return;
        }
        // Each run takes a copy of its faces: the caller's piece is gone by the time it is composed.
        const uint32_t mesh = m_mesh;
        for (int k = 0; k < numFaces; k += s_runFaces) {
            const int n = std::min(s_runFaces, numFaces - k);
            QvWorkerRuns::Run& run = m_runs->next();
            run.ints.assign(faces + 4 * k, faces + 4 * (k + n));
            run.compose = [this, placed, numVertices, n, mesh](QvWorkerRuns::Run& r, int worker) {
                char* const start = r.text.get();
                const char* end = composeFacets(placed, numVertices, r.ints.data(), n,
                                                m_texts[static_cast<size_t>(1 + worker)], mesh, start);
                r.used = static_cast<size_t>(end - start);
            };
            m_runs->give(run);
        }
        return;
    }
    // Records are composed in the buffer a run of faces at a time, through a local pointer:
    // stores through a char pointer could otherwise change the writer's own fields, which would
    // then be read again per record. Each field is stored as 16 bytes, the 4 past it overwritten
    // by the next field or record, so the room has 2 bytes to spare past the last record.
    constexpr int s_run = 256;
    for (int k = 0; k < numFaces; k += s_run) {
        const int run = std::min(s_run, numFaces - k);
        static_assert(36 + 16 == QvSTLExport::s_recordSize + 2);
        char* const start = m_file.room(static_cast<size_t>(run) * 2 * s_recordSize + 2);
        char* record = start;
        const auto write = [&record, placed, last ](int a, int b, int c) __attribute__((always_inline))
        {
            const Float4 pa = loadPoint(placed, a, last);
            const Float4 pb = loadPoint(placed, b, last);
            const Float4 pc = loadPoint(placed, c, last);
            const Float4 n = facetNormal(pa, pb, pc);
            std::memcpy(record, &n, 16);
            std::memcpy(record + 12, &pa, 16);
            std::memcpy(record + 24, &pb, 16);
            std::memcpy(record + 36, &pc, 16);
            std::memcpy(record + 48, "  ", 2);
            record += s_recordSize;
        };
        QvFace4::forEachTriangle(numVertices, faces + 4 * k, run, write);
        m_file.wrote(record);
        m_numTriangles += static_cast<uint32_t>(static_cast<size_t>(record - start) / s_recordSize);
    }
}

size_t QvSTLExport::facetRoom(int numFaces)
{
    return 2 * static_cast<size_t>(numFaces) * s_maxFacetText + s_overrun;
}

char* QvSTLExport::composeFacets(const QvVector3f* placed, int numVertices, const int* faces, int numFaces,
                                 VertexTexts& texts, uint32_t mesh, char* at)
{
    const int last = numVertices - 1;
    // The normals of a run of faces are computed before any is formatted, so that their long
    // chains of float operations overlap rather than wait each behind a facet's text.
    constexpr int s_run = 64;
    for (int k = 0; k < numFaces; k += s_run) {
        QvVector3f normals[2 * s_run];
        int corners[2 * s_run][3];
        int count = 0;
        const auto keep = [&](int a, int b, int c) __attribute__((always_inline))
        {
            const Float4 n =
                facetNormal(loadPoint(placed, a, last), loadPoint(placed, b, last), loadPoint(placed, c, last));
            normals[count] = QvVector3f(n[0], n[1], n[2]);
            corners[count][0] = a;
            corners[count][1] = b;
            corners[count][2] = c;
            ++count;
        };
        QvFace4::forEachTriangle(numVertices, faces + 4 * k, std::min(s_run, numFaces - k), keep);
        for (int i = 0; i < count; ++i) {
            at = put(at, "facet normal ");
            for (int j = 0; j < 3; ++j) {
                at += QvNumberText::formatG(normals[i][j], at);
                *at++ = ' ';
            }
            at = put(at, "\nouter loop\nvertex ");
            at = texts.put(placed, corners[i][0], mesh, at);
            at = put(at, "\nvertex ");
            at = texts.put(placed, corners[i][1], mesh, at);
            at = put(at, "\nvertex ");
            at = texts.put(placed, corners[i][2], mesh, at);
            at = put(at, "\nendloop\nendfacet\n");
        }
    }
    return at;
}

QvSTLExport::VertexTexts::VertexTexts() : m_slots(std::make_unique<char[]>((s_slots + 1) * s_slotSize))
{
    // The last slot is never used: it is the room of the fixed-size copy out of the one before.
    static_assert(s_textAt + s_maxVertexText <= s_slotSize);
    static_assert(s_textAt + s_copySize <= 2 * s_slotSize);
}

char* QvSTLExport::VertexTexts::put(const QvVector3f* placed, int index, uint32_t mesh, char* at)
{
    char* const slot = m_slots.get() + (static_cast<uint32_t>(index) % s_slots) * s_slotSize;
    int32_t keptIndex;
    uint32_t keptMesh;
    std::memcpy(&keptIndex, slot, 4);
    std::memcpy(&keptMesh, slot + 4, 4);
    if (keptIndex == index && keptMesh == mesh)
        return ::put(at, slot + s_textAt, static_cast<unsigned char>(slot[8]));
    // Formatted in place, then kept.
    char* end = at;
    for (int k = 0; k < 3; ++k) {
        end += QvNumberText::formatG(placed[index][k], end);
        *end++ = ' ';
    }
    const size_t length = static_cast<size_t>(end - at);
    std::memcpy(slot, &index, 4);
    std::memcpy(slot + 4, &mesh, 4);
    slot[8] = static_cast<char>(length);
    std::memcpy(slot + s_textAt, at, s_maxVertexText);
    return end;
}
