// OrvTextures: the checker and the marble, and their encoding through the image libraries.
#include "OrvTextures.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

#include "QvImage.h"
#include "ToolFile.h"

namespace {

// Draws two 256 by 256 RGB images in memory and encodes them for disk. makeOrvTexture sizes the
// pixel buffer and has one of the two painters fill it through setPixel; the marble painter sums
// layers of lattice noise. writeOrvTexture then encodes the image to a byte vector, as JPEG for
// the marble and as PNG otherwise, and writes that vector to the path only if the encoding
// succeeded.
constexpr int kSize = 256;

void setPixel(OrvTextureImage& image, int x, int y, double red, double green, double blue)
{
    // Clamps to 0..1 before scaling, so the cast cannot wrap: 0.16 gives 40.8, stored as 41, and
    // 1.2 gives 255.
    const auto byte = [](double c) { return static_cast<uint8_t>(std::lround((c < 0 ? 0 : (c > 1 ? 1 : c)) * 255)); };
    uint8_t* p = &image.rgb[3 * (static_cast<size_t>(y) * image.width + x)];
    p[0] = byte(red);
    p[1] = byte(green);
    p[2] = byte(blue);
}

// Eight by eight squares, light grey and blue, the top left one light.
void makeChecker(OrvTextureImage& image)
{
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Integer division gives the square's column and row: x = 40, y = 0 is 1 + 0, odd, so
            // blue.
            const bool light = ((x / 32) + (y / 32)) % 2 == 0;
            if (light)
                setPixel(image, x, y, 0.9, 0.9, 0.88);
            else
                setPixel(image, x, y, 0.16, 0.35, 0.67);
        }
}

// Value noise on a lattice of the given period, from a fixed integer hash, so that the image
// is the same on every machine and tiles without a seam.
double latticeValue(int x, int y, int period)
{
    // The double modulo also brings negative coordinates into 0..period - 1: with period 4, both
    // -1 and 3 give 3, and 4 gives 0. The products wrap as unsigned 32-bit numbers, which is well
    // defined.
    uint32_t h = static_cast<uint32_t>((x % period + period) % period) * 0x8da6b343u ^
                 static_cast<uint32_t>((y % period + period) % period) * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x9e3779b1u;
    h ^= h >> 16;
    return (h & 0xffffu) / 65535.0;
}

double noise(double x, double y, int period)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // Smooths the fraction so that the slope is zero at lattice points and no crease shows between
    // cells: 0.25 becomes 0.15625.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = latticeValue(x0, y0, period) * (1 - sx) + latticeValue(x0 + 1, y0, period) * sx;
    const double bottom = latticeValue(x0, y0 + 1, period) * (1 - sx) + latticeValue(x0 + 1, y0 + 1, period) * sx;
    return top * (1 - sy) + bottom * sy;
}

// White stone with grey-green veins: a sine across the image bent by turbulence.
void makeMarble(OrvTextureImage& image)
{
    constexpr double kPi = 3.14159265358979323846;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double turbulence = 0;
            // Five octaves with periods 4 to 64 and weights 1 to 1/16. Each period spans the whole
            // image, 64 pixels a cell at first and 4 at last, which keeps every octave tileable.
            for (int octave = 0, period = 4; octave < 5; ++octave, period *= 2)
                turbulence += noise(x * period / double(kSize), y * period / double(kSize), period) / (1 << octave);
            // The untwisted sine makes two whole turns across the width, so left and right edges
            // meet; a fractional count would leave a seam.
            const double vein = std::fabs(std::sin(2 * kPi * (2.0 * x / kSize + 1.6 * turbulence)));
            // The small exponent keeps the stone bright except near the sine's zeros: a vein of
            // 0.1 still gives a light of about 0.75, and 0 gives 0.55.
            const double light = 0.55 + 0.45 * std::pow(vein, 0.35);
            setPixel(image, x, y, light * 0.97, light * 0.98, light * 0.95);
        }
}

// Through the plug-in's own encoder, so that orvtool's PNG files are the plug-in's.
bool encodePng(const OrvTextureImage& image, std::vector<uint8_t>& out, std::string& error)
{
    QvImage picture;
    picture.width = image.width;
    picture.height = image.height;
    // The fill of 255 makes the picture opaque, as the loop below copies only red, green and blue.
    picture.rgba.resize(4 * static_cast<size_t>(image.width) * image.height, 255);
    for (size_t i = 0; i < picture.rgba.size() / 4; ++i)
        std::memcpy(&picture.rgba[4 * i], &image.rgb[3 * i], 3);
    if (picture.encodePng(out))
        return true;
    error = "cannot encode PNG";
    return false;
}

// libjpeg reports errors by calling error_exit, which must not return.
struct JpegError {
    // Must stay the first member: jpegErrorExit casts libjpeg's pointer to the manager back to the
    // whole JpegError.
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

// The compressed bytes in a buffer of libjpeg's (free it), or false with message set. Nothing
// with a destructor lives in this frame, which error_exit jumps back into.
bool compressJpeg(const OrvTextureImage& image, unsigned char** buffer, unsigned long* size, char* message)
{
    jpeg_compress_struct info;
    JpegError failure;
    info.err = jpeg_std_error(&failure.manager);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite it.
    failure.manager.error_exit = jpegErrorExit;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        std::memcpy(message, failure.message, sizeof failure.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and must precede jpeg_set_quality, because it resets
    // the quality.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = 3 * static_cast<size_t>(image.width);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool encodeJpeg(const OrvTextureImage& image, std::vector<uint8_t>& out, std::string& error)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = "";
    const bool ok = compressJpeg(image, &buffer, &size, message);
    if (ok)
        out.assign(buffer, buffer + size);
    else
        error = std::string("cannot encode JPEG: ") + message;
    std::free(buffer);
    return ok;
}

bool isJpeg(const std::string& name)
{
    return name == "marble";
}

} // namespace

const std::vector<std::string>& orvTextureNames()
{
    static const std::vector<std::string> names = {"checker", "marble"};
    return names;
}

std::string orvTextureDescription(const std::string& name)
{
    if (name == "checker")
        return "a PNG of 256 x 256 pixels, 8 x 8 squares of light grey and blue";
    if (name == "marble")
        return "a JPEG of 256 x 256 pixels, white marble with grey veins";
    return std::string();
}

bool makeOrvTexture(const std::string& name, OrvTextureImage& image)
{
    // Reset first, so an unknown name leaves an empty image and not the caller's earlier one.
    image = OrvTextureImage();
    if (name != "checker" && name != "marble")
        return false;
    image.width = kSize;
    image.height = kSize;
    image.rgb.assign(3 * static_cast<size_t>(kSize) * kSize, 0);
    if (name == "checker")
        makeChecker(image);
    else
        makeMarble(image);
    return true;
}

// The name only picks the encoding and is not checked against the image.
bool writeOrvTexture(const std::string& name, const OrvTextureImage& image, const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    const bool encoded = isJpeg(name) ? encodeJpeg(image, bytes, error) : encodePng(image, bytes, error);
    return encoded &&
           ToolFile::writeWhole(
               path, [&](FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); },
               error);
}
