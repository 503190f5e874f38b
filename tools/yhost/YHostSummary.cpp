// YHostSummary: the file mapped, the STL and VRML grammars walked line by line, the lines found
// 64 bytes at a time.
#include "YHostSummary.h"

#include "QvThreads.h"
#include "ToolFile.h"
#include "YHost3MFSummary.h"
#include "YHostMappedFile.h"
#include "YHostNumber.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A point's coordinates in the first three of four lanes; the fourth is never read out.
typedef float Lanes __attribute__((vector_size(16)));

Lanes lanesOf(const float p[3])
{
    return Lanes{p[0], p[1], p[2], 0.0f};
}

// The bound a value replaces only when it compares beyond it, lane by lane for Lanes.
template <class T>
T lower(T v, T bound)
{
    return v < bound ? v : bound;
}
template <class T>
T higher(T v, T bound)
{
    return v > bound ? v : bound;
}

// The box of the points, as if grown as they come: the first point sets it, and a later
// coordinate replaces a bound only when it compares beyond it, so a NaN never does. That is the
// first point's NaNs, and elsewhere the bounds over the coordinates that are not NaN, which
// start beyond every number (an axis holds one once low <= high) and combine lane by lane as
// the processor's min and max do: "a < b ? a : b" keeps b on a tie or a NaN.
struct Box {
    static constexpr float s_beyond = std::numeric_limits<float>::infinity();
    bool has = false;
    Lanes first = {0, 0, 0, 0};
    Lanes low = {s_beyond, s_beyond, s_beyond, s_beyond};
    Lanes high = {-s_beyond, -s_beyond, -s_beyond, -s_beyond};

    void add(Lanes p)
    {
        if (!has) {
            first = p;
            has = true;
        }
        addBounds(p);
    }
    // The bounds alone grown by p.
    void addBounds(Lanes p)
    {
        low = lower(p, low);
        high = higher(p, high);
    }
    // The bounds grown by v on axis k: as if a coordinate v on axis k had been added after these,
    // when they hold a point.
    void addBound(int k, float v)
    {
        low[k] = lower(v, low[k]);
        high[k] = higher(v, high[k]);
    }
    // As if the coordinates of next on its axis from had followed these on axis k, which hold a
    // point.
    void followAxis(int k, const Box& next, int from)
    {
        low[k] = lower(next.low[from], low[k]);
        high[k] = higher(next.high[from], high[k]);
    }
    // As if the points of next had been added after these.
    void follow(const Box& next)
    {
        if (!has) {
            *this = next;
            return;
        }
        low = lower(next.low, low);
        high = higher(next.high, high);
    }
    float min(int k) const { return std::isnan(first[k]) ? first[k] : low[k]; }
    float max(int k) const { return std::isnan(first[k]) ? first[k] : high[k]; }
};

// An open file, closed with the reader.
class File {
public:
    explicit File(const std::string& path)
    {
        std::string why;
        m_fd = ToolFile::openRegular(path, why);
    }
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

// Bit i set where byte i of the 64 at block is one of Cs.
template <char... Cs>
[[gnu::always_inline]] inline uint64_t bytesAmong(const char* block)
{
#if defined(__SSE2__)
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        const __m128i hits = (_mm_cmpeq_epi8(bytes, _mm_set1_epi8(Cs)) | ...);
        bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hits))) << (16 * k);
    }
    return bits;
#else
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        bits |= static_cast<uint64_t>(((block[i] == Cs) || ...)) << i;
    return bits;
#endif
}

// What a VRML line may hold only when it holds one of these: "]", "coord", "Shape {", "point".
[[gnu::always_inline]] inline uint64_t marksIn(const char* block)
{
    return bytesAmong<']', 'c', 'S', 'p'>(block);
}

