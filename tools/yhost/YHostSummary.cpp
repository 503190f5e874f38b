// YHostSummary: the format told from the first bytes, binary and ASCII STL read in chunks, and the
// summary's line.
#include "YHostSummary.h"

#include "QvThreads.h"
#include "ToolFile.h"
#include "YHost3MFSummary.h"
#include "YHostBox.h"
#include "YHostFileChunks.h"
#include "YHostNumber.h"
#include "YHostVrmlSummary.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// An open file, closed with the reader.
class File {
public:
    File(const std::string& path, std::string& why) : m_fd(ToolFile::openRegular(path, why)) {}
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Run on every line of a file of millions: a compare of a fixed size, which the compiler inlines.
template <size_t N>
bool startsWith(std::string_view text, const char (&prefix)[N])
{
    return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}

std::string_view withoutLeadingBlanks(std::string_view line)
{
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    return line.substr(start);
}

constexpr uint64_t s_binaryHeader = 84;
constexpr uint64_t s_record = 50;

// Records stand alone: each chunk's box, in order.
bool readBinarySTL(int fd, uint64_t size, int threads, YHostSummary& s, YHostBox& box)
{
    unsigned char header[s_binaryHeader];
    uint32_t count = 0;
    if (::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header))
        std::memcpy(&count, header + 80, sizeof count);
    s.kind = "binary STL";
    s.triangles = count;
    // Nothing may follow the records.
    if (size != s_binaryHeader + s_record * count) {
        s.why = "not an STL, VRML or 3MF file (as binary STL, its size does not match its triangle count)";
        return false;
    }
    const YHostFileChunks chunks(fd, s_binaryHeader, size, s_record, threads);
    std::vector<YHostBox> boxes(chunks.count());
    const bool read = chunks.forEach([&](size_t k, std::vector<char>& buffer) {
        std::string_view records;
        if (!chunks.records(k, buffer, records))
            return false;
        float first[3];
        std::memcpy(first, records.data() + 12, sizeof first);
        YHostBox own;
        own.add(first);
        const char* const data = records.data();
        size_t r = 0;
#if defined(__SSE2__)
        // A corner's x, y, z and the next float in one load, all but the last record's last corner
        // within the chunk; minps and maxps keep the bound where v is NaN, as the box does.
        __m128 low = _mm_set1_ps(YHostBox::s_beyond), high = _mm_set1_ps(-YHostBox::s_beyond);
        for (; r + s_record < records.size(); r += s_record)
            for (size_t corner = 12; corner <= 36; corner += 12) {
                const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(data + r + corner));
                low = _mm_min_ps(v, low);
                high = _mm_max_ps(v, high);
            }
        float lows[4], highs[4];
        _mm_storeu_ps(lows, low);
        _mm_storeu_ps(highs, high);
        for (int axis = 0; axis < 3; ++axis)
            own.bound(axis, lows[axis], highs[axis]);
#endif
        for (; r < records.size(); r += s_record)
            for (size_t corner = 12; corner <= 36; corner += 12) {
                float p[3];
                std::memcpy(p, data + r + corner, sizeof p);
                own.add(p);
            }
        boxes[k] = own;
        return true;
    });
    for (const YHostBox& part : boxes)
        box.follow(part);
    if (!read)
        s.why = "cannot be read whole";
    return read;
}

// What the lines of a chunk of an ASCII STL file hold: a triangle for each facet line, a point for
// each vertex line of three numbers, the vertex and endfacet lines (each facet has three and one),
// and whether its last line that is not blank ends the solid.
struct AsciiChunk {
    long triangles = 0;
    long corners = 0;
    long facetEnds = 0;
    YHostBox box;
    bool hasLine = false;
    bool endsSolid = false;

