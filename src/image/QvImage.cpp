// QvImage: PNG through libspng, JPEG through libjpeg-turbo, each bounded before it allocates.
#include "QvImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <new>
#include <spng.h>
#include <sys/stat.h>
#include <zlib.h>

#include "QvDiskServerLinux.h"
#include "QvString.h"

namespace {

constexpr unsigned char s_pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// zlib's level 1 with every row filtered by its left neighbour: the thumbnail is encoded inside the
// export, and that took 1.2 ms for a 256-pixel one against 5.6 ms (level 6, the filters tried row
// by row) and 24 ms (level 9), for a file a third larger (22 KB against 15 KB).
constexpr int s_pngLevel = 1;
// Ancillary chunks the decoder keeps (text, colour profiles) are bounded one by one and in all.
constexpr size_t s_pngChunkLimit = size_t(16) << 20;
constexpr size_t s_pngChunkCache = size_t(64) << 20;
// Deflate gives at most 1032 bytes for each byte it reads: a 258-byte match in two one-bit codes.
constexpr uint64_t s_deflateMaxRatio = 1032;
// Encoders write about ten scans; thousands of them would make a small file decode for minutes.
constexpr int s_jpegMaxScans = 100;

// The decoded pixels, or false when they cannot be allocated.
bool allocate(QvImage& image, uint32_t width, uint32_t height) noexcept
{
    try {
        image.rgba.assign(4 * static_cast<size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

QvImage::Read result(QvImage::Read read, QvImage& decoded, QvImage& image)
{
    image = read == QvImage::Read::ok ? std::move(decoded) : QvImage();
    return read;
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

uint32_t bigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The header chunk's CRC, checked before its size is judged: libspng weighs the size against
// its limits first, which would call a corrupted size too large.
bool headerIntact(const unsigned char* bytes, size_t size)
{
    return size >= 33 && crc32(0, bytes + 12, 17) == bigEndian32(bytes + 29);
}

// libspng takes a file cut inside the end chunk's CRC for whole (the short read comes back as
// the code of a discarded CRC): the end chunk, found by the chunks' lengths, must be there in
// full.
bool endWhole(const unsigned char* bytes, size_t size)
{
    static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    for (size_t at = sizeof s_pngSignature; size - at >= 8;) {
        if (std::memcmp(bytes + at + 4, iend + 4, 4) == 0)
            return size - at >= sizeof iend && std::memcmp(bytes + at, iend, sizeof iend) == 0;
        const uint64_t next = at + uint64_t(12) + bigEndian32(bytes + at);
        if (next > size)
            return false;
        at = static_cast<size_t>(next);
    }
    return false;
}

int pngChannels(uint8_t colorType)
{
    switch (colorType) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_INDEXED: return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    default: return 4;
    }
}

QvImage::Read decodePng(const unsigned char* bytes, size_t size, QvImage& image, uint64_t maxPixels)
{
    if (!bytes || size < sizeof s_pngSignature || std::memcmp(bytes, s_pngSignature, sizeof s_pngSignature) != 0)
        return QvImage::Read::unreadable;
    if (!headerIntact(bytes, size))
        return QvImage::Read::unreadable;
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx)
        return QvImage::Read::unreadable;
    const uint32_t side = static_cast<uint32_t>(std::min<uint64_t>(maxPixels, 0x7FFFFFFF));
    // A CRC error in any chunk refuses the file: the default would drop a bad ancillary chunk.
    if (spng_set_image_limits(ctx.get(), side, side) != 0 ||
        spng_set_chunk_limits(ctx.get(), s_pngChunkLimit, s_pngChunkCache) != 0 ||
        spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR) != 0 ||
        spng_set_png_buffer(ctx.get(), bytes, size) != 0)
        return QvImage::Read::unreadable;
    spng_ihdr ihdr = {};
    const int header = spng_get_ihdr(ctx.get(), &ihdr);
    if (header == SPNG_EUSER_WIDTH || header == SPNG_EUSER_HEIGHT)
        return QvImage::Read::tooLarge;
    if (header != 0)
        return QvImage::Read::unreadable;
    if (uint64_t(ihdr.width) * ihdr.height > maxPixels)
        return QvImage::Read::tooLarge;
    // Every pixel's bits are in the inflated data, which these bytes could not hold: the file
    // is cut short, and its pixels are never allocated.
    const uint64_t bits = uint64_t(ihdr.width) * ihdr.height * pngChannels(ihdr.color_type) * ihdr.bit_depth;
    if (bits / 8 > s_deflateMaxRatio * size)
        return QvImage::Read::unreadable;
    size_t length = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length) != 0)
        return QvImage::Read::unreadable;
    if (!allocate(image, ihdr.width, ihdr.height))
        return QvImage::Read::tooLarge;
    if (length != image.rgba.size() ||
        spng_decode_image(ctx.get(), image.rgba.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
        return QvImage::Read::unreadable;
    // The chunks after the pixels, up to the end marker, so that a file cut there is refused too.
    return spng_decode_chunks(ctx.get()) == 0 && endWhole(bytes, size) ? QvImage::Read::ok : QvImage::Read::unreadable;
}

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to
// decodeJpeg. The manager is the first member, so that the library's pointer to it finds the rest.
struct JpegFailure {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// A warning (level -1) is corrupt or missing data, which the library would paint over; trace
// messages are dropped. Nothing is printed: the plug-in's host owns standard error.
void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        jpegFail(info);
}

void jpegQuiet(j_common_ptr)
{
}

void jpegScanLimit(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > s_jpegMaxScans)
        jpegFail(info);
}

// Nothing with a destructor lives in this frame, which jpegFail jumps back into.
QvImage::Read decodeJpeg(const unsigned char* bytes, size_t size, QvImage& image, uint64_t maxPixels)
{
    if (!bytes || size == 0)
        return QvImage::Read::unreadable;
    jpeg_decompress_struct info = {};
    JpegFailure failure = {};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFail;
    failure.manager.emit_message = jpegMessage;
    failure.manager.output_message = jpegQuiet;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return QvImage::Read::unreadable;
    }
    jpeg_create_decompress(&info);
    // A progressive image's coefficients, two bytes each of up to three full-size components,
    // and the library's small tables; a file needing more is refused rather than swapped out.
    info.mem->max_memory_to_use = static_cast<long>(6 * maxPixels + (size_t(16) << 20));
    failure.progress.progress_monitor = jpegScanLimit;
    info.progress = &failure.progress;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    QvImage::Read read = QvImage::Read::ok;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        read = QvImage::Read::cmyk;
    else if (uint64_t(info.image_width) * info.image_height > maxPixels)
        read = QvImage::Read::tooLarge;
    if (read != QvImage::Read::ok) {
        jpeg_destroy_decompress(&info);
        return read;
    }
    // Grey and colour images alike straight to RGBA, alpha 255.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (!allocate(image, info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return QvImage::Read::tooLarge;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixel(0, static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end marker: a file cut after its last row is refused too.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return QvImage::Read::ok;
}

} // namespace

