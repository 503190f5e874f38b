// YHost3MFSummary: the zip directory, the model part found through the package's relationships,
// inflated in pieces, and its elements counted.
#include "YHost3MFSummary.h"

#include "ToolFile.h"
#include "YHostNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::string_view s_modelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
// A longer tag ends the reading: what the process holds stays bounded whatever the part holds.
constexpr size_t s_longestTag = 64 << 10;

// Reads n bytes as a little-endian number, whatever the byte order of the host. It goes from the
// last byte down, moving the value up by eight bits each time: the bytes 50 4B give first 0x4B,
// then 0x4B50. n may be at most 8, the width of the result.
uint64_t le(const unsigned char* b, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

// A short read counts as failure, so callers can use the whole of out after true. The file is left
// just behind the bytes read, which findModel uses to read on without another seek.
bool readAt(FILE* file, uint64_t offset, void* out, size_t n)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
}

// Where a part's data starts, how it is stored and its compressed size.
struct Entry {
    uint64_t data = 0;
    int method = 0;
    uint64_t compressed = 0;
};

// The part named exactly wanted, from the central directory (ZIP64 records included).
bool findEntry(FILE* file, std::string_view wanted, Entry& entry)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 22)
        return false;
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    // The end record, allowing for a comment.
    const uint64_t tail = length < 65557 ? length : 65557;
    std::vector<unsigned char> end(tail);
    if (!readAt(file, length - tail, end.data(), tail))
        return false;
    long at = static_cast<long>(tail) - 22;
    while (at >= 0 && le(&end[at], 4) != 0x06054b50u)
        --at;
    if (at < 0)
        return false;
    uint64_t count = le(&end[at + 10], 2), directory = le(&end[at + 16], 4);
    if (at >= 20 && le(&end[at - 20], 4) == 0x07064b50u) {
        unsigned char record[56];
        if (!readAt(file, le(&end[at - 20 + 8], 8), record, sizeof record) || le(record, 4) != 0x06064b50u)
            return false;
        count = le(record + 32, 8);
        directory = le(record + 48, 8);
    }
    uint64_t position = directory;
    for (uint64_t k = 0; k < count; ++k) {
        unsigned char h[46];
        if (!readAt(file, position, h, sizeof h) || le(h, 4) != 0x02014b50u)
            return false;
        const size_t nameLength = le(h + 28, 2), extraLength = le(h + 30, 2), commentLength = le(h + 32, 2);
        std::vector<unsigned char> rest(nameLength + extraLength);
        if (!rest.empty() && std::fread(rest.data(), 1, rest.size(), file) != rest.size())
            return false;
        const std::string_view name(reinterpret_cast<const char*>(rest.data()), nameLength);
        if (name == wanted) {
            uint64_t size = le(h + 24, 4), offset = le(h + 42, 4);
            entry.compressed = le(h + 20, 4);
            // The ZIP64 extra field holds the fields marked as overflowing, in this order.
            for (size_t x = nameLength; x + 4 <= rest.size();) {
                const size_t tag = le(&rest[x], 2), n = le(&rest[x + 2], 2);
                size_t field = x + 4;
                if (tag == 1)
                    for (uint64_t* v : {&size, &entry.compressed, &offset})
                        if (*v == 0xFFFFFFFFu && field + 8 <= x + 4 + n) {
                            *v = le(&rest[field], 8);
                            field += 8;
                        }
                x += 4 + n;
            }
            unsigned char local[30];
            if (!readAt(file, offset, local, sizeof local) || le(local, 4) != 0x04034b50u)
                return false;
            entry.method = static_cast<int>(le(h + 10, 2));
            entry.data = offset + 30 + le(local + 26, 2) + le(local + 28, 2);
            return entry.method == 0 || entry.method == 8;
        }
        position += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

// The tags of an XML text given in pieces, each once it is whole: the text between '<' and '>',
// its namespace prefix dropped, and whether it closes an element. Each byte is looked at once (a
// tag cut between pieces is taken up where the piece before left it); only the tag being read is
// kept, up to s_longestTag bytes.
template <class Tag>
class Tags {
public:
    explicit Tags(Tag tag) : m_tag(tag) {}

    // false when a tag is longer than s_longestTag.
    bool scan(const char* p, size_t n)
    {
        const char* const end = p + n;
        while (p < end) {
            if (!m_inTag) {
                const void* open = std::memchr(p, '<', static_cast<size_t>(end - p));
                if (!open)
                    return true;
                p = static_cast<const char*>(open) + 1;
                m_inTag = true;
                m_text.clear();
            }
            const void* close = std::memchr(p, '>', static_cast<size_t>(end - p));
            const char* const stop = close ? static_cast<const char*>(close) : end;
            if (m_text.size() + static_cast<size_t>(stop - p) > s_longestTag)
                return false;
            m_text.append(p, stop);
            if (!close)
                return true;
            m_inTag = false;
            p = stop + 1;
            // The name's namespace prefix dropped, in the name alone (a long tag is not searched
            // again), and a closing tag's '/' told apart.
            std::string_view tag(m_text);
            const bool closing = !tag.empty() && tag[0] == '/';
            if (closing)
                tag.remove_prefix(1);
            for (size_t k = 0; k < tag.size(); ++k) {
                const char c = tag[k];
                if (c == ':') {
                    tag.remove_prefix(k + 1);
                    break;
                }
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/')
                    break;
            }
            m_tag(tag, closing);
        }
        return true;
    }

private:
    Tag m_tag;
    bool m_inTag = false;
    std::string m_text;
};

// A tag's name is name.
bool is(std::string_view tag, std::string_view name)
{
    return tag.substr(0, name.size()) == name &&
           (tag.size() == name.size() || tag[name.size()] == ' ' || tag[name.size()] == '/' ||
            tag[name.size()] == '\t' || tag[name.size()] == '\r' || tag[name.size()] == '\n');
}

// The value of a tag's attribute, between its quotes; empty when the tag has none of that name.
std::string_view attribute(std::string_view tag, std::string_view name)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t at = 0;
    while (at < tag.size() && !blank(tag[at]))
        ++at;
    while (at < tag.size()) {
        while (at < tag.size() && blank(tag[at]))
            ++at;
        const size_t nameStart = at;
        while (at < tag.size() && tag[at] != '=' && !blank(tag[at]))
            ++at;
        const std::string_view attributeName = tag.substr(nameStart, at - nameStart);
        while (at < tag.size() && blank(tag[at]))
            ++at;
        if (at == tag.size() || tag[at] != '=')
            return {};
        ++at;
        while (at < tag.size() && blank(tag[at]))
            ++at;
        if (at == tag.size() || (tag[at] != '"' && tag[at] != '\''))
            return {};
        const size_t close = tag.find(tag[at], at + 1);
        if (close == std::string_view::npos)
            return {};
        if (attributeName == name)
            return tag.substr(at + 1, close - at - 1);
        at = close + 1;
    }
    return {};
}

