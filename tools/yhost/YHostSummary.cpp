// YHostSummary: the file read in pieces of a MiB, the STL and VRML grammars walked line by line.
#include "YHostSummary.h"

#include "YHost3MFSummary.h"
#include "YHostNumber.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sched.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The box of the points, grown as they come: the first point sets it, and a later coordinate
// replaces a bound only when it compares beyond it, so a NaN never does.
struct Box {
    bool has = false;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    // The same bounds over the coordinates that are not NaN, for a box that follows another;
    // they start beyond every number, so an axis holds one once low <= high.
    float low[3] = {s_beyond, s_beyond, s_beyond};
    float high[3] = {-s_beyond, -s_beyond, -s_beyond};
    static constexpr float s_beyond = std::numeric_limits<float>::infinity();

    bool hasNumber(int k) const { return low[k] <= high[k]; }
    void add(const float p[3])
    {
        if (!has) {
            for (int k = 0; k < 3; ++k)
                min[k] = max[k] = p[k];
            has = true;
        }
        for (int k = 0; k < 3; ++k) {
            min[k] = p[k] < min[k] ? p[k] : min[k];
            max[k] = p[k] > max[k] ? p[k] : max[k];
            addBound(k, p[k]);
        }
    }
    // The bounds over the coordinates that are not NaN alone, grown by v on axis k.
    void addBound(int k, float v)
    {
        low[k] = v < low[k] ? v : low[k];
        high[k] = v > high[k] ? v : high[k];
    }
    // As if a coordinate v on axis k had been added after these, which hold a point.
    void addCoordinate(int k, float v)
    {
        Box one;
        one.addBound(0, v);
        followAxis(k, one, 0);
    }
    // As if the coordinates of next on its axis from had followed these on axis k, which hold a
    // point.
    void followAxis(int k, const Box& next, int from)
    {
        if (!next.hasNumber(from))
            return;
        min[k] = next.low[from] < min[k] ? next.low[from] : min[k];
        max[k] = next.high[from] > max[k] ? next.high[from] : max[k];
        addBound(k, next.low[from]);
        addBound(k, next.high[from]);
    }
    // As if the points of next had been added after these.
    void follow(const Box& next)
    {
        if (!has) {
            *this = next;
            return;
        }
        for (int k = 0; k < 3; ++k)
            followAxis(k, next, k);
    }
};

// An open file, closed with the reader.
class File {
public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int fd() const { return m_fd; }
    // Reads up to n bytes at offset; fewer only at the end of the file; -1 on an error.
    long readAt(uint64_t offset, char* at, size_t n) const
    {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_fd, at + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            got += static_cast<size_t>(r);
        }
        return static_cast<long>(got);
    }

private:
    int m_fd;
};

constexpr size_t s_pieceSize = 1 << 20;

// The lines of the file in order from a byte offset, without their '\n', the last one also
// without it. A line longer than the piece grows the buffer to hold it.
class Lines {
public:
    // One Lines at a time per thread: they share the thread's buffer.
    explicit Lines(const File& file, uint64_t from = 0) : m_file(file), m_buffer(threadBuffer()), m_offset(from) {}

    // Where in the file the line next() gave starts.
    uint64_t lineStart() const { return m_lineStart; }

