// Qv3MFExport: the package parts, the model's XML composed in pieces, and the texture copies.
#include "Qv3MFExport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

#include "QvDiskServerLinux.h"
#include "QvFace4.h"
#include "QvNumberText.h"
#include "QvParallelDeflate.h"
#include "QvTexCoord.h"

namespace {

constexpr const char* s_contentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
    "</Types>\n";

constexpr const char* s_packageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
    "</Relationships>\n";

constexpr const char* s_modelHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<model unit=\"millimeter\" xml:lang=\"en-US\" "
                                    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
                                    "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\">\n"
                                    "<resources>\n";

// The model part's deflate level: the fastest, as the part is mostly digits.
constexpr int s_level = 1;
// A 256-byte window: the model text repeats within a line or two, and the near matches' short
// distance codes give a package an eighth smaller than a 32 KiB window, and a faster deflate.
constexpr int s_historyBits = 8;

// The longest texts an element can take, with room for the number formatters' 8-byte stores.
constexpr size_t s_maxFloat = 16;
constexpr size_t s_maxInt = 11;
constexpr size_t s_slack = 16;
constexpr size_t s_maxVertex = 40 + 3 * s_maxFloat + s_slack;
constexpr size_t s_maxFaceTriangles = 2 * (90 + 7 * s_maxInt) + 32 + s_slack;
constexpr size_t s_maxColour = 32;
constexpr size_t s_maxFaceTexCoords = 4 * (32 + 2 * s_maxFloat) + s_slack;
template <size_t N>
[[gnu::always_inline]] inline char* put(char* at, const char (&piece)[N])
{
    std::memcpy(at, piece, N - 1);
    return at + N - 1;
}

// The shortest text that reads back as the same float.
[[gnu::always_inline]] inline char* putFloat(char* at, float value)
{
    return std::to_chars(at, at + s_maxFloat, value).ptr;
}

[[gnu::always_inline]] inline char* putInt(char* at, int value)
{
    return at + QvNumberText::formatD(value, at);
}

// Three numbers, each after its text: a triangle's corners or its properties.
template <size_t A, size_t B, size_t C>
[[gnu::always_inline]] inline char* putThree(char* at, const char (&a)[A], int x, const char (&b)[B], int y,
                                             const char (&c)[C], int z)
{
    at = putInt(put(at, a), x);
    at = putInt(put(at, b), y);
    return putInt(put(at, c), z);
}

// Text for an XML attribute: markup characters escaped, and control characters, which XML
// cannot hold, replaced.
std::string attribute(const char* s)
{
    std::string out;
    for (; *s; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c < 0x20 ? '_' : static_cast<char>(c);
        }
    }
    return out;
}

size_t pieceCount(int count, int perPiece)
{
    return count <= 0 ? 0 : static_cast<size_t>((count + perPiece - 1) / perPiece);
}

bool distinct(int a, int b, int c)
{
    return a != b && b != c && a != c;
}

} // namespace

Qv3MFExport::Qv3MFExport()
{
    m_matrix.setIdentity();
}

Qv3MFExport::~Qv3MFExport() = default;

QvString Qv3MFExport::objectName(const QvString& meshPath)
{
    const char* valid = meshPath.getValidFilePath();
    std::string name = valid ? valid : "";
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return QvString(name.c_str());
}

namespace {

// Only a regular file is read as an image: the open never waits (a FIFO with no writer would hold
// the host for ever), and a FIFO or a device found open is refused.
FILE* openImage(const QvString& path)
{
    FILE* file = QvDiskServer::fileOpen(path, "rb");
    if (file == QvDiskServer::s_invalidFile)
        return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        return file;
    std::fclose(file);
    return nullptr;
}

} // namespace

Qv3MFExport::ImageType Qv3MFExport::imageType(const QvString& path)
{
    FILE* file = openImage(path);
    if (!file)
        return ImageType::none;
    unsigned char head[8] = {};
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n == 8 && std::memcmp(head, png, 8) == 0)
        return ImageType::png;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return ImageType::jpeg;
    return ImageType::none;
}

void Qv3MFExport::text(const char* s)
{
    m_model->text(s, std::strlen(s));
}

