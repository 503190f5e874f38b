// OrvFileBuilder: composes mesh exchange (Orv) files byte by byte for tests, sound or broken.
//
// Blocks go in the order they are added, with any tag and, through header(), any four header
// fields; nothing is checked, so broken headers, wrong sizes and cut files are as easy to
// make as sound ones. The bytes are composed independently of the library's own writer:
// little-endian fields put together byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QvVector2f.h"
#include "QvVector3f.h"

class OrvFileBuilder {
public:
    using Bytes = std::vector<unsigned char>;

    static constexpr int32_t kEnd = 0;
    static constexpr int32_t kPoints = 10001;
    static constexpr int32_t kFace4 = 20001;
    static constexpr int32_t kUV4 = 25001;
    static constexpr int32_t kMask = 30001;
    static constexpr int32_t kMRGB = 35001;
    // Every block kind with its payload bytes per element.
    struct Kind {
        int32_t tag;
        int elementSize;
    };
    static constexpr Kind kKinds[] = {{kPoints, 12}, {kFace4, 16}, {kUV4, 32}, {kMask, 1}, {kMRGB, 4}};

    // Starts with a sound file header: "Orvb" and 28 zero bytes.
    OrvFileBuilder();
    // Starts with no bytes at all.
    static OrvFileBuilder withoutFileHeader();

    // Sound blocks: size 16 + payload length, count the number of elements.
    OrvFileBuilder& points(const std::vector<QvVector3f>& points);
    OrvFileBuilder& face4(const std::vector<std::array<int32_t, 4>>& faces);
    // Four coordinates per face, in corner order; count is uvs.size() / 4, rounded down.
    OrvFileBuilder& uv4(const std::vector<QvVector2f>& uvs);
    OrvFileBuilder& mask(const Bytes& mask);
    OrvFileBuilder& mrgb(const std::vector<uint32_t>& words);
    // A block of any tag with the given count and payload; size 16 + payload length.
    OrvFileBuilder& block(int32_t tag, int32_t count, const Bytes& payload = {});
    // A bare block header with any four fields; add its payload (or none) with raw().
    OrvFileBuilder& header(int32_t tag, int32_t size, int32_t count, int32_t reserved = 0);
    // The end block: tag 0, size 16, count 0.
    OrvFileBuilder& end();

    OrvFileBuilder& raw(const Bytes& bytes);
    OrvFileBuilder& raw(std::string_view bytes);
    OrvFileBuilder& int32(int32_t value);
    OrvFileBuilder& float32(float value);
    // Overwrites bytes from offset on, growing the file if needed (e.g. a different magic).
    OrvFileBuilder& patch(size_t offset, std::string_view bytes);
    // Cuts the file to length bytes; a longer length leaves it as it is.
    OrvFileBuilder& truncate(size_t length);
    OrvFileBuilder& dropLast(size_t n);

    const Bytes& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }
    // Writes the bytes to path, replacing a file there; false when that fails.
    bool writeTo(const std::string& path) const;

    // Little-endian bytes of values, as the payload of a block.
    static Bytes bytesOf(const std::vector<QvVector3f>& points);
    static Bytes bytesOf(const std::vector<std::array<int32_t, 4>>& faces);
    static Bytes bytesOf(const std::vector<QvVector2f>& uvs);
    static Bytes bytesOf(const std::vector<uint32_t>& words);

private:
    struct Empty {};
    explicit OrvFileBuilder(Empty) {}

    std::vector<unsigned char> m_bytes;
};
