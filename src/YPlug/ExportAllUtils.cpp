// ExportAllUtils: declaring the mesh files of an export.
#include "ExportAllUtils.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Qv3MFExport.h"
#include "QvAssert.h"
#include "QvDiskServerLinux.h"
#include "QvLogServer.h"
#include "QvOrvIO.h"
#include "QvOrvSource.h"
#include "QvOutputFile.h"
#include "QvSTLExport.h"
#include "QvSceneRender.h"
#include "QvThreadPool.h"
#include "QvVRMLExport.h"
#include "STLPlugin_Impl.h"

QvArray<QvString> ExportAllUtils::m_OrvFileNames;
QvArray<QvString> ExportAllUtils::m_textureFileNames;
QvArray<char> ExportAllUtils::m_OrvFileVisibility;

QvArray<QvString>& getDeclaredOrvFileNames()
{
    return ExportAllUtils::m_OrvFileNames;
}
QvArray<QvString>& getDeclaredTextureFileNames()
{
    return ExportAllUtils::m_textureFileNames;
}
QvArray<char>& getDeclaredOrvFileVisibility()
{
    return ExportAllUtils::m_OrvFileVisibility;
}
QvMeshStages& getDeclaredMeshStages()
{
    static QvMeshStages stages;
    return stages;
}

float ExportAllUtils::startDeclareOrvFiles()
{
    QvLogServer::printLine("StartDeclareOrvFiles called.");
    m_OrvFileNames.clear();
    m_textureFileNames.clear();
    m_OrvFileVisibility.clear();
    return 0.0f;
}

float ExportAllUtils::addOneOrvFile(const char* text)
{
    QvLogServer::printLine("AddOneOrvFile called : %s", text);
    // Reserve first so that a failed allocation leaves the lists of equal length.
    m_OrvFileNames.reserve(m_OrvFileNames.size() + 1);
    m_textureFileNames.reserve(m_textureFileNames.size() + 1);
    m_OrvFileVisibility.reserve(m_OrvFileVisibility.size() + 1);
    QvString name(text);
    QvString texture(text);
    m_OrvFileNames.push_back(std::move(name));
    m_textureFileNames.push_back(std::move(texture));
    m_OrvFileVisibility.push_back(1);
    return 0.0f;
}

float ExportAllUtils::setTextureFileNameForLastOrv(const char* text)
{
    QvLogServer::printLine("SetTextureFileNameForLastOrv called : %s", text);
    if (!m_textureFileNames.empty())
        m_textureFileNames.back().set(text);
    return 0.0f;
}

float ExportAllUtils::declareLastOrvInvisible()
{
    QvLogServer::printLine("DeclareLastOrvInvisible called");
    if (!m_OrvFileVisibility.empty())
        m_OrvFileVisibility.back() = 0;
    return 0.0f;
}

float ExportAllUtils::endDeclareOrvFiles()
{
    QvLogServer::printLine("EndDeclareOrvFiles called.");
    return 0.0f;
}

float ExportAllUtils::deleteDeclaredOrvFiles()
{
    QvLogServer::printLine("DeleteDeclaredOrvFiles called.");
    for (const QvString& name : m_OrvFileNames)
        QvDiskServer::deleteFile(name);
    return 0.0f;
}

BBox computeAllOrvFilesBBox()
{
    // Each file's points are added as they stream in: the box of reading them whole, without
    // the memory.
    BBox box;
    const QvArray<QvString>& names = getDeclaredOrvFileNames();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        QvOrvIO io;
        io.addVertexBlocToBBox(names[i], box);
    }
    return box;
}

void addVerticesToBBox(BBox& box, const QvArray<QvVector3f>& vertices)
{
    for (int i = 0; i < static_cast<int>(vertices.size()); ++i)
        box.add(vertices[i]);
}

void getVerticesBBox(BBox& box, const QvArray<QvVector3f>& vertices)
{
    box.clear();
    addVerticesToBBox(box, vertices);
}

