// MiscUtils: the script utilities on the disk and log services.
#include "MiscUtils.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "BBox.h"
#include "QvDiskServerLinux.h"
#include "QvLogServer.h"
#include "QvOrvIO.h"
#include "QvThreads.h"

QvString MiscUtils::s_fileCopySrc;

namespace {

// What the script's number counts: whole boxes of 24 bytes, or bytes.
enum class BoxUnit { Boxes, Bytes };

// The byte offset of a box from the script's number: value + 0.1 (the float constant widened),
// truncated, in the unit the entry point reads it in. false when the box would not lie wholly
// inside the block; a value below -0.1 names no box, though it truncates to 0 near it.
bool boxOffset(double value, int mem1Size, BoxUnit unit, long long& offset)
{
    const double v = value + static_cast<double>(0.1f);
    if (!(v >= 0.0 && v < static_cast<double>(INT_MAX) + 1.0))
        return false;
    const long long n = static_cast<long long>(std::trunc(v));
    offset = unit == BoxUnit::Bytes ? n : 24 * n;
    return offset + static_cast<long long>(sizeof(BBox)) <= mem1Size;
}

// Boxes may lie at any byte offset: they are copied, never addressed in place.
BBox loadBox(const char* at)
{
    BBox box;
    std::memcpy(&box, at, sizeof box);
    return box;
}

void storeBox(char* at, const BBox& box)
{
    std::memcpy(at, &box, sizeof box);
}

} // namespace

float MiscUtils::initBBox3D(double value, char* mem1, int mem1Size)
{
    long long offset = 0;
    if (!mem1 || !boxOffset(value, mem1Size, BoxUnit::Boxes, offset))
        return -1.0f;
    BBox box = loadBox(mem1 + offset);
    box.clear();
    storeBox(mem1 + offset, box);
    return 0.0f;
}

float MiscUtils::addBBox3D(char* mem1, int mem1Size)
{
    if (!mem1 || mem1Size < static_cast<int>(2 * sizeof(BBox)))
        return -1.0f;
    BBox box = loadBox(mem1);
    box.add(loadBox(mem1 + sizeof(BBox)));
    storeBox(mem1, box);
    return 0.0f;
}

float MiscUtils::getBBoxFromOrvFile(const char* text, double value, char* mem1, int mem1Size)
{
    long long offset = 0;
    if (!mem1 || !boxOffset(value, mem1Size, BoxUnit::Bytes, offset))
        return -1.0f;
    BBox box = loadBox(mem1 + offset);
    QvOrvIO io;
    const bool ok = io.readBBox(QvString(text), box);
    storeBox(mem1 + offset, box);
    return ok ? 0.0f : -1.0f;
}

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
    return static_cast<float>(QvThreads::processors());
}

float MiscUtils::printInLog(const char* text)
{
    QvLogServer::printLine("Script: %s", text);
    return 0.0f;
}