bool Qv3MFExport::startExportYMeshes(const QvString& path)
{
    m_textures.clear();
    m_objects.clear();
    m_nextId = 1;
    m_readFailed = false;
    // With workers asked for, the file is written behind the composing too.
    m_file.setWriteBehind(m_workers > 0);
    if (!m_file.open(path))
        return false;
    m_zip = std::make_unique<QvZipWriter>(m_file, m_zipLimits);
    m_zip->storedEntry("[Content_Types].xml", s_contentTypes, std::strlen(s_contentTypes));
    m_zip->storedEntry("_rels/.rels", s_packageRels, std::strlen(s_packageRels));
    m_zip->beginEntry(s_modelPart, QvZipWriter::Method::deflated);
    QvZipWriter& zip = *m_zip;
    m_model = std::make_unique<QvParallelDeflate>(s_level, s_historyBits, m_workers,
                                                  [&zip](const unsigned char* bytes, size_t n) { zip.data(bytes, n); });
    text(s_modelHead);
    return true;
}

const Qv3MFExport::Texture& Qv3MFExport::texture(const QvString& declared, ImageType type)
{
    const std::string path = declared.getValidFilePath();
    for (const Texture& t : m_textures)
        if (t.path == path)
            return t;
    const int id = m_nextId++;
    const std::string part = std::string(s_textureFolder) + "texture" + std::to_string(m_textures.size() + 1) +
                             (type == ImageType::png ? ".png" : ".jpeg");
    m_textures.push_back({declared, path, part, id});
    text("<m:texture2d id=\"" + std::to_string(id) + "\" path=\"/" + part + "\" contenttype=\"" +
         (type == ImageType::png ? "image/png" : "image/jpeg") + "\"/>\n");
    return m_textures.back();
}

namespace {

using Array = Qv3MFExport::MeshSource::Array;

// Whether the faces give at least one triangle the model keeps, read a piece at a time.
bool hasTriangle(Qv3MFExport::MeshSource& source, int numVertices, int numFaces, bool& ok)
{
    ok = true;
    std::vector<int> piece(4 * static_cast<size_t>(std::min(numFaces, Qv3MFExport::s_facesPerPiece)));
    for (int first = 0; first < numFaces; first += Qv3MFExport::s_facesPerPiece) {
        const int n = std::min(numFaces - first, Qv3MFExport::s_facesPerPiece);
        if (!source.read(Array::faces, first, n, piece.data())) {
            ok = false;
            return false;
        }
        bool found = false;
        QvFace4::forEachTriangle(numVertices, piece.data(), n,
                                 [&](int a, int b, int c) { found |= distinct(a, b, c); });
        if (found)
            return true;
    }
    return false;
}

} // namespace

bool Qv3MFExport::writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces,
                             const QvArray<QvVector2f>& uvs, const QvArray<uint32_t>* colours, const QvString& name,
                             const QvString& texturePath)
{
    QvMeshSource::Held source(vertices, faces, uvs, colours);
    return writeYMesh(source, colours != nullptr, name, texturePath) == Written::ok;
}

Qv3MFExport::Written Qv3MFExport::writeYMesh(MeshSource& source, bool useColours, const QvString& name,
                                             const QvString& texturePath)
{
    if (!m_model)
        return Written::ok;
    const int numVertices = source.count(Array::points);
    const int numFaces = source.count(Array::faces);
    bool readOk = true;
    if (numFaces <= 0 || !hasTriangle(source, numVertices, numFaces, readOk)) {
        if (!readOk)
            m_readFailed = true;
        return readOk ? Written::ok : Written::readFailed;
    }
    bool textureRead = true;
    ImageType image = ImageType::none;
    const bool hasUVs = source.count(Array::uvs) > 0 && source.count(Array::uvs) == numFaces;
    if (hasUVs && !texturePath.empty()) {
        image = imageType(texturePath);
        textureRead = image != ImageType::none;
    }
    const Corners corners = image != ImageType::none ? Corners::texture
                            : useColours && numVertices > 0 && source.count(Array::colours) == numVertices
                                ? Corners::colour
                                : Corners::none;

    // From here on a list that fails leaves the model part-written: the export fails.
    int group = 0;
    Pieces listed = Pieces::done;
    if (corners == Corners::texture) {
        const int textureId = texture(texturePath, image).id;
        group = m_nextId++;
        listed = writeTexCoords(source, numFaces, group, textureId);
    } else if (corners == Corners::colour) {
        group = m_nextId++;
        listed = writeColours(source, numVertices, group);
    }
    const int id = m_nextId++;
    if (listed == Pieces::done) {
        std::string head =
            "<object id=\"" + std::to_string(id) + "\" type=\"model\" name=\"" + attribute(name.c_str()) + "\"";
        if (group)
            head += " pid=\"" + std::to_string(group) + "\" pindex=\"0\"";
        text(head + ">\n<mesh>\n<vertices>\n");
        listed = writeVertices(source, numVertices);
    }
    if (listed == Pieces::done) {
        text("</vertices>\n<triangles>\n");
        listed = writeTriangles(source, numVertices, numFaces, group, corners);
    }
    if (listed == Pieces::loadFailed) {
        m_readFailed = true;
        return Written::readFailed;
    }
    if (listed == Pieces::failed)
        return Written::failed;
    text("</triangles>\n</mesh>\n</object>\n");
    m_objects.push_back(id);
    return textureRead ? Written::ok : Written::textureUnread;
}