void buildMatrix(QvMatrix4f& m, float height, const BBox& box)
{
    const float dx = box.m_max.x - box.m_min.x;
    const float dy = box.m_max.y - box.m_min.y;
    const float dz = box.m_max.z - box.m_min.z;
    const QvVector3f c = box.getCenter();
    if (-1e-5f < dy && dy < 1e-5f) {
        m.setIdentity();
        return;
    }
    const float s = height / dy;
    m.setScale(QvVector3f(s, s, s), c);
    const QvVector3f t(s * 0.5f * dx - c.x, s * 0.5f * dy - c.y, s * 0.5f * dz - c.z);
    m.multLeftByTranslate(t);
}

void buildMatrix(QvMatrix4f& m, float height, bool, bool, bool, bool, const BBox& box)
{
    buildMatrix(m, height, box);
}

void buildMatrix(QvMatrix4f& m, float height, int code, const BBox& box)
{
    buildMatrix(m, height, (code & 1) != 0, (code & 2) != 0, (code & 4) != 0, (code & 8) != 0, box);
}

QvMatrix4f turnToZUp(const QvMatrix4f& m, const BBox& box)
{
    // The placed box's Z extent becomes the new Y extent, mirrored: moving by its two ends keeps
    // the box where it was.
    float shift = 0.0f;
    if (box.isInitialized()) {
        const float a = m.multVec3f(box.m_min).z;
        const float b = m.multVec3f(box.m_max).z;
        shift = a + b;
    }
    // Rows: x stays, y' = shift - z, z' = y.
    return QvMatrix4f(m[0], m[4], m[8], m[12], -m[2], -m[6], -m[10], shift - m[14], m[1], m[5], m[9], m[13], m[3], m[7],
                      m[11], m[15]);
}

QvMatrix4f placementMatrix(bool zUp, BBox* placedBox)
{
    const BBox box = computeAllOrvFilesBBox();
    QvMatrix4f m;
    m.setIdentity();
    buildMatrix(m, static_cast<float>(STLPlugin_Impl::s_declaredHeight), box);
    if (zUp)
        m = turnToZUp(m, box);
    STLPlugin_Impl::s_placementMirrors = m.mirrors();
    if (placedBox) {
        placedBox->clear();
        if (box.isInitialized())
            for (int corner = 0; corner < 8; ++corner)
                placedBox->add(m.multVec3f(QvVector3f(corner & 1 ? box.m_max.x : box.m_min.x,
                                                      corner & 2 ? box.m_max.y : box.m_min.y,
                                                      corner & 4 ? box.m_max.z : box.m_min.z)));
    }
    return m;
}

namespace {

// One export's start: its log lines, and its writer, placed by the declared files' matrix. The
// module pointer names the writer for the length of the export only, however it ends, so no
// writer is ever left behind for a later export to destroy.
template <class Writer>
class ExportScope {
public:
    ExportScope(Writer*& module, const char* entry, const char* text, bool zUp = false) : m_module(module)
    {
        QvLogServer::printLine("%s called : compAllBBox + buildMatrix + writeAllYMesh", entry);
        QvLogServer::printLine(" -> %s", text);
        m_module = m_writer.get();
        m_writer->m_matrix = placementMatrix(zUp, &m_placedBox);
        m_writer->m_useMatrix = true;
        m_writer->m_workers = STLPlugin_Impl::exportWorkers(Writer::s_workersThatPay);
    }
    ~ExportScope() { m_module = nullptr; }
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

