// QvOutputFile: block-buffered writing, temporary file and rename.
#include "QvOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The target a path names once symbolic links are followed; the path itself when it does not
// exist yet (or ends in a dangling link, which opening would create at the link's target).
std::string resolveTarget(const char* path)
{
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0)
            return current;
        link[n] = '\0';
        if (link[0] == '/') {
            current = link;
        } else {
            const size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    return current;
}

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
    m_buffer.reset(new char[s_bufferSize]);
    const std::string target = resolveTarget(valid);
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        m_file = std::fopen(target.c_str(), "wb");
    } else {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // Created with 0666 so that the umask applies as it would to a new file.
        std::random_device random;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            m_temporary = folder + "." + name + "." + std::to_string(random() % 1000000000u) + ".tmp";
            fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            m_temporary.clear();
            return false;
        }
        if (exists)
            (void)fchmod(fd, info.st_mode & 07777);
        m_file = fdopen(fd, "wb");
        if (!m_file) {
            ::close(fd);
            ::unlink(m_temporary.c_str());
            m_temporary.clear();
            return false;
        }
        m_target = target;
    }
    if (!m_file)
        return false;
    m_used = 0;
    m_flushed = 0;
    m_reserved = 0;
    m_reserving = !m_temporary.empty();
    m_good = true;
    return true;
}

void QvOutputFile::flush()
{
    // The temporary file's space is reserved a few MiB ahead of the writes, so that the file
    // system allocates it in a few large pieces rather than block by block as the writes come.
    // Where it cannot be reserved, the writes alone still tell whether there is room.
    if (m_reserving && m_file && m_used && m_flushed + m_used > m_reserved) {
        constexpr off_t s_step = 8 << 20;
        if (fallocate(fileno(m_file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_flushed), s_step) == 0)
            m_reserved = m_flushed + s_step;
        else
            m_reserving = false;
    }
    if (m_used && m_file && std::fwrite(m_buffer.get(), 1, m_used, m_file) != m_used)
        m_good = false;
    m_flushed += m_used;
    m_used = 0;
}

void QvOutputFile::write(const void* bytes, size_t n)
{
    if (!m_file)
        return;
    if (n > s_bufferSize / 2) {
        flush();
        if (std::fwrite(bytes, 1, n, m_file) != n)
            m_good = false;
        m_flushed += n;
        return;
    }
    std::memcpy(room(n), bytes, n);
    m_used += n;
}

void QvOutputFile::text(const char* s)
{
    write(s, std::strlen(s));
}

void QvOutputFile::numberG(float value)
{
    if (!m_file)
        return;
    char* at = room(64);
    m_used += formatG(value, at);
}

void QvOutputFile::numberF(float value)
{
    if (!m_file)
        return;
    char* at = room(64);
    m_used += formatF(value, at);
}

void QvOutputFile::numberF(double value)
{
    if (!m_file)
        return;
    char* at = room(64);
    const size_t n = formatF(value, at);
    if (n) {
        m_used += n;
        return;
    }
    char wide[400];
    const auto result = std::to_chars(wide, wide + sizeof wide, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc())
        write(wide, static_cast<size_t>(result.ptr - wide));
}

void QvOutputFile::number(int value)
{
    if (!m_file)
        return;
    char* at = room(16);
    m_used += formatD(value, at);
}

void QvOutputFile::patch(long offset, const void* bytes, size_t n)
{
    if (!m_file)
        return;
    flush();
    const long end = std::ftell(m_file);
    if (end < 0 || std::fseek(m_file, offset, SEEK_SET) != 0 || std::fwrite(bytes, 1, n, m_file) != n ||
        std::fseek(m_file, end, SEEK_SET) != 0)
        m_good = false;
}

void QvOutputFile::rewind(uint64_t position)
{
    if (!m_file || position >= this->position())
        return;
    if (position >= m_flushed) {
        m_used = static_cast<size_t>(position - m_flushed);
        return;
    }
    // Only the temporary file of a regular target can be cut back.
    const off_t at = static_cast<off_t>(position);
    if (m_temporary.empty() || std::fflush(m_file) != 0 || ftruncate(fileno(m_file), at) != 0 ||
        fseeko(m_file, at, SEEK_SET) != 0) {
        m_good = false;
        return;
    }
    m_flushed = position;
    m_reserved = std::min(m_reserved, position);
    m_used = 0;
}

bool QvOutputFile::commit()
{
    if (!m_file)
        return false;
    flush();
    if (std::fflush(m_file) != 0)
        m_good = false;
    // Gives back the space reserved past the end.
    if (m_reserved > m_flushed && ftruncate(fileno(m_file), static_cast<off_t>(m_flushed)) != 0)
        m_good = false;
    if (std::fclose(m_file) != 0)
        m_good = false;
    m_file = nullptr;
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
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffer.reset();
    m_used = 0;
    m_good = false;
}
