// QvSTLExport: the array path of the STL writer and the triangle loop it shares.
#include "QvSTLExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t s_noText = 0xFFFFFFFFu;

bool validFace(const int* f, int numVertices)
{
    auto inside = [numVertices](int i) { return i >= 0 && i < numVertices; };
    return inside(f[0]) && inside(f[1]) && inside(f[2]) && (f[3] == -1 || inside(f[3]));
}

// A batch of triangles, their corners and facet normals. A facet normal is (B - A) x (C - B) in
// float, normalised as QvVector3f::normalize does it; here it is computed lane by lane in a loop
// the compiler vectorises, the same float operations in the same order, so the same bits.
struct TriangleBatch {
    static constexpr int s_size = 64;
    int count = 0;
    int corners[s_size][3];
    float ux[s_size], uy[s_size], uz[s_size], wx[s_size], wy[s_size], wz[s_size];
    float nx[s_size], ny[s_size], nz[s_size];

    // false once the batch is full.
    bool add(const QvVector3f* placed, int a, int b, int c)
    {
        const int i = count++;
        corners[i][0] = a;
        corners[i][1] = b;
        corners[i][2] = c;
        ux[i] = placed[b].x - placed[a].x;
        uy[i] = placed[b].y - placed[a].y;
        uz[i] = placed[b].z - placed[a].z;
        wx[i] = placed[c].x - placed[b].x;
        wy[i] = placed[c].y - placed[b].y;
        wz[i] = placed[c].z - placed[b].z;
        return count < s_size;
    }

    // Over the whole batch, lanes past count included, so that the loop has a fixed length.
    void computeNormals()
    {
        for (int i = 0; i < s_size; ++i) {
            const float x = uy[i] * wz[i] - uz[i] * wy[i];
            const float y = uz[i] * wx[i] - ux[i] * wz[i];
            const float z = ux[i] * wy[i] - uy[i] * wx[i];
            const float len = std::sqrt(x * x + y * y + z * z);
            // Divided always and chosen after, so that the loop has no branch.
            const float qx = x / len, qy = y / len, qz = z / len;
            const bool keep = len < 1e-24f;
            nx[i] = keep ? x : qx;
            ny[i] = keep ? y : qy;
            nz[i] = keep ? z : qz;
        }
    }

    QvVector3f normal(int i) const { return QvVector3f(nx[i], ny[i], nz[i]); }
};

// write(batch) for the triangles of the faces kept, a batch at a time in file order, normals
// computed. A quad a, b, c, d is the triangles a, b, c and a, c, d.
template <class Write>
void forEachTriangleBatch(const QvVector3f* placed, int numVertices, const int* faces, int numFaces, Write write)
{
    TriangleBatch batch;
    const auto flush = [&] {
        batch.computeNormals();
        write(static_cast<const TriangleBatch&>(batch));
        batch.count = 0;
    };
    for (int k = 0; k < numFaces; ++k) {
        const int* f = faces + 4 * k;
        if (!validFace(f, numVertices))
            continue;
        if (!batch.add(placed, f[0], f[1], f[2]))
            flush();
        if (f[3] != -1 && !batch.add(placed, f[0], f[2], f[3]))
            flush();
    }
    if (batch.count)
        flush();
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
    m_placed.reserve(static_cast<size_t>(count));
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
    m_placed.reserve(static_cast<size_t>(std::max(numVertices, 0)));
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

void QvSTLExport::writeTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces,
                                 bool binary)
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
    // One loop per format, so that each is compiled with its record writer in line.
    if (binary) {
        forEachTriangleBatch(placed, numVertices, faces, numFaces, [&](const TriangleBatch& batch) {
            // The records go through a local pointer: stores through a char pointer could
            // otherwise change the output's fields, which would be read again per record.
            char* record = m_file.room(static_cast<size_t>(batch.count) * 50);
            for (int i = 0; i < batch.count; ++i) {
                const QvVector3f n = batch.normal(i);
                std::memcpy(record, &n, 12);
                std::memcpy(record + 12, &placed[batch.corners[i][0]], 12);
                std::memcpy(record + 24, &placed[batch.corners[i][1]], 12);
                std::memcpy(record + 36, &placed[batch.corners[i][2]], 12);
                record[48] = ' ';
                record[49] = ' ';
                record += 50;
            }
            m_file.wrote(record);
            m_numTriangles += static_cast<uint32_t>(batch.count);
        });
        return;
    }
    forEachTriangleBatch(placed, numVertices, faces, numFaces, [&](const TriangleBatch& batch) {
        for (int i = 0; i < batch.count; ++i)
            writeTriangleASCII(batch.normal(i), placed, batch.corners[i]);
    });
}

void QvSTLExport::writeTriangleASCII(const QvVector3f& n, const QvVector3f* placed, const int corners[3])
{
    // The whole facet fits in this: the pieces below and four texts of three numbers of at
    // most 12 characters and a space each.
    static constexpr size_t s_maxFacet = 64 + 4 * s_copySize;
    char* const start = m_file.room(s_maxFacet);
    char* at = put(start, "facet normal ");
    for (int k = 0; k < 3; ++k) {
        at += QvOutputFile::formatG(n[k], at);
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
        end += QvOutputFile::formatG(placed[index][k], end);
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
