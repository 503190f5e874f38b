// Tests of QvImage: PNG and JPEG files decoded to RGBA, hostile bytes refused before any large
// allocation, the PNG encoder, and the texel a texture coordinate reads.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <limits>
#include <new>
#include <spng.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "DecodedImage.h"
#include "QvImage.h"
#include "QvString.h"
#include "TempDir.h"
#include "TestImages.h"

// The largest request operator new was given since the last reset: shows that a size a header
// claims is refused before anything is allocated for it. Every form is replaced, so that each
// allocation and its release meet the same allocator.
namespace {
std::atomic<size_t> g_largestNew{0};

void* tracked(size_t n)
{
    size_t seen = g_largestNew.load(std::memory_order_relaxed);
    while (n > seen && !g_largestNew.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {}
    return std::malloc(n ? n : 1);
}
} // namespace

// g++ sees the replaced delete's free meet the replaced new and takes them for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n)
{
    if (void* p = tracked(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return tracked(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return tracked(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<unsigned char>;
using Read = QvImage::Read;

const char* name(Read r)
{
    switch (r) {
    case Read::ok: return "ok";
    case Read::unreadable: return "unreadable";
    case Read::cmyk: return "cmyk";
    case Read::tooLarge: return "tooLarge";
    }
    return "?";
}

// A PNG of the given samples (rows packed as the file holds them, 16-bit samples big-endian),
// made by libspng's encoder.
Bytes makePng(uint32_t width, uint32_t height, uint8_t colorType, uint8_t depth, const Bytes& samples,
              const spng_plte* plte = nullptr, const spng_trns* trns = nullptr, bool interlaced = false)
{
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_ihdr ihdr = {};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = depth;
    ihdr.color_type = colorType;
    ihdr.interlace_method = interlaced ? 1 : 0;
    int status = spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (status == 0)
        status = spng_set_ihdr(ctx, &ihdr);
    if (status == 0 && plte)
        status = spng_set_plte(ctx, const_cast<spng_plte*>(plte));
    if (status == 0 && trns)
        status = spng_set_trns(ctx, const_cast<spng_trns*>(trns));
    if (status == 0)
        status = spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    void* png = status == 0 ? spng_get_png_buffer(ctx, &size, &status) : nullptr;
    EXPECT_TRUE(png) << spng_strerror(status);
    Bytes bytes;
    if (png)
        bytes.assign(static_cast<unsigned char*>(png), static_cast<unsigned char*>(png) + size);
    std::free(png);
    spng_ctx_free(ctx);
    return bytes;
}

void put32(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<unsigned char>(v >> shift));
}

void chunk(Bytes& png, const char* type, const Bytes& data)
{
    put32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A well-formed PNG whose header claims the size, its pixel data a few deflated bytes.
Bytes claimedPng(uint32_t width, uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    const unsigned char rows[64] = {};
    Bytes idat(compressBound(sizeof rows));
    uLongf size = idat.size();
    compress2(idat.data(), &size, rows, sizeof rows, 9);
    idat.resize(size);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", {});
    return png;
}

// A 32 x 32 colour JPEG: red, green, blue and white squares of 16 pixels, a square an MCU.
const uint8_t s_quadrant[4][3] = {{220, 30, 30}, {30, 200, 40}, {20, 40, 210}, {250, 250, 250}};
Bytes colourJpeg()
{
    Bytes rgb(32 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            std::memcpy(&rgb[3 * (y * 32 + x)], s_quadrant[(y / 16) * 2 + x / 16], 3);
    return TestImages::jpeg(32, 32, 3, JCS_RGB, rgb, 95);
}

// A 16 x 16 picture with alpha varying when translucent, else opaque.
QvImage picture(bool translucent)
{
    QvImage image;
    image.width = 16;
    image.height = 16;
    image.rgba.resize(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<uint8_t>(16 * x);
            p[1] = static_cast<uint8_t>(16 * y);
            p[2] = static_cast<uint8_t>((x * y) & 0xFF);
            p[3] = translucent ? static_cast<uint8_t>(255 - 8 * x) : 255;
        }
    return image;
}

Bytes encoded(const QvImage& image)
{
    Bytes png;
    EXPECT_TRUE(image.encodePng(png));
    return png;
}

// The chunk types of a PNG file in order.
std::vector<std::string> chunkTypes(const Bytes& png)
{
    std::vector<std::string> types;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | png[at + 2] << 8 | png[at + 3];
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + size_t(length);
    }
    return types;
}

// The bytes given a reader: readPng or readJpeg by their first byte, as readFile tells them.
Read readBytes(const Bytes& bytes, QvImage& image)
{
    const unsigned char* data = bytes.empty() ? nullptr : bytes.data();
    return !bytes.empty() && bytes[0] == 0xFF ? QvImage::readJpeg(data, bytes.size(), image)
                                              : QvImage::readPng(data, bytes.size(), image);
}

} // namespace

// Every colour type and a few bit depths, each 2 x 2 pixels expanded to RGBA as a texture uses it.
TEST(QvImage, PngOfEveryColourTypeDecodesToRgba)
{
    spng_plte palette = {};
    palette.n_entries = 4;
    const spng_plte_entry entries[4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    std::copy(entries, entries + 4, palette.entries);
    spng_trns paletteAlpha = {};
    paletteAlpha.n_type3_entries = 2;
    paletteAlpha.type3_alpha[0] = 0;
    paletteAlpha.type3_alpha[1] = 128;
    spng_trns greyKey = {};
    greyKey.gray = 0x80;
    struct Case {
        const char* name;
        uint8_t colorType;
        uint8_t depth;
        Bytes samples;
        const spng_plte* plte;
        const spng_trns* trns;
        bool interlaced;
        Bytes rgba;
    };
    const Case cases[] = {
        {"grey 1-bit",
         SPNG_COLOR_TYPE_GRAYSCALE,
         1,
         {0x40, 0x80},
         nullptr,
         nullptr,
         false,
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
        {"grey 8-bit",
         SPNG_COLOR_TYPE_GRAYSCALE,
         8,
         {0x10, 0x80, 0xC0, 0xFF},
         nullptr,
         nullptr,
         false,
         {0x10, 0x10, 0x10, 255, 0x80, 0x80, 0x80, 255, 0xC0, 0xC0, 0xC0, 255, 0xFF, 0xFF, 0xFF, 255}},
        {"grey 8-bit with a transparent grey",
         SPNG_COLOR_TYPE_GRAYSCALE,
         8,
         {0x10, 0x80, 0xC0, 0x80},
         nullptr,
         &greyKey,
         false,
         {0x10, 0x10, 0x10, 255, 0x80, 0x80, 0x80, 0, 0xC0, 0xC0, 0xC0, 255, 0x80, 0x80, 0x80, 0}},
        {"grey and alpha",
         SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
         8,
         {0x20, 0x00, 0x40, 0x80, 0x60, 0xFF, 0x80, 0x10},
         nullptr,
         nullptr,
         false,
         {0x20, 0x20, 0x20, 0x00, 0x40, 0x40, 0x40, 0x80, 0x60, 0x60, 0x60, 0xFF, 0x80, 0x80, 0x80, 0x10}},
        {"palette 4-bit with tRNS",
         SPNG_COLOR_TYPE_INDEXED,
         4,
         {0x01, 0x23},
         &palette,
         &paletteAlpha,
         false,
         {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 255}},
        // High and low bytes differ, so that a byte-order slip shows; each low byte keeps rounding
        // and truncation to the same eight bits.
        {"RGB 16-bit",
         SPNG_COLOR_TYPE_TRUECOLOR,
         16,
         {0xC8, 0xA0, 0x30, 0x50, 0x90, 0x70, 0x10, 0x20, 0xE0, 0xC0, 0x60, 0x40,
          0x70, 0x60, 0xA0, 0x90, 0x50, 0x40, 0xF0, 0xD0, 0x08, 0x10, 0x88, 0x60},
         nullptr,
         nullptr,
         false,
         {0xC8, 0x30, 0x90, 255, 0x10, 0xE0, 0x60, 255, 0x70, 0xA0, 0x50, 255, 0xF0, 0x08, 0x88, 255}},
        {"RGBA 8-bit",
         SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         nullptr,
         nullptr,
         false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"RGBA 8-bit interlaced",
         SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         nullptr,
         nullptr,
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        const Bytes png = makePng(2, 2, c.colorType, c.depth, c.samples, c.plte, c.trns, c.interlaced);
        QvImage image;
        ASSERT_EQ(name(QvImage::readPng(png.data(), png.size(), image)), std::string("ok")) << c.name;
        EXPECT_EQ(image.width, 2) << c.name;
        EXPECT_EQ(image.height, 2) << c.name;
        EXPECT_EQ(image.rgba, c.rgba) << c.name;
    }
}

// The encoder's choice of colour type, its bytes read back by QvImage and, apart, by the tests'
// own decoder; only the three chunks a picture needs, so that the bytes never vary.
TEST(QvImage, EncodedPngReadsBackAsThePicture)
{
    for (const bool translucent : {false, true}) {
        const QvImage image = picture(translucent);
        Bytes png;
        ASSERT_TRUE(image.encodePng(png));
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png[25], translucent ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR);
        std::vector<std::string> types = chunkTypes(png);
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        for (size_t i = 1; i + 1 < types.size(); ++i)
            EXPECT_EQ(types[i], "IDAT") << translucent;

        QvImage back;
        ASSERT_EQ(QvImage::readPng(png.data(), png.size(), back), Read::ok);
        EXPECT_EQ(back.width, 16);
        EXPECT_EQ(back.height, 16);
        EXPECT_EQ(back.rgba, image.rgba) << translucent;

        DecodedImage independent;
        std::string error;
        ASSERT_TRUE(independent.readPng(png, error)) << error;
        ASSERT_EQ(independent.rgb.size(), 16u * 16 * 3);
        for (size_t i = 0; i < 16 * 16; ++i)
            ASSERT_EQ(std::memcmp(&independent.rgb[3 * i], &image.rgba[4 * i], 3), 0) << i;
    }
}

TEST(QvImage, EncodingRefusesAPictureWithoutPixels)
{
    QvImage none;
    QvImage shortPixels = picture(false);
    shortPixels.rgba.pop_back();
    for (const QvImage* image : {&none, &shortPixels}) {
        Bytes png = {1, 2, 3};
        EXPECT_FALSE(image->encodePng(png));
        EXPECT_TRUE(png.empty());
    }
}

// Grey and colour JPEG files to RGBA with alpha 255, the colours as the tests' own decoder
// gives them, and near those compressed.
TEST(QvImage, JpegGreyAndColourDecodeToOpaqueRgba)
{
    Bytes grey(16 * 16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i);
    const Bytes greyJpeg = TestImages::jpeg(16, 16, 1, JCS_GRAYSCALE, grey, 100);
    const Bytes colour = colourJpeg();
    for (const Bytes* jpeg : {&greyJpeg, &colour}) {
        QvImage image;
        ASSERT_EQ(name(QvImage::readJpeg(jpeg->data(), jpeg->size(), image)), std::string("ok"));
        DecodedImage independent;
        std::string error;
        ASSERT_TRUE(independent.readJpeg(*jpeg, error)) << error;
        ASSERT_EQ(image.width, independent.width);
        ASSERT_EQ(image.height, independent.height);
        ASSERT_EQ(image.rgba.size(), 4 * independent.rgb.size() / 3);
        for (size_t i = 0; i < independent.rgb.size() / 3; ++i) {
            ASSERT_EQ(std::memcmp(&independent.rgb[3 * i], &image.rgba[4 * i], 3), 0) << i;
            ASSERT_EQ(image.rgba[4 * i + 3], 255) << i;
        }
    }
    QvImage image;
    ASSERT_EQ(QvImage::readJpeg(greyJpeg.data(), greyJpeg.size(), image), Read::ok);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* p = image.pixel(i % 16, i / 16);
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[0], p[2]);
        EXPECT_NEAR(p[0], grey[i], 2) << i;
    }
    ASSERT_EQ(QvImage::readJpeg(colour.data(), colour.size(), image), Read::ok);
    for (int q = 0; q < 4; ++q) {
        const uint8_t* p = image.pixel(8 + 16 * (q % 2), 8 + 16 * (q / 2));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], s_quadrant[q][c], 12) << q << " " << c;
    }
}

// 3MF takes no CMYK JPEG texture: such a file is told apart, not decoded.
TEST(QvImage, CmykJpegIsToldApart)
{
    Bytes cmyk(16 * 16 * 4, 0);
    for (size_t i = 0; i < cmyk.size(); ++i)
        cmyk[i] = static_cast<uint8_t>(i * 7);
    for (const J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        const Bytes jpeg = TestImages::jpeg(16, 16, 4, JCS_CMYK, cmyk, 90, space);
        QvImage image = picture(false);
        EXPECT_EQ(name(QvImage::readJpeg(jpeg.data(), jpeg.size(), image)), std::string("cmyk")) << space;
        EXPECT_TRUE(image.empty());
        EXPECT_TRUE(image.rgba.empty());
    }
}

// A file cut anywhere, its end marker included, is unreadable, and so is a PNG with any one byte
// changed (its CRCs). A JPEG has no checksum: a changed byte may still decode, but never crashes.
TEST(QvImage, CutOrCorruptedBytesAreRefused)
{
    const Bytes png = encoded(picture(true));
    const Bytes jpeg = colourJpeg();
    for (const Bytes* file : {&png, &jpeg}) {
        const size_t n = file->size();
        for (const size_t cut : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(8), size_t(20), size_t(33), n / 2,
                                 n - 13, n - 12, n - 2, n - 1}) {
            const Bytes bytes(file->begin(), file->begin() + cut);
            QvImage image = picture(false);
            EXPECT_EQ(name(readBytes(bytes, image)), std::string("unreadable")) << n << " cut at " << cut;
            EXPECT_TRUE(image.empty());
        }
    }
    for (size_t i = 0; i < png.size(); ++i) {
        Bytes bytes = png;
        bytes[i] ^= 0x10;
        QvImage image;
        EXPECT_EQ(name(QvImage::readPng(bytes.data(), bytes.size(), image)), std::string("unreadable")) << i;
    }
    for (size_t i = 0; i < jpeg.size(); ++i)
        for (const unsigned char flip : {0x01, 0xFF}) {
            Bytes bytes = jpeg;
            bytes[i] ^= flip;
            QvImage image;
            if (QvImage::readJpeg(bytes.data(), bytes.size(), image) == Read::ok) {
                ASSERT_FALSE(image.empty()) << i;
                ASSERT_EQ(image.rgba.size(), 4 * size_t(image.width) * image.height) << i;
            } else {
                ASSERT_TRUE(image.empty()) << i;
            }
        }
}

// A header claiming more than s_maxPixels is refused before its pixels are allocated, and so is
// a PNG whose few bytes could never hold the pixels its header claims.
TEST(QvImage, ClaimedSizesAreCheckedBeforeAllocating)
{
    Bytes hugeJpeg = colourJpeg();
    for (size_t i = 0; i + 9 < hugeJpeg.size(); ++i)
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {
            // The frame header: length, precision, then height and width.
            hugeJpeg[i + 5] = hugeJpeg[i + 7] = 0xFD;
            hugeJpeg[i + 6] = hugeJpeg[i + 8] = 0xE8;
            break;
        }
    struct Case {
        const char* name;
        Bytes bytes;
        Read read;
    };
    static_assert(QvImage::s_maxPixels == 8192u * 8192u);
    const Case cases[] = {
        {"PNG one row over", claimedPng(8192, 8193), Read::tooLarge},
        {"PNG wider than the limit", claimedPng(1u << 27, 1), Read::tooLarge},
        {"PNG at the limit, its pixels missing", claimedPng(8192, 8192), Read::unreadable},
        {"JPEG of 65000 x 65000", hugeJpeg, Read::tooLarge},
    };
    for (const Case& c : cases) {
        QvImage image;
        g_largestNew = 0;
        EXPECT_EQ(name(readBytes(c.bytes, image)), std::string(name(c.read))) << c.name;
        EXPECT_LT(g_largestNew.load(), size_t(1) << 20) << c.name;
        EXPECT_TRUE(image.empty()) << c.name;
    }
    // A lowered limit refuses what the default takes.
    const Bytes jpeg = colourJpeg();
    QvImage image;
    EXPECT_EQ(QvImage::readJpeg(jpeg.data(), jpeg.size(), image, 32 * 32 - 1), Read::tooLarge);
    EXPECT_EQ(QvImage::readJpeg(jpeg.data(), jpeg.size(), image, 32 * 32), Read::ok);
}

// Only a regular file is read, told by its bytes and not its name; a FIFO without a writer
// returns at once.
TEST(QvImage, ReadFileTakesRegularPngAndJpegFilesOnly)
{
    TempDir dir;
    const Bytes png = encoded(picture(true));
    const Bytes jpeg = colourJpeg();
    const std::string pngPath = dir.write("picture.jpg", std::string(png.begin(), png.end()));
    const std::string jpegPath = dir.write("picture.png", std::string(jpeg.begin(), jpeg.end()));
    const std::string textPath = dir.write("text.png", "not a picture at all");
    const std::string emptyPath = dir.write("empty.png", "");
    const std::string fifoPath = dir.file("pipe.png");
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
    // Sparse: the size is checked before a byte is read.
    const std::string hugePath = dir.write("huge.png", std::string(png.begin(), png.begin() + 8));
    ASSERT_EQ(truncate(hugePath.c_str(), static_cast<off_t>(QvImage::s_maxFileBytes + 1)), 0);
    struct Case {
        std::string path;
        Read read;
        int width;
        QvImage::Kind kind;
    };
    using Kind = QvImage::Kind;
    const Case cases[] = {
        {pngPath, Read::ok, 16, Kind::png},
        {jpegPath, Read::ok, 32, Kind::jpeg},
        {textPath, Read::unreadable, 0, Kind::none},
        {emptyPath, Read::unreadable, 0, Kind::none},
        {fifoPath, Read::unreadable, 0, Kind::none},
        {dir.path(), Read::unreadable, 0, Kind::none},
        {dir.file("missing.png"), Read::unreadable, 0, Kind::none},
        {hugePath, Read::tooLarge, 0, Kind::none},
    };
    for (const Case& c : cases) {
        QvImage image = picture(false);
        EXPECT_EQ(name(QvImage::readFile(QvString(c.path.c_str()), image)), std::string(name(c.read))) << c.path;
        EXPECT_EQ(image.width, c.width) << c.path;
        EXPECT_EQ(image.kind, c.kind) << c.path;
        EXPECT_EQ(image.rgba.size(), 4 * size_t(c.width) * c.width) << c.path;
    }
    QvImage image;
    ASSERT_EQ(QvImage::readFile(QvString(pngPath.c_str()), image), Read::ok);
    EXPECT_EQ(image.rgba, picture(true).rgba);
}

// u to the right, v up from the bottom row, each wrapped into [0, 1); not finite reads texel 0
// of its axis.
TEST(QvImage, KindComesFromTheFirstBytesWhateverTheyHoldAfter)
{
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    const struct {
        std::string bytes;
        QvImage::Kind kind;
    } cases[] = {
        {png + "not really pixels", QvImage::Kind::png},
        {png, QvImage::Kind::png},
        {png.substr(0, 7), QvImage::Kind::none},
        {"\xFF\xD8\xFF", QvImage::Kind::jpeg},
        {"\xFF\xD8", QvImage::Kind::none},
        {"GIF89a", QvImage::Kind::none},
        {"", QvImage::Kind::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QvImage::kindOf(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.kind)
            << c.bytes.size() << " bytes";
}

TEST(QvImage, TexelWrapsTextureCoordinates)
{
    QvImage image;
    image.width = 4;
    image.height = 2;
    image.rgba.resize(4 * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            image.pixel(x, y)[0] = static_cast<uint8_t>(x);
            image.pixel(x, y)[1] = static_cast<uint8_t>(y);
        }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float u, v;
        int x, row;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 1},    {0.25f, 0.0f, 1, 1}, {1.25f, 0.0f, 1, 1},  {0.99f, 0.99f, 3, 0},
        {0.5f, 0.5f, 2, 0},    {1.0f, 1.0f, 0, 1},  {-0.25f, 0.0f, 3, 1}, {-1.75f, -0.25f, 1, 0},
        {-1e-30f, 0.0f, 3, 1}, {nan, 0.5f, 0, 0},   {0.5f, nan, 2, 1},    {inf, -inf, 0, 1},
    };
    for (const Case& c : cases) {
        const uint8_t* t = image.texel(QvVector2f(c.u, c.v));
        EXPECT_EQ(t[0], c.x) << c.u << ", " << c.v;
        EXPECT_EQ(t[1], c.row) << c.u << ", " << c.v;
    }
}