Qv3MFExport::Pieces Qv3MFExport::writeTexCoords(MeshSource& source, int numFaces, int group, int textureId)
{
    text("<m:texture2dgroup id=\"" + std::to_string(group) + "\" texid=\"" + std::to_string(textureId) + "\">\n");
    const Pieces listed = m_model->pieces(
        pieceCount(numFaces, s_texturedFacesPerPiece), s_texturedFacesPerPiece * s_maxFaceTexCoords,
        s_texturedFacesPerPiece * 4 * sizeof(QvVector2f),
        [&](size_t piece, void* input) {
            const int first = static_cast<int>(piece) * s_texturedFacesPerPiece;
            return source.read(Array::uvs, first, std::min(numFaces - first, s_texturedFacesPerPiece), input);
        },
        [=](size_t piece, const void* input, char* at) {
            const int first = static_cast<int>(piece) * s_texturedFacesPerPiece;
            const int n = 4 * std::min(numFaces - first, s_texturedFacesPerPiece);
            const QvVector2f* coords = static_cast<const QvVector2f*>(input);
            for (int i = 0; i < n; ++i) {
                const QvVector2f uv = QvTexCoord::exported(coords[i]);
                at = put(at, "<m:tex2coord u=\"");
                at = putFloat(at, uv.x);
                at = put(at, "\" v=\"");
                at = putFloat(at, uv.y);
                at = put(at, "\"/>\n");
            }
            return at;
        });
    if (listed == Pieces::done)
        text("</m:texture2dgroup>\n");
    return listed;
}

Qv3MFExport::Pieces Qv3MFExport::writeColours(MeshSource& source, int numVertices, int group)
{
    text("<m:colorgroup id=\"" + std::to_string(group) + "\">\n");
    const Pieces listed = m_model->pieces(
        pieceCount(numVertices, s_coloursPerPiece), s_coloursPerPiece * s_maxColour,
        s_coloursPerPiece * sizeof(uint32_t),
        [&](size_t piece, void* input) {
            const int first = static_cast<int>(piece) * s_coloursPerPiece;
            return source.read(Array::colours, first, std::min(numVertices - first, s_coloursPerPiece), input);
        },
        [=](size_t piece, const void* input, char* at) {
            static constexpr char s_hex[] = "0123456789ABCDEF";
            const int first = static_cast<int>(piece) * s_coloursPerPiece;
            const int n = std::min(numVertices - first, s_coloursPerPiece);
            const uint32_t* words = static_cast<const uint32_t*>(input);
            for (int i = 0; i < n; ++i) {
                at = put(at, "<m:color color=\"#");
                // The red, green and blue bytes of the word, as the VRML colours.
                for (int shift = 20; shift >= 0; shift -= 4)
                    *at++ = s_hex[(words[i] >> shift) & 15u];
                at = put(at, "\"/>\n");
            }
            return at;
        });
    if (listed == Pieces::done)
        text("</m:colorgroup>\n");
    return listed;
}

Qv3MFExport::Pieces Qv3MFExport::writeVertices(MeshSource& source, int numVertices)
{
    // The vertices stream as the rest does, each piece placed as it is read: the triangles name
    // them by index only.
    return m_model->pieces(
        pieceCount(numVertices, s_verticesPerPiece), s_verticesPerPiece * s_maxVertex,
        s_verticesPerPiece * sizeof(QvVector3f),
        [&](size_t piece, void* input) {
            const int first = static_cast<int>(piece) * s_verticesPerPiece;
            const int n = std::min(numVertices - first, s_verticesPerPiece);
            if (!source.read(Array::points, first, n, input))
                return false;
            placePoints(static_cast<QvVector3f*>(input), static_cast<size_t>(n));
            return true;
        },
        [=](size_t piece, const void* input, char* at) {
            const int first = static_cast<int>(piece) * s_verticesPerPiece;
            const int n = std::min(numVertices - first, s_verticesPerPiece);
            const QvVector3f* placed = static_cast<const QvVector3f*>(input);
            for (int i = 0; i < n; ++i) {
                at = put(at, "<vertex x=\"");
                at = putFloat(at, placed[i].x);
                at = put(at, "\" y=\"");
                at = putFloat(at, placed[i].y);
                at = put(at, "\" z=\"");
                at = putFloat(at, placed[i].z);
                at = put(at, "\"/>\n");
            }
            return at;
        });
}

