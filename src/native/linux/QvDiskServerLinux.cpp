// QvDiskServer on Linux: C standard I/O streams and POSIX calls.
#include "QvDiskServerLinux.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps file, folder and process calls of the system, plus edits of file name strings that never
// touch the disk. An operation on a path first asks getValidFilePath for a C string and fails when
// it gets null. copyFile is built from the others: it opens both ends with fileOpen and clears a
// failed copy with deleteFile. The extension functions share dottedExtension, so they agree on
// what an extension is. Failures come back as a return value, and the one lasting state changed is
// the process's working folder, which openFolder sets for later relative paths.
extern char** environ;

namespace {

// Lets callers pass "stl" or ".stl": the first becomes ".stl", the second is returned as it is.
QvString dottedExtension(const QvString& ext)
{
    if (ext.c_str() && ext.c_str()[0] == '.')
        return ext;
    return "." + ext;
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

} // namespace

FILE* QvDiskServer::fileOpen(const QvString& path, const QvString& mode)
{
    const char* valid = path.getValidFilePath();
    const char* m = mode.c_str();
    if (!valid || !m || (m[0] != 'r' && m[0] != 'w' && m[0] != 'a'))
        return s_invalidFile;
    // The flags fopen would use, and O_NONBLOCK, so that a FIFO never makes the open wait.
    const bool update = std::strchr(m, '+') != nullptr;
    // A '+' wins over the letter for the access mode; the letter still decides below whether the
    // file is created, emptied or appended to. "r+" thus gives O_RDWR alone and fails on a missing
    // file.
    int flags = update ? O_RDWR : m[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (m[0] == 'w')
        flags |= O_CREAT | O_TRUNC;
    if (m[0] == 'a')
        flags |= O_CREAT | O_APPEND;
    if (std::strchr(m, 'x'))
        flags |= O_EXCL;
    if (std::strchr(m, 'e'))
        flags |= O_CLOEXEC;
    // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal; the umask
    // narrows 0666 for a new file.
    const int fd = ::open(valid, flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        return s_invalidFile;
    // O_NONBLOCK served the open alone. Left on, a read from an empty pipe would fail with EAGAIN
    // instead of waiting.
    const int status = fcntl(fd, F_GETFL);
    FILE* file = status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 ? fdopen(fd, m) : nullptr;
    if (!file) {
        // close may overwrite errno, so the caller would lose the reason of the step that failed.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool QvDiskServer::fileExists(const QvString& path)
{
    const char* valid = path.getValidFilePath();
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as existing, while a folder,
    // FIFO or device does not.
    return valid && access(valid, F_OK) == 0 && stat(valid, &info) == 0 && S_ISREG(info.st_mode);
}

bool QvDiskServer::deleteFile(const QvString& path)
{
    const char* valid = path.getValidFilePath();
    return valid && std::remove(valid) == 0;
}

bool QvDiskServer::renameFile(const QvString& oldPath, const QvString& newPath)
{
    const char* from = oldPath.getValidFilePath();
    const char* to = newPath.getValidFilePath();
    // An existing file at the new path is replaced; a move to another file system fails.
    return from && to && std::rename(from, to) == 0;
}

bool QvDiskServer::copyFile(const QvString& src, const QvString& dst)
{
    FileHandle in(fileOpen(src, "rb"));
    if (!in)
        return false;
    const char* dstPath = dst.getValidFilePath();
    if (!dstPath)
        return false;
    // Opening the source itself for writing would truncate it before a byte is read.
    struct stat srcInfo, dstInfo;
    // Device and inode together identify a file, so a link to the source is caught as well as an
    // equal path. When the destination does not exist yet, its stat fails and the copy goes on.
    if (fstat(fileno(in.get()), &srcInfo) == 0 && stat(dstPath, &dstInfo) == 0 && srcInfo.st_dev == dstInfo.st_dev &&
        srcInfo.st_ino == dstInfo.st_ino)
        return false;

    const std::unique_ptr<char[]> buffer(new char[s_copyBlockSize]);
    // A plain pointer, not a FileHandle, because the result of closing the destination is needed
    // below.
    FILE* out = fileOpen(dst, "wb");
    if (out == s_invalidFile)
        return false;
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer.get(), 1, s_copyBlockSize, in.get());
        if (got == 0)
            break;
        if (std::fwrite(buffer.get(), 1, got, out) != got) {
            ok = false;
            break;
        }
    }
    // A read error is no end of file: the copy would be short.
    if (std::ferror(in.get()))
        ok = false;
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        deleteFile(dst);
    return ok;
}

QvString QvDiskServer::getCurrentPath()
{
    char buffer[512];
    // A path of 512 characters or more does not fit with its terminator, and the result is then an
    // empty string.
    if (!getcwd(buffer, sizeof buffer))
        return QvString();
    return QvString(buffer);
}

bool QvDiskServer::openFolder(const QvString& path)
{
    const char* valid = path.getValidFilePath();
    return valid && chdir(valid) == 0;
}

bool QvDiskServer::launchApplication(const QvString& app, const QvString& argument, bool)
{
    const char* valid = app.getValidFilePath();
    if (!valid || !*valid)
        return false;
    // By convention argv[0] is the program itself. The last slot stays null in either case, as
    // posix_spawn needs an end mark.
    char* argv[3] = {const_cast<char*>(valid), nullptr, nullptr};
    if (!argument.empty())
        argv[1] = const_cast<char*>(argument.c_str());
    pid_t pid;
    // The path is used as given, without a search in PATH. The call does not wait for the program
    // to end, so true says only that it was started.
    return posix_spawn(&pid, valid, nullptr, nullptr, argv, environ) == 0;
}

bool QvDiskServer::makeFilenameWithExt(QvString& name, const QvString& ext)
{
    const QvString e = dottedExtension(ext);
    // A name that already has the extension is left alone and reported as false: "a.stl" with
    // "stl" stays, "a" becomes "a.stl" and gives true.
    if (name.endsWith(e, false))
        return false;
    name += e;
    return true;
}

bool QvDiskServer::makeFilenameWithoutExt(QvString& name, const QvString& ext)
{
    const QvString e = dottedExtension(ext);
    if (!name.endsWith(e, false))
        return false;
    name = name.subString(0, name.length() - e.length());
    return true;
}

bool QvDiskServer::fileNameHasExtension(const QvString& name, const QvString& ext)
{
    return name.endsWith(dottedExtension(ext), false);
}

bool QvDiskServer::removePathFromFilename(QvString& name)
{
    // The + 1 moves past the separator itself, and both slash kinds count. The result is true
    // whether or not the name held a path.
    name.cutTo(name.findLastCharOf("/\\") + 1);
    return true;
}
