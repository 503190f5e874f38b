// YHostCheck: the check scripts run after an export, and the STL reader that welds corners.
#include "YHostCheck.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "CheckReport.h"
#include "QvPointKey.h"
#include "QvThreads.h"
#include "ToolFile.h"
#include "YHostRunner.h"
#include "YHostScript.h"
#include "YHostSummary.h"

namespace {

// One vertex per distinct corner, found through an open-addressing table of vertex indices.
class Welder {
public:
    // The arrays belong to the caller and must outlive the welder, which fills them in place. The
    // table needs its size before the first triangle, because index masks with that size less one.
    Welder(QvArray<QvVector3f>& vertices, QvArray<int>& faces) : m_vertices(vertices), m_faces(faces)
    {
        m_vertices.clear();
        m_faces.clear();
        rehash(1024);
    }

    // Only a hint, as index grows the table when it must. For 1,000,000 triangles the loop stops
    // at 2,097,152 slots, the first power of two not below 1,500,000, so about 500,000 vertices
    // fit without a rehash on the way.
    void reserve(uint64_t triangles)
    {
        m_faces.reserve(4 * triangles);
        // Closed meshes have about half as many vertices as triangles.
        uint64_t slots = 1024;
        while (slots < triangles + triangles / 2)
            slots *= 2;
        if (slots > m_table.size())
            rehash(slots);
    }

    // Corners keep the file's order, and with it the winding. A triangle whose corners weld
    // together is kept with a repeated index, not dropped.
    void triangle(const float corners[9])
    {
        for (int k = 0; k < 3; ++k)
            m_faces.push_back(index(corners + 3 * k));
        m_faces.push_back(-1);
    }

private:
    // Walks from the hashed slot until it meets the same point or a free slot. The walk ends
    // because at least half the slots are free between calls. Points that same calls equal must
    // hash alike, or one corner would get two vertices.
    int index(const float* c)
    {
        const QvVector3f p(c[0], c[1], c[2]);
        // The mask replaces a modulo and wraps the walk to slot 0, which works only while table
        // sizes are powers of two.
        const uint64_t mask = m_table.size() - 1;
        for (uint64_t slot = QvPointKey::hashOf(p) & mask;; slot = (slot + 1) & mask) {
            const int32_t at = m_table[slot];
            if (at < 0) {
                const int index = static_cast<int>(m_vertices.size());
                m_vertices.push_back(p);
                m_table[slot] = index;
                // The 513th vertex makes 1026 exceed 1024, and the table doubles to 2048. The
                // vertex is already in m_vertices, from which rehash rebuilds, and its index does
                // not change with its slot.
                if (2 * m_vertices.size() > m_table.size())
                    rehash(2 * m_table.size());
                return index;
            }
            if (QvPointKey::same(m_vertices[at], p))
                return at;
        }
    }

    // Takes a power of two above the vertex count. The vertices are distinct already, so a free
    // slot is sought without comparing points.
    void rehash(uint64_t slots)
    {
        m_table.assign(slots, -1);
        const uint64_t mask = slots - 1;
        for (size_t i = 0; i < m_vertices.size(); ++i) {
            uint64_t slot = QvPointKey::hashOf(m_vertices[i]) & mask;
            while (m_table[slot] >= 0)
                slot = (slot + 1) & mask;
            m_table[slot] = static_cast<int32_t>(i);
        }
    }

    QvArray<QvVector3f>& m_vertices;
    QvArray<int>& m_faces;
    QvArray<int32_t> m_table;
};

bool readBinary(FILE* file, Welder& welder, std::string& error)
{
    unsigned char head[84];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) {
        error = "shorter than a binary STL header";
        return false;
    }
    uint32_t count;
    std::memcpy(&count, head + 80, 4);
    struct stat info;
    // The size must match exactly: 12 triangles make 84 + 600 = 684 bytes. 50ull keeps the product
    // in 64 bits, and testing before reserve means a count the file does not bear out allocates
    // nothing.
    if (fstat(fileno(file), &info) != 0 || static_cast<uint64_t>(info.st_size) != 84 + 50ull * count) {
        error = "its size does not match its triangle count";
        return false;
    }
    if (count > static_cast<uint32_t>(QvMeshCheck::s_maxFaces)) {
        error = "more triangles than the checker takes";
        return false;
    }
    welder.reserve(count);
    constexpr size_t s_records = 8192;
    std::unique_ptr<unsigned char[]> records(new unsigned char[50 * s_records]);
    // A count of 0 skips the loop and leaves an empty mesh that counts as read.
    for (uint64_t left = count; left > 0;) {
        const size_t n = static_cast<size_t>(left < s_records ? left : s_records);
        if (std::fread(records.get(), 50, n, file) != n) {
            error = "a read failed";
            return false;
        }
        for (size_t t = 0; t < n; ++t) {
            float corners[9];
            // The 12 bytes skipped are the record's normal. Records lie 50 bytes apart, so the
            // floats may be misaligned (those of record 1 start at byte 62) and are copied, not
            // read through a cast pointer.
            std::memcpy(corners, records.get() + 50 * t + 12, sizeof corners);
            welder.triangle(corners);
        }
        left -= n;
    }
    return true;
}

