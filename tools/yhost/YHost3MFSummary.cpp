// YHost3MFSummary: the zip directory, the model part inflated in pieces, and its elements counted.
#include "YHost3MFSummary.h"

#include "ToolFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

uint64_t le(const unsigned char* b, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

bool readAt(FILE* file, uint64_t offset, void* out, size_t n)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
}

// Where the model part's data starts, its method and its compressed size, from the central
// directory (ZIP64 records included).
bool findModel(FILE* file, uint64_t& data, int& method, uint64_t& compressed)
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
        if (name == "3D/3dmodel.model") {
            uint64_t size = le(h + 24, 4), offset = le(h + 42, 4);
            compressed = le(h + 20, 4);
            // The ZIP64 extra field holds the fields marked as overflowing, in this order.
            for (size_t x = nameLength; x + 4 <= rest.size();) {
                const size_t tag = le(&rest[x], 2), n = le(&rest[x + 2], 2);
                size_t field = x + 4;
                if (tag == 1)
                    for (uint64_t* v : {&size, &compressed, &offset})
                        if (*v == 0xFFFFFFFFu && field + 8 <= x + 4 + n) {
                            *v = le(&rest[field], 8);
                            field += 8;
                        }
                x += 4 + n;
            }
            unsigned char local[30];
            if (!readAt(file, offset, local, sizeof local) || le(local, 4) != 0x04034b50u)
                return false;
            method = static_cast<int>(le(h + 10, 2));
            data = offset + 30 + le(local + 26, 2) + le(local + 28, 2);
            return true;
        }
        position += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

float attributeValue(std::string_view tag, std::string_view name)
{
    const std::string key = " " + std::string(name) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return 0.0f;
    return std::strtof(std::string(tag.substr(at + key.size(), 32)).c_str(), nullptr);
}

} // namespace

bool YHost3MFSummary::isImage(const std::string& path)
{
    std::string why;
    FILE* file = ToolFile::fopenRegular(path, why);
    if (!file)
        return false;
    unsigned char head[8] = {};
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return (n == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) ||
           (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF);
}

bool YHost3MFSummary::looksLike(const unsigned char* head, size_t n)
{
    return n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0;
}

bool YHost3MFSummary::read(FILE* file)
{
    uint64_t data = 0, compressed = 0;
    int method = 0;
    if (!findModel(file, data, method, compressed) || (method != 0 && method != 8))
        return false;
    if (fseeko(file, static_cast<off_t>(data), SEEK_SET) != 0)
        return false;
    z_stream z = {};
    if (method == 8 && inflateInit2(&z, -15) != Z_OK)
        return false;
    std::vector<unsigned char> in(1 << 16), out(1 << 18);
    std::string pending;
    uint64_t left = compressed;
    bool ok = true, done = false;
    // Complete tags are taken from the front of the text; a tag cut by a piece waits for the next.
    const auto scan = [&](const char* text, size_t n) {
        pending.append(text, n);
        size_t at = 0;
        for (;;) {
            const size_t open = pending.find('<', at);
            if (open == std::string::npos) {
                at = pending.size();
                break;
            }
            const size_t close = pending.find('>', open);
            if (close == std::string::npos) {
                at = open;
                break;
            }
            std::string_view tag(pending.data() + open + 1, close - open - 1);
            const size_t colon = tag.find(':'), space = tag.find_first_of(" />");
            if (colon != std::string_view::npos && colon < space)
                tag.remove_prefix(colon + 1);
            const auto is = [&](std::string_view name) {
                return tag.substr(0, name.size()) == name &&
                       (tag.size() == name.size() || tag[name.size()] == ' ' || tag[name.size()] == '/');
            };
            if (is("vertex")) {
                const float p[3] = {attributeValue(tag, "x"), attributeValue(tag, "y"), attributeValue(tag, "z")};
                for (int k = 0; k < 3; ++k) {
                    if (!hasBox || p[k] < min[k])
                        min[k] = p[k];
                    if (!hasBox || p[k] > max[k])
                        max[k] = p[k];
                }
                hasBox = true;
            } else if (is("triangle")) {
                ++triangles;
            } else if (is("object")) {
                ++objects;
            } else if (is("colorgroup")) {
                ++colourGroups;
            } else if (is("texture2d")) {
                ++textures;
            }
            at = close + 1;
        }
        pending.erase(0, at);
    };
    while (ok && !done && left > 0) {
        const size_t n = static_cast<size_t>(left < in.size() ? left : in.size());
        if (std::fread(in.data(), 1, n, file) != n) {
            ok = false;
            break;
        }
        left -= n;
        if (method == 0) {
            scan(reinterpret_cast<const char*>(in.data()), n);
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
            scan(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
            done = r == Z_STREAM_END;
            if (r == Z_BUF_ERROR)
                break;
        } while (!done && (z.avail_in > 0 || z.avail_out == 0));
    }
    if (method == 8) {
        ok = ok && done;
        inflateEnd(&z);
    }
    return ok;
}