// Where the first mark byte in [from, limit) of data lies, or limit. A block of 64 bytes all below
// the lowest mark byte, as most blocks of a list of numbers are, is passed over after one test.
size_t firstMark(const char* data, size_t from, size_t limit)
{
    size_t block = from & ~size_t{63};
    uint64_t marks = marksIn(data + block) & (~uint64_t{0} << (from & 63));
    while (!marks) {
        block += 64;
        if (block >= limit)
            return limit;
#if defined(__SSE2__)
        // The mark bytes are from 'S' up, above every byte of a list of numbers.
        const auto at = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block + 16 * k)); };
        const __m128i top = _mm_max_epu8(_mm_max_epu8(at(0), at(1)), _mm_max_epu8(at(2), at(3)));
        const __m128i above = _mm_subs_epu8(top, _mm_set1_epi8('S' - 1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())) == 0xFFFF)
            continue;
#endif
        marks = marksIn(data + block);
    }
    return std::min(limit, block + static_cast<size_t>(std::countr_zero(marks)));
}

// How many "-1" the n bytes at p hold; the 17 bytes after them may be read.
long minusOnesIn(const char* p, size_t n)
{
    long count = 0;
    for (size_t k = 0; k < n; k += 16) {
#if defined(__SSE2__)
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
        uint32_t pairs = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(at, _mm_set1_epi8('-')), _mm_cmpeq_epi8(after, _mm_set1_epi8('1')))));
#else
        uint32_t pairs = 0;
        for (int i = 0; i < 16; ++i)
            pairs |= static_cast<uint32_t>(p[k + i] == '-' && p[k + i + 1] == '1') << i;
#endif
        if (n - k < 16)
            pairs &= (uint32_t{1} << (n - k)) - 1;
        // Few: without the processor's instruction for it (not in the baseline instruction set)
        // std::popcount is a library call.
        for (; pairs; pairs &= pairs - 1)
            ++count;
    }
    return count;
}

// The lines that start in [from, to) of a text, without their '\n', the last one of the text
// also without it; the line cut at from belongs to the part before. With Marks (VRML), each line
// also tells whether it holds a mark byte, from the next mark ahead, found once for the lines
// up to it.
template <bool Marks>
class Lines {
public:
    struct Line {
        std::string_view text;
        bool marked = false;
    };

    Lines(const YHostMappedFile& text, uint64_t from, uint64_t to)
        : m_data(text.data()), m_size(text.size()), m_to(std::min<uint64_t>(to, m_size))
    {
        if (from > 0)
            m_pos = lineEnd(static_cast<size_t>(from - 1)) + 1;
        // Every line that starts before to ends by then.
        m_partEnd = m_to == m_size ? m_size : lineEnd(m_to - 1);
        if constexpr (Marks)
            seekMark(m_pos, s_lookAhead);
    }

    // false when no more lines start before to.
    bool next(Line& line)
    {
        if (m_pos >= m_to)
            return false;
        const size_t start = m_pos;
        if (start - m_block >= 64)
            seek(start);
        size_t end;
        for (;;) {
            if (m_newlines) {
                end = m_block + static_cast<size_t>(std::countr_zero(m_newlines));
                m_newlines &= m_newlines - 1;
                break;
            }
            if (m_block + 64 >= m_size) {
                end = m_size;
                break;
            }
            load(m_block + 64);
        }
        m_pos = end + 1;
        line.text = std::string_view(m_data + start, end - start);
        if constexpr (Marks) {
            if (m_mark < start)
                seekMark(start, s_lookAhead);
            // A line that runs past the end of the look-ahead counts as marked.
            line.marked = m_mark < end;
        }
        return true;
    }
    // The lines from the next one on that hold no mark byte, as one text, taken at once as far as
    // the look-ahead goes; empty when the next line holds one, runs past the look-ahead or is not
    // there.
    std::string_view nextUnmarked()
    {
        if (m_pos >= m_to)
            return {};
        if (m_mark < m_pos)
            seekMark(m_pos, s_lookAhead);
        size_t stop = m_partEnd + 1;
        if (m_mark < m_partEnd) {
            const void* before = ::memrchr(m_data + m_pos, '\n', m_mark - m_pos);
            stop = before ? static_cast<size_t>(static_cast<const char*>(before) - m_data) + 1 : m_pos;
        }
        const std::string_view lines(m_data + m_pos, std::min(stop, m_partEnd) - m_pos);
        m_pos = stop;
        seek(m_pos);
        return lines;
    }
    // The next line that holds a mark byte, the lines between skipped unread; false when none
    // starts before to.
    bool nextMarked(Line& line)
    {
        if (m_pos >= m_to)
            return false;
        if (m_mark < m_pos || m_mark == m_markLimit)
            seekMark(m_pos, m_partEnd);
        if (m_mark >= m_partEnd) {
            m_pos = m_to;
            return false;
        }
        const void* before = ::memrchr(m_data + m_pos, '\n', m_mark - m_pos);
        if (before)
            m_pos = static_cast<size_t>(static_cast<const char*>(before) - m_data) + 1;
        seek(m_pos);
        return next(line);
    }

private:
    // Where the line holding byte at ends: its '\n', or the end of the text.
    size_t lineEnd(size_t at) const
    {
        if (at >= m_size)
            return m_size;
        const void* nl = std::memchr(m_data + at, '\n', m_size - at);
        return nl ? static_cast<size_t>(static_cast<const char*>(nl) - m_data) : m_size;
    }
    // The block that holds byte at, its newlines before at taken.
    void seek(size_t at)
    {
        load(at & ~size_t{63});
        m_newlines &= ~uint64_t{0} << (at & 63);
    }
    void load(size_t block)
    {
        m_block = block;
        m_newlines = bytesAmong<'\n'>(m_data + block);
    }