    Writer& writer() { return *m_writer; }
    // The declared files' common box, placed.
    const BBox& placedBox() const { return m_placedBox; }

private:
    BBox m_placedBox;
    Writer*& m_module;
    std::unique_ptr<Writer> m_writer = std::make_unique<Writer>();
};

// A declared file read whole, placed by place, through the declared stages; false, and the log
// says why, when it cannot be read whole or a stage refuses it.
bool throughStages(QvOrvSource& source, const QvString& name, const QvIndexedMesh::Place& place, bool attributes,
                   int workers, QvIndexedMesh& mesh)
{
    if (!mesh.load(source, place, attributes ? QvIndexedMesh::withAll : QvIndexedMesh::shape, workers)) {
        QvLogServer::printLine("ExportAllUtils: %s could not be read whole", name.c_str());
        return false;
    }
    if (!getDeclaredMeshStages().apply(mesh, workers)) {
        QvLogServer::printLine("ExportAllUtils: %s is left out: a mesh stage could not take it", name.c_str());
        return false;
    }
    return true;
}

// One declared file to the writer through write(source): as it is read when no stage is declared;
// otherwise read whole, placed as the writer places, through the stages, and given to the writer
// as placed. A file that cannot be read whole or that a stage refuses is left out.
template <class Writer, class Write>
void writeThroughStages(Writer& writer, QvOrvSource& source, const QvString& name, bool attributes, Write write)
{
    if (getDeclaredMeshStages().empty()) {
        write(static_cast<QvMeshSource&>(source));
        return;
    }
    QvIndexedMesh mesh;
    const auto place = [&writer](QvVector3f* points, size_t n) { writer.placePoints(points, n); };
    if (!throughStages(source, name, place, attributes, writer.m_workers, mesh))
        return;
    QvMeshSource::Held held = mesh.source();
    writer.m_useMatrix = false;
    write(static_cast<QvMeshSource&>(held));
    writer.m_useMatrix = true;
}

// A declared file as the 3MF writer opens it for each of its passes: the file, opened once and
// read again from the start for each pass, or, with stages declared, the mesh they leave, read
// once and held until the package is written. Empty when the file cannot be read.
Qv3MFExport::Open openFor3MF(const QvString& name, const Qv3MFExport& writer, bool& placed)
{
    placed = false;
    auto source = std::make_shared<QvOrvSource>();
    if (!source->open(name))
        return nullptr;
    if (getDeclaredMeshStages().empty())
        return [source](const std::function<void(QvMeshSource&)>& use) {
            use(*source);
            return true;
        };
    auto mesh = std::make_shared<QvIndexedMesh>();
    const auto place = [&writer](QvVector3f* points, size_t n) { writer.placePoints(points, n); };
    if (!throughStages(*source, name, place, true, writer.m_workers, *mesh))
        return nullptr;
    placed = true;
    return [mesh](const std::function<void(QvMeshSource&)>& use) {
        QvMeshSource::Held held = mesh->source();
        use(held);
        return true;
    };
}

} // namespace

float ExportAllUtils::exportSTLAllDeclaredOrv(const char* text)
{
    ExportScope<QvSTLExport> scope(STLPlugin_Impl::s_stlExporter, "ExportSTLAllDeclaredOrv", text,
                                   STLPlugin_Impl::s_upAxisZ);
    QvSTLExport& writer = scope.writer();
    writer.startExportYMeshes(QvString(text), STLPlugin_Impl::s_binarySTLExport);

    // Each file is read in pieces, its points placed as they are read and its triangles written
    // as its faces are: what reading both arrays and writeYMesh would write, without holding the
    // file's arrays.
    const QvArray<QvString>& names = getDeclaredOrvFileNames();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        QvOrvSource source;
        if (source.openPointsAndFaces(names[i]))
            writeThroughStages(writer, source, names[i], false, [&](QvMeshSource& mesh) { writer.writeYMesh(mesh); });
    }
    return writer.endExportYMeshes() ? 0.0f : -1.0f;
}

