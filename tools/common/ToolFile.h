// ToolFile: the files a tool reads, opened only when they are regular files, and the ones it
// writes, left out when they could not be written whole.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ToolFile {

// A descriptor for reading the regular file at path, or -1 with why set. The open never waits: a
// FIFO with no writer would hold the tool for ever, and a FIFO or device is refused once open.
inline int openRegular(const std::string& path, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The same as a stream; nullptr with why set.
inline FILE* fopenRegular(const std::string& path, std::string& why)
{
    const int fd = openRegular(path, why);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// Writes path through write(FILE*), which returns false on a failed write, replacing a file there.
// False with why set when the file cannot be opened, written or closed; a regular file that was
// not written whole is removed.
template <class Write>
bool writeWhole(const std::string& path, Write write, std::string& why)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = write(file);
    int code = errno;
    struct stat info;
    const bool regular = ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        if (regular)
            std::remove(path.c_str());
        why = std::strerror(code ? code : EIO);
    }
    return ok;
}

} // namespace ToolFile