// The attribute's number as strtof reads it; 0 when there is none.
float numberOf(std::string_view tag, std::string_view name)
{
    std::string_view text = attribute(tag, name);
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n'))
        text.remove_prefix(1);
    float value = 0.0f;
    if (text.empty() || !YHostNumber::parse(text.data(), text.data() + text.size(), value))
        return 0.0f;
    return value;
}

// The part's bytes, inflated when they are compressed, given to scan(text, n) in pieces while
// it returns true; false when they cannot be read whole or scan returned false.
template <class Scan>
bool readEntry(FILE* file, const Entry& entry, Scan scan)
{
    if (fseeko(file, static_cast<off_t>(entry.data), SEEK_SET) != 0)
        return false;
    z_stream z = {};
    if (entry.method == 8 && inflateInit2(&z, -15) != Z_OK)
        return false;
    std::vector<unsigned char> in(1 << 16), out(1 << 18);
    uint64_t left = entry.compressed;
    bool ok = true, done = false;
    while (ok && !done && left > 0) {
        const size_t n = static_cast<size_t>(left < in.size() ? left : in.size());
        if (std::fread(in.data(), 1, n, file) != n) {
            ok = false;
            break;
        }
        left -= n;
        if (entry.method == 0) {
            ok = scan(reinterpret_cast<const char*>(in.data()), n);
            continue;
        }
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        // Until the input is used up and no output is left waiting.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            ok = scan(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
            done = r == Z_STREAM_END;
            if (r == Z_BUF_ERROR)
                break;
        } while (ok && !done && (z.avail_in > 0 || z.avail_out == 0));
    }
    if (entry.method == 8) {
        ok = ok && done;
        inflateEnd(&z);
    }
    return ok;
}

