// OutsidePng: a PNG file as tests/data/png_pixels.py decodes it, with Python's zlib alone, apart
// from the image libraries that wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OutsidePng {
    int width = 0;
    int height = 0;
    // 0xRRGGBB a pixel, rows from the top.
    std::vector<uint32_t> pixels;

    static bool available();
    // false, with error set, when the decoder refuses the file.
    bool read(const std::string& path, std::string& error);
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    static int red(uint32_t c) { return static_cast<int>(c >> 16); }
    static int green(uint32_t c) { return static_cast<int>(c >> 8 & 255); }
    static int blue(uint32_t c) { return static_cast<int>(c & 255); }
};
