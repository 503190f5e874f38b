// QvDiskServer: files and folders. Every path reaching the system passes getValidFilePath.
#pragma once

#include <cstdio>

#include "QvString.h"

class QvDiskServer {
public:
    // The file value that stands for a file that failed to open.
    static constexpr FILE* s_invalidFile = nullptr;

    // Opens as fopen does with mode, except that a FIFO never makes it wait: for writing
    // without a reader it fails, for reading without a writer it opens (and reads find the end).
    static FILE* fileOpen(const QvString& path, const QvString& mode);
    static bool fileExists(const QvString& path);
    static bool deleteFile(const QvString& path);
    static bool renameFile(const QvString& oldPath, const QvString& newPath);
    // Copies in 1 MiB blocks; false, with no partial destination left, when any step fails.
    // A file copied onto itself is left untouched.
    static bool copyFile(const QvString& src, const QvString& dst);
    static QvString getCurrentPath();
    static bool openFolder(const QvString& path);
    // Starts app as a new process with argument as its one argument when not empty.
    static bool launchApplication(const QvString& app, const QvString& argument, bool flag);

    static bool makeFilenameWithExt(QvString& name, const QvString& ext);
    static bool makeFilenameWithoutExt(QvString& name, const QvString& ext);
    static bool fileNameHasExtension(const QvString& name, const QvString& ext);
    static bool removePathFromFilename(QvString& name);

    static constexpr int s_copyBlockSize = 1 << 20;
};
