// QvParallelDeflate: one stream that zlib inflates back to the text, with the text's CRC, the
// same bytes whatever the number of workers, and a failure in a piece carried to the caller.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <zlib.h>

#include "QvParallelDeflate.h"

namespace {

std::string inflated(const std::string& packed)
{
    z_stream z = {};
    inflateInit2(&z, -15);
    std::string out(1 << 24, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// Text between sections, a section of one piece (gathered) and sections of many.
std::string run(int workers, std::string& text, uint32_t& crc)
{
    std::string packed;
    QvParallelDeflate stream(
        1, workers, [&](const unsigned char* b, size_t n) { packed.append(reinterpret_cast<const char*>(b), n); });
    text.clear();
    const auto piece = [&](int section) {
        return [section](size_t k, char* at) {
            const std::string s = "<p s=\"" + std::to_string(section) + "\" k=\"" + std::to_string(k) + "\">" +
                                  std::string(1000 + (k * 7919) % 30000, static_cast<char>('a' + k % 26)) + "\n";
            s.copy(at, s.size());
            return at + s.size();
        };
    };
    for (int section = 0; section < 3; ++section) {
        const std::string head = "<section " + std::to_string(section) + ">\n";
        stream.text(head.data(), head.size());
        text += head;
        const size_t count = section == 1 ? 1 : 40;
        stream.pieces(count, 40000, piece(section));
        for (size_t k = 0; k < count; ++k) {
            char buffer[40000];
            text.append(buffer, piece(section)(k, buffer));
        }
    }
    stream.finish();
    EXPECT_EQ(stream.size(), text.size());
    crc = stream.crc();
    return packed;
}

} // namespace

TEST(QvParallelDeflate, OneStreamWithTheSameBytesWhateverTheWorkers)
{
    std::string text, first;
    uint32_t crc = 0;
    const std::string single = run(0, text, crc);
    EXPECT_EQ(inflated(single), text);
    EXPECT_EQ(crc, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()))));
    for (int workers : {1, 2, 5, 64}) {
        uint32_t c = 0;
        EXPECT_TRUE(run(workers, first, c) == single) << workers << " workers";
        EXPECT_EQ(c, crc);
    }
}

TEST(QvParallelDeflate, AFailedPieceReachesTheCallerAfterTheWorkersStop)
{
    for (int workers : {0, 4}) {
        QvParallelDeflate stream(1, workers, [](const unsigned char*, size_t) {});
        EXPECT_THROW(stream.pieces(100, 64,
                                   [](size_t k, char* at) -> char* {
                                       if (k == 37)
                                           throw std::runtime_error("piece 37");
                                       return at;
                                   }),
                     std::runtime_error);
        // The stream is still usable.
        stream.pieces(3, 64, [](size_t, char* at) { return at; });
        stream.finish();
    }
}