    // false at the end of the file; failed() then tells whether a read failed.
    bool next(std::string_view& line)
    {
        for (;;) {
            const char* start = m_buffer.data() + m_begin;
            const void* nl = std::memchr(start, '\n', m_end - m_begin);
            m_lineStart = m_offset - (m_end - m_begin);
            if (nl) {
                const char* stop = static_cast<const char*>(nl);
                line = std::string_view(start, static_cast<size_t>(stop - start));
                m_begin += line.size() + 1;
                return true;
            }
            if (m_atEnd) {
                if (m_begin == m_end)
                    return false;
                line = std::string_view(start, m_end - m_begin);
                m_begin = m_end;
                return true;
            }
            refill();
        }
    }
    // The next line that holds a "]", a "coord" or a "Shape {", the lines between skipped unread;
    // false at the end of the file or when none starts before limit.
    bool nextMarked(std::string_view& line, uint64_t limit)
    {
        for (;;) {
            const std::string_view rest(m_buffer.data() + m_begin, m_end - m_begin);
            const size_t hit = firstMark(rest);
            if (hit != std::string_view::npos) {
                const size_t before = hit == 0 ? std::string_view::npos : rest.rfind('\n', hit - 1);
                const size_t start = before == std::string_view::npos ? 0 : before + 1;
                const size_t nl = rest.find('\n', hit);
                if (nl != std::string_view::npos || m_atEnd) {
                    const size_t stop = nl == std::string_view::npos ? rest.size() : nl;
                    m_lineStart = m_offset - rest.size() + start;
                    line = rest.substr(start, stop - start);
                    m_begin += nl == std::string_view::npos ? rest.size() : nl + 1;
                    return true;
                }
                m_begin += start;
            } else {
                if (m_atEnd) {
                    m_begin = m_end;
                    return false;
                }
                // The unfinished last line may hold a mark.
                const size_t last = rest.rfind('\n');
                if (last != std::string_view::npos)
                    m_begin += last + 1;
                if (m_offset - (m_end - m_begin) >= limit)
                    return false;
            }
            refill();
        }
    }
    bool failed() const { return m_failed; }

private:
    // Where the first mark in text starts; a mark holds no "]", so one that starts before the
    // first "]" ends before it.
    static size_t firstMark(std::string_view text)
    {
        size_t hit = text.find(']');
        const size_t coord = text.substr(0, hit).find("coord");
        hit = coord == std::string_view::npos ? hit : coord;
        const size_t shape = text.substr(0, hit).find("Shape {");
        return shape == std::string_view::npos ? hit : shape;
    }
    void refill()
    {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        if (m_end == m_buffer.size())
            m_buffer.resize(2 * m_buffer.size());
        const long got = m_file.readAt(m_offset, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got < 0)
            m_failed = true;
        if (got <= 0) {
            m_atEnd = true;
        } else {
            m_end += static_cast<size_t>(got);
            m_offset += static_cast<uint64_t>(got);
        }
    }

    // A thread reads its parts one after another, into one buffer grown once.
    static std::vector<char>& threadBuffer()
    {
        thread_local std::vector<char> buffer;
        if (buffer.size() < s_pieceSize)
            buffer.resize(s_pieceSize);
        return buffer;
    }

    const File& m_file;
    std::vector<char>& m_buffer;
    // The file offset of the buffer's end.
    uint64_t m_offset;
    uint64_t m_lineStart = 0;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

// number(v) for each number of text in turn, until one is not a number or number returns false.
template <class Number>
void forEachNumber(std::string_view text, Number number)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        while (p < end && YHostNumber::isSeparator(*p))
            ++p;
        if (p == end)
            return;
        float value;
        p = YHostNumber::parse(p, end, value);
        if (!p || !number(value))
            return;
    }
}

// Both run once or more per line of a file of millions: plain loops the compiler unrolls, not
// library calls.
std::string_view withoutLeadingBlanks(std::string_view line)
{
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    return line.substr(start);
}

template <size_t N>
bool startsWith(std::string_view text, const char (&prefix)[N])
{
    if (text.size() < N - 1)
        return false;
    for (size_t i = 0; i < N - 1; ++i)
        if (text[i] != prefix[i])
            return false;
    return true;
}

bool contains(std::string_view text, std::string_view piece)
{
    return text.find(piece) != std::string_view::npos;
}

// fill(own) on a result of this thread's own, then stored in result: the parts' results lie side
// by side, and threads growing them in place fight over their cache lines.
template <class Result, class Fill>
void fillApart(Result& result, Fill fill)
{
    Result own{};
    fill(own);
    result = own;
}

