// ImageFuzz: arbitrary bytes given to the PNG and the JPEG decoder alike.
//
// Beyond what the sanitizers catch, it aborts when a decoder breaks its contract: a failure
// that leaves pixels in the image, pixels that disagree with the size, a size over the limit,
// or a decoded picture that does not come back the same through the PNG encoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "QvImage.h"

namespace {

using QvFuzz::check;

// A quarter of the run's 64 MiB for the pixels; libjpeg's buffers scale with it.
constexpr uint64_t s_maxPixels = uint64_t(1) << 22;

void decoded(QvImage::Read read, const QvImage& image)
{
    if (read != QvImage::Read::ok) {
        check(image.empty() && image.rgba.empty(), "a failed read left pixels");
        return;
    }
    check(!image.empty(), "an image read without pixels");
    const uint64_t pixels = uint64_t(image.width) * image.height;
    check(pixels <= s_maxPixels, "an image over the limit");
    check(image.rgba.size() == 4 * pixels, "pixels that disagree with the size");
    std::vector<unsigned char> png;
    check(image.encodePng(png), "a decoded image the encoder refuses");
    QvImage back;
    check(QvImage::readPng(png.data(), png.size(), back, s_maxPixels) == QvImage::Read::ok, "an encoded PNG unread");
    check(back.width == image.width && back.height == image.height && back.rgba == image.rgba,
          "an encoded PNG that reads back otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QvImage png, jpeg;
    decoded(QvImage::readPng(data, size, png, s_maxPixels), png);
    decoded(QvImage::readJpeg(data, size, jpeg, s_maxPixels), jpeg);
    return 0;
}
