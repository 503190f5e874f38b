// Qv3MFExport: the package parts, the model's XML composed in pieces, and the texture copies.
#include "Qv3MFExport.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

#include "QvDiskServerLinux.h"
#include "QvFace4.h"
#include "QvIndexedMesh.h"
#include "QvNumberText.h"
#include "QvParallelDeflate.h"
#include "QvSceneRender.h"
#include "QvTexCoord.h"
#include "QvThreadPool.h"
#include "QvThreads.h"

namespace {

// A part's content type is found by its extension here. Texture parts are named .png or .jpeg by
// texture(), which is why jpeg is listed and jpg is not; a part with an extension missing from
// this list would have no type, and a reader may then refuse the package.
constexpr const char* s_contentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
    "<Default Extension=\"config\" ContentType=\"text/xml\"/>"
    "</Types>\n";

// This and the thumbnail's relationship go into the same _rels/.rels part, so their Ids, rel0 and
// rel1, have to differ.
constexpr const char* s_modelRel = "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                                   "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>";
constexpr const char* s_thumbnailRel =
    "<Relationship Target=\"/Metadata/thumbnail.png\" Id=\"rel1\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\"/>";

// The model element's start tag is left open: writeModel() adds the painting's namespace when
// there are filaments to paint with, and then the closing bracket.
constexpr const char* s_modelHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<model unit=\"millimeter\" xml:lang=\"en-US\" "
                                    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
                                    "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\"";
// The painting's namespace, by the prefix its reader takes literally.
constexpr const char* s_paintNamespace = " xmlns:slic3rpe=\"http://schemas.slic3r.org/3mf/2017/06\"";

// The longest texts an element can take, with room for the number formatters' 8-byte stores.
constexpr size_t s_maxFloat = 16;
// The longest int, -2147483648, has 11 characters.
constexpr size_t s_maxInt = 11;
constexpr size_t s_slack = 16;
// The fixed text of a vertex element takes 25 characters of the 40. With three floats of 16 and
// the slack, the room is 104 bytes per vertex.
constexpr size_t s_maxVertex = 40 + 3 * s_maxFloat + s_slack;
// A painted triangle's two codes: ' slic3rpe:mmu_segmentation="DC" paint_color="DC"'.
constexpr size_t s_maxPaint = 52;
// A face gives up to two triangles, with up to seven numbers in each: three corners, the pid and
// three properties. Their fixed text takes 55 of the 90 characters. The 32 are for the pid text,
// which writeTriangles() copies at its full padded size even when little of it is used.
constexpr size_t s_maxFaceTriangles = 2 * (90 + 7 * s_maxInt + s_maxPaint) + 32 + s_slack;
// The colour element takes 27 characters: 17 before the digits, six digits and four after them.
constexpr size_t s_maxColour = 32;
// A face writes four coordinate pairs whether it is a triangle or a quad, 25 characters of fixed
// text and two floats in each.
constexpr size_t s_maxFaceTexCoords = 4 * (32 + 2 * s_maxFloat) + s_slack;
// Copies a literal without its terminating zero. N is known at compile time, so this is a
// fixed-size copy; nothing checks the room left, which the s_max constants have to cover for the
// pieces.
template <size_t N>
[[gnu::always_inline]] inline char* put(char* at, const char (&piece)[N])
{
    std::memcpy(at, piece, N - 1);
    return at + N - 1;
}

// The shortest text that reads back as the same float.
[[gnu::always_inline]] inline char* putFloat(char* at, float value)
{
    // A float's shortest form has at most a sign, nine digits, a point and a four-character
    // exponent, 15 characters in all. The 16 given are enough, so the error code of to_chars needs
    // no look.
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

// The length of the UTF-8 sequence at s when it is valid and names a character XML can hold, 0
// otherwise: overlong forms, surrogates, U+FFFE, U+FFFF and code points past U+10FFFF are not.
size_t xmlCharacterLength(const unsigned char* s)
{
    // The bytes after the first are read in order and the tests stop at the first that does not
    // follow. The string's terminating zero is not a following byte, so a sequence cut off by the
    // end of the string is refused without reading past it.
    const auto follows = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const unsigned char c = s[0];
    // Control characters count as valid here; attribute() replaces them before it asks for a
    // length.
    if (c < 0x80)
        return 1;
    // 0x80 to 0xBF are following bytes with no lead, and 0xC0 and 0xC1 could only begin overlong
    // forms of ASCII.
    if (c < 0xC2)
        return 0;
    if (c < 0xE0)
        return follows(s[1]) ? 2 : 0;
    if (c < 0xF0) {
        // After E0 a second byte below A0 is an overlong form, after ED one from A0 on is a
        // surrogate, and EF BF BE and EF BF BF are U+FFFE and U+FFFF.
        if (!follows(s[1]) || !follows(s[2]) || (c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] >= 0xA0) ||
            (c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE))
            return 0;
        return 3;
    }
    if (c < 0xF5) {
        // After F0 a second byte below 90 is an overlong form; after F4 one from 90 on lies past
        // U+10FFFF.
        if (!follows(s[1]) || !follows(s[2]) || !follows(s[3]) || (c == 0xF0 && s[1] < 0x90) ||
            (c == 0xF4 && s[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Rounds up, so that a last, shorter piece is counted: 10 entries in pieces of 4 give (10 + 3) / 4
// = 3 pieces. A count of zero or less gives none. Callers find the length of a piece as the
// smaller of what is left and perPiece.
size_t pieceCount(int count, int perPiece)
{
    return count <= 0 ? 0 : static_cast<size_t>((count + perPiece - 1) / perPiece);
}

// A triangle naming a vertex twice is dropped. The count in keptTriangles(), the weighing and
// writeTriangles() all use this one test; if the count and the writing differed, the triangle
// ranges in partsConfig() would point at the wrong parts.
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

// The last part of the path without its last extension: "a.b/c.tar.obj" gives "c.tar". The folders
// go first, so that a dot in a folder's name is not taken for an extension. A name that begins
// with its only dot is kept whole, and a null path gives an empty name.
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

// Escapes text for use inside an attribute or an element; s must not be null. Valid UTF-8 is
// copied a character at a time, and a byte that begins no valid character becomes U+FFFD, after
// which the next byte is tried on its own: the bytes C3 28 give U+FFFD and then "(".
std::string Qv3MFExport::attribute(const char* s)
{
    std::string out;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(s);
    while (*at) {
        const unsigned char c = *at;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Tabs and line breaks are replaced too, though XML could hold them, so the result
            // stays on one line.
            if (c < 0x20) {
                out += '_';
            } else if (const size_t n = xmlCharacterLength(at)) {
                out.append(reinterpret_cast<const char*>(at), n);
                at += n;
                // The pointer has already moved past the whole character, so the single step at
                // the loop's end has to be skipped.
                continue;
            } else {
                out += "\xEF\xBF\xBD";
            }
        }
        ++at;
    }
    return out;
}

namespace {

// Only a regular file is read as an image: the open never waits (a FIFO with no writer would hold
// the host for ever), and a FIFO or a device found open is refused.
FILE* openImage(const QvString& path)
{
    FILE* file = QvDiskServer::fileOpen(path, "rb");
    if (file == QvDiskServer::s_invalidFile)
        return nullptr;
    // The open file is asked rather than the path, so that the file checked is the one that is
    // then read.
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        return file;
    std::fclose(file);
    return nullptr;
}

} // namespace

// Goes to the model's compressor, which exists only while endExportYMeshes() writes the model
// part; every caller has to run within that time.
void Qv3MFExport::text(const char* s)
{
    m_model->text(s, std::strlen(s));
}

// Opens the target and begins the package; the model is not written until endExportYMeshes(),
// which works from the meshes queued by addMesh(). Ids begin at 1 because a mesh group of 0 means
// that the mesh has no properties. Metadata and filaments set on the exporter are not reset here.
bool Qv3MFExport::startExportYMeshes(const QvString& path)
{
    m_textures.clear();
    m_meshes.clear();
    m_decoded.clear();
    m_nextId = 1;
    // With workers asked for, the file is written behind the composing too.
    m_file.setWriteBehind(m_workers > 0);
    if (!m_file.open(path))
        return false;
    m_zip = std::make_unique<QvZipWriter>(m_file, m_zipLimits);
    m_zip->storedEntry("[Content_Types].xml", s_contentTypes, std::strlen(s_contentTypes));
    return true;
}

// Gives a texture file its one resource however many meshes use it, matched by path. The first use
// takes an id and a part name and writes the texture2d element straight into the model, so this
// must run among the resources, between other elements and before the group that names the id. The
// image bytes follow later, in copyTexture().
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

using Array = Qv3MFExport::MeshSource::Array;

// Queues the mesh; its arrays are read when endExportYMeshes() runs. A false return concerns the
// texture alone: the mesh stays queued and is then written with its colours, if usable, or plain.
bool Qv3MFExport::writeYMesh(const QvArray<QvVector3f>& vertices, const QvArray<int>& faces,
                             const QvArray<QvVector2f>* uvs, const QvArray<uint32_t>* colours, const QvString& name,
                             const QvString& texturePath)
{
    // The arrays are captured by reference or pointer, not copied, and this function is called
    // again for each pass over the mesh. They must stay alive and unchanged until
    // endExportYMeshes() returns.
    const auto open = [&vertices, &faces, uvs, colours](const std::function<void(MeshSource&)>& use) {
        static const QvArray<QvVector2f> s_none;
        QvMeshSource::Held source(vertices, faces, uvs ? *uvs : s_none, colours);
        use(source);
        return true;
    };
    return addMesh(open, false, colours != nullptr, name, texturePath) == Written::ok;
}

// Puts a mesh at the end of the list with what is needed to open its source later. An image that
// cannot be used leaves the mesh in the list with ImageType::none, which makes survey() choose
// colours or no properties for it; the return value tells why.
Qv3MFExport::Written Qv3MFExport::addMesh(Open open, bool placed, bool useColours, const QvString& name,
                                          const QvString& texturePath)
{
    Mesh mesh{std::move(open), placed, useColours, name, texturePath, ImageType::none, nullptr};
    QvImage::Read read = QvImage::Read::ok;
    if (!texturePath.empty()) {
        // Packed only when the image libraries decode it whole, as a reader will have to.
        const char* valid = texturePath.getValidFilePath();
        // Decoded images are kept by path until the next export starts, failures included. A
        // hundred meshes with one texture decode it once, share the picture, and get the same
        // answer if it could not be read.
        auto [at, fresh] = m_decoded.try_emplace(valid ? valid : "");
        if (fresh) {
            auto image = std::make_shared<QvImage>();
            at->second = {QvImage::readFile(texturePath, *image), std::move(image)};
        }
        read = at->second.first;
        if (read == QvImage::Read::ok) {
            mesh.image = at->second.second->kind == QvImage::Kind::png ? ImageType::png : ImageType::jpeg;
            mesh.picture = at->second.second;
        }
    }
    m_meshes.push_back(std::move(mesh));
    if (texturePath.empty() || m_meshes.back().image != ImageType::none)
        return Written::ok;
    return read == QvImage::Read::cmyk ? Written::textureCmyk : Written::textureUnread;
}

// Opens the mesh's source afresh for one list and turns the outcome into the mesh's status. An
// open that fails, or never calls back, counts as a failed load whatever the list returned. An
// outOfRange set by the list's own load step is kept, since it says more than readFailed.
bool Qv3MFExport::pass(Mesh& mesh, const std::function<Pieces(MeshSource&)>& list)
{
    Pieces listed = Pieces::loadFailed;
    if (!mesh.open([&](MeshSource& source) { listed = list(source); }))
        listed = Pieces::loadFailed;
    if (listed == Pieces::loadFailed && mesh.status != Written::outOfRange)
        mesh.status = Written::readFailed;
    else if (listed == Pieces::failed)
        mesh.status = Written::failed;
    return listed == Pieces::done;
}

namespace {

// The triangles the writer keeps of n faces.
uint64_t keptTriangles(const int* faces, int n, int numVertices)
{
    uint64_t kept = 0;
    QvFace4::forEachTriangle(numVertices, faces, n, [&](int a, int b, int c) { kept += distinct(a, b, c); });
    return kept;
}

} // namespace

void Qv3MFExport::Extent::take(const QvVector3f* points, size_t n)
{
    bool bad = false;
    for (size_t i = 0; i < n; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const float v = points[i][axis];
            low[axis] = v < low[axis] ? v : low[axis];
            high[axis] = v > high[axis] ? v : high[axis];
            // True for infinities and for NaN, because a comparison with NaN is false. The
            // comparisons above leave the bounds as they were for a NaN, so this flag is the one
            // trace of it.
            bad |= !(std::fabs(v) <= FLT_MAX);
        }
    finite = finite && !bad;
}

void Qv3MFExport::Extent::take(const Extent& other)
{
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = other.low[axis] < low[axis] ? other.low[axis] : low[axis];
        high[axis] = other.high[axis] > high[axis] ? other.high[axis] : high[axis];
    }
    finite = finite && other.finite;
}

// Counts the triangles, then finds the extent, without holding the mesh. Each piece writes to its
// own slot and the slots are joined in order afterwards, so the threads share no running total.
bool Qv3MFExport::surveyPieces(MeshSource& source, Mesh& mesh, Extent& extent)
{
    const int numVertices = mesh.numVertices, numFaces = mesh.numFaces;
    const int threads = std::max(m_workers, 1);
    // One buffer for each thread, reused from piece to piece, so memory grows with the number of
    // threads and not with the mesh.
    std::vector<std::vector<int>> faceRoom(static_cast<size_t>(threads));
    std::vector<std::vector<QvVector3f>> pointRoom(static_cast<size_t>(threads));
    std::vector<uint64_t> triangles(pieceCount(numFaces, s_facesPerPiece), 0);
    if (!QvThreads::forEach(threads, triangles.size(), [&](size_t k, size_t thread) {
            const int first = static_cast<int>(k) * s_facesPerPiece, n = std::min(numFaces - first, s_facesPerPiece);
            std::vector<int>& faces = faceRoom[thread];
            faces.resize(4 * static_cast<size_t>(n));
            if (!source.readAt(Array::faces, first, n, faces.data()))
                return false;
            triangles[k] = keptTriangles(faces.data(), n, numVertices);
            return true;
        }))
        return false;
    for (uint64_t n : triangles)
        mesh.triangles += n;
    // A mesh with no triangles is left out of the file, so its points are not read and its extent
    // stays untouched.
    if (mesh.triangles == 0)
        return true;
    std::vector<Extent> pieces(pieceCount(numVertices, s_verticesPerPiece));
    if (!QvThreads::forEach(threads, pieces.size(), [&](size_t k, size_t thread) {
            const int first = static_cast<int>(k) * s_verticesPerPiece,
                      n = std::min(numVertices - first, s_verticesPerPiece);
            std::vector<QvVector3f>& points = pointRoom[thread];
            points.resize(static_cast<size_t>(n));
            if (!source.readAt(Array::points, first, n, points.data()))
                return false;
            // A source marked placed gives its points already transformed; placing them again
            // would apply the matrix twice.
            if (!mesh.placed)
                placePoints(points.data(), points.size());
            pieces[k].take(points.data(), points.size());
            return true;
        }))
        return false;
    for (const Extent& piece : pieces)
        extent.take(piece);
    return true;
}

// Finds the same counts and extent as surveyPieces(), for when a picture is drawn or triangles are
// painted. Both need a face's vertices at once, wherever they lie in the array, so the points are
// held whole here.
bool Qv3MFExport::surveyDrawn(MeshSource& source, Mesh& mesh, Extent& extent)
{
    // The points held, placed, and the colours the picture and the filaments take; the faces, and
    // their texture coordinates, read a batch at a time as the picture draws them and the colours
    // are weighed.
    const bool textured = mesh.corners == Corners::texture, coloured = mesh.corners == Corners::colour;
    QvIndexedMesh held;
    const auto place = [this](QvVector3f* points, size_t n) { placePoints(points, n); };
    if (!held.load(source, mesh.placed ? QvIndexedMesh::Place() : QvIndexedMesh::Place(place),
                   QvIndexedMesh::withPoints | (coloured ? QvIndexedMesh::withColours : 0u), m_workers))
        return false;
    const int threads = std::max(m_workers, 1);
    const size_t points = held.vertices.size();
    std::vector<Extent> pieces(pieceCount(mesh.numVertices, s_verticesPerPiece));
    QvThreads::forEach(threads, pieces.size(), [&](size_t k, size_t) {
        const size_t first = k * s_verticesPerPiece;
        pieces[k].take(held.vertices.data() + first, std::min<size_t>(s_verticesPerPiece, points - first));
        return true;
    });
    if (m_picture)
        m_picture->setVertices(held.vertices.data(), mesh.numVertices);
    const uint32_t* colours = coloured ? held.colours.data() : nullptr;
    const QvImage* texture = textured ? mesh.picture.get() : nullptr;
    const bool weigh = !m_choices.empty();
    // Batches of whole pieces give each piece its own slot in triangles. With pieces of 4 faces
    // and batches of 8, the piece at face 12 takes slot 3. With batches of 6, the pieces starting
    // at faces 4 and 6 would both take slot 1, and one count would be lost.
    constexpr int s_batch = static_cast<int>(QvSceneRender::s_batchFaces);
    static_assert(s_batch % s_facesPerPiece == 0, "a batch of whole pieces");
    std::vector<int> faces;
    std::vector<QvVector2f> uvs;
    std::vector<uint64_t> triangles(pieceCount(mesh.numFaces, s_facesPerPiece), 0);
    for (int batch = 0; batch < mesh.numFaces; batch += s_batch) {
        const int n = std::min(s_batch, mesh.numFaces - batch);
        faces.resize(4 * static_cast<size_t>(n));
        if (textured)
            uvs.resize(4 * static_cast<size_t>(n));
        if (!QvThreads::forEach(threads, pieceCount(n, s_facesPerPiece), [&](size_t k, size_t thread) {
                const int at = static_cast<int>(k) * s_facesPerPiece, count = std::min(n - at, s_facesPerPiece);
                int* pieceFaces = faces.data() + 4 * static_cast<size_t>(at);
                const QvVector2f* pieceUVs = textured ? uvs.data() + 4 * static_cast<size_t>(at) : nullptr;
                if (!source.readAt(Array::faces, batch + at, count, pieceFaces) ||
                    (textured &&
                     !source.readAt(Array::uvs, batch + at, count, uvs.data() + 4 * static_cast<size_t>(at))))
                    return false;
                triangles[static_cast<size_t>(batch + at) / s_facesPerPiece] =
                    keptTriangles(pieceFaces, count, mesh.numVertices);
                // Each thread adds to its own choice, so no lock is needed; endExportYMeshes()
                // makes one for each thread and joins them after the survey.
                if (weigh)
                    weighColours(m_choices[thread], m_areaUnit, held.vertices.data(), colours, texture, pieceFaces,
                                 pieceUVs, count, mesh.numVertices);
                return true;
            }))
            return false;
        // Drawn as written: its texture or colours, or neither.
        if (m_picture)
            m_picture->addFaces(faces.data(), n, colours, textured ? uvs.data() : nullptr, texture);
    }
    for (uint64_t t : triangles)
        mesh.triangles += t;
    for (const Extent& piece : pieces)
        extent.take(piece);
    // paint() looks the colours up again while the triangles are written, after this held mesh is
    // gone. They are moved out last, once nothing here uses the pointer into them.
    if (coloured && painting())
        mesh.colours = std::move(held.colours);
    return true;
}

// The square of the box's diagonal over 2^40. A triangle inside the box has sides no longer than
// the diagonal, so its area is at most half that square, or 2^39 units. For a box of 3 by 4 by 0
// the square is 25 and the unit 25 / 2^40.
double Qv3MFExport::areaUnit(const BBox& sceneBox)
{
    if (!sceneBox.isInitialized())
        return 1.0;
    const QvVector3f size = sceneBox.getMax() - sceneBox.getMin();
    const double d2 = static_cast<double>(size.x) * size.x + static_cast<double>(size.y) * size.y +
                      static_cast<double>(size.z) * size.z;
    // The lower bound keeps the unit above zero when the box is a single point, as the areas are
    // divided by it.
    return std::ldexp(std::max(d2, 1e-30), -40);
}

namespace {

// A held mesh's colour words and texture coordinates, when it has them as the package takes them.
const uint32_t* wordsOf(const QvIndexedMesh& mesh, bool colours)
{
    // One colour for each vertex or none at all: paintColour() looks colours up by vertex index.
    return colours && mesh.colours.size() == mesh.vertices.size() ? mesh.colours.data() : nullptr;
}

const QvVector2f* uvsOf(const QvIndexedMesh& mesh, const QvImage* texture)
{
    // Both arrays have four entries for each face, so equal sizes mean that 4 * k finds face k in
    // either one.
    return texture && mesh.uvs.size() == mesh.faces.size() ? mesh.uvs.data() : nullptr;
}

} // namespace

// The same weighing for a mesh held in memory. A texture without matching coordinates is passed as
// null, so that paintColour() falls back to the vertex colours, or to white.
void Qv3MFExport::weighMesh(QvColourChoice& choice, double areaUnit, const QvIndexedMesh& mesh, bool colours,
                            const QvImage* texture)
{
    const QvVector2f* uvs = uvsOf(mesh, texture);
    weighColours(choice, areaUnit, mesh.vertices.data(), wordsOf(mesh, colours), uvs ? texture : nullptr,
                 mesh.faces.data(), uvs, static_cast<int>(mesh.faces.size() / 4),
                 static_cast<int>(mesh.vertices.size()));
}

// Two colours for each face, one for each triangle it can give. Filaments must hold at least one
// colour, since the result is looked up by the nearest one's number.
std::vector<uint32_t> Qv3MFExport::paintedColours(const QvFilaments& filaments, const QvIndexedMesh& mesh, bool colours,
                                                  const QvImage* texture)
{
    const int numFaces = static_cast<int>(mesh.faces.size() / 4), numVertices = static_cast<int>(mesh.vertices.size());
    const uint32_t* words = wordsOf(mesh, colours);
    const QvVector2f* uvs = uvsOf(mesh, texture);
    std::vector<uint32_t> painted(2 * static_cast<size_t>(numFaces), 0);
    QvFace4::forEachTriangleCorners(numVertices, mesh.faces.data(), numFaces, [&](int k, int i, int j, int l) {
        const int* face = mesh.faces.data() + 4 * k;
        const QvFilaments::Mean mean =
            paintColour(words, uvs ? texture : nullptr, face, uvs ? uvs + 4 * k : nullptr, i, j, l);
        // A triangle whose last corner is the face's fourth goes to the second slot: face 5 fills
        // entries 10 and 11. A slot with no triangle keeps its 0.
        painted[2 * static_cast<size_t>(k) + (l == 3)] =
            filaments.colours()[static_cast<size_t>(filaments.nearest(mean))];
    });
    return painted;
}

void Qv3MFExport::weighColours(QvColourChoice& choice, double areaUnit, const QvVector3f* points,
                               const uint32_t* colours, const QvImage* texture, const int* faces, const QvVector2f* uvs,
                               int numFaces, int numVertices)
{
    QvFace4::forEachTriangleCorners(numVertices, faces, numFaces, [&](int k, int i, int j, int l) {
        const int* face = faces + 4 * k;
        if (!distinct(face[i], face[j], face[l]))
            return;
        const QvVector3f &a = points[face[i]], &b = points[face[j]], &c = points[face[l]];
        // Widened to double before subtracting, so that small triangles far from the origin keep
        // their edges' precision. Half the length of the edges' cross product is the area.
        const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y,
                     uz = static_cast<double>(b.z) - a.z, vx = static_cast<double>(c.x) - a.x,
                     vy = static_cast<double>(c.y) - a.y, vz = static_cast<double>(c.z) - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double units = 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz) / areaUnit;
        // A triangle's weight is at most 2^39 within the scene's box (one past it is not finite),
        // and at least one unit, so that a flat scene's colours still count.
        const uint64_t weight = units < 0x1p40 ? std::max<uint64_t>(1, static_cast<uint64_t>(units + 0.5)) : 1ull << 40;
        const QvFilaments::Mean m = paintColour(colours, texture, face, uvs ? uvs + 4 * k : nullptr, i, j, l);
        // The count cannot be zero: paintColour() takes at least the white it falls back to.
        choice.add(static_cast<double>(m.sum[0]) / m.count, static_cast<double>(m.sum[1]) / m.count,
                   static_cast<double>(m.sum[2]) / m.count, weight);
    });
}

// A triangle's colour as channel sums and a count, leaving the division to the caller. Weighing
// and painting both come here, so that the filaments are chosen from the same colours they are
// later matched to. A texture with coordinates goes before vertex colours, and those before white.
QvFilaments::Mean Qv3MFExport::paintColour(const uint32_t* colours, const QvImage* texture, const int* face,
                                           const QvVector2f* uvs, int i, int j, int l)
{
    QvFilaments::Mean mean = {{0, 0, 0}, 0};
    const auto take = [&mean](int r, int g, int b) {
        mean.sum[0] += r;
        mean.sum[1] += g;
        mean.sum[2] += b;
        ++mean.count;
    };
    if (texture && uvs) {
        const QvVector2f a = QvTexCoord::exported(uvs[i]), b = QvTexCoord::exported(uvs[j]),
                         c = QvTexCoord::exported(uvs[l]);
        // The centre is taken as a fourth sample beside the corners, so that a triangle whose
        // corners share a border colour still gets something of its inside.
        const QvVector2f centre(static_cast<float>((static_cast<double>(a.x) + b.x + c.x) / 3.0),
                                static_cast<float>((static_cast<double>(a.y) + b.y + c.y) / 3.0));
        for (const QvVector2f& at : {a, b, c, centre}) {
            const uint8_t* texel = texture->texel(at);
            take(texel[0], texel[1], texel[2]);
        }
    } else if (colours) {
        for (int corner : {i, j, l}) {
            const uint32_t w = colours[face[corner]];
            // Red, green and blue are the low three bytes, red highest; the top byte is ignored.
            // Corners of FF0000, 00FF00 and 0000FF sum to 255 in each channel with a count of 3, a
            // mean of 85.
            take((w >> 16) & 255, (w >> 8) & 255, w & 255);
        }
    } else {
        take(255, 255, 255);
    }
    return mean;
}

char* Qv3MFExport::paint(char* at, const Mesh& mesh, const int* face, const QvVector2f* uvs, int i, int j, int l) const
{
    const int filament = m_painted.nearest(paintColour(mesh.corners == Corners::colour ? mesh.colours.data() : nullptr,
                                                       mesh.corners == Corners::texture ? mesh.picture.get() : nullptr,
                                                       face, uvs, i, j, l));
    // The first filament is the object's own: its triangles go unpainted.
    if (filament == 0)
        return at;
    // The same code is written under both attribute names. s_maxPaint has room for codes of two
    // characters; longer ones would need it raised.
    const char* code = QvFilaments::code(filament);
    const size_t n = std::strlen(code);
    at = put(at, " slic3rpe:mmu_segmentation=\"");
    at = static_cast<char*>(std::memcpy(at, code, n)) + n;
    at = put(at, "\" paint_color=\"");
    at = static_cast<char*>(std::memcpy(at, code, n)) + n;
    return put(at, "\"");
}

// Settles what endExportYMeshes() needs before writing: the counts, the kind of properties, the
// triangles kept and the extent. The counts taken here set the lengths of the lists written later,
// so the source has to give the same mesh on every opening.
bool Qv3MFExport::survey(Mesh& mesh, Extent& extent)
{
    bool read = false;
    // The survey functions add to this count, so it has to start from zero.
    mesh.triangles = 0;
    const bool opened = mesh.open([&](MeshSource& source) {
        mesh.numVertices = source.count(Array::points);
        mesh.numFaces = source.count(Array::faces);
        // Texture coordinates are counted by face, four pairs to each, so they are compared with
        // the faces and not with the corners. A list of another length is left out, and the mesh
        // may then use its colours.
        const bool hasUVs = source.count(Array::uvs) > 0 && source.count(Array::uvs) == mesh.numFaces;
        mesh.corners = hasUVs && mesh.image != ImageType::none ? Corners::texture
                       : mesh.useColours && mesh.numVertices > 0 && source.count(Array::colours) == mesh.numVertices
                           ? Corners::colour
                           : Corners::none;
        // The triangles counted and the low corner found piece by piece on the workers, each
        // piece's figures kept apart and taken in order; with a picture, the mesh drawn too.
        read = m_picture || painting() ? surveyDrawn(source, mesh, extent) : surveyPieces(source, mesh, extent);
    });
    if (!opened || !read) {
        mesh.status = Written::readFailed;
        return false;
    }
    return true;
}

// Writes the property group a mesh's triangles point into and keeps its id in mesh.group, which
// stays 0 for a mesh without properties. Two meshes sharing one image, first in the file, give
// texture 1, group 2 and then group 3.
bool Qv3MFExport::writeGroups(Mesh& mesh)
{
    if (mesh.corners == Corners::texture) {
        const int textureId = texture(mesh.texturePath, mesh.image).id;
        mesh.group = m_nextId++;
        return pass(mesh, [&](MeshSource& source) { return writeTexCoords(source, mesh, textureId); });
    }
    if (mesh.corners == Corners::colour) {
        mesh.group = m_nextId++;
        return pass(mesh, [&](MeshSource& source) { return writeColours(source, mesh.numVertices, mesh.group); });
    }
    return true;
}

// One object from one or more meshes: all their vertices first, then all their triangles. The name
// must already be escaped, and defaultGroup is 0 for none. On false the elements are left open,
// which is acceptable because endExportYMeshes() then abandons the file.
bool Qv3MFExport::writeObject(const std::vector<Mesh*>& meshes, int id, const std::string& name, int defaultGroup)
{
    // A model, closed or not: the slicers load no other type (one refuses support, solidsupport,
    // surface and other alike, the whole package with them) and repair what is open.
    std::string head = "<object id=\"" + std::to_string(id) + "\" type=\"model\" name=\"" + name + "\"";
    if (defaultGroup)
        head += " pid=\"" + std::to_string(defaultGroup) + "\" pindex=\"0\"";
    text(head + ">\n<mesh>\n<vertices>\n");
    int64_t first = 0;
    for (Mesh* mesh : meshes) {
        // The triangles of a joined object count vertices from its start. With meshes of 8 and 4
        // vertices the second begins at 8, so its corner 2 is written as 10.
        mesh->firstVertex = static_cast<int>(first);
        first += mesh->numVertices;
        // The sum is kept in 64 bits and refused past INT32_MAX, because the triangles' indices
        // are ints.
        if (first > INT32_MAX || !pass(*mesh, [&](MeshSource& source) { return writeVertices(source, *mesh); }))
            return false;
    }
    text("</vertices>\n<triangles>\n");
    for (Mesh* mesh : meshes)
        if (!pass(*mesh, [&](MeshSource& source) { return writeTriangles(source, *mesh); }))
            return false;
    text("</triangles>\n</mesh>\n</object>\n");
    return true;
}

// Writes four coordinates for each face, a triangle's unused fourth included, so that corner c of
// face f is entry 4 * f + c and writeTriangles() needs no table.
Qv3MFExport::Pieces Qv3MFExport::writeTexCoords(MeshSource& source, Mesh& mesh, int textureId)
{
    const int numFaces = mesh.numFaces, group = mesh.group;
    text("<m:texture2dgroup id=\"" + std::to_string(group) + "\" texid=\"" + std::to_string(textureId) + "\">\n");
    const Pieces listed = m_model->pieces(
        pieceCount(numFaces, s_texturedFacesPerPiece), s_texturedFacesPerPiece * s_maxFaceTexCoords,
        s_texturedFacesPerPiece * 4 * sizeof(QvVector2f),
        [&](size_t piece, void* input) {
            const int first = static_cast<int>(piece) * s_texturedFacesPerPiece;
            const int n = std::min(numFaces - first, s_texturedFacesPerPiece);
            if (!source.read(Array::uvs, first, n, input))
                return false;
            const float* coords = static_cast<const float*>(input);
            bool bad = false;
            // Four pairs make eight floats for each face. A number that is not finite stops the
            // list; the status set here survives pass(), which would otherwise call it a failed
            // read.
            for (int i = 0; i < 8 * n; ++i)
                bad |= !(std::fabs(coords[i]) <= FLT_MAX);
            if (bad)
                mesh.status = Written::outOfRange;
            return !bad;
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
    // The end tag is missing unless every piece came through; the caller then fails and the file
    // is not kept.
    return listed;
}

// One entry for each vertex, in vertex order, so a triangle's property index is the vertex index
// within its own mesh, without the offset of a joined object.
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
            // Digits are taken four bits at a time from bit 20 down, so FF8040 is written in that
            // order and the word's top byte is dropped.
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

// Writes all the vertices, those no triangle uses too, so that the indices in the faces stay valid
// as they are.
Qv3MFExport::Pieces Qv3MFExport::writeVertices(MeshSource& source, const Mesh& mesh)
{
    // The vertices stream as the rest does, each piece placed as it is read: the triangles name
    // them by index only.
    const int numVertices = mesh.numVertices;
    const bool place = !mesh.placed;
    const QvVector3f origin = m_origin;
    return m_model->pieces(
        pieceCount(numVertices, s_verticesPerPiece), s_verticesPerPiece * s_maxVertex,
        s_verticesPerPiece * sizeof(QvVector3f),
        [&](size_t piece, void* input) {
            const int first = static_cast<int>(piece) * s_verticesPerPiece;
            const int n = std::min(numVertices - first, s_verticesPerPiece);
            if (!source.read(Array::points, first, n, input))
                return false;
            // The same placing as in the survey, which found the origin from placed points;
            // otherwise the origin taken off below would not be this mesh's low corner.
            if (place)
                placePoints(static_cast<QvVector3f*>(input), static_cast<size_t>(n));
            return true;
        },
        [=](size_t piece, const void* input, char* at) {
            const int first = static_cast<int>(piece) * s_verticesPerPiece;
            const int n = std::min(numVertices - first, s_verticesPerPiece);
            const QvVector3f* placed = static_cast<const QvVector3f*>(input);
            for (int i = 0; i < n; ++i) {
                // From the low corner, in float: a corner at it is written as exactly 0.
                at = put(at, "<vertex x=\"");
                at = putFloat(at, placed[i].x - origin.x);
                at = put(at, "\" y=\"");
                at = putFloat(at, placed[i].y - origin.y);
                at = put(at, "\" z=\"");
                at = putFloat(at, placed[i].z - origin.z);
                at = put(at, "\"/>\n");
            }
            return at;
        });
}

Qv3MFExport::Pieces Qv3MFExport::writeTriangles(MeshSource& source, const Mesh& mesh)
{
    // Readers take a triangle's p1, p2 and p3 only beside its own pid, though the object names it.
    struct Pid {
        // Wider than its longest text, seven characters and an int of up to 11, so that it can be
        // copied in one fixed-size move.
        char text[32];
        size_t length;
    } pid = {};
    const int group = mesh.group;
    if (group) {
        char* end = put(pid.text, "\" pid=\"");
        end = putInt(end, group);
        pid.length = static_cast<size_t>(end - pid.text);
    }
    const int numVertices = mesh.numVertices, numFaces = mesh.numFaces, base = mesh.firstVertex;
    const Corners corners = mesh.corners;
    const bool reversed = m_mirrored;
    // Painted, a textured mesh's faces come with their texture coordinates.
    const bool painted = !m_painted.empty(), withUVs = painted && corners == Corners::texture;
    // A piece's input holds the faces first, at the room of a full piece, then the texture
    // coordinates. The offset is the same for the last, shorter piece.
    const size_t uvsAt = s_facesPerPiece * 4 * sizeof(int);
    return m_model->pieces(
        pieceCount(numFaces, s_facesPerPiece), s_facesPerPiece * s_maxFaceTriangles,
        uvsAt + (withUVs ? s_facesPerPiece * 4 * sizeof(QvVector2f) : 0),
        [&](size_t piece, void* input) {
            const int first = static_cast<int>(piece) * s_facesPerPiece,
                      n = std::min(numFaces - first, s_facesPerPiece);
            return source.read(Array::faces, first, n, input) &&
                   (!withUVs || source.read(Array::uvs, first, n, static_cast<char*>(input) + uvsAt));
        },
        [=, this, &mesh](size_t piece, const void* input, char* at) {
            const int first = static_cast<int>(piece) * s_facesPerPiece;
            const int count = std::min(numFaces - first, s_facesPerPiece);
            const int* faces = static_cast<const int*>(input);
            const QvVector2f* uvs =
                withUVs ? reinterpret_cast<const QvVector2f*>(static_cast<const char*>(input) + uvsAt) : nullptr;
            QvFace4::forEachTriangleCorners(numVertices, faces, count, [&](int k, int i, int j, int l) {
                const int* face = faces + 4 * k;
                if (!distinct(face[i], face[j], face[l]))
                    return;
                // Outwards under a mirroring placement: the corners the other way round.
                if (reversed)
                    std::swap(j, l);
                // The number's closing quote is left to whatever comes next: the pid and
                // properties begin with it, and a triangle without them gets it below.
                at = putThree(at, "<triangle v1=\"", base + face[i], "\" v2=\"", base + face[j], "\" v3=\"",
                              base + face[l]);
                if (group) {
                    // Copies all 32 bytes but moves on by the text's length, so the next text
                    // overwrites the padding.
                    std::memcpy(at, pid.text, sizeof pid.text);
                    at += pid.length;
                }
                const auto properties = [&at](int p1, int p2, int p3) {
                    at = putThree(at, "\" p1=\"", p1, "\" p2=\"", p2, "\" p3=\"", p3);
                };
                // Texture coordinates are the face's corners in the group, four per face.
                const int corner = 4 * (first + k);
                // first + k is the face's number in the mesh. For face 3 with corners 0, 2 and 3
                // the base is 12 and the properties are 12, 14 and 15.
                if (corners == Corners::texture)
                    properties(corner + i, corner + j, corner + l);
                else if (corners == Corners::colour)
                    properties(face[i], face[j], face[l]);
                at = put(at, "\"");
                if (painted)
                    at = paint(at, mesh, face, uvs ? uvs + 4 * k : nullptr, i, j, l);
                at = put(at, "/>\n");
            });
            return at;
        });
}

// Copies the image file as it is, opened again from the declared path. The entry is ended even
// after a read error, so that the package writer is not left inside it; the false return then
// makes the export fail.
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
    // Asked before the file is closed, as a short read alone does not tell an error from the end
    // of the file.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    m_zip->endEntry(static_cast<uint32_t>(crc), size);
    return ok;
}

// Filled by the survey in endExportYMeshes(), so it is 0 for newly queued meshes. The meshes are
// kept after the export, and the count can be read then.
uint64_t Qv3MFExport::triangles() const
{
    uint64_t n = 0;
    for (const Mesh& mesh : m_meshes)
        n += mesh.triangles;
    return n;
}

// A Title in the metadata wins, even an empty one; otherwise it is the name of the first mesh with
// triangles. The text is not escaped yet.
std::string Qv3MFExport::title() const
{
    for (const auto& [name, value] : m_metadata)
        if (name == "Title")
            return value;
    for (const Mesh& mesh : m_meshes)
        if (mesh.triangles > 0)
            return mesh.name.c_str();
    return "";
}

// Composes the whole model part: metadata, property groups, objects and the build list. written
// must not be empty. items takes the ids of the objects built; sceneId is set only when the meshes
// are joined into one object, and its staying 0 tells the caller to write no parts list.
bool Qv3MFExport::writeModel(const std::vector<Mesh*>& written, std::vector<int>& items, int& sceneId)
{
    const auto metadata = [](const std::string& name, const std::string& value) {
        return "<metadata name=\"" + attribute(name.c_str()) + "\">" + attribute(value.c_str()) + "</metadata>\n";
    };
    std::string head = std::string(s_modelHead) + (m_painted.empty() ? "" : s_paintNamespace) + ">\n" +
                       metadata("Application", s_application) + metadata("Title", title());
    // The title is already in the head, from title(), and is passed over here so that it is not
    // written twice.
    for (const auto& [name, value] : m_metadata)
        if (name != "Title")
            head += metadata(name, value);
    text(head + "<resources>\n");
    // Every property group before the objects that name them.
    for (Mesh* mesh : written)
        if (!writeGroups(*mesh))
            return false;
    if (m_apart) {
        for (Mesh* mesh : written) {
            const int id = m_nextId++;
            if (!writeObject({mesh}, id, attribute(mesh->name.c_str()), mesh->group))
                return false;
            items.push_back(id);
        }
    } else {
        // If all meshes have a group, the first one's serves as the object's default; if none has,
        // there is no default; if only some have, a group of a single white is added. Triangles
        // with their own pid are not affected by the default.
        bool any = false, all = true;
        for (const Mesh* mesh : written) {
            any = any || mesh->group != 0;
            all = all && mesh->group != 0;
        }
        // The meshes without properties take the object's: white, where others have colours.
        int defaultGroup = all ? written[0]->group : 0;
        if (any && !all) {
            defaultGroup = m_nextId++;
            text("<m:colorgroup id=\"" + std::to_string(defaultGroup) +
                 "\">\n<m:color color=\"#FFFFFF\"/>\n</m:colorgroup>\n");
        }
        sceneId = m_nextId++;
        if (!writeObject(written, sceneId, attribute(title().c_str()), defaultGroup))
            return false;
        items.push_back(sceneId);
    }
    std::string tail = "</resources>\n<build>\n";
    for (int id : items)
        tail += "<item objectid=\"" + std::to_string(id) + "\"/>\n";
    text(tail + "</build>\n</model>\n");
    return true;
}

// A box given beforehand saves a pass over all the points. Otherwise every mesh is read, going on
// after a failure so that each unreadable mesh gets its status.
bool Qv3MFExport::sceneBox(BBox& box)
{
    box = m_sceneBox;
    if (box.isInitialized())
        return true;
    bool read = true;
    std::vector<QvVector3f> placed;
    for (Mesh& mesh : m_meshes) {
        bool whole = false;
        mesh.open([&](MeshSource& source) {
            whole = source.forEachPiece<QvVector3f>(Array::points, s_verticesPerPiece,
                                                    [&](const QvVector3f* points, int n) {
                                                        // The source's points are const, so they are copied
                                                        // before being placed; the buffer is reused.
                                                        placed.assign(points, points + n);
                                                        if (!mesh.placed)
                                                            placePoints(placed.data(), placed.size());
                                                        for (const QvVector3f& p : placed)
                                                            box.add(p);
                                                    });
        });
        if (!whole)
            mesh.status = Written::readFailed;
        read = read && whole;
    }
    return read;
}

// A null m_picture means no thumbnail, and survey() then takes the cheaper path unless painting
// needs the other. A picture that cannot be started does not fail the export.
void Qv3MFExport::startPicture(const BBox& box)
{
    m_picture.reset();
    if (m_thumbnail <= 0)
        return;
    m_picture = std::make_unique<QvSceneRender>();
    if (!m_picture->begin(m_thumbnail, box, m_workers))
        m_picture.reset();
}

void Qv3MFExport::relationships(const char* part, const std::string& entries)
{
    const std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                             entries + "</Relationships>\n";
    m_zip->storedEntry(part, rels.data(), rels.size());
}

void Qv3MFExport::writePackageRels()
{
    // The thumbnail, when the picture came out, named by the package's relationships.
    std::string entries = s_modelRel;
    QvImage thumbnail;
    std::vector<unsigned char> png;
    // The relationship is added only after the picture was finished, encoded and stored, so that
    // the package does not name a thumbnail it lacks.
    if (m_picture && m_picture->finish(thumbnail) && thumbnail.encodePng(png)) {
        m_zip->storedEntry(s_thumbnailPart, png.data(), png.size());
        entries += s_thumbnailRel;
    }
    relationships("_rels/.rels", entries);
}

void Qv3MFExport::writeTextureRels()
{
    if (m_textures.empty())
        return;
    std::string entries;
    // These Ids start from rel1 again: they have to be unique only within this part, not across
    // the package.
    for (size_t i = 0; i < m_textures.size(); ++i)
        entries += "<Relationship Target=\"/" + m_textures[i].part + "\" Id=\"rel" + std::to_string(i + 1) +
                   "\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dtexture\"/>";
    relationships("3D/_rels/3dmodel.model.rels", entries);
}

std::string Qv3MFExport::printerConfig() const
{
    // The printer's settings as the slicer keeps them in a project: opened as one, they replace
    // the user's, so only the extruders' count and colours, with the common nozzle and filament.
    std::string colours, nozzles, diameters;
    // One entry for each filament: two give "0.4,0.4" and "1.75,1.75", while the colours are
    // quoted and parted by semicolons.
    for (int k = 0; k < m_painted.count(); ++k) {
        const char* sep = k ? ";" : "";
        colours += sep + std::string("\"") + QvFilaments::hex(m_painted.colours()[static_cast<size_t>(k)]) + "\"";
        nozzles += std::string(k ? "," : "") + "0.4";
        diameters += std::string(k ? "," : "") + "1.75";
    }
    return "; extruder_colour = " + colours + "\n; filament_diameter = " + diameters +
           "\n; nozzle_diameter = " + nozzles + "\n";
}

// The ranges are inclusive and follow the order in which writeObject() wrote the triangles: meshes
// of 12 and 8 triangles give 0 to 11 and 12 to 19. meshes must hold none without triangles, or the
// last index would fall below the first.
std::string Qv3MFExport::partsConfig(const std::vector<Mesh*>& meshes, int id) const
{
    // Each mesh a named part of the one object, by the range of its triangles.
    std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n <object id=\"" + std::to_string(id) +
                         "\" instances_count=\"1\">\n";
    uint64_t first = 0;
    for (const Mesh* mesh : meshes) {
        config += "  <volume firstid=\"" + std::to_string(first) + "\" lastid=\"" +
                  std::to_string(first + mesh->triangles - 1) +
                  "\">\n   <metadata type=\"volume\" key=\"name\" value=\"" + attribute(mesh->name.c_str()) +
                  "\"/>\n  </volume>\n";
        first += mesh->triangles;
    }
    return config + " </object>\n</config>\n";
}

// Writes the package in two stages. The survey reads every mesh to find what the model's head and
// vertices depend on: origin, properties and filaments. Then the model, textures, relationships
// and settings are written. Returns false, leaving no new file, when a step fails or no mesh has a
// triangle.
bool Qv3MFExport::endExportYMeshes()
{
    if (!m_file.isOpen() || !m_zip)
        return false;
    // Every mesh once: its triangles, its extent, the picture.
    m_mirrored = m_useMatrix && m_matrix.mirrors();
    std::vector<Extent> extents(m_meshes.size());
    std::vector<Mesh*> written;
    bool ok = true;
    {
        // The survey's many short runs on workers kept for them, gone before the deflate's start.
        QvThreadPool pool(m_workers);
        // The box the picture is fitted to, and the unit of the areas that weigh the colours
        // filaments are chosen from: whole numbers, so that the threads' sums are the same.
        BBox box;
        if (m_thumbnail > 0 || m_chooseFilaments > 0)
            ok = sceneBox(box);
        startPicture(box);
        m_choices.clear();
        if (m_chooseFilaments > 0 && box.isInitialized()) {
            m_areaUnit = areaUnit(box);
            // One for each thread, matching the thread numbers surveyDrawn() uses as indices; at
            // least one when there are no workers.
            m_choices.resize(static_cast<size_t>(std::max(m_workers, 1)));
        }
        for (size_t k = 0; k < m_meshes.size(); ++k) {
            // survey() stands before the &&, so the remaining meshes are surveyed after a failure
            // and each gets its own status.
            ok = survey(m_meshes[k], extents[k]) && ok;
            if (m_meshes[k].triangles > 0)
                written.push_back(&m_meshes[k]);
        }
    }
    Extent scene;
    for (size_t k = 0; k < m_meshes.size(); ++k)
        if (m_meshes[k].triangles > 0)
            scene.take(extents[k]);
    const bool lowFound = std::isfinite(scene.low[0]) && std::isfinite(scene.low[1]) && std::isfinite(scene.low[2]);
    // With a matrix in use the scene is moved so that its low corner is at zero: with the corner
    // at (10, -5, 2), a vertex at (12, -5, 2) is written as 2, 0, 0. Without a matrix the
    // coordinates stay as they came.
    m_origin = m_useMatrix && lowFound ? QvVector3f(scene.low[0], scene.low[1], scene.low[2]) : QvVector3f(0, 0, 0);
    // Readers refuse a coordinate, as written (placed, less the origin), that is not a finite
    // number or lies past their limit.
    for (size_t k = 0; k < m_meshes.size(); ++k) {
        const Extent& e = extents[k];
        const auto fits = [&](int axis) {
            return std::fabs(e.low[axis] - m_origin[axis]) <= s_maxCoordinate &&
                   std::fabs(e.high[axis] - m_origin[axis]) <= s_maxCoordinate;
        };
        // All meshes are checked, not just up to the first that fails, so that the caller can name
        // each one at fault.
        if (m_meshes[k].triangles > 0 && !(e.finite && fits(0) && fits(1) && fits(2))) {
            m_meshes[k].status = Written::outOfRange;
            ok = false;
        }
    }
    m_painted = m_filaments;
    // Colours chosen from the scene take the place of the filaments given. The weights are whole
    // numbers, so joining the threads' choices gives the same sums however the pieces were shared
    // out.
    if (!m_choices.empty()) {
        for (size_t t = 1; t < m_choices.size(); ++t)
            m_choices[0].add(m_choices[t]);
        m_painted = QvFilaments(m_choices[0].choose(m_chooseFilaments));
        m_choices.clear();
    }

    std::vector<int> items;
    int sceneId = 0;
    if (ok && !written.empty()) {
        m_zip->beginEntry(s_modelPart, QvZipWriter::Method::deflated);
        QvZipWriter& zip = *m_zip;
        m_model =
            std::make_unique<QvParallelDeflate>(s_modelLevel, s_modelHistoryBits, m_workers,
                                                [&zip](const unsigned char* bytes, size_t n) { zip.data(bytes, n); });
        ok = writeModel(written, items, sceneId);
        // finish() comes first in the condition so that it runs even after a failed writeModel():
        // the checksum and size below are read after it, and the zip entry has to be closed.
        ok = m_model->finish() && ok;
        m_zip->endEntry(m_model->crc(), m_model->size());
        m_model.reset();
    }
    if (ok && !written.empty()) {
        // The list of textures is filled while the model's groups are written, so the images can
        // only be copied after it.
        for (const Texture& t : m_textures)
            ok = copyTexture(t) && ok;
        writeTextureRels();
        writePackageRels();
        if (sceneId) {
            const std::string config = partsConfig(written, sceneId);
            m_zip->storedEntry(s_partsConfig, config.data(), config.size());
        }
        if (m_filamentConfig && !m_painted.empty()) {
            const std::string config = printerConfig();
            m_zip->storedEntry(s_printerConfig, config.data(), config.size());
        }
    }
    // The package is ended and its writer let go before the file is committed or abandoned,
    // because the writer puts its bytes into m_file.
    m_zip->finish();
    m_zip.reset();
    m_textures.clear();
    m_picture.reset();
    // Swapping with an empty vector gives the memory back, which clear() need not do. The meshes
    // themselves stay, for their statuses and triangle counts.
    for (Mesh& mesh : m_meshes)
        std::vector<uint32_t>().swap(mesh.colours);
    if (!ok || written.empty()) {
        m_file.abandon();
        return false;
    }
    return m_file.commit();
}
