// QvOutputFile: block-buffered writing into a temporary file, put in place by rename or by copy.
#include "QvOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system follows in one path.
constexpr int s_maxLinks = 40;

// The target a path names once symbolic links are followed; the path itself when it does not
// exist yet (or ends in a dangling link, which opening would create at the link's target).
// A link whose text names no file although it leads to one (a descriptor's link in /proc:
// pipe:[N], socket:[N], a removed file) is the target itself, for opening follows it. False for
// a loop of links, which opening would refuse.
bool resolveTarget(const char* path, std::string& current)
{
    current = path;
    for (int depth = 0; depth <= s_maxLinks; ++depth) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0)
            return true;
        link[n] = '\0';
        std::string next;
        if (link[0] == '/') {
            next = link;
        } else {
            const size_t slash = current.rfind('/');
            next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
        struct stat reached, named;
        if (stat(current.c_str(), &reached) == 0 && lstat(next.c_str(), &named) != 0)
            return true;
        current = std::move(next);
    }
    return false;
}

// A duplicate of the process's descriptor that path names (/dev/fd/N, /proc/self/fd/N), when it
// is the file at path; -1 otherwise. For a socket, which opening its link refuses.
int duplicateDescriptor(const std::string& path, const struct stat& target)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return -1;
    const std::string number = path.substr(slash + 1);
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
        return -1;
    char folder[PATH_MAX];
    if (!realpath(path.substr(0, slash).c_str(), folder))
        return -1;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/";
    const std::string found = folder;
    if (found.compare(0, own.size(), own) != 0 || found.size() < 3 || found.compare(found.size() - 3, 3, "/fd") != 0)
        return -1;
    const int fd = std::atoi(number.c_str());
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_dev != target.st_dev || info.st_ino != target.st_ino)
        return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// A temporary file without a name in folder ("" for the current one), where the file system
// has them. Created with 0666 so that the umask applies as it would to a new file.
int openUnnamed(const std::string& folder)
{
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// A new file in folder named after name; its path in named.
int openNamed(const std::string& folder, const std::string& name, std::string& named)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        named = folder + "." + name + "." + std::to_string(random() % 1000000000u) + ".tmp";
        const int fd = ::open(named.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    named.clear();
    return -1;
}

// A name in folder for the unnamed file fd; false when none can be given.
bool linkUnnamed(int fd, const std::string& folder, const std::string& name, std::string& named)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        named = folder + "." + name + "." + std::to_string(random() % 1000000000u) + ".tmp";
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            linkat(fd, "", AT_FDCWD, named.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    named.clear();
    return false;
}

std::string systemTemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/";
}

// Writes all n bytes at offset (regular files) or at the current position (offset < 0).
bool writeAll(int fd, const char* bytes, size_t n, off_t offset)
{
    while (n) {
        const ssize_t put = offset >= 0 ? pwrite(fd, bytes, n, offset) : ::write(fd, bytes, n);
        if (put < 0 && errno == EINTR)
            continue;
        // A descriptor shared with its owner (a socket) may have been made non-blocking.
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready = {fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        if (put <= 0)
            return false;
        bytes += put;
        n -= static_cast<size_t>(put);
        if (offset >= 0)
            offset += put;
    }
    return true;
}

// SIGPIPE held back while a FIFO whose reader left is written to, so that the write fails
// with EPIPE instead of ending the process; a signal that this caused is taken back.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~PipeSignalHeld()
    {
        sigset_t pending;
        if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now = {0, 0};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};

} // namespace

QvOutputFile::~QvOutputFile()
{
    abandon();
}

