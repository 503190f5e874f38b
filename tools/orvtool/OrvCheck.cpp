// OrvCheck: reads each file's vertices and faces and prints what the checker finds.
#include "OrvCheck.h"

#include <cstdio>

#include "CheckReport.h"
#include "QvMeshCheck.h"
#include "QvString.h"
#include "QvThreadPool.h"
#include "QvThreads.h"
#include "ToolPath.h"

// Runs the files one after another through a single checker; the callback fills in one file's
// figures, and printFiles turns them into rows, a sum and the exit status.
int runOrvCheck(const std::vector<std::string>& files, int threads)
{
    const int workers = threads < 0 ? QvThreads::processors() : threads;
    QvThreadPool pool(workers);
    QvMeshCheck checker(workers);
    return CheckReport::printFiles(stdout, files, "", [&](const std::string& file, QvMeshCheck::Figures& figures) {
        if (checker.checkOrvFile(QvString(ToolPath::forLibrary(file).c_str()), nullptr, figures))
            return true;
        // Returning false skips this file's row but not the files after it, and makes the final
        // status 1.
        std::fprintf(stderr, "orvtool: check: cannot read %s as a mesh file ('orvtool info' tells why)\n",
                     file.c_str());
        return false;
    });
}