    void read(std::string_view text)
    {
        // Counted in locals, which the text's bytes cannot alias.
        long facets = 0, vertices = 0, ends = 0;
        YHostBox points;
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            const std::string_view line(p, static_cast<size_t>(end - p));
            if (p < end && *p != '\n' && *p != '\r') {
                hasLine = true;
                endsSolid = startsWith(line, "endsolid");
            }
            if (startsWith(line, "vertex ")) {
                ++vertices;
                p = vertex(p + 7, end, points);
            } else {
                facets += startsWith(line, "facet ");
                ends += startsWith(line, "endfacet");
                p = lineEnd(p, end);
            }
            ++p;
        }
        triangles = facets;
        corners = vertices;
        facetEnds = ends;
        box = points;
    }
    // Where the line holding p ends: its '\n', or end. Most lines are short, and found in the
    // first 16 bytes looked at together.
    static const char* lineEnd(const char* p, const char* end)
    {
#if defined(__SSE2__)
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (const int newlines = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))))
                return p + std::countr_zero(static_cast<unsigned>(newlines));
        }
#endif
        while (p < end && *p != '\n')
            ++p;
        return p;
    }
    // The numbers of the line at p as strtof reads them one after the other, up to the first that
    // is none, a point of points when they are three; the line's end.
    static const char* vertex(const char* p, const char* end, YHostBox& points)
    {
        const char* const stop = lineEnd(p, end);
        float v[4];
        int n = 0;
        const auto take = [&](float x) {
            v[n++] = x;
            return n < 4;
        };
        // The masks read 64 bytes from the line's start.
        if (end - p >= 64)
            YHostNumber::forEachNumber(std::string_view(p, static_cast<size_t>(stop - p)), take);
        else
            YHostNumber::forEachNumberIn(p, stop, take);
        if (n == 3)
            points.add(v);
        return stop;
    }
};

// Lines stand alone: each chunk's counts and box, in order.
bool readAsciiSTL(int fd, uint64_t size, int threads, YHostSummary& s, YHostBox& box)
{
    s.kind = "ASCII STL";
    const YHostFileChunks chunks(fd, 0, size, 1, threads);
    std::vector<AsciiChunk> parts(chunks.count());
    const bool read = chunks.forEach([&](size_t k, std::vector<char>& buffer) {
        std::string_view text;
        if (!chunks.lines(k, buffer, text))
            return false;
        AsciiChunk own;
        own.read(text);
        parts[k] = own;
        return true;
    });
    if (!read) {
        s.why = "cannot be read whole";
        return false;
    }
    bool endsSolid = false;
    long corners = 0, facetEnds = 0;
    for (const AsciiChunk& part : parts) {
        s.triangles += part.triangles;
        corners += part.corners;
        facetEnds += part.facetEnds;
        box.follow(part.box);
        if (part.hasLine)
            endsSolid = part.endsSolid;
    }
    if (!endsSolid) {
        s.why = "cut short: no endsolid line at its end";
        return false;
    }
    // A file that ends before its last facet does, an endsolid line put after it or not.
    if (corners != 3 * s.triangles || facetEnds != s.triangles) {
        s.why = "cut short: " + std::to_string(s.triangles) + " facets, but " + std::to_string(corners) +
                " vertex lines and " + std::to_string(facetEnds) + " endfacet lines";
        return false;
    }
    return true;
}

} // namespace

bool YHostSummary::formatOf(int fd, Format& format)
{
    unsigned char head[84];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n < 0)
        return false;
    if (n == sizeof head) {
        uint32_t count;
        std::memcpy(&count, head + 80, 4);
        struct stat info;
        if (fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == 84 + 50 * static_cast<uint64_t>(count)) {
            format = Format::BinarySTL;
            return true;
        }
    }
    const std::string_view start(reinterpret_cast<const char*>(head), static_cast<size_t>(n));
    if (YHost3MFSummary::looksLike(head, static_cast<size_t>(n)))
        format = Format::ThreeMF;
    else if (startsWith(start, "#VRML"))
        format = Format::VRML;
    else if (startsWith(withoutLeadingBlanks(start), "solid"))
        format = Format::AsciiSTL;
    else
        format = Format::BinarySTL;
    return true;
}