// The model part's name, from the package relationship of the 3D model type: its target without
// the leading '/' that names it from the package's root.
bool modelName(FILE* file, std::string& name)
{
    Entry rels;
    if (!findEntry(file, "_rels/.rels", rels))
        return false;
    bool found = false;
    Tags tags([&](std::string_view tag, bool closing) {
        if (found || closing || !is(tag, "Relationship") || attribute(tag, "Type") != s_modelRelationship)
            return;
        std::string_view target = attribute(tag, "Target");
        if (!target.empty() && target[0] == '/')
            target.remove_prefix(1);
        name = target;
        found = !name.empty();
    });
    return readEntry(file, rels, [&](const char* text, size_t n) { return tags.scan(text, n); }) && found;
}

} // namespace

void YHost3MFSummary::paint(std::string_view tag, const std::vector<std::array<float, 3>>& vertices)
{
    // The code of a whole triangle painted with one filament: "4", "8", then a hex digit and "C".
    const std::string_view code = attribute(tag, "slic3rpe:mmu_segmentation");
    const auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1); };
    int filament = -1;
    if (code.empty() || code == "4")
        filament = 0;
    else if (code == "8")
        filament = 1;
    else if (code.size() == 2 && code[1] == 'C' && hex(code[0]) >= 0 && hex(code[0]) <= 13)
        filament = hex(code[0]) + 2;
    if (filament < 0) {
        ++subdivided;
        return;
    }
    if (filaments.size() <= static_cast<size_t>(filament))
        filaments.resize(static_cast<size_t>(filament) + 1);
    Painted& p = filaments[static_cast<size_t>(filament)];
    ++p.triangles;
    const auto corner = [&](const char* name) -> const std::array<float, 3>* {
        const std::string_view text = attribute(tag, name);
        size_t index = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
        return error == std::errc() && end == text.data() + text.size() && index < vertices.size() ? &vertices[index]
                                                                                                   : nullptr;
    };
    const std::array<float, 3>*a = corner("v1"), *b = corner("v2"), *c = corner("v3");
    if (!a || !b || !c)
        return;
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = static_cast<double>((*b)[k]) - (*a)[k];
        w[k] = static_cast<double>((*c)[k]) - (*a)[k];
    }
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    p.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

bool YHost3MFSummary::looksLike(const unsigned char* head, size_t n)
{
    return n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0;
}

bool YHost3MFSummary::read(FILE* file)
{
    std::string name;
    Entry model;
    if (!modelName(file, name) || !findEntry(file, name, model)) {
        why = "not a 3MF package whose model part can be read";
        return false;
    }
    // The part must be one model element, closed: a part cut short, or one of no model, is not
    // summed up as holding nothing. Comments and declarations do not count as elements.
    bool opened = false, closed = false;
    std::vector<std::array<float, 3>> vertices;
    Tags tags([&](std::string_view tag, bool closing) {
        if (!tag.empty() && (tag[0] == '!' || tag[0] == '?'))
            return;
        if (closing) {
            closed = opened && is(tag, "model");
            return;
        }
        closed = false;
        if (is(tag, "model")) {
            opened = true;
            painted = !attribute(tag, "xmlns:slic3rpe").empty();
        } else if (is(tag, "vertex")) {
            const float p[3] = {numberOf(tag, "x"), numberOf(tag, "y"), numberOf(tag, "z")};
            if (painted)
                vertices.push_back({p[0], p[1], p[2]});
            for (int k = 0; k < 3; ++k) {
                if (!hasBox || p[k] < min[k])
                    min[k] = p[k];
                if (!hasBox || p[k] > max[k])
                    max[k] = p[k];
            }
            hasBox = true;
        } else if (is(tag, "triangle")) {
            ++triangles;
            if (painted)
                paint(tag, vertices);
        } else if (is(tag, "object")) {
            ++objects;
            vertices.clear();
        } else if (is(tag, "colorgroup")) {
            ++colourGroups;
        } else if (is(tag, "texture2d")) {
            ++textures;
        }
    });
    if (!readEntry(file, model, [&](const char* text, size_t n) { return tags.scan(text, n); })) {
        why = "not a 3MF package whose model part can be read (a tag longer than 64 KiB, or a part that cannot be "
              "inflated whole)";
        return false;
    }
    if (!opened)
        why = "not a 3MF package whose model part holds a model element";
    else if (!closed)
        why = "cut short: the model element is not closed";
    return opened && closed;
}
