// OrvFileBuilder: byte composition of Orv files for tests.
#include "OrvFileBuilder.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

// Composes a file image in m_bytes: the typed block calls turn their values into a payload with
// bytesOf, block() puts a 16-byte header before it, and raw(), int32() and float32() append loose
// bytes. Integers and floats both end in put32, so the byte order does not depend on the machine.
// patch(), truncate() and dropLast() change only what has been added so far, so they belong after
// the blocks they damage. writeTo() leaves the bytes as they are and can be called again.
void put32(OrvFileBuilder::Bytes& out, uint32_t v)
{
    // Low byte first: the tag 10001 is 0x2711 and comes out as 11 27 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((v >> shift) & 0xFFu));
}

void putFloat(OrvFileBuilder::Bytes& out, float f)
{
    // The bit pattern goes out unchanged, so negative zero keeps its sign; 1.0f is 0x3F800000 and
    // becomes 00 00 80 3F.
    put32(out, std::bit_cast<uint32_t>(f));
}

int32_t count32(size_t n)
{
    return static_cast<int32_t>(n);
}

} // namespace

OrvFileBuilder::OrvFileBuilder()
{
    raw(std::string_view("Orvb"));
    // resize takes the total length, so the magic already there counts and the first block starts
    // at offset 32.
    m_bytes.resize(32, 0);
}

OrvFileBuilder OrvFileBuilder::withoutFileHeader()
{
    return OrvFileBuilder(Empty{});
}

OrvFileBuilder::Bytes OrvFileBuilder::bytesOf(const std::vector<QvVector3f>& points)
{
    Bytes out;
    for (const QvVector3f& p : points) {
        putFloat(out, p.x);
        putFloat(out, p.y);
        putFloat(out, p.z);
    }
    return out;
}

OrvFileBuilder::Bytes OrvFileBuilder::bytesOf(const std::vector<std::array<int32_t, 4>>& faces)
{
    Bytes out;
    for (const auto& face : faces)
        for (int32_t index : face)
            put32(out, static_cast<uint32_t>(index));
    return out;
}

OrvFileBuilder::Bytes OrvFileBuilder::bytesOf(const std::vector<QvVector2f>& uvs)
{
    Bytes out;
    for (const QvVector2f& uv : uvs) {
        putFloat(out, uv.x);
        putFloat(out, uv.y);
    }
    return out;
}

OrvFileBuilder::Bytes OrvFileBuilder::bytesOf(const std::vector<uint32_t>& words)
{
    Bytes out;
    for (uint32_t w : words)
        put32(out, w);
    return out;
}

OrvFileBuilder& OrvFileBuilder::points(const std::vector<QvVector3f>& points)
{
    return block(kPoints, count32(points.size()), bytesOf(points));
}

OrvFileBuilder& OrvFileBuilder::face4(const std::vector<std::array<int32_t, 4>>& faces)
{
    return block(kFace4, count32(faces.size()), bytesOf(faces));
}

OrvFileBuilder& OrvFileBuilder::uv4(const std::vector<QvVector2f>& uvs)
{
    // Eight pairs give count 2 and 64 payload bytes. Six give count 1 but still 48 bytes, so count
    // and size then disagree.
    return block(kUV4, count32(uvs.size() / 4), bytesOf(uvs));
}

OrvFileBuilder& OrvFileBuilder::mask(const Bytes& mask)
{
    return block(kMask, count32(mask.size()), mask);
}

OrvFileBuilder& OrvFileBuilder::mrgb(const std::vector<uint32_t>& words)
{
    return block(kMRGB, count32(words.size()), bytesOf(words));
}

OrvFileBuilder& OrvFileBuilder::block(int32_t tag, int32_t count, const Bytes& payload)
{
    // The size field covers the header too: three points are 36 payload bytes and give 52.
    header(tag, count32(16 + payload.size()), count, 0);
    return raw(payload);
}

OrvFileBuilder& OrvFileBuilder::header(int32_t tag, int32_t size, int32_t count, int32_t reserved)
{
    put32(m_bytes, static_cast<uint32_t>(tag));
    put32(m_bytes, static_cast<uint32_t>(size));
    put32(m_bytes, static_cast<uint32_t>(count));
    put32(m_bytes, static_cast<uint32_t>(reserved));
    return *this;
}

OrvFileBuilder& OrvFileBuilder::end()
{
    return header(kEnd, 16, 0, 0);
}

OrvFileBuilder& OrvFileBuilder::raw(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

OrvFileBuilder& OrvFileBuilder::raw(std::string_view bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

OrvFileBuilder& OrvFileBuilder::int32(int32_t value)
{
    put32(m_bytes, static_cast<uint32_t>(value));
    return *this;
}

OrvFileBuilder& OrvFileBuilder::float32(float value)
{
    putFloat(m_bytes, value);
    return *this;
}

OrvFileBuilder& OrvFileBuilder::patch(size_t offset, std::string_view bytes)
{
    // A patch beyond the end fills the gap with zeros. Growing comes first because it can move the
    // buffer that data() points to.
    if (m_bytes.size() < offset + bytes.size())
        m_bytes.resize(offset + bytes.size(), 0);
    std::memcpy(m_bytes.data() + offset, bytes.data(), bytes.size());
    return *this;
}

OrvFileBuilder& OrvFileBuilder::truncate(size_t length)
{
    if (length < m_bytes.size())
        m_bytes.resize(length);
    return *this;
}

OrvFileBuilder& OrvFileBuilder::dropLast(size_t n)
{
    // The subtraction is unsigned and would wrap for an n above the size; such an n empties the
    // file instead.
    return truncate(n < m_bytes.size() ? m_bytes.size() - n : 0);
}

bool OrvFileBuilder::writeTo(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // An empty builder skips fwrite, as its data() may be null, and still leaves an empty file.
    bool ok = m_bytes.empty() || std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
    // Buffered bytes may reach the disk only in fclose, so its result counts as well.
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}