const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    return p;
}

// Every "vertex X Y Z" line, three to a triangle; lines are read into one buffer that is
// reused, and the numbers parsed in place, in the C locale's form whatever the process locale.
bool readAscii(FILE* file, Welder& welder, std::string& error)
{
    constexpr size_t s_buffer = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[s_buffer]);
    size_t kept = 0;
    float corners[9];
    int corner = 0;
    uint64_t triangles = 0;
    bool more = true;
    while (more) {
        // New bytes go behind the unfinished line kept from the last turn, which makes that line
        // whole again. Zero bytes end the loop; ferror afterwards tells a failed read from the
        // real end.
        const size_t n = std::fread(buffer.get() + kept, 1, s_buffer - kept, file);
        more = n > 0;
        const char* p = buffer.get();
        const char* const end = buffer.get() + kept + n;
        // The last line is taken whole once the file has ended.
        const char* last = end;
        if (more) {
            while (last > p && last[-1] != '\n')
                --last;
            // With the buffer full and no newline in it, the next fread would be asked for 0
            // bytes, and its 0 would pass for the end of the file.
            if (last == p && kept + n == s_buffer) {
                error = "a line longer than 1 MiB";
                return false;
            }
        }
        while (p < last) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(last - p)));
            if (!eol)
                eol = last;
            const char* q = skipBlanks(p, eol);
            // More than 7 characters means the word, a blank and at least one more, so q[6] lies
            // within the line. Other lines are passed over, and the facet nesting is not checked.
            if (eol - q > 7 && std::memcmp(q, "vertex", 6) == 0 && (q[6] == ' ' || q[6] == '\t')) {
                q += 6;
                for (int k = 0; k < 3; ++k) {
                    q = skipBlanks(q, eol);
                    // from_chars accepts neither leading blanks nor a plus sign, so both are
                    // stepped over first.
                    if (q < eol && *q == '+')
                        ++q;
                    const std::from_chars_result r = std::from_chars(q, eol, corners[3 * corner + k]);
                    if (r.ec != std::errc()) {
                        error = "a vertex line without three numbers";
                        return false;
                    }
                    q = r.ptr;
                }
                // The corner count and the corners live outside the read loop, so a triangle may
                // span two buffers.
                if (++corner == 3) {
                    if (++triangles > static_cast<uint64_t>(QvMeshCheck::s_maxFaces)) {
                        error = "more triangles than the checker takes";
                        return false;
                    }
                    welder.triangle(corners);
                    corner = 0;
                }
            }
            p = eol + 1;
        }
        kept = static_cast<size_t>(end - last);
        std::memmove(buffer.get(), last, kept);
    }
    if (std::ferror(file)) {
        error = "a read failed";
        return false;
    }
    if (corner != 0) {
        error = "a facet without three vertices";
        return false;
    }
    return true;
}

// CheckAllDeclaredOrv's block as a host sees it: six counts, volume and area, then the
// self-intersecting triangles.
constexpr size_t s_intersectingAt = 32;
// Six counts take 24 bytes and two floats 8, which puts the last count at 32 and the end at 36.
constexpr int s_blockBytes = 36;

QvMeshCheck::Figures figuresOf(const std::vector<char>& block)
{
    int32_t counts[6];
    float measures[2];
    int32_t intersecting;
    std::memcpy(counts, block.data(), sizeof counts);
    std::memcpy(measures, block.data() + sizeof counts, sizeof measures);
    std::memcpy(&intersecting, block.data() + s_intersectingAt, sizeof intersecting);
    QvMeshCheck::Figures f;
    f.triangles = static_cast<uint64_t>(counts[0]);
    f.shells = static_cast<uint64_t>(counts[1]);
    f.openEdges = static_cast<uint64_t>(counts[2]);
    f.nonManifoldEdges = static_cast<uint64_t>(counts[3]);
    f.flippedEdges = static_cast<uint64_t>(counts[4]);
    f.degenerateTriangles = static_cast<uint64_t>(counts[5]);
    f.volume = measures[0];
    f.area = measures[1];
    f.selfIntersectingTriangles = static_cast<uint64_t>(intersecting);
    return f;
}