    const char* m_data;
    size_t m_size;
    size_t m_to;
    size_t m_pos = 0;
    size_t m_partEnd;
    // The 64-byte block read, and its newlines after the last line taken: none before.
    size_t m_block = ~size_t{0} - 63;
    uint64_t m_newlines = 0;
    // The first mark byte at or after where it was last sought, or where the search stopped:
    // m_markLimit, m_partEnd at the latest. It is sought again once a line starts past it, for
    // the lines of a list no further ahead than they are read, so that the bytes are still in the
    // processor's cache when they are.
    static constexpr size_t s_lookAhead = 4096;
    void seekMark(size_t from, size_t ahead)
    {
        m_markLimit = std::min(m_partEnd, from + ahead);
        m_mark = firstMark(m_data, from, m_markLimit);
    }
    size_t m_mark = 0;
    size_t m_markLimit = 0;
};

// Both run once or more per line of a file of millions: a plain loop and a compare of a fixed
// size, which the compiler inlines, not library calls.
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
    return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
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

// work() on the calling thread and on as many more as make threads, one a part at most (fewer
// where no more can start: each takes parts until none is left).
template <class Work>
void onThreads(int threads, uint64_t parts, const Work& work)
{
    QvThreads workers;
    workers.startUpTo(1, std::min<uint64_t>(threads, parts), [&work](size_t) { work(); });
    work();
    workers.join();
}

// The parts of a file read at the same time: more of them than threads, for with every processor
// busy some run slower than others (on a shared machine some share a core), each thread taking
// the next part left, the caller's among them; read(k, own) fills the result of part k in its
// own copy (see fillApart).
template <class Result, class Read>
std::vector<Result> inParts(uint64_t parts, int threads, Read read)
{
    std::vector<Result> results(parts);
    std::atomic<uint64_t> next{0};
    onThreads(threads, parts, [&] {
        for (uint64_t k = next++; k < parts; k = next++)
            fillApart(results[k], [&](Result& own) { read(k, own); });
    });
    return results;
}

// How many parts to cut size units of unitBytes each into, each of at least minPart, for threads
// threads. A part's pages are given back once it is read, so a part holds at most about
// s_heldBytes of the file, on one thread too: the process then holds a few parts, not the file.
constexpr uint64_t s_heldBytes = 8 << 20;
uint64_t partsFor(uint64_t size, uint64_t minPart, int threads, uint64_t unitBytes)
{
    const uint64_t forThreads =
        threads <= 1 ? 1
                     : std::max<uint64_t>(1, std::min<uint64_t>(16 * static_cast<uint64_t>(threads), size / minPart));
    return std::max(forThreads, size / (s_heldBytes / unitBytes));
}