bool QvOutputFile::open(const QvString& path)
{
    abandon();
    const char* valid = path.getValidFilePath();
    if (!valid || !*valid)
        return false;
    std::string target;
    if (!resolveTarget(valid, target))
        return false;
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        return false;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    // A file we may not write is refused whatever the road, as opening it for writing would be
    // refused (root may write any); the in-place road's open tells it for the others.
    if (exists && S_ISREG(info.st_mode) && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // The rename road: a new file, or a regular file of ours that nothing else links to.
    bool inPlace = exists && (!S_ISREG(info.st_mode) || info.st_nlink > 1 || info.st_uid != geteuid());
    int fd = -1;
    if (!inPlace) {
        fd = openUnnamed(folder);
        m_unnamed = fd >= 0;
        if (fd < 0)
            fd = openNamed(folder, name, m_temporary);
        if (fd < 0) {
            if (!exists)
                return false;
            inPlace = true;
        } else if (exists) {
            // Never the set-id bits: an export is no reason to make a program run as someone.
            struct stat made;
            if (fstat(fd, &made) != 0 ||
                (made.st_gid != info.st_gid && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0))
                inPlace = true;
            else
                (void)fchmod(fd, info.st_mode & 01777);
        }
    }
    if (inPlace) {
        // Opened now, so that a target we may not write fails before anything is written; a FIFO
        // without a reader fails at once instead of blocking.
        m_inPlace = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // A socket cannot be opened, only its descriptor duplicated: it is left as its owner set
        // it, blocking or not.
        const bool shared =
            m_inPlace < 0 && S_ISSOCK(info.st_mode) && (m_inPlace = duplicateDescriptor(target, info)) >= 0;
        struct stat opened;
        const int flags = m_inPlace >= 0 ? fcntl(m_inPlace, F_GETFL) : -1;
        if (m_inPlace < 0 || fstat(m_inPlace, &opened) != 0 || flags < 0 ||
            (!shared && fcntl(m_inPlace, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
            abandon();
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        m_inPlaceRegular = S_ISREG(opened.st_mode);
        m_inPlaceMode = opened.st_mode;
        // The temporary file never needs a name on this road.
        if (fd >= 0 && !m_temporary.empty())
            ::unlink(m_temporary.c_str());
        m_temporary.clear();
        m_unnamed = false;
        if (fd < 0)
            fd = openUnnamed(folder);
        if (fd < 0)
            fd = openUnnamed(systemTemporaryFolder());
        for (const std::string& where : {folder, systemTemporaryFolder()}) {
            if (fd >= 0)
                break;
            std::string named;
            fd = openNamed(where, name, named);
            if (fd >= 0)
                ::unlink(named.c_str());
        }
        if (fd < 0) {
            abandon();
            return false;
        }
    } else {
        m_target = target;
        m_folder = folder;
        m_name = name;
    }
    m_file = fdopen(fd, "w+b");
    if (!m_file) {
        ::close(fd);
        abandon();
        return false;
    }
    m_buffer.reset(new (std::nothrow) char[s_bufferSize]);
    if (!m_buffer) {
        abandon();
        return false;
    }
    m_used = 0;
    m_flushed = 0;
    m_reserved = 0;
    m_reserving = true;
    m_good = true;
    return true;
}

void QvOutputFile::put(const void* bytes, size_t n, uint64_t at)
{
    // The temporary file's space is reserved a few MiB ahead of the writes, so that the file
    // system allocates it in a few large pieces rather than block by block as the writes come.
    // Where it cannot be reserved, the writes alone still tell whether there is room.
    if (m_reserving && at + n > m_reserved) {
        constexpr off_t s_step = 8 << 20;
        if (fallocate(fileno(m_file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), s_step) == 0)
            m_reserved = at + s_step;
        else
            m_reserving = false;
    }
    if (std::fwrite(bytes, 1, n, m_file) != n)
        m_good = false;
}

void QvOutputFile::flush()
{
    if (!m_used || !m_file)
        return;
    if (m_writeBehind && behind()) {
        // The thread touches the file and its state only between give() and the next settle().
        m_behind->settle(m_spareTicket);
        m_buffer.swap(m_spare);
        try {
            m_spareTicket =
                m_behind->give([this, bytes = m_spare.get(), n = m_used, at = m_flushed] { put(bytes, n, at); });
        } catch (const std::bad_alloc&) {
            // No room for the piece's work: written here, after the pieces before it.
            m_behind->settle();
            m_spareTicket = 0;
            put(m_spare.get(), m_used, m_flushed);
        }
    } else {
        put(m_buffer.get(), m_used, m_flushed);
    }
    m_flushed += m_used;
    m_used = 0;
}

void QvOutputFile::write(const void* bytes, size_t n)
{
    if (!m_file)
        return;
    // A large piece goes out from where it is rather than through the buffer, unless the thread
    // writes: it needs the bytes after write() returns.
    if (n >= s_directWrite && !m_writeBehind) {
        flush();
        put(bytes, n, m_flushed);
        m_flushed += n;
        return;
    }
    const char* from = static_cast<const char*>(bytes);
    while (n > 0) {
        const size_t piece = std::min(n, s_bufferSize);
        std::memcpy(room(piece), from, piece);
        m_used += piece;
        from += piece;
        n -= piece;
    }
}

uint64_t QvOutputFile::lend(const void* bytes, size_t n)
{
    if (!m_writeBehind || n < s_directWrite || !m_file) {
        write(bytes, n);
        return 0;
    }
    flush();
    uint64_t ticket = 0;
    if (behind()) {
        try {
            ticket = m_behind->give([this, bytes, n, at = m_flushed] { put(bytes, n, at); });
        } catch (const std::bad_alloc&) {
            m_behind->settle();
            put(bytes, n, m_flushed);
        }
    } else {
        put(bytes, n, m_flushed);
    }
    m_flushed += n;
    return ticket;
}

bool QvOutputFile::behind()
{
    if (m_behind)
        return true;
    // Without room for the thread's buffer or its queue, the output is written in turn, the same.
    m_spare.reset(new (std::nothrow) char[s_bufferSize]);
    try {
        if (m_spare)
            m_behind = std::make_unique<QvWriteBehind>();
    } catch (const std::bad_alloc&) {
    }
    if (!m_behind) {
        m_spare.reset();
        m_writeBehind = false;
        return false;
    }
    m_spareTicket = 0;
    return true;
}

void QvOutputFile::text(const char* s)
{
    write(s, std::strlen(s));
}

void QvOutputFile::patch(long offset, const void* bytes, size_t n)
{
    QV_ASSERT(isOpen(), "patch of an output that is not open");
    QV_ASSERT(offset >= 0 && static_cast<uint64_t>(offset) + n <= position(), "patch of bytes not yet written");
    if (!m_file)
        return;
    flush();
    settle();
    const long end = std::ftell(m_file);
    if (end < 0 || std::fseek(m_file, offset, SEEK_SET) != 0 || std::fwrite(bytes, 1, n, m_file) != n ||
        std::fseek(m_file, end, SEEK_SET) != 0)
        m_good = false;
}

void QvOutputFile::rewind(uint64_t position)
{
    QV_ASSERT(isOpen(), "rewind of an output that is not open");
    QV_ASSERT(position <= this->position(), "rewind to a position not yet written");
    if (!m_file || position >= this->position())
        return;
    if (position >= m_flushed) {
        m_used = static_cast<size_t>(position - m_flushed);
        return;
    }
    settle();
    const off_t at = static_cast<off_t>(position);
    if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), at) != 0 || fseeko(m_file, at, SEEK_SET) != 0) {
        m_good = false;
        return;
    }
    m_flushed = position;
    m_reserved = std::min(m_reserved, position);
    m_used = 0;
}

bool QvOutputFile::copyIntoTarget()
{
    const off_t size = static_cast<off_t>(m_flushed);
    if (m_inPlaceRegular) {
        // The target is touched only once it is known to have room for the whole output, so
        // that a full disk or a size limit leaves it as it was.
        rlimit limit;
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<uint64_t>(size) > limit.rlim_cur)
            return false;
        if (size > 0 && fallocate(m_inPlace, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
            errno != ENOSYS)
            return false;
    }
    // Writing keeps the set-id bits for a privileged writer; the output never carries them. They
    // go before the first byte, as the kernel takes them at an unprivileged writer's first write,
    // so that a target left partly written by a kill does not carry them either.
    if ((m_inPlaceMode & 06000) && fchmod(m_inPlace, m_inPlaceMode & 01777) != 0)
        return false;
    // From here to the end the target is partly written: the copy is as short as it can be, the
    // finished temporary file copied by the kernel where it can (copy_file_range, no copy through
    // this process), in 1 MiB blocks otherwise.
    const PipeSignalHeld held;
    const int from = fileno(m_file);
    off_t at = 0;
    if (m_inPlaceRegular) {
        while (at < size) {
            off_t in = at, out = at;
            const ssize_t n = copy_file_range(from, &in, m_inPlace, &out, static_cast<size_t>(size - at), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
        }
    }
    while (at < size) {
        const size_t want = static_cast<size_t>(std::min<off_t>(size - at, s_bufferSize));
        const ssize_t got = pread(from, m_buffer.get(), want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !writeAll(m_inPlace, m_buffer.get(), static_cast<size_t>(got), m_inPlaceRegular ? at : -1))
            return false;
        at += got;
    }
    if (m_inPlaceRegular && ftruncate(m_inPlace, size) != 0)
        return false;
    return true;
}

bool QvOutputFile::commit()
{
    if (!m_file)
        return false;
    flush();
    m_behind.reset();
    m_spare.reset();
    if (std::fflush(m_file) != 0)
        m_good = false;
    // Gives back the space reserved past the end.
    if (m_reserved > m_flushed && ftruncate(fileno(m_file), static_cast<off_t>(m_flushed)) != 0)
        m_good = false;
    if (m_good && m_inPlace >= 0 && !copyIntoTarget())
        m_good = false;
    if (m_good && m_unnamed && !linkUnnamed(fileno(m_file), m_folder, m_name, m_temporary))
        m_good = false;
    if (std::fclose(m_file) != 0)
        m_good = false;
    m_file = nullptr;
    if (m_inPlace >= 0 && ::close(m_inPlace) != 0)
        m_good = false;
    m_inPlace = -1;
    if (!m_temporary.empty()) {
        if (m_good && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            m_good = false;
        if (!m_good)
            ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffer.reset();
    return m_good;
}

void QvOutputFile::abandon()
{
    // The thread is done with the file before it closes.
    m_behind.reset();
    m_spare.reset();
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_inPlace >= 0) {
        ::close(m_inPlace);
        m_inPlace = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_target.clear();
    m_unnamed = false;
    m_buffer.reset();
    m_used = 0;
    m_good = false;
}
