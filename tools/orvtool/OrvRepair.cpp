// OrvRepair: reads the file whole, repairs it and writes it through the Orv writer.
#include "OrvRepair.h"

#include <cstdio>

#include "CheckReport.h"
#include "QvIndexedMesh.h"
#include "QvMeshCheck.h"
#include "QvMeshRepair.h"
#include "QvOrvIO.h"
#include "QvOrvSource.h"
#include "QvString.h"
#include "QvThreadPool.h"
#include "QvThreads.h"
#include "ToolFile.h"
#include "ToolPath.h"

// Loads a mesh, repairs it in memory, writes it out and then reports on it. A step that fails
// prints a message to stderr and returns 1 at once, so a failed load or repair leaves whatever
// stands at out untouched.
int runOrvRepair(const std::string& in, const std::string& out, int threads)
{
    const int workers = threads < 0 ? QvThreads::processors() : threads;
    QvThreadPool pool(workers);
    QvOrvSource source;
    QvIndexedMesh mesh;
    // The load runs only if the open succeeded.
    if (!source.open(QvString(ToolPath::forLibrary(in).c_str())) ||
        !mesh.load(source, nullptr, QvIndexedMesh::withAll, workers)) {
        std::fprintf(stderr, "orvtool: repair: cannot read %s as a mesh file ('orvtool info' tells why)\n", in.c_str());
        return 1;
    }
    QvMeshRepair::Counts counts;
    if (!QvMeshRepair(workers).repair(mesh, counts)) {
        std::fprintf(stderr, "orvtool: repair: %s has more faces than the repair takes\n", in.c_str());
        return 1;
    }
    // Texture coordinates and colours the writers would not take are not written either.
    const size_t faces = mesh.faces.size() / 4;
    // One coordinate per face corner, so 10 faces need exactly 40; colours go one per vertex
    // instead. Both are compared with the mesh as the repair left it.
    const bool uvs = !mesh.uvs.empty() && mesh.uvs.size() == mesh.faces.size();
    const bool colours = !mesh.colours.empty() && mesh.colours.size() == mesh.vertices.size();
    QvOrvIO io;
    std::string why;
    const bool written = ToolFile::writeWhole(
        out,
        [&](FILE* file) {
            // The chain stops at the first failed write, and writeWhole then removes the partial
            // file. An absent optional block counts as success, so the end block is still reached.
            // The UV4 count is in faces, not in single coordinates.
            return io.writeFileHeader(file) &&
                   io.writeBlock(file, QvOrvIO::s_tagPoints, mesh.vertices.size(), mesh.vertices.data()) &&
                   io.writeBlock(file, QvOrvIO::s_tagFace4, faces, mesh.faces.data()) &&
                   (!uvs || io.writeBlock(file, QvOrvIO::s_tagUV4, faces, mesh.uvs.data())) &&
                   (!colours || io.writeBlock(file, QvOrvIO::s_tagMRGB, mesh.colours.size(), mesh.colours.data())) &&
                   io.writeBlock(file, QvOrvIO::s_tagEnd, 0, nullptr);
        },
        why);
    if (!written) {
        std::fprintf(stderr, "orvtool: repair: cannot write %s: %s\n", out.c_str(), why.c_str());
        return 1;
    }
    // The figures come from the repaired mesh in memory, not from reading the new file back.
    QvMeshCheck checker(workers);
    QvMeshCheck::Figures figures;
    checker.check(mesh, figures);
    std::printf("%s: %s repaired, %zu vertices, %zu faces%s%s\n", out.c_str(), in.c_str(), mesh.vertices.size(), faces,
                uvs ? ", with texture coordinates" : "", colours ? ", with vertex colours" : "");
    CheckReport::printRepair(stdout, counts);
    CheckReport::printScene(stdout, figures, true);
    // The file stays in place even when this returns 1 because the mesh is still not printable.
    return figures.printable() ? 0 : 1;
}