float ExportAllUtils::exportVRMLAllDeclaredOrv(const char* text)
{
    ExportScope<QvVRMLExport> scope(STLPlugin_Impl::s_vrmlExporter, "ExportVRMLAllDeclaredOrv", text);
    QvVRMLExport& writer = scope.writer();
    writer.startExportYMeshes(QvString(text));
    // Each file is read in pieces as its lists need them; a file the readers refuse, or one
    // that fails part-way (changed under the export), contributes nothing.
    const QvArray<QvString>& names = getDeclaredOrvFileNames();
    const QvArray<QvString>& textures = getDeclaredTextureFileNames();
    QV_ASSERT(textures.size() == names.size(), "ExportAllUtils: the declared file and texture lists differ in length");
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        QvOrvSource source;
        if (!source.open(names[i]) || source.count(QvMeshSource::Array::faces) == 0)
            continue;
        QvString texture = textures[i];
        QvDiskServer::removePathFromFilename(texture);
        writeThroughStages(writer, source, names[i], true, [&](QvMeshSource& mesh) {
            if (mesh.count(QvMeshSource::Array::faces) > 0)
                writer.writeYMesh(mesh, texture, STLPlugin_Impl::s_exportVertexColors);
        });
    }
    return writer.endExportYMeshes() ? 0.0f : -1.0f;
}

float ExportAllUtils::export3MFAllDeclaredOrv(const char* text)
{
    ExportScope<Qv3MFExport> scope(STLPlugin_Impl::s_3mfExporter, "Export3MFAllDeclaredOrv", text, true);
    Qv3MFExport& writer = scope.writer();
    writer.m_apart = STLPlugin_Impl::s_objectsApart;
    writer.m_sceneBox = scope.placedBox();
    writer.m_thumbnail = STLPlugin_Impl::s_thumbnail ? QvSceneRender::s_thumbnailSize : 0;
    writer.m_metadata = STLPlugin_Impl::s_metadata;
    writer.m_filaments = STLPlugin_Impl::s_filaments;
    writer.m_chooseFilaments = STLPlugin_Impl::s_chooseFilaments;
    writer.m_filamentConfig = STLPlugin_Impl::s_filamentConfig;
    if (!writer.startExportYMeshes(QvString(text)))
        return -1.0f;
    // Each file is read in passes as the package needs it; a file the readers refuse contributes
    // nothing.
    const QvArray<QvString>& names = getDeclaredOrvFileNames();
    const QvArray<QvString>& textures = getDeclaredTextureFileNames();
    QV_ASSERT(textures.size() == names.size(), "ExportAllUtils: the declared file and texture lists differ in length");
    std::vector<int> added;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        bool placed = false;
        Qv3MFExport::Open open = openFor3MF(names[i], writer, placed);
        if (!open)
            continue;
        const Qv3MFExport::Written texture =
            writer.addMesh(std::move(open), placed, STLPlugin_Impl::s_exportVertexColors,
                           Qv3MFExport::objectName(names[i]), textures[i]);
        if (texture == Qv3MFExport::Written::textureUnread)
            QvLogServer::printLine("Export3MFAllDeclaredOrv: cannot read the texture %s; %s is written without it",
                                   textures[i].c_str(), names[i].c_str());
        else if (texture == Qv3MFExport::Written::textureCmyk)
            QvLogServer::printLine("Export3MFAllDeclaredOrv: the texture %s is a CMYK JPEG, which 3MF does not allow; "
                                   "%s is written without it",
                                   textures[i].c_str(), names[i].c_str());
        added.push_back(i);
    }
    const bool written = writer.endExportYMeshes();
    for (size_t k = 0; k < added.size(); ++k) {
        const char* name = names[added[k]].c_str();
        if (writer.status(k) == Qv3MFExport::Written::readFailed)
            QvLogServer::printLine("Export3MFAllDeclaredOrv: %s could not be read whole", name);
        else if (writer.status(k) == Qv3MFExport::Written::failed)
            QvLogServer::printLine("Export3MFAllDeclaredOrv: %s could not be written", name);
        else if (writer.status(k) == Qv3MFExport::Written::outOfRange)
            QvLogServer::printLine("Export3MFAllDeclaredOrv: %s has coordinates that are not finite numbers, or "
                                   "farther than 1e9 mm, once placed; no package is made",
                                   name);
    }
    if (!written && writer.triangles() == 0)
        QvLogServer::printLine("Export3MFAllDeclaredOrv: no triangle to write; no package is made");
    if (written && !writer.painted().empty()) {
        std::string colours;
        for (uint32_t c : writer.painted().colours())
            colours += " " + QvFilaments::hex(c);
        QvLogServer::printLine("Export3MFAllDeclaredOrv: triangles painted with the filaments%s", colours.c_str());
    }
    return written ? 0.0f : -1.0f;
}