QvImage::Read QvImage::readFile(const QvString& path, QvImage& image)
{
    image = QvImage();
    FILE* file = QvDiskServer::fileOpen(path, "rb");
    if (file == QvDiskServer::s_invalidFile)
        return Read::unreadable;
    const auto close = [](FILE* f) { std::fclose(f); };
    const std::unique_ptr<FILE, decltype(close)> closer(file, close);
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return Read::unreadable;
    if (static_cast<uint64_t>(info.st_size) > s_maxFileBytes)
        return Read::tooLarge;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return Read::tooLarge;
    }
    // A file that shrank since fstat is read as far as it goes.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    if (std::ferror(file))
        return Read::unreadable;
    switch (kindOf(bytes.data(), bytes.size())) {
    case Kind::png: return readPng(bytes.data(), bytes.size(), image);
    case Kind::jpeg: return readJpeg(bytes.data(), bytes.size(), image);
    case Kind::none: break;
    }
    return Read::unreadable;
}

QvImage::Kind QvImage::kindOf(const unsigned char* bytes, size_t size)
{
    if (size >= sizeof s_pngSignature && std::memcmp(bytes, s_pngSignature, sizeof s_pngSignature) == 0)
        return Kind::png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return Kind::jpeg;
    return Kind::none;
}

QvImage::Read QvImage::readPng(const unsigned char* bytes, size_t size, QvImage& image, uint64_t maxPixels)
{
    QvImage decoded;
    decoded.kind = Kind::png;
    return result(decodePng(bytes, size, decoded, std::min(maxPixels, s_maxPixels)), decoded, image);
}

QvImage::Read QvImage::readJpeg(const unsigned char* bytes, size_t size, QvImage& image, uint64_t maxPixels)
{
    QvImage decoded;
    decoded.kind = Kind::jpeg;
    return result(decodeJpeg(bytes, size, decoded, std::min(maxPixels, s_maxPixels)), decoded, image);
}

bool QvImage::encodePng(std::vector<unsigned char>& png) const
{
    png.clear();
    const size_t pixels = empty() ? 0 : static_cast<size_t>(width) * height;
    if (pixels == 0 || rgba.size() != 4 * pixels)
        return false;
    try {
        bool opaque = true;
        for (size_t i = 3; i < rgba.size() && opaque; i += 4)
            opaque = rgba[i] == 255;
        // RGB when nothing is transparent: a quarter fewer bytes to compress.
        std::vector<uint8_t> rgb;
        if (opaque) {
            rgb.resize(3 * pixels);
            for (size_t i = 0; i < pixels; ++i)
                std::memcpy(&rgb[3 * i], &rgba[4 * i], 3);
        }
        const std::vector<uint8_t>& samples = opaque ? rgb : rgba;

        // The allocator is named so that the encoded buffer is freed with the library's own free.
        spng_alloc alloc = {[](size_t n) { return std::malloc(n); },
                            [](void* p, size_t n) { return std::realloc(p, n); },
                            [](size_t n, size_t m) { return std::calloc(n, m); }, [](void* p) { std::free(p); }};
        SpngContext ctx(spng_ctx_new2(&alloc, SPNG_CTX_ENCODER));
        if (!ctx)
            return false;
        spng_ihdr ihdr = {};
        ihdr.width = static_cast<uint32_t>(width);
        ihdr.height = static_cast<uint32_t>(height);
        ihdr.bit_depth = 8;
        ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        // No time or text chunk is set: the same picture gives the same bytes.
        int status = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
        if (status == 0)
            status = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, s_pngLevel);
        if (status == 0)
            status = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
        if (status == 0)
            status = spng_set_ihdr(ctx.get(), &ihdr);
        if (status == 0)
            status = spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        if (status != 0)
            return false;
        size_t size = 0;
        const auto release = [&alloc](void* p) { alloc.free_fn(p); };
        const std::unique_ptr<void, decltype(release)> buffer(spng_get_png_buffer(ctx.get(), &size, &status), release);
        if (!buffer || status != 0)
            return false;
        const unsigned char* begin = static_cast<const unsigned char*>(buffer.get());
        png.assign(begin, begin + size);
        return true;
    } catch (const std::bad_alloc&) {
        png.clear();
        return false;
    }
}
