// ExportFuzz: the STL and VRML exports, through their entry points, over arbitrary mesh files.
//
// The first bytes choose the export: byte 0 the format (bits 0-1: binary STL, ASCII STL, VRML),
// the vertex colours (bit 2), the number of files (bits 3-4, 1 to 3) and worker threads (bit 5:
// the export is written again with 3 workers and must come out byte for byte the same, the 3MF
// package too); bytes 1-4 the height
// as a float, negative, zero and non-finite ones included. The rest is split evenly into the files. Beyond the
// sanitizers it aborts when an export fails although its output folder is writable, or writes a binary file whose size
// does not match its triangle count. Each file's mesh is also repaired as it is read, on the calling thread and on
// workers alike, and where the repair promises it the result must be closed, manifold and wound one way.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "QvFace4.h"
#include "QvIndexedMesh.h"
#include "QvLogServer.h"
#include "QvMeshCheck.h"
#include "QvMeshRepair.h"
#include "QvOrvSource.h"
#include "QvString.h"
#include "STLPlugin.h"

namespace {

std::string s_dir;

using QvFuzz::check;

float call(QvEntryPoint entry, const std::string& text, double value = 0.0)
{
    std::string copy = text;
    char* hostData[16] = {};
    return entry(copy.data(), value, nullptr, 0, nullptr, 0, hostData);
}

// Whether the 3MF export said that a mesh's placed coordinates are past what readers take.
bool s_outOfRange = false;

void watchLogLine(const char* line)
{
    s_outOfRange = s_outOfRange || std::strstr(line, "not finite numbers, or farther than 1e9 mm") != nullptr;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The export written again with workers, beside written, which it must match byte for byte.
void checkSameWithWorkers(QvEntryPoint exporter, const std::string& written)
{
    const std::string threaded = written + "-workers";
    call(DeclareWorkerThreads, "", 3);
    check(call(exporter, threaded) == 0.0f, "an export with workers failed");
    call(DeclareWorkerThreads, "", 0);
    check(QvFuzz::sameBytes(written, threaded), "the workers changed the output");
    unlink(threaded.c_str());
}

// Whether a 3MF package of the files has a triangle to hold: a file its reader takes, with a face
// of three distinct corners among its vertices.
bool anyTriangle(int files)
{
    for (int i = 0; i < files; ++i) {
        QvOrvSource source;
        if (!source.open(QvString((s_dir + "/mesh" + std::to_string(i) + ".orv").c_str())))
            continue;
        const int vertices = source.count(QvMeshSource::Array::points);
        bool found = false;
        source.forEachPiece<int>(QvMeshSource::Array::faces, 8192, [&](const int* faces, int n) {
            QvFace4::forEachTriangle(vertices, faces, n,
                                     [&](int a, int b, int c) { found = found || (a != b && b != c && a != c); });
        });
        if (found)
            return true;
    }
    return false;
}

// The repair of the file's mesh: the same bytes whatever the workers, only triangles of vertices it has, and, for a
// mesh whose edges the check finds each used by at most two triangles wound one way, without degenerate triangles,
// and with no two corners at one place (nothing joined by position), a closed manifold wound one way.
void checkRepair(const std::string& path)
{
    QvOrvSource source;
    QvIndexedMesh mesh;
    if (!source.open(QvString(path.c_str())) || !mesh.load(source, nullptr, QvIndexedMesh::withAll))
        return;
    QvMeshCheck checker;
    QvMeshCheck::Figures before, after;
    if (!checker.check(mesh, before))
        return;
    const QvIndexedMesh read = mesh;
    QvIndexedMesh threaded = mesh;
    QvMeshRepair::Counts counts, threadedCounts;
    check(QvMeshRepair(0).repair(mesh, counts) && QvMeshRepair(3).repair(threaded, threadedCounts), "a repair failed");
    // Bits, not values: a coordinate may be NaN.
    check(threaded.faces == mesh.faces && threaded.vertices.size() == mesh.vertices.size() &&
              (mesh.vertices.empty() || std::memcmp(threaded.vertices.data(), mesh.vertices.data(),
                                                    mesh.vertices.size() * sizeof(QvVector3f)) == 0) &&
              threadedCounts.added == counts.added,
          "the workers changed the repair");
    // A mesh kept as it is keeps whatever it had; one changed keeps only what the writers take.
    if (mesh.faces != read.faces || mesh.vertices.size() != read.vertices.size()) {
        check(mesh.uvs.empty() || mesh.uvs.size() == mesh.faces.size(), "texture coordinates not one UV4 a face");
        check(mesh.colours.empty() || mesh.colours.size() == mesh.vertices.size(), "colours not one a vertex");
    }
    check(checker.check(mesh, after), "the repaired mesh cannot be checked");
    if (before.nonManifoldEdges == 0 && before.flippedEdges == 0 && before.degenerateTriangles == 0 &&
        counts.welded == 0) {
        check(after.openEdges == 0, "a repaired mesh is open");
        check(after.nonManifoldEdges == 0, "a repaired mesh has non-manifold edges");
        check(after.flippedEdges == 0, "a repaired mesh has flipped edges");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_dir = QvFuzz::makeScratchFolder("/tmp", "qv-export-fuzz");
    QvLogServer::setObserver(&watchLogLine);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int format = data[0] & 3;
    const bool colours = (data[0] & 4) != 0;
    const int files = 1 + ((data[0] >> 3) & 3) % 3;
    const bool workers = (data[0] & 32) != 0;
    // The package painted with given filaments, or with filaments chosen from the scene.
    const int paint = data[0] >> 6;
    float height;
    std::memcpy(&height, data + 1, 4);
    data += 5;
    size -= 5;

    call(StartDeclareOrvFiles, "");
    const size_t part = size / static_cast<size_t>(files);
    for (int i = 0; i < files; ++i) {
        const std::string path = s_dir + "/mesh" + std::to_string(i) + ".orv";
        const size_t length = i + 1 == files ? size - part * static_cast<size_t>(i) : part;
        check(writeFile(path, data + part * static_cast<size_t>(i), length), "cannot write the input");
        call(AddOneOrvFile, path);
        call(SetTextureFileNameForLastOrv, i == 1 ? "" : "tex/skin \"" + std::to_string(i) + "\".png");
    }
    for (int i = 0; i < files; ++i)
        checkRepair(s_dir + "/mesh" + std::to_string(i) + ".orv");
    call(DeclareBinaryOrASCII, format == 0 ? "binary" : "ascii");
    call(DeclareExportVertexColors, colours ? "yes" : "no");
    call(DeclareHeight, "", height);
    call(DeclareWorkerThreads, "", 0);

    const std::string out = s_dir + "/out";
    const QvEntryPoint exporter = format >= 2 ? ExportVRMLAllDeclaredOrv : ExportSTLAllDeclaredOrv;
    const float result = call(exporter, out);
    check(result == 0.0f, "an export into a writable folder failed");
    if (workers)
        checkSameWithWorkers(exporter, out);
    struct stat info;
    check(stat(out.c_str(), &info) == 0, "no output file");
    // A binary STL's triangle count, read once for both checks below.
    uint32_t count = 0;
    if (format == 0) {
        FILE* f = std::fopen(out.c_str(), "rb");
        unsigned char head[84];
        check(f && std::fread(head, 1, 84, f) == 84, "binary head");
        std::fclose(f);
        std::memcpy(&count, head + 80, 4);
        check(static_cast<uint64_t>(info.st_size) == 84 + 50ull * count, "binary size and count disagree");
    }
    {
        // The print check of the same meshes: its block alone is written, and it counts the
        // triangles the export wrote, for the scene and file by file.
        char block[36];
        std::memset(block, 0x5A, sizeof block);
        char* hostData[16] = {};
        const float scene = CheckAllDeclaredOrv(nullptr, 0, block, 32, nullptr, 0, hostData);
        check(scene == 1.0f || scene == 0.0f || scene == -1.0f, "check result");
        check(std::memcmp(block + 32, "\x5A\x5A\x5A\x5A", 4) == 0, "the check wrote past its block");
        int32_t triangles = 0;
        if (scene >= 0.0f)
            std::memcpy(&triangles, block, 4);
        int32_t sum = 0;
        for (int i = 1; i <= files; ++i) {
            if (CheckAllDeclaredOrv(nullptr, i, block, 32, nullptr, 0, hostData) >= 0.0f) {
                int32_t one;
                std::memcpy(&one, block, 4);
                sum += one;
            }
        }
        check(sum == triangles, "the files' triangles do not add up to the scene's");
        if (format == 0)
            check(count == static_cast<uint32_t>(triangles), "the check and the export count other triangles");
    }
    unlink(out.c_str());

    // The same declaration as a 3MF package: a whole zip container whenever the scene has a
    // triangle, and no file when it has none.
    const std::string package = s_dir + "/out.3mf";
    if (paint == 1)
        call(DeclareFilaments, "#d01010 #f0f0f0 #2020d0 config");
    else if (paint >= 2)
        call(DeclareFilaments, "", paint + 1);
    s_outOfRange = false;
    const float packaged = call(Export3MFAllDeclaredOrv, package);
    check(packaged == 0.0f || (packaged == -1.0f && (!anyTriangle(files) || s_outOfRange)),
          "a 3MF export into a writable folder failed");
    if (packaged != 0.0f) {
        call(DeclareFilaments, "", 0);
        check(access(package.c_str(), F_OK) != 0, "a 3MF export with nothing to write left a file");
        return 0;
    }
    if (workers)
        checkSameWithWorkers(Export3MFAllDeclaredOrv, package);
    call(DeclareFilaments, "", 0);
    FILE* f = std::fopen(package.c_str(), "rb");
    unsigned char start[4] = {}, end[4] = {};
    check(f && std::fread(start, 1, 4, f) == 4 && std::fseek(f, -22, SEEK_END) == 0 && std::fread(end, 1, 4, f) == 4,
          "3MF package cut short");
    std::fclose(f);
    check(std::memcmp(start, "PK\x03\x04", 4) == 0 && std::memcmp(end, "PK\x05\x06", 4) == 0,
          "3MF package without its zip records");
    unlink(package.c_str());
    return 0;
}
