// QvSTLExport: the array path of the STL writer and the triangle loop it shares.
#include "QvSTLExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QvFace4.h"
#include "QvNumberText.h"

namespace {

constexpr uint32_t s_noText = 0xFFFFFFFFu;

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

// write(a, b, c) for the triangles of the faces kept, in file order. A quad a, b, c, d is the
// triangles a, b, c and a, c, d. The writers' lambdas are forced in line: a call per triangle
// costs about as much as the triangle.
template <class Write>
[[gnu::always_inline]] inline void forEachTriangle(int numVertices, const int* faces, int numFaces, Write write)
{
    for (int k = 0; k < numFaces; ++k) {
        const int* f = faces + 4 * k;
        if (!QvFace4::valid(f, numVertices))
            continue;
        write(f[0], f[1], f[2]);
        if (f[3] != -1)
            write(f[0], f[2], f[3]);
    }
}

// Copies a piece of known length by a fixed-size copy of s_copySize bytes, which compiles to a
// few vector moves; source and destination both have that much room.
constexpr size_t s_copySize = 48;
static_assert(s_copySize >= QvSTLExport::s_maxVertexText);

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

bool QvSTLExport::startExportYMeshes(const QvString& path, bool binary)
{
    m_binary = binary;
    m_numTriangles = 0;
    m_meshStart = s_noMesh;
    if (!m_file.open(path))
        return false;
    if (binary) {
        char head[84];
        std::memset(head, ' ', 80);
        std::memset(head + 80, 0, 4);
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
    if (m_binary)
        m_file.patch(80, &m_numTriangles, 4);
    else
        m_file.text(s_solidTail);
    m_placed.clear();
    m_vertexText.clear();
    m_vertexTextUsed = 0;
    m_vertexTextAt.clear();
    return m_file.commit();
}

const QvVector3f* QvSTLExport::placeVertices(const QvVector3f* vertices, int count)
{
    if (!m_useMatrix)
        return vertices;
    m_placed.clear();
    m_placed.reserveMapped(static_cast<size_t>(count));
    appendPlaced(vertices, count);
    return m_placed.data();
}

void QvSTLExport::appendPlaced(const QvVector3f* vertices, int count)
{
    if (!m_useMatrix) {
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

void QvSTLExport::beginYMesh(int numVertices)
{
    m_meshStart = m_file.position();
    m_meshFirstTriangle = m_numTriangles;
    m_meshHasFaces = false;
    m_placed.clear();
    m_placed.reserveMapped(static_cast<size_t>(std::max(numVertices, 0)));
}

void QvSTLExport::addYMeshVertices(const QvVector3f* vertices, int count)
{
    appendPlaced(vertices, count);
}

void QvSTLExport::addYMeshFaces(const int* faces, int count)
{
    const int numVertices = static_cast<int>(m_placed.size());
    if (!m_meshHasFaces) {
        startTriangles(numVertices, m_binary);
        m_meshHasFaces = true;
    }
    appendTriangles(m_placed.data(), numVertices, faces, count, m_binary);
}

void QvSTLExport::dropYMesh()
{
    if (m_meshStart == s_noMesh)
        return;
    m_file.rewind(m_meshStart);
    m_numTriangles = m_meshFirstTriangle;
    m_meshStart = s_noMesh;
}

void QvSTLExport::writeTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces, bool binary)
{
    startTriangles(numVertices, binary);
    appendTriangles(placed, numVertices, faces, numFaces, binary);
}

void QvSTLExport::startTriangles(int numVertices, bool binary)
{
    if (!binary) {
        m_vertexTextAt.reinit(numVertices, s_noText);
        m_vertexTextUsed = 0;
    }
}

void QvSTLExport::appendTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces,
                                  bool binary)
{
    if (!m_file.isOpen())
        return;
    const int last = numVertices - 1;
    if (!binary) {
        // The normals of a run of faces are computed before any is formatted, so that their
        // long chains of float operations overlap rather than wait each behind a facet's text.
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
            forEachTriangle(numVertices, faces + 4 * k, std::min(s_run, numFaces - k), keep);
            for (int i = 0; i < count; ++i)
                writeTriangleASCII(normals[i], placed, corners[i]);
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
        char* const start = m_file.room(static_cast<size_t>(run) * 100 + 2);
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
            record += 50;
        };
        forEachTriangle(numVertices, faces + 4 * k, run, write);
        m_file.wrote(record);
        m_numTriangles += static_cast<uint32_t>((record - start) / 50);
    }
}

void QvSTLExport::writeTriangleASCII(const QvVector3f& n, const QvVector3f* placed, const int corners[3])
{
    // The whole facet fits in this: the pieces below and four texts of three numbers of at
    // most 12 characters and a space each.
    static constexpr size_t s_maxFacet = 64 + 4 * s_copySize;
    char* const start = m_file.room(s_maxFacet);
    char* at = put(start, "facet normal ");
    for (int k = 0; k < 3; ++k) {
        at += QvNumberText::formatG(n[k], at);
        *at++ = ' ';
    }
    at = put(at, "\nouter loop\nvertex ");
    at = vertexText(placed, corners[0], at);
    at = put(at, "\nvertex ");
    at = vertexText(placed, corners[1], at);
    at = put(at, "\nvertex ");
    at = vertexText(placed, corners[2], at);
    at = put(at, "\nendloop\nendfacet\n");
    m_file.wrote(at);
}

char* QvSTLExport::vertexText(const QvVector3f* placed, int index, char* at)
{
    uint32_t entry = m_vertexTextAt[index];
    if (entry != s_noText) {
        const char* text = m_vertexText.data() + entry;
        return put(at, text + 1, static_cast<unsigned char>(text[0]));
    }
    // Formatted in place, then kept; the store keeps s_copySize bytes of slack past its end for
    // the fixed-size copies.
    char* end = at;
    for (int k = 0; k < 3; ++k) {
        end += QvNumberText::formatG(placed[index][k], end);
        *end++ = ' ';
    }
    const size_t length = static_cast<size_t>(end - at);
    // Entries are found by 32-bit offsets: past 4 GiB of texts a vertex is formatted each time.
    if (m_vertexTextUsed + 1 + length + s_copySize >= s_noText)
        return end;
    if (m_vertexText.size() < m_vertexTextUsed + 1 + length + s_copySize)
        m_vertexText.resize(std::max(2 * m_vertexText.size(), m_vertexTextUsed + 1 + length + s_copySize + 4096));
    entry = static_cast<uint32_t>(m_vertexTextUsed);
    // The length goes first so that an entry is found by its start alone.
    m_vertexText[entry] = static_cast<char>(length);
    put(m_vertexText.data() + entry + 1, at, length);
    m_vertexTextUsed += 1 + length;
    m_vertexTextAt[index] = entry;
    return end;
}
