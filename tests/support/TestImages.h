// TestImages: image files made in the tests by the image libraries themselves, for the code under
// test to decode: real PNG and JPEG bytes, not only their first bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

struct QvImage;

namespace TestImages {

using Bytes = std::vector<unsigned char>;

// A JPEG made by libjpeg's compressor from samples in the given space; space sets the file's own
// colour space when it is not the library's default for the input.
Bytes jpeg(int width, int height, int components, J_COLOR_SPACE input, const Bytes& samples, int quality,
           J_COLOR_SPACE space = JCS_UNKNOWN);
// A width x height picture whose pixel (x, y) is colour(x, y), an 0xRRGGBB word.
template <class Colour>
QvImage picture(int width, int height, Colour colour);
// The picture as PNG (QvImage::encodePng) and as a colour JPEG of quality 95.
Bytes png(const QvImage& image);
Bytes jpeg(const QvImage& image);
// A CMYK JPEG, which 3MF does not allow as a texture.
Bytes cmykJpeg();
std::string text(const Bytes& bytes);

} // namespace TestImages

#include "QvImage.h"

template <class Colour>
QvImage TestImages::picture(int width, int height, Colour colour)
{
    QvImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(4 * static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
            p[3] = 255;
        }
    return image;
}
