// TestImages: libjpeg's compressor into memory, and QvImage's PNG encoder.
#include "TestImages.h"

#include <cstdlib>

namespace TestImages {

// Produces encoded images wholly in memory. The other two JPEG makers end in this function, one
// after dropping a picture's alpha, the other with generated four-channel samples, while PNG goes
// through the picture's own encoder. Samples are interleaved bytes without row padding, first row
// on top, and must hold width * height * components of them.
Bytes jpeg(int width, int height, int components, J_COLOR_SPACE input, const Bytes& samples, int quality,
           J_COLOR_SPACE space)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = input;
    // The defaults follow from in_color_space, so it is set first; they also reset the file's
    // colour space and quality, so those calls come after.
    jpeg_set_defaults(&info);
    if (space != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, space);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(components) * width;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The memory destination allocates buffer with malloc and destroying the compressor does not
    // release it, hence the copy and the free.
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

Bytes png(const QvImage& image)
{
    Bytes bytes;
    image.encodePng(bytes);
    return bytes;
}

Bytes jpeg(const QvImage& image)
{
    Bytes rgb;
    // Four bytes in, three out: two pixels' 8 bytes become 6.
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        rgb.insert(rgb.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   image.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    return jpeg(image.width, image.height, 3, JCS_RGB, rgb, 95);
}

Bytes cmykJpeg()
{
    Bytes cmyk(16 * 16 * 4);
    // The cast wraps modulo 256: sample 37 gives 259, stored as 3.
    for (size_t i = 0; i < cmyk.size(); ++i)
        cmyk[i] = static_cast<uint8_t>(i * 7);
    return jpeg(16, 16, 4, JCS_CMYK, cmyk, 90, JCS_CMYK);
}

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace TestImages
