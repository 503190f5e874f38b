// QvImage: an eight-bit RGBA picture in memory, rows from the top: a texture decoded from its
// PNG or JPEG file by the image libraries, or a picture the plug-in draws and encodes as PNG.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QvVector2f.h"

class QvString;

struct QvImage {
    int width = 0;
    int height = 0;
    // Four bytes a pixel (red, green, blue, alpha), width * height pixels, the top row first.
    std::vector<uint8_t> rgba;
    // The kind of file the picture was decoded from; none for one drawn here.
    enum class Kind { none, png, jpeg };
    Kind kind = Kind::none;

    // Why a file gave no image.
    enum class Read { ok, unreadable, cmyk, tooLarge };
    // The most pixels a decoded texture may have; larger ones are refused before decoding.
    static constexpr uint64_t s_maxPixels = uint64_t(1) << 26;
    // The largest file readFile reads; a larger one is tooLarge, unread.
    static constexpr uint64_t s_maxFileBytes = uint64_t(1) << 28;

    // A PNG or JPEG file, told from its first bytes, decoded to RGBA (grey and palette images
    // expanded, a missing alpha 255). Only a regular file is read, and the open never waits.
    // On any result but ok the image is left empty.
    static Read readFile(const QvString& path, QvImage& image);
    // The kind of image bytes hold, from their first bytes: PNG's signature or JPEG's start.
    static Kind kindOf(const unsigned char* bytes, size_t size);
    // The bytes of a PNG or JPEG file. A file cut short or corrupted (a chunk's CRC, a JPEG the
    // library warns about) is unreadable. maxPixels only lowers the limit (the fuzz runs keep
    // every allocation small with it).
    static Read readPng(const unsigned char* bytes, size_t size, QvImage& image, uint64_t maxPixels = s_maxPixels);
    static Read readJpeg(const unsigned char* bytes, size_t size, QvImage& image, uint64_t maxPixels = s_maxPixels);
    // The picture as a PNG file's bytes (RGBA, or RGB when every alpha is 255); false when the
    // library cannot encode it.
    bool encodePng(std::vector<unsigned char>& png) const;

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* pixel(int x, int y) { return &rgba[4 * (static_cast<size_t>(y) * width + x)]; }
    const uint8_t* pixel(int x, int y) const { return &rgba[4 * (static_cast<size_t>(y) * width + x)]; }
    // The texel nearest to texture coordinates as the writers export them (QvTexCoord::exported:
    // u to the right, v up from the bottom row), wrapped into [0, 1); a coordinate that is not
    // finite reads texel 0 of its axis.
    const uint8_t* texel(QvVector2f uv) const
    {
        return pixel(wrapped(uv.x, width), height - 1 - wrapped(uv.y, height));
    }

private:
    static int wrapped(float t, int n)
    {
        if (!std::isfinite(t))
            return 0;
        const double f = static_cast<double>(t) - std::floor(static_cast<double>(t));
        const int i = static_cast<int>(f * n);
        return i < n ? i : n - 1;
    }
};
