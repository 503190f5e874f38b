// QvSTLExport: the array path of the STL writer and the triangle loop it shares.
#include "QvSTLExport.h"

#include <cstring>

namespace {

constexpr uint32_t s_noText = 0xFFFFFFFFu;

bool validFace(const int* f, int numVertices)
{
    auto inside = [numVertices](int i) { return i >= 0 && i < numVertices; };
    return inside(f[0]) && inside(f[1]) && inside(f[2]) && (f[3] == -1 || inside(f[3]));
}

} // namespace

QvVector3f stlFacetNormal(const QvVector3f& a, const QvVector3f& b, const QvVector3f& c)
{
    const QvVector3f u = b - a;
    const QvVector3f w = c - b;
    QvVector3f n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
    n.normalize();
    return n;
}

QvSTLExport::QvSTLExport()
{
    m_matrix.setIdentity();
}

bool QvSTLExport::startExportYMeshes(const QvString& path, bool binary)
{
    m_binary = binary;
    m_numTriangles = 0;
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
    m_vertexTextAt.clear();
    return m_file.commit();
}

const QvVector3f* QvSTLExport::placeVertices(const QvVector3f* vertices, int count)
{
    if (!m_useMatrix)
        return vertices;
    m_placed.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_placed[i] = m_matrix.multVec3f(vertices[i]);
    return m_placed.data();
}

void QvSTLExport::writeTriangles(const QvVector3f* placed, int numVertices, const int* faces, int numFaces,
                                 bool binary)
{
    if (!m_file.isOpen())
        return;
    if (!binary) {
        m_vertexTextAt.reinit(numVertices, s_noText);
        m_vertexText.clear();
    }
    for (int k = 0; k < numFaces; ++k) {
        const int* f = faces + 4 * k;
        if (!validFace(f, numVertices))
            continue;
        // A quad a, b, c, d is the triangles a, b, c and a, c, d.
        const int corners[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
        for (int t = 0; t < (f[3] == -1 ? 1 : 2); ++t) {
            const QvVector3f& a = placed[corners[t][0]];
            const QvVector3f& b = placed[corners[t][1]];
            const QvVector3f& c = placed[corners[t][2]];
            const QvVector3f n = stlFacetNormal(a, b, c);
            if (binary)
                writeTriangleBIN(n, a, b, c);
            else
                writeTriangleASCII(n, placed, corners[t]);
        }
    }
}

void QvSTLExport::writeTriangleBIN(const QvVector3f& n, const QvVector3f& a, const QvVector3f& b,
                                   const QvVector3f& c)
{
    char record[50];
    std::memcpy(record, &n, 12);
    std::memcpy(record + 12, &a, 12);
    std::memcpy(record + 24, &b, 12);
    std::memcpy(record + 36, &c, 12);
    record[48] = ' ';
    record[49] = ' ';
    m_file.write(record, sizeof record);
    ++m_numTriangles;
}

void QvSTLExport::writeTriangleASCII(const QvVector3f& n, const QvVector3f* placed, const int corners[3])
{
    static constexpr char s_facet[] = "facet normal ";
    static constexpr char s_loop[] = "\nouter loop\n";
    static constexpr char s_vertex[] = "vertex ";
    static constexpr char s_end[] = "\nendloop\nendfacet\n";
    char normal[3 * 64 + 3];
    size_t used = 0;
    for (int k = 0; k < 3; ++k) {
        used += QvOutputFile::formatG(n[k], normal + used);
        normal[used++] = ' ';
    }
    m_file.text(s_facet, sizeof s_facet - 1);
    m_file.text(normal, used);
    m_file.text(s_loop, sizeof s_loop - 1);
    for (int i = 0; i < 3; ++i) {
        m_file.text(s_vertex, sizeof s_vertex - 1);
        uint32_t length = 0;
        const char* text = vertexText(placed, corners[i], length);
        m_file.text(text, length);
        if (i < 2)
            m_file.text("\n", 1);
    }
    m_file.text(s_end, sizeof s_end - 1);
}

const char* QvSTLExport::vertexText(const QvVector3f* placed, int index, uint32_t& length)
{
    uint32_t at = m_vertexTextAt[index];
    if (at == s_noText) {
        at = static_cast<uint32_t>(m_vertexText.size());
        char text[3 * 64 + 3];
        size_t used = 0;
        for (int k = 0; k < 3; ++k) {
            used += QvOutputFile::formatG(placed[index][k], text + used);
            text[used++] = ' ';
        }
        // The length goes first so that an entry is found by its start alone.
        m_vertexText.push_back(static_cast<char>(used));
        m_vertexText.insert(m_vertexText.end(), text, text + used);
        m_vertexTextAt[index] = at;
    }
    length = static_cast<unsigned char>(m_vertexText[at]);
    return m_vertexText.data() + at + 1;
}
