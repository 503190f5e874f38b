// QvParallelDeflate: one stream that zlib inflates back to the text, with the text's CRC, the
// same bytes whatever the number of workers, pieces composed from inputs loaded in order on the
// calling thread, and a failure in a piece or a load carried to the caller.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "QvParallelDeflate.h"
#include "RawInflate.h"

namespace {

std::string inflated(const std::string& packed)
{
    const RawInflate back(packed);
    EXPECT_TRUE(back.ended);
    EXPECT_EQ(back.left, 0u);
    return back.text;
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

namespace {

// The text of piece k of 60, from the input its load gave it: k and a length.
struct Input {
    size_t k;
    size_t length;
};

char* composeFrom(size_t k, const void* input, char* at)
{
    const Input& in = *static_cast<const Input*>(input);
    EXPECT_EQ(in.k, k);
    const std::string s =
        "<q k=\"" + std::to_string(k) + "\">" + std::string(in.length, static_cast<char>('a' + k % 26));
    s.copy(at, s.size());
    return at + s.size();
}

size_t lengthOf(size_t k)
{
    return 500 + (k * 7919) % 30000;
}

// The pieces loaded up to failAt (none when past the end), with the bytes, the text, the order
// of the loads and the result.
struct Loaded {
    std::string packed;
    std::string text;
    std::vector<size_t> loads;
    bool ok;
};

Loaded runLoaded(int workers, size_t failAt)
{
    Loaded r;
    QvParallelDeflate stream(
        1, workers, [&](const unsigned char* b, size_t n) { r.packed.append(reinterpret_cast<const char*>(b), n); });
    const std::thread::id caller = std::this_thread::get_id();
    r.ok = stream.pieces(
        60, 40000, sizeof(Input),
        [&](size_t k, void* input) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            r.loads.push_back(k);
            if (k == failAt)
                return false;
            *static_cast<Input*>(input) = {k, lengthOf(k)};
            return true;
        },
        composeFrom);
    stream.finish();
    for (size_t k = 0; k < std::min<size_t>(60, failAt); ++k) {
        char buffer[40000];
        const Input in = {k, lengthOf(k)};
        r.text.append(buffer, composeFrom(k, &in, buffer));
    }
    EXPECT_EQ(stream.size(), r.text.size());
    return r;
}

} // namespace

TEST(QvParallelDeflate, PiecesFromLoadedInputsAreOneStreamLoadedInOrderWhateverTheWorkers)
{
    const Loaded single = runLoaded(0, 1000);
    EXPECT_TRUE(single.ok);
    EXPECT_EQ(inflated(single.packed), single.text);
    std::vector<size_t> order(60);
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    EXPECT_EQ(single.loads, order);
    for (int workers : {1, 3, 64}) {
        const Loaded many = runLoaded(workers, 1000);
        EXPECT_TRUE(many.ok);
        EXPECT_TRUE(many.packed == single.packed) << workers << " workers";
        EXPECT_EQ(many.loads, order);
    }
}

TEST(QvParallelDeflate, AFailedLoadEndsThePiecesWithThoseBeforeItWritten)
{
    const Loaded single = runLoaded(0, 37);
    EXPECT_FALSE(single.ok);
    EXPECT_EQ(single.loads.back(), 37u);
    EXPECT_EQ(inflated(single.packed), single.text);
    for (int workers : {4, 64}) {
        const Loaded many = runLoaded(workers, 37);
        EXPECT_FALSE(many.ok);
        EXPECT_EQ(many.loads.back(), 37u);
        EXPECT_TRUE(many.packed == single.packed) << workers << " workers";
    }
    // A single piece whose load fails adds nothing.
    std::string packed;
    QvParallelDeflate stream(
        1, 4, [&](const unsigned char* b, size_t n) { packed.append(reinterpret_cast<const char*>(b), n); });
    EXPECT_FALSE(stream.pieces(
        1, 64, 1, [](size_t, void*) { return false; }, [](size_t, const void*, char* at) { return at; }));
    stream.finish();
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_EQ(inflated(packed), "");
}