// The counts CheckAllDeclaredOrv writes into its second block.
QvMeshRepair::Counts repairOf(const std::vector<char>& block)
{
    // Seven counts of 4 bytes are the 28 that printPlaced reserves. The field list below must keep
    // the block's order, since values are matched by position.
    int32_t counts[7];
    std::memcpy(counts, block.data(), sizeof counts);
    QvMeshRepair::Counts c;
    uint64_t* const fields[] = {&c.welded, &c.degenerate, &c.duplicates, &c.splits, &c.turned, &c.holes, &c.added};
    for (int k = 0; k < 7; ++k)
        *fields[k] = static_cast<uint64_t>(counts[k]);
    return c;
}

} // namespace

bool YHostCheck::readWelded(const std::string& path, QvArray<QvVector3f>& vertices, QvArray<int>& faces,
                            std::string& error)
{
    FILE* file = ToolFile::fopenRegular(path, error);
    if (!file)
        return false;
    Welder welder(vertices, faces);
    bool ok = false;
    YHostSummary::Format format;
    // The readers take the stream's next byte as the file's first, so this relies on formatOf
    // leaving the descriptor's offset at the start.
    if (!YHostSummary::formatOf(fileno(file), format))
        error = std::strerror(errno);
    else if (format == YHostSummary::Format::BinarySTL)
        ok = readBinary(file, welder, error);
    else if (format == YHostSummary::Format::AsciiSTL)
        ok = readAscii(file, welder, error);
    else
        error = s_notStl;
    std::fclose(file);
    return ok;
}

int YHostCheck::printPlaced(YHostRunner& runner, const std::vector<std::string>& names, bool repaired)
{
    QvMeshRepair::Counts repair;
    // The scene is checked as a whole, then each file alone; one file is the scene itself.
    std::vector<QvMeshCheck::Figures> rows;
    // Call 0 is the whole scene and call i the i-th file: two files make three calls, with their
    // rows at 1 and 2. A single file shares row 0 with the scene.
    const size_t calls = names.size() == 1 ? 1 : names.size() + 1;
    for (size_t i = 0; i < calls; ++i) {
        YHostScript script;
        std::string error;
        const std::string text = "mem check " + std::to_string(s_blockBytes) + "\nmem repair 28\nCheckAllDeclaredOrv " +
                                 std::to_string(i) + (repaired && i == 0 ? " @check @repair\n" : " @check\n");
        if (!script.parse(text, error) || !runner.run(script, error)) {
            std::fprintf(stderr, "yhost: check: %s\n", error.c_str());
            return 1;
        }
        // A negative result is the plug-in's failure, apart from run failing above. Nothing has
        // been printed to stdout yet, so a failure leaves no half table.
        if (runner.lastResult() < 0.0f) {
            std::fprintf(stderr, "yhost: check: the plug-in could not check %s\n",
                         i == 0 ? "the declared files" : ("'" + names[i - 1] + "'").c_str());
            return 1;
        }
        rows.push_back(figuresOf(*runner.block("check")));
        if (repaired && i == 0)
            repair = repairOf(*runner.block("repair"));
    }
    std::fputc('\n', stdout);
    CheckReport::printHeader(stdout);
    for (size_t i = 0; i < names.size(); ++i)
        CheckReport::printRow(stdout, rows[calls == 1 ? 0 : i + 1], names[i]);
    std::fputc('\n', stdout);
    if (repaired)
        CheckReport::printRepair(stdout, repair);
    CheckReport::printScene(stdout, rows[0], false);
    // Only the scene's figures decide the status; a file's own row does not change it.
    return rows[0].printable() ? 0 : 1;
}

int YHostCheck::printFiles(const std::vector<std::string>& paths)
{
    // The checker and both arrays serve every file in turn, and readWelded clears the arrays once
    // a file is open.
    QvMeshCheck checker(QvThreads::processors());
    QvArray<QvVector3f> vertices;
    QvArray<int> faces;
    return CheckReport::printFiles(stdout, paths, "\n", [&](const std::string& path, QvMeshCheck::Figures& figures) {
        std::string error;
        // The check runs only on a mesh that was read whole. Faces take four entries, hence the
        // division.
        if (readWelded(path, vertices, faces, error) &&
            checker.check(vertices.data(), static_cast<int>(vertices.size()), faces.data(),
                          static_cast<int>(faces.size() / 4), figures))
            return true;
        if (error == s_notStl)
            error += " (--check checks STL files only)";
        std::fprintf(stderr, "yhost: summary: cannot check '%s': %s\n", path.c_str(), error.c_str());
        return false;
    });
}