// The box of records [first, end) of a binary STL file's records: each corner's 12 bytes loaded
// as four lanes with the 4 after them, into bounds grown in lanes.
void readRecords(const char* records, uint64_t first, uint64_t end, Box& box)
{
    constexpr size_t s_record = 50;
    if (first == end)
        return;
    const auto corner = [](const char* at) {
        Lanes p;
        std::memcpy(&p, at, sizeof p);
        return p;
    };
    box.add(corner(records + s_record * first + 12));
    Lanes low = box.low, high = box.high;
    for (const char* r = records + s_record * first; r < records + s_record * end; r += s_record)
        for (int k = 1; k <= 3; ++k) {
            const Lanes p = corner(r + 12 * k);
            low = lower(p, low);
            high = higher(p, high);
        }
    box.low = low;
    box.high = high;
}

// Records stand alone, so parts of the file are read at the same time.
bool readBinarySTL(const YHostMappedFile& text, YHostSummary& s, Box& box, int threads)
{
    if (text.size() < 84)
        return false;
    uint32_t count;
    std::memcpy(&count, text.data() + 80, 4);
    s.kind = "binary STL";
    s.triangles = count;
    // Nothing may follow the records.
    if (text.size() != 84 + 50 * static_cast<uint64_t>(count))
        return false;
    const char* const records = text.data() + 84;
    const uint64_t parts = partsFor(count, 1 << 16, threads, 50);
    const std::vector<Box> boxes = inParts<Box>(parts, threads, [&](uint64_t k, Box& b) {
        const uint64_t first = count * k / parts, end = count * (k + 1) / parts;
        readRecords(records, first, end, b);
        text.release(84 + 50 * first, 84 + 50 * end);
    });
    for (const Box& part : boxes)
        box.follow(part);
    return true;
}

// What the lines starting in [from, to) of an ASCII STL file hold.
struct AsciiPart {
    long triangles = 0;
    Box box;
    bool solid = false;
};

void readAsciiPart(const YHostMappedFile& text, uint64_t from, uint64_t to, AsciiPart& part)
{
    Lines<false> lines(text, from, to);
    Lines<false>::Line line;
    bool first = from == 0;
    Box box;
    while (lines.next(line)) {
        const std::string_view t = withoutLeadingBlanks(line.text);
        if (first)
            part.solid = startsWith(t, "solid");
        first = false;
        if (startsWith(t, "vertex ")) {
            // A vertex line counts when it holds exactly three numbers.
            float p[4];
            int n = 0;
            YHostNumber::forEachNumber(t.substr(7), [&](float v) {
                p[n++] = v;
                return n < 4;
            });
            if (n == 3)
                box.add(lanesOf(p));
        } else if (startsWith(t, "facet ")) {
            ++part.triangles;
        }
    }
    part.box = box;
}

// Lines are independent of each other, so parts of the file are read at the same time; a part
// is worth its thread from this size on.
constexpr uint64_t s_minPart = 64 << 10;

bool readAsciiSTL(const YHostMappedFile& text, YHostSummary& s, Box& box, int threads)
{
    s.kind = "ASCII STL";
    const uint64_t size = text.size();
    const uint64_t parts = partsFor(size, s_minPart, threads, 1);
    const std::vector<AsciiPart> results = inParts<AsciiPart>(parts, threads, [&](uint64_t k, AsciiPart& part) {
        readAsciiPart(text, size * k / parts, k + 1 == parts ? UINT64_MAX : size * (k + 1) / parts, part);
        text.release(size * k / parts, size * (k + 1) / parts);
    });
    for (const AsciiPart& part : results) {
        s.triangles += part.triangles;
        box.follow(part.box);
    }
    return results[0].solid;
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
};

void scanVrmlPart(const YHostMappedFile& text, uint64_t from, uint64_t to, VrmlScan& scan)
{
    Lines<true> lines(text, from, to);
    Lines<true>::Line line;
    while (lines.nextMarked(line))
        for (In& in : scan.after)
            in = stateAfter(in, line.text);
}