// The box of records [first, end) of a binary STL file; false when they cannot all be read.
bool readRecords(const File& file, uint64_t first, uint64_t end, Box& box)
{
    constexpr size_t s_records = 1 << 14;
    constexpr size_t s_record = 50;
    std::vector<char> records(s_record * s_records);
    for (uint64_t at = first; at < end;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, s_records));
        if (file.readAt(84 + s_record * at, records.data(), s_record * n) != static_cast<long>(s_record * n))
            return false;
        for (size_t t = 0; t < n; ++t)
            for (int corner = 1; corner <= 3; ++corner) {
                float p[3];
                std::memcpy(p, records.data() + s_record * t + 12 * corner, 12);
                box.add(p);
            }
        at += n;
    }
    return true;
}

// Records stand alone, so parts of the file are read at the same time.
bool readBinarySTL(File& file, YHostSummary& s, Box& box, int threads)
{
    unsigned char head[84];
    if (file.readAt(0, reinterpret_cast<char*>(head), sizeof head) != static_cast<long>(sizeof head))
        return false;
    uint32_t count;
    std::memcpy(&count, head + 80, 4);
    s.kind = "binary STL";
    const uint64_t parts = std::max<uint64_t>(1, std::min<uint64_t>(threads, count / (1 << 16)));
    std::vector<Box> boxes(parts);
    std::vector<char> read(parts, 0);
    std::vector<std::thread> workers;
    for (uint64_t k = 1; k < parts; ++k)
        workers.emplace_back([&, k] {
            fillApart(boxes[k],
                      [&](Box& b) { read[k] = readRecords(file, count * k / parts, count * (k + 1) / parts, b); });
        });
    fillApart(boxes[0], [&](Box& b) { read[0] = readRecords(file, 0, count / parts, b); });
    for (std::thread& worker : workers)
        worker.join();
    bool ok = true;
    for (uint64_t k = 0; k < parts; ++k) {
        box.follow(boxes[k]);
        ok = ok && read[k];
    }
    s.triangles = count;
    // Nothing may follow the records.
    char extra;
    return ok && file.readAt(84 + 50 * static_cast<uint64_t>(count), &extra, 1) == 0;
}

// What the lines starting in [from, to) of an ASCII STL file hold.
struct AsciiPart {
    long triangles = 0;
    Box box;
    bool solid = false;
    bool failed = false;
};

void readAsciiPart(const File& file, uint64_t from, uint64_t to, AsciiPart& part)
{
    // From the byte before, so that the line cut at from, which belongs to the part before, is
    // the first one and is skipped.
    Lines lines(file, from == 0 ? 0 : from - 1);
    std::string_view line;
    if (from > 0 && !lines.next(line))
        return;
    bool first = from == 0;
    while (lines.next(line) && lines.lineStart() < to) {
        line = withoutLeadingBlanks(line);
        if (first)
            part.solid = startsWith(line, "solid");
        first = false;
        if (startsWith(line, "facet ")) {
            ++part.triangles;
        } else if (startsWith(line, "vertex ")) {
            // A vertex line counts when it holds exactly three numbers.
            float p[4];
            int n = 0;
            forEachNumber(line.substr(7), [&](float v) {
                p[n++] = v;
                return n < 4;
            });
            if (n == 3)
                part.box.add(p);
        }
    }
    part.failed = lines.failed();
}

// Lines are independent of each other, so parts of the file are read at the same time; a part
// is worth its thread from this size on.
constexpr uint64_t s_minPart = 64 << 10;

