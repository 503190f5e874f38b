// MiscUtils: the script utilities on the disk and log services.
#include "MiscUtils.h"

#include <cstdlib>
#include <sched.h>
#include <unistd.h>

#include "QvDiskServerLinux.h"
#include "QvLogServer.h"

QvString MiscUtils::s_fileCopySrc;

float MiscUtils::setCopySrc(const char* text)
{
    s_fileCopySrc.set(text);
    return 0.0f;
}

float MiscUtils::doCopyTo(const char* text)
{
    const bool ok = QvDiskServer::copyFile(s_fileCopySrc, QvString(text));
    if (ok) {
        QvLogServer::printLine("Copy done : %s", s_fileCopySrc.c_str());
        QvLogServer::printLine("  -> %s", text);
    } else {
        QvLogServer::printLine("*** Copy ERROR *** : %s", s_fileCopySrc.c_str());
        QvLogServer::printLine("   -> %s", text);
    }
    return ok ? 0.0f : -1.0f;
}

float MiscUtils::fileDelete(const char* text)
{
    if (!text)
        return -1.0f;
    return QvDiskServer::deleteFile(QvString(text)) ? 0.0f : -1.0f;
}

float MiscUtils::system(const char* text)
{
    // Running the script's command is the job; a null command runs nothing.
    if (text)
        (void)std::system(text);
    return 0.0f;
}

float MiscUtils::getNumProcs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<float>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<float>(online > 0 ? online : 1);
}

float MiscUtils::printInLog(const char* text)
{
    QvLogServer::printLine("Script: %s", text);
    return 0.0f;
}
