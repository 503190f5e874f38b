// OrvCheck: reads each file's vertices and faces and prints what the checker finds.
#include "OrvCheck.h"

#include <cstdio>

#include "CheckReport.h"
#include "QvArray.h"
#include "QvMeshCheck.h"
#include "QvOrvIO.h"
#include "QvString.h"
#include "QvVector3f.h"
#include "ToolPath.h"

int runOrvCheck(const std::vector<std::string>& files)
{
    QvMeshCheck checker;
    QvMeshCheck::Figures scene;
    bool allRead = true;
    bool header = false;
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    for (const std::string& file : files) {
        QvOrvIO io;
        QvMeshCheck::Figures figures;
        const QvString path(ToolPath::forLibrary(file).c_str());
        if (!io.readVertexAndFace4Blocs(path, vertices, faces)) {
            std::fprintf(stderr, "orvtool: check: cannot read %s as a mesh file ('orvtool info' tells why)\n",
                         file.c_str());
            allRead = false;
            continue;
        }
        if (!checker.check(vertices.data(), static_cast<int>(vertices.size()), faces.data(),
                           static_cast<int>(faces.size() / 4), figures)) {
            std::fprintf(stderr, "orvtool: check: %s has more faces than the checker takes\n", file.c_str());
            allRead = false;
            continue;
        }
        if (!header)
            CheckReport::printHeader(stdout);
        header = true;
        CheckReport::printRow(stdout, figures, file);
        scene.add(figures);
    }
    if (!header)
        return 1;
    std::fputc('\n', stdout);
    CheckReport::printScene(stdout, scene, true);
    return allRead && scene.printable() ? 0 : 1;
}
