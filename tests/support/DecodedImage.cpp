// DecodedImage: libspng and libjpeg-turbo, each asked for eight-bit RGB.
#include "DecodedImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <spng.h>

// Turns the bytes of a PNG or JPEG into packed RGB rows, three bytes a pixel, and sets width and
// height. libspng returns status codes, so the PNG steps share one status and are skipped once it
// is not 0. libjpeg reports fatal errors through a callback that must not return, so jpegErrorExit
// jumps back into decompressJpeg, and readJpeg copies the message into error. A failed read may
// leave rgb already changed.
bool DecodedImage::readPng(const std::vector<unsigned char>& bytes, std::string& error)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr ihdr = {};
    size_t size = 0;
    int status = ctx ? spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) : SPNG_EMEM;
    if (status == 0)
        status = spng_get_ihdr(ctx.get(), &ihdr);
    if (status == 0)
        status = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size);
    if (status == 0) {
        rgb.assign(size, 0);
        status = spng_decode_image(ctx.get(), rgb.data(), size, SPNG_FMT_RGB8, 0);
    }
    if (status != 0) {
        error = spng_strerror(status);
        return false;
    }
    width = static_cast<int>(ihdr.width);
    height = static_cast<int>(ihdr.height);
    return true;
}

namespace {

struct JpegError {
    // Must stay the first member: jpegErrorExit casts the jpeg_error_mgr pointer in info->err back
    // to the JpegError around it.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info)
{
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    e->manager.format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

} // namespace

namespace {

// False with message set; nothing with a destructor lives in this frame, which error_exit jumps
// back into.
bool decompressJpeg(const std::vector<unsigned char>& bytes, DecodedImage& image, char* message)
{
    jpeg_decompress_struct info;
    JpegError failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegErrorExit;
    // Gives 0 on the first pass and 1 after a jump from jpegErrorExit; it stands before the first
    // libjpeg call that can fail.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        std::memcpy(message, failure.message, sizeof failure.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Goes between these two calls: reading the header sets a default, and starting the
    // decompression fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgb.assign(3 * static_cast<size_t>(image.width) * image.height, 0);
    while (info.output_scanline < info.output_height) {
        // libjpeg advances output_scanline itself; at width 4, row 2 starts at byte 24.
        JSAMPROW row = image.rgb.data() + 3 * static_cast<size_t>(image.width) * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool DecodedImage::readJpeg(const std::vector<unsigned char>& bytes, std::string& error)
{
    char message[JMSG_LENGTH_MAX] = "";
    if (decompressJpeg(bytes, *this, message))
        return true;
    error = message;
    return false;
}
