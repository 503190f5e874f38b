// OrvCheck: reads each file's vertices and faces and prints what the checker finds.
#include "OrvCheck.h"

#include <cstdio>

#include "CheckReport.h"
#include "QvMeshCheck.h"
#include "QvString.h"
#include "ToolPath.h"

int runOrvCheck(const std::vector<std::string>& files)
{
    QvMeshCheck checker;
    QvMeshCheck::Figures scene;
    bool allRead = true;
    bool header = false;
    for (const std::string& file : files) {
        QvMeshCheck::Figures figures;
        if (!checker.checkOrvFile(QvString(ToolPath::forLibrary(file).c_str()), nullptr, figures)) {
            std::fprintf(stderr, "orvtool: check: cannot read %s as a mesh file ('orvtool info' tells why)\n",
                         file.c_str());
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
