// ImageFuzzSeeds: writes the seed corpus of the image fuzz target: PNG files from the plug-in's
// encoder, opaque and translucent, and grey, colour and progressive JPEG files from libjpeg.
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "QvImage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Bytes follow from their index alone, so each run gives the same picture: i * 29 cut to eight
// bits, which makes the second pixel's red (i = 4) 116. When opaque, each fourth byte is 255
// instead; when translucent, the first alpha (i = 3) is 87.
QvImage picture(bool translucent)
{
    QvImage image;
    image.width = 8;
    image.height = 6;
    image.rgba.resize(8 * 6 * 4);
    for (size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = static_cast<unsigned char>(i % 4 == 3 && !translucent ? 255 : i * 29);
    return image;
}

Bytes jpeg(int components, J_COLOR_SPACE space, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, hence no results to test
    // below.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // Null and zero make libjpeg allocate the buffer itself. It may move as it grows, so both
    // values count only after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = components;
    info.in_color_space = space;
    // Picks its defaults from in_color_space, so that is set first; quality and progression come
    // after, or they would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(16 * static_cast<size_t>(components));
    while (info.next_scanline < info.image_height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>(i * 13 + info.next_scanline * 7);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    // jpeg_destroy_compress leaves the memory destination's buffer to the caller.
    std::free(buffer);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ImageFuzzSeeds FOLDER\n");
        return 2;
    }
    Bytes opaque, translucent;
    if (!picture(false).encodePng(opaque) || !picture(true).encodePng(translucent)) {
        std::fprintf(stderr, "ImageFuzzSeeds: cannot encode the PNG seeds\n");
        return 1;
    }
    const std::pair<const char*, Bytes> seeds[] = {
        {"opaque.png", opaque},
        {"translucent.png", translucent},
        {"grey.jpg", jpeg(1, JCS_GRAYSCALE, false)},
        {"colour.jpg", jpeg(3, JCS_RGB, false)},
        {"progressive.jpg", jpeg(3, JCS_RGB, true)},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // fclose is part of the test because buffered bytes may fail to reach the disk only there.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "ImageFuzzSeeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