// The numbers of a point list that started in an earlier part. Where each falls in its point
// hangs on the phase the part before leaves, but after the first point each coordinate counts
// alone: the numbers but the first three and the last two are kept as the bounds of their place
// modulo 3, which each phase maps to an axis. They are taken three at a time, a place a lane,
// the last three held back until three more come or the list ends (finish).
struct Continued {
    long count = 0;
    float head[3];
    float last[2];
    Box residues;
    Lanes triple = {0, 0, 0, 0};
    Lanes held = {0, 0, 0, 0};
    bool holding = false;
    int lane = 0;

    void add(float v)
    {
        if (count < 3) {
            head[count] = v;
        } else {
            triple[lane] = v;
            if (++lane == 3) {
                if (holding)
                    residues.addBounds(held);
                held = triple;
                holding = true;
                lane = 0;
            }
        }
        last[count % 2] = v;
        ++count;
    }
    // The held numbers but the last two.
    void finish()
    {
        const int kept = holding ? 1 + static_cast<int>(count % 3) : 0;
        for (int r = 0; r < kept; ++r)
            residues.addBound(r, held[r]);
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
    // The state after the part's last line.
    In end = In::Nothing;
};

void readVrmlPart(const YHostMappedFile& text, uint64_t from, uint64_t to, In in, VrmlPart& part)
{
    Lines<true> lines(text, from, to);
    Lines<true>::Line line;
    bool inContinued = part.continues = in == In::Points;
    const auto add = [&](float v) {
        if (inContinued) {
            part.continued.add(v);
            return true;
        }
        part.pending[part.pendingCount++] = v;
        if (part.pendingCount == 3) {
            part.box.add(lanesOf(part.pending));
            part.pendingCount = 0;
        }
        return true;
    };
    for (;;) {
        // In an index list only its "-1" matter, line by line only on a marked line.
        if (in == In::Indices) {
            const std::string_view unmarked = lines.nextUnmarked();
            part.faces += minusOnesIn(unmarked.data(), unmarked.size());
            if (!unmarked.empty())
                continue;
        }
        // Between lists only a marked line matters.
        if (!(in == In::Nothing ? lines.nextMarked(line) : lines.next(line)))
            break;
        const std::string_view t = line.text;
        // A line without a mark byte holds no mark and no "point": in a list, only numbers.
        if (!line.marked) {
            if (in == In::Points)
                YHostNumber::forEachNumber(t, add);
            else
                part.faces += minusOnesIn(t.data(), t.size());
            continue;
        }
        part.shapes += contains(t, "Shape {");
        if (in == In::Nothing && contains(t, "coord Coordinate {")) {
            in = In::Points;
            part.pendingCount = 0;
            continue;
        }
        if (in == In::Nothing && contains(t, "coordIndex [") && !contains(t, "tex")) {
            in = In::Indices;
            ++part.faces;
        }
        if (in == In::Points) {
            // The numbers of a "point [" line start at its bracket.
            const size_t open = contains(t, "point") ? t.find('[') : 0;
            YHostNumber::forEachNumber(t.substr(open == std::string_view::npos ? 0 : open), add);
            if (contains(t, "]")) {
                in = In::Nothing;
                inContinued = false;
            }
        } else if (in == In::Indices) {
            // Every "-1" ends a face.
            part.faces += minusOnesIn(t.data(), t.size());
            if (contains(t, "]"))
                in = In::Nothing;
        }
    }
    part.continued.finish();
    part.continuesPastEnd = inContinued;
    part.endsInList = in == In::Points && !inContinued;
    part.end = in;
}

// A line's meaning hangs on the lines before it, and a point's numbers may run over lines. Each
// part is scanned for what its marked lines alone do to each state it may start in, then read
// from the state the scans of the parts before it give, by the same thread while the part is
// still in its cache: a part that starts in a point list for each phase it may start at. Their
// boxes then follow each other in order.
bool readVRML(const YHostMappedFile& text, YHostSummary& s, Box& box, int threads)
{
    s.kind = "VRML";
    const uint64_t size = text.size();
    const uint64_t parts = partsFor(size, s_minPart, threads, 1);
    const auto partEnd = [&](uint64_t k) { return k + 1 == parts ? UINT64_MAX : size * (k + 1) / parts; };
    std::vector<VrmlScan> scans(parts);
    std::vector<std::atomic<bool>> scanned(parts);
    std::vector<VrmlPart> results(parts);
    std::atomic<uint64_t> next{0};
    // One thread reads the parts one after another: each starts in the state the one before ends
    // in, and none is scanned.
    const bool alone = std::min<uint64_t>(threads, parts) <= 1;
    const auto work = [&] {
        // The parts are taken in order, so those before a part are each being scanned already.
        for (uint64_t k = next++; k < parts; k = next++) {
            const uint64_t from = size * k / parts, to = partEnd(k);
            if (!alone && k + 1 < parts) {
                fillApart(scans[k], [&](VrmlScan& scan) { scanVrmlPart(text, from, to, scan); });
                scanned[k].store(true, std::memory_order_release);
                scanned[k].notify_all();
            }
            // The first part starts between lists.
            In in = alone && k > 0 ? results[k - 1].end : In::Nothing;
            for (uint64_t j = 0; !alone && j < k; ++j) {
                scanned[j].wait(false, std::memory_order_acquire);
                in = scans[j].after[static_cast<int>(in)];
            }
            fillApart(results[k], [&](VrmlPart& part) { readVrmlPart(text, from, to, in, part); });
            text.release(from, to);
        }
    };
    onThreads(threads, parts, work);
    float pending[3];
    int pendingCount = 0;
    for (const VrmlPart& part : results) {
        s.shapes += part.shapes;
        s.triangles += part.faces;
        if (part.continues) {
            const Continued& c = part.continued;
            const long lead = 3 - pendingCount, phase = pendingCount;
            if (c.count < lead) {
                for (long i = 0; i < c.count; ++i)
                    pending[pendingCount++] = c.at(i);
            } else {
                for (long i = 0; i < lead; ++i)
                    pending[pendingCount++] = c.at(i);
                box.add(lanesOf(pending));
                // The numbers up to last finish points; the ones after it wait for more.
                const long last = lead + (c.count - lead) / 3 * 3 - 1, tail = std::max<long>(3, c.count - 2);
                for (long i = lead; i < 3 && i <= last; ++i)
                    box.addBound(static_cast<int>((i + phase) % 3), c.at(i));
                for (int r = 0; r < 3; ++r)
                    box.followAxis(static_cast<int>((r + phase) % 3), c.residues, r);
                for (long i = tail; i <= last; ++i)
                    box.addBound(static_cast<int>((i + phase) % 3), c.at(i));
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

    Lines<true> lines(text, 0, UINT64_MAX);
    Lines<true>::Line first;
    return lines.next(first) && startsWith(first.text, "#VRML V2.0 utf8");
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
    File file(path);
    struct stat info;
    if (file.fd() < 0 || fstat(file.fd(), &info) != 0)
        return false;
    Format format;
    if (!formatOf(file.fd(), format))
        return false;
    if (format == Format::ThreeMF)
        return read3MF(path);
    YHostMappedFile text;
    if (!text.map(file.fd(), static_cast<uint64_t>(info.st_size)))
        return false;
    Box box;
    bool ok = false;
    switch (format) {
    case Format::VRML: ok = readVRML(text, *this, box, threads); break;
    case Format::AsciiSTL: ok = readAsciiSTL(text, *this, box, threads); break;
    case Format::BinarySTL: ok = readBinarySTL(text, *this, box, threads); break;
    case Format::ThreeMF: break;
    }
    // Pages that could not be read were read as zeros: what was counted is not the file.
    if (text.faulted()) {
        *this = YHostSummary();
        return false;
    }
    hasBox = box.has;
    for (int k = 0; k < 3; ++k) {
        min[k] = box.min(k);
        max[k] = box.max(k);
    }
    return ok;
}

bool YHostSummary::read3MF(const std::string& path)
{
    std::string why;
    FILE* file = ToolFile::fopenRegular(path, why);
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