bool YHostSummary::read(const std::string& path, int threads)
{
    *this = YHostSummary();
    std::string reason;
    const File file(path, reason);
    struct stat info;
    Format format;
    if (file.fd() < 0 || fstat(file.fd(), &info) != 0 || !formatOf(file.fd(), format)) {
        why = reason.empty() ? "cannot be read" : reason;
        return false;
    }
    if (format == Format::ThreeMF)
        return read3MF(file.fd());
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    YHostBox box;
    bool ok = false;
    switch (format) {
    case Format::VRML: {
        YHostVrmlSummary vrml;
        ok = vrml.read(file.fd(), size, threads);
        kind = "VRML";
        shapes = vrml.shapes;
        triangles = vrml.faces;
        box = vrml.box;
        why = vrml.why;
        break;
    }
    case Format::AsciiSTL: ok = readAsciiSTL(file.fd(), size, threads, *this, box); break;
    case Format::BinarySTL: ok = readBinarySTL(file.fd(), size, threads, *this, box); break;
    case Format::ThreeMF: break;
    }
    if (!ok) {
        reason = why;
        *this = YHostSummary();
        why = reason;
        return false;
    }
    hasBox = box.has;
    for (int k = 0; k < 3; ++k) {
        min[k] = box.min(k);
        max[k] = box.max(k);
    }
    return true;
}

bool YHostSummary::read3MF(int fd)
{
    // The file already opened and told a package, not the path opened again.
    const int own = ::dup(fd);
    FILE* file = own >= 0 ? ::fdopen(own, "rb") : nullptr;
    if (!file) {
        if (own >= 0)
            ::close(own);
        why = std::strerror(errno);
        return false;
    }
    YHost3MFSummary package;
    const bool ok = package.read(file);
    std::fclose(file);
    if (!ok) {
        why = package.why;
        return false;
    }
    kind = "3MF";
    objects = package.objects;
    triangles = package.triangles;
    colourGroups = package.colourGroups;
    textures = package.textures;
    painted = package.painted;
    filaments = package.filaments;
    subdivided = package.subdivided;
    hasBox = package.hasBox;
    for (int k = 0; k < 3; ++k) {
        min[k] = package.min[k];
        max[k] = package.max[k];
    }
    return true;
}

int YHostSummary::processors()
{
    return QvThreads::processors();
}

std::string YHostSummary::line(const char* verb, const std::string& path) const
{
    char counts[96];
    if (kind == "VRML")
        std::snprintf(counts, sizeof counts, "%ld shapes, %ld faces", shapes, triangles);
    else if (kind == "3MF")
        std::snprintf(counts, sizeof counts, "%ld objects, %ld triangles, %s, %s", objects, triangles,
                      colourGroups ? "colours" : "no colours", textures ? "textures" : "no textures");
    else
        std::snprintf(counts, sizeof counts, "%ld triangles", triangles);
    char placed[256];
    if (hasBox)
        std::snprintf(placed, sizeof placed, ", placed box (%g, %g, %g) - (%g, %g, %g)", min[0], min[1], min[2], max[0],
                      max[1], max[2]);
    else
        std::snprintf(placed, sizeof placed, ", no vertices");
    std::string text = std::string(verb) + " " + path + ": " + kind + ", " + counts + placed + "\n";
    if (painted) {
        for (size_t k = 0; k < filaments.size(); ++k) {
            char row[128];
            std::snprintf(row, sizeof row, "  filament %zu: %ld triangles, %g mm2\n", k + 1, filaments[k].triangles,
                          filaments[k].area);
            text += row;
        }
        if (subdivided > 0)
            text += "  painted with more than one filament: " + std::to_string(subdivided) + " triangles\n";
    }
    return text;
}
