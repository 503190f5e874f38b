// DecodedImage: a PNG or JPEG file as the image libraries decode it, to eight-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // False, with error set, when the bytes are not a PNG (or JPEG) the library decodes.
    bool readPng(const std::vector<unsigned char>& bytes, std::string& error);
    bool readJpeg(const std::vector<unsigned char>& bytes, std::string& error);

    const uint8_t* pixel(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};