float ExportAllUtils::exportPreviewAllDeclaredOrv(const char* text, double value)
{
    QvLogServer::printLine("ExportPreviewAllDeclaredOrv called : %s %f", text ? text : "", value);
    if (!text || !*text || !(value >= 0.0 && value <= QvSceneRender::s_maxSize) || value != static_cast<int>(value))
        return -1.0f;
    const int size = value == 0.0 ? QvSceneRender::s_previewSize : static_cast<int>(value);
    // The scene as the 3MF package holds it: placed, Z up, through the declared stages.
    BBox box;
    const QvMatrix4f matrix = placementMatrix(true, &box);
    const int workers = STLPlugin_Impl::exportWorkers(0);
    QvThreadPool pool(workers);
    QvSceneRender picture;
    if (!picture.begin(size, box, workers))
        return -1.0f;
    const QvArray<QvString>& names = getDeclaredOrvFileNames();
    const QvArray<QvString>& textures = getDeclaredTextureFileNames();
    const auto place = [&matrix](QvVector3f* points, size_t n) { matrix.multVec3f(points, points, n); };
    std::map<std::string, std::unique_ptr<QvImage>> decoded;
    // Each declared mesh as the package holds it, with the texture it is drawn with.
    const auto forEachMesh = [&](const std::function<void(const QvIndexedMesh&, const QvImage*)>& use) {
        for (size_t i = 0; i < names.size(); ++i) {
            QvOrvSource source;
            QvIndexedMesh mesh;
            if (!source.open(names[i]) || !throughStages(source, names[i], place, true, workers, mesh) ||
                mesh.faces.empty())
                continue;
            const char* valid = textures[i].getValidFilePath();
            std::unique_ptr<QvImage>& texture = decoded[valid ? valid : ""];
            if (!texture && valid && *valid) {
                texture = std::make_unique<QvImage>();
                if (QvImage::readFile(textures[i], *texture) != QvImage::Read::ok)
                    texture->rgba.clear();
            }
            use(mesh, texture && !texture->rgba.empty() ? texture.get() : nullptr);
        }
    };
    const bool colours = STLPlugin_Impl::s_exportVertexColors;
    // Painted, the scene shows the filaments the package would print it with.
    QvFilaments filaments = STLPlugin_Impl::s_filaments;
    if (STLPlugin_Impl::s_chooseFilaments > 0) {
        QvColourChoice choice;
        const double unit = Qv3MFExport::areaUnit(box);
        forEachMesh([&](const QvIndexedMesh& mesh, const QvImage* texture) {
            Qv3MFExport::weighMesh(choice, unit, mesh, colours, texture);
        });
        filaments = QvFilaments(choice.choose(STLPlugin_Impl::s_chooseFilaments));
    }
    bool drawn = false;
    forEachMesh([&](const QvIndexedMesh& mesh, const QvImage* texture) {
        if (!filaments.empty()) {
            const std::vector<uint32_t> painted = Qv3MFExport::paintedColours(filaments, mesh, colours, texture);
            drawn = picture.addPaintedMesh(mesh, painted.data()) || drawn;
        } else {
            drawn = picture.addMesh(mesh, colours, texture) || drawn;
        }
    });
    QvImage image;
    std::vector<unsigned char> png;
    if (!drawn || !picture.finish(image) || !image.encodePng(png))
        return -1.0f;
    QvOutputFile file;
    if (!file.open(QvString(text)))
        return -1.0f;
    file.write(png.data(), png.size());
    return file.commit() ? 0.0f : -1.0f;
}