bool readAsciiSTL(File& file, YHostSummary& s, Box& box, int threads)
{
    s.kind = "ASCII STL";
    struct stat info;
    if (fstat(file.fd(), &info) != 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const uint64_t parts = std::max<uint64_t>(1, std::min<uint64_t>(threads, size / s_minPart));
    std::vector<AsciiPart> results(parts);
    std::vector<std::thread> workers;
    for (uint64_t k = 1; k < parts; ++k)
        workers.emplace_back([&, k] {
            fillApart(results[k], [&](AsciiPart& part) {
                readAsciiPart(file, size * k / parts, k + 1 == parts ? UINT64_MAX : size * (k + 1) / parts, part);
            });
        });
    fillApart(results[0],
              [&](AsciiPart& part) { readAsciiPart(file, 0, parts == 1 ? UINT64_MAX : size / parts, part); });
    for (std::thread& worker : workers)
        worker.join();
    bool failed = false;
    for (const AsciiPart& part : results) {
        s.triangles += part.triangles;
        box.follow(part.box);
        failed = failed || part.failed;
    }
    return results[0].solid && !failed;
}

enum class In { Nothing, Points, Indices };

// The state after line, from the state before; only a marked line changes it.
In stateAfter(In in, std::string_view line)
{
    if (in == In::Nothing) {
        // The points start on the next line.
        if (contains(line, "coord Coordinate {"))
            return In::Points;
        if (!contains(line, "coordIndex [") || contains(line, "tex"))
            return In::Nothing;
        in = In::Indices;
    }
    return contains(line, "]") ? In::Nothing : in;
}

// What the lines starting in [from, to) of a VRML file do to each state they may start in.
struct VrmlScan {
    In after[3] = {In::Nothing, In::Points, In::Indices};
    bool failed = false;
};

// The line cut at from belongs to the part before; see readAsciiPart.
bool skipToPart(Lines& lines, uint64_t from)
{
    std::string_view line;
    return from == 0 || lines.next(line);
}

void scanVrmlPart(const File& file, uint64_t from, uint64_t to, VrmlScan& scan)
{
    Lines lines(file, from == 0 ? 0 : from - 1);
    std::string_view line;
    if (skipToPart(lines, from))
        while (lines.nextMarked(line, to) && lines.lineStart() < to) {
            for (In& in : scan.after)
                in = stateAfter(in, line);
        }
    scan.failed = lines.failed();
}

// The numbers of a point list that started in an earlier part. Where each falls in its point
// hangs on the phase the part before leaves, but after the first point each coordinate counts
// alone: the numbers but the first three and the last two are kept as the bounds of their place
// modulo 3, which each phase maps to an axis.
struct Continued {
    long count = 0;
    float head[3];
    float last[2];
    Box residues;
    int residue = 0;

    void add(float v)
    {
        if (count < 3) {
            head[count] = v;
        } else if (count >= 5) {
            // The number two before is no longer one of the last two.
            residues.addBound(residue, last[(count - 2) % 2]);
            residue = residue == 2 ? 0 : residue + 1;
        }
        last[count % 2] = v;
        ++count;
    }
    float at(long i) const { return i < 3 ? head[i] : last[i % 2]; }
};

// What the lines starting in [from, to) of a VRML file hold, from the state they start in.
struct VrmlPart {
    long shapes = 0;
    long faces = 0;
    // The part starts in a point list, whose numbers before it are not counted here.
    bool continues = false;
    bool continuesPastEnd = false;
    Continued continued;
    // The points of the lists that start in the part, and the numbers of an unfinished point of
    // the last when the part ends in it.
    Box box;
    float pending[3];
    int pendingCount = 0;
    bool endsInList = false;
    bool failed = false;
};

void readVrmlPart(const File& file, uint64_t from, uint64_t to, In in, VrmlPart& part)
{
    Lines lines(file, from == 0 ? 0 : from - 1);
    std::string_view line;
    bool inContinued = part.continues = in == In::Points;
    const auto add = [&](float v) {
        if (inContinued) {
            part.continued.add(v);
            return true;
        }
        part.pending[part.pendingCount++] = v;
        if (part.pendingCount == 3) {
            part.box.add(part.pending);
            part.pendingCount = 0;
        }
        return true;
    };
    if (skipToPart(lines, from))
        // Between lists only a marked line matters.
        while ((in == In::Nothing ? lines.nextMarked(line, to) : lines.next(line)) && lines.lineStart() < to) {
            // Every line that holds one is marked.
            part.shapes += contains(line, "Shape {");
            if (in == In::Nothing && contains(line, "coord Coordinate {")) {
                in = In::Points;
                part.pendingCount = 0;
                continue;
            }
            if (in == In::Nothing && contains(line, "coordIndex [") && !contains(line, "tex")) {
                in = In::Indices;
                ++part.faces;
            }
            if (in == In::Points) {
                // The numbers of a "point [" line start at its bracket.
                const size_t open = contains(line, "point") ? line.find('[') : 0;
                forEachNumber(line.substr(open == std::string_view::npos ? 0 : open), add);
                if (contains(line, "]")) {
                    in = In::Nothing;
                    inContinued = false;
                }
            } else if (in == In::Indices) {
                // Every "-1" ends a face.
                for (size_t at = line.find("-1"); at != std::string_view::npos; at = line.find("-1", at + 2))
                    ++part.faces;
                if (contains(line, "]"))
                    in = In::Nothing;
            }
        }
    part.continuesPastEnd = inContinued;
    part.endsInList = in == In::Points && !inContinued;
    part.failed = lines.failed();
}

// A line's meaning hangs on the lines before it, and a point's numbers may run over lines. A
// first pass finds the state each part starts in from its marked lines alone; the second reads
// the parts' numbers, a part that starts in a point list for each phase it may start at; their
// boxes then follow each other in order.
bool readVRML(File& file, YHostSummary& s, Box& box, int threads)
{
    s.kind = "VRML";
    struct stat info;
    if (fstat(file.fd(), &info) != 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // Point lists cost far more than index lists, so there are more parts than threads, each
    // thread taking the next part left.
    const uint64_t parts =
        threads <= 1 ? 1
                     : std::max<uint64_t>(1, std::min<uint64_t>(4 * static_cast<uint64_t>(threads), size / s_minPart));
    const uint64_t numWorkers = std::min<uint64_t>(threads, parts);
    const auto partEnd = [&](uint64_t k) { return k + 1 == parts ? UINT64_MAX : size * (k + 1) / parts; };
    const auto inParts = [&](auto read) {
        std::atomic<uint64_t> next{0};
        const auto work = [&] {
            for (uint64_t k = next++; k < parts; k = next++)
                read(k, size * k / parts, partEnd(k));
        };
        std::vector<std::thread> workers;
        for (uint64_t w = 1; w < numWorkers; ++w)
            workers.emplace_back(work);
        work();
        for (std::thread& worker : workers)
            worker.join();
    };

    std::vector<VrmlScan> scans(parts);
    // The first part starts between lists.
    if (parts > 1)
        inParts([&](uint64_t k, uint64_t from, uint64_t to) {
            fillApart(scans[k], [&](VrmlScan& scan) { scanVrmlPart(file, from, to, scan); });
        });
    std::vector<In> starts(parts, In::Nothing);
    bool failed = false;
    for (uint64_t k = 0; k < parts; ++k) {
        failed = failed || scans[k].failed;
        if (k + 1 < parts)
            starts[k + 1] = scans[k].after[static_cast<int>(starts[k])];
    }

    std::vector<VrmlPart> results(parts);
    inParts([&](uint64_t k, uint64_t from, uint64_t to) {
        fillApart(results[k], [&](VrmlPart& part) { readVrmlPart(file, from, to, starts[k], part); });
    });
    float pending[3];
    int pendingCount = 0;
    for (const VrmlPart& part : results) {
        s.shapes += part.shapes;
        s.triangles += part.faces;
        failed = failed || part.failed;
        if (part.continues) {
            const Continued& c = part.continued;
            const long lead = 3 - pendingCount, phase = pendingCount;
            if (c.count < lead) {
                for (long i = 0; i < c.count; ++i)
                    pending[pendingCount++] = c.at(i);
            } else {
                for (long i = 0; i < lead; ++i)
                    pending[pendingCount++] = c.at(i);
                box.add(pending);
                // The numbers up to last finish points; the ones after it wait for more.
                const long last = lead + (c.count - lead) / 3 * 3 - 1, tail = std::max<long>(3, c.count - 2);
                for (long i = lead; i < 3 && i <= last; ++i)
                    box.addCoordinate(static_cast<int>((i + phase) % 3), c.at(i));
                for (int r = 0; r < 3; ++r)
                    box.followAxis(static_cast<int>((r + phase) % 3), c.residues, r);
                for (long i = tail; i <= last; ++i)
                    box.addCoordinate(static_cast<int>((i + phase) % 3), c.at(i));
                pendingCount = 0;
                for (long i = last + 1; i < c.count; ++i)
                    pending[pendingCount++] = c.at(i);
            }
            if (!part.continuesPastEnd)
                pendingCount = 0;
        }
        box.follow(part.box);
        if (part.endsInList) {
            std::copy(part.pending, part.pending + part.pendingCount, pending);
            pendingCount = part.pendingCount;
        }
    }

    Lines lines(file);
    std::string_view first;
    const bool vrml = lines.next(first) && startsWith(first, "#VRML V2.0 utf8");
    return vrml && !lines.failed() && !failed;
}

enum class Format { BinarySTL, AsciiSTL, VRML, ThreeMF };

// A binary file's header may start with "solid" too; its size then still matches its triangle
// count. false when the file cannot be read.
bool formatOf(File& file, Format& format)
{
    unsigned char head[84];
    const ssize_t n = ::pread(file.fd(), head, sizeof head, 0);
    if (n < 0)
        return false;
    const std::string_view start(reinterpret_cast<const char*>(head), static_cast<size_t>(n));
    if (YHost3MFSummary::looksLike(head, static_cast<size_t>(n))) {
        format = Format::ThreeMF;
        return true;
    }
    if (startsWith(start, "#VRML")) {
        format = Format::VRML;
        return true;
    }
    if (!startsWith(withoutLeadingBlanks(start), "solid")) {
        format = Format::BinarySTL;
        return true;
    }
    format = Format::AsciiSTL;
    if (static_cast<size_t>(n) < sizeof head)
        return true;
    uint32_t count;
    std::memcpy(&count, head + 80, 4);
    struct stat info;
    const uint64_t binarySize = 84 + 50 * static_cast<uint64_t>(count);
    if (fstat(file.fd(), &info) == 0 && static_cast<uint64_t>(info.st_size) == binarySize)
        format = Format::BinarySTL;
    return true;
}

} // namespace

bool YHostSummary::read(const std::string& path, int threads)
{
    *this = YHostSummary();
    File file(path);
    struct stat info;
    // A folder opens, but reads fail; it is no mesh file.
    if (file.fd() < 0 || fstat(file.fd(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    Format format;
    if (!formatOf(file, format))
        return false;
    Box box;
    bool ok = false;
    switch (format) {
    case Format::VRML: ok = readVRML(file, *this, box, threads); break;
    case Format::AsciiSTL: ok = readAsciiSTL(file, *this, box, threads); break;
    case Format::BinarySTL: ok = readBinarySTL(file, *this, box, threads); break;
    case Format::ThreeMF: return read3MF(path);
    }
    hasBox = box.has;
    for (int k = 0; k < 3; ++k) {
        min[k] = box.min[k];
        max[k] = box.max[k];
    }
    return ok;
}

bool YHostSummary::read3MF(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    YHost3MFSummary package;
    const bool ok = package.read(file);
    std::fclose(file);
    if (!ok)
        return false;
    kind = "3MF";
    objects = package.objects;
    triangles = package.triangles;
    colourGroups = package.colourGroups;
    textures = package.textures;
    hasBox = package.hasBox;
    for (int k = 0; k < 3; ++k) {
        min[k] = package.min[k];
        max[k] = package.max[k];
    }
    return true;
}

int YHostSummary::processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return 1;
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
    return std::string(verb) + " " + path + ": " + kind + ", " + counts + placed + "\n";
}