Qv3MFExport::Pieces Qv3MFExport::writeTriangles(MeshSource& source, int numVertices, int numFaces, int group,
                                                Corners corners)
{
    // Readers take a triangle's p1, p2 and p3 only beside its own pid, though the object names it.
    struct Pid {
        char text[32];
        size_t length;
    } pid = {};
    if (group) {
        char* end = put(pid.text, "\" pid=\"");
        end = putInt(end, group);
        pid.length = static_cast<size_t>(end - pid.text);
    }
    return m_model->pieces(
        pieceCount(numFaces, s_facesPerPiece), s_facesPerPiece * s_maxFaceTriangles, s_facesPerPiece * 4 * sizeof(int),
        [&](size_t piece, void* input) {
            const int first = static_cast<int>(piece) * s_facesPerPiece;
            return source.read(Array::faces, first, std::min(numFaces - first, s_facesPerPiece), input);
        },
        [=](size_t piece, const void* input, char* at) {
            const int first = static_cast<int>(piece) * s_facesPerPiece;
            const int count = std::min(numFaces - first, s_facesPerPiece);
            const int* base = static_cast<const int*>(input);
            QvFace4::forEachTriangleCorners(numVertices, base, count, [&](int k, int i, int j, int l) {
                const int* face = base + 4 * k;
                const int a = face[i], b = face[j], c = face[l];
                if (!distinct(a, b, c))
                    return;
                at = putThree(at, "<triangle v1=\"", a, "\" v2=\"", b, "\" v3=\"", c);
                if (group) {
                    std::memcpy(at, pid.text, sizeof pid.text);
                    at += pid.length;
                }
                const auto properties = [&at](int p1, int p2, int p3) {
                    at = putThree(at, "\" p1=\"", p1, "\" p2=\"", p2, "\" p3=\"", p3);
                };
                // Texture coordinates are the face's corners in the group, four per face.
                const int corner = 4 * (first + k);
                if (corners == Corners::texture)
                    properties(corner + i, corner + j, corner + l);
                else if (corners == Corners::colour)
                    properties(a, b, c);
                at = put(at, "\"/>\n");
            });
            return at;
        });
}

bool Qv3MFExport::copyTexture(const Texture& texture)
{
    FILE* file = openImage(texture.declared);
    if (!file)
        return false;
    // Images are compressed already: they are stored as they are.
    m_zip->beginEntry(texture.part, QvZipWriter::Method::stored);
    std::unique_ptr<unsigned char[]> block(new unsigned char[1 << 20]);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t size = 0;
    size_t n;
    while ((n = std::fread(block.get(), 1, 1 << 20, file)) > 0) {
        crc = crc32(crc, block.get(), static_cast<uInt>(n));
        m_zip->data(block.get(), n);
        size += n;
    }
    const bool ok = !std::ferror(file);
    std::fclose(file);
    m_zip->endEntry(static_cast<uint32_t>(crc), size);
    return ok;
}

bool Qv3MFExport::endExportYMeshes()
{
    if (!m_file.isOpen() || !m_model)
        return false;
    std::string tail = "</resources>\n<build>\n";
    for (int id : m_objects)
        tail += "<item objectid=\"" + std::to_string(id) + "\"/>\n";
    tail += "</build>\n</model>\n";
    text(tail);
    bool ok = m_model->finish();
    m_zip->endEntry(m_model->crc(), m_model->size());
    m_model.reset();
    for (const Texture& t : m_textures)
        ok = copyTexture(t) && ok;
    if (!m_textures.empty()) {
        std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (size_t i = 0; i < m_textures.size(); ++i)
            rels += "<Relationship Target=\"/" + m_textures[i].part + "\" Id=\"rel" + std::to_string(i + 1) +
                    "\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dtexture\"/>";
        rels += "</Relationships>\n";
        m_zip->storedEntry("3D/_rels/3dmodel.model.rels", rels.data(), rels.size());
    }
    m_zip->finish();
    m_zip.reset();
    m_textures.clear();
    m_objects.clear();
    if (!ok || m_readFailed) {
        m_file.abandon();
        return false;
    }
    return m_file.commit();
}
