// QvParallelDeflate: one stream that zlib inflates back to the text, with the text's CRC, the
// same bytes whatever the number of workers, pieces composed from inputs loaded in order on the
// calling thread, and a failure in a piece or a load carried to the caller.
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "QvDeflateStream.h"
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
        1, 0, workers, [&](const unsigned char* b, size_t n) { packed.append(reinterpret_cast<const char*>(b), n); });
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
        EXPECT_EQ(stream.pieces(count, 40000, piece(section)), QvParallelDeflate::Result::done);
        for (size_t k = 0; k < count; ++k) {
            char buffer[40000];
            text.append(buffer, piece(section)(k, buffer));
        }
    }
    EXPECT_TRUE(stream.finish());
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
    // The counts run from one worker to more workers than the 40 pieces of a section.
    for (int workers : {1, 2, 5, 64}) {
        uint32_t c = 0;
        EXPECT_TRUE(run(workers, first, c) == single) << workers << " workers";
        EXPECT_EQ(c, crc);
    }
}

TEST(QvParallelDeflate, AFailedPieceEndsThePiecesAsAResultAfterTheWorkersStop)
{
    for (int workers : {0, 4}) {
        std::string packed;
        QvParallelDeflate stream(1, 0, workers, [&](const unsigned char* b, size_t n) {
            packed.append(reinterpret_cast<const char*>(b), n);
        });
        EXPECT_EQ(stream.pieces(100, 64,
                                [](size_t k, char* at) -> char* {
                                    if (k == 37)
                                        throw std::bad_alloc();
                                    return at;
                                }),
                  QvParallelDeflate::Result::failed)
            << workers;
        // The stream is not whole: nothing more is taken, and it does not end as if it were.
        const size_t before = packed.size();
        EXPECT_EQ(stream.pieces(3, 64, [](size_t, char* at) { return at; }), QvParallelDeflate::Result::failed);
        EXPECT_FALSE(stream.finish());
        EXPECT_EQ(packed.size(), before);
    }
}

namespace {

// The text of piece k of 60, from the input its load gave it: k and a length.
struct Input {
    size_t k;
    size_t length;
};

// Checks that the input handed over is the one loaded for this same piece. An input slot filled
// again too early, or swapped between workers, would show as a wrong k.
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
    // Lengths jump about, so neighbouring pieces take unequal time: k = 1 gives 8419 and k = 4
    // gives 500 + 31676 % 30000 = 2176. The largest, 30499 plus the tag, stays under 40000.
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
        1, 0, workers, [&](const unsigned char* b, size_t n) { r.packed.append(reinterpret_cast<const char*>(b), n); });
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
               composeFrom) == QvParallelDeflate::Result::done;
    EXPECT_TRUE(stream.finish());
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
        1, 0, 4, [&](const unsigned char* b, size_t n) { packed.append(reinterpret_cast<const char*>(b), n); });
    EXPECT_EQ(stream.pieces(
                  1, 64, 1, [](size_t, void*) { return false; }, [](size_t, const void*, char* at) { return at; }),
              QvParallelDeflate::Result::loadFailed);
    EXPECT_TRUE(stream.finish());
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_EQ(inflated(packed), "");
}

// A piece whose bytes 1 to 4 fall in the bucket of the stream that compresses it comes out
// otherwise (ISA-L files byte 2 over byte 1 there). Pieces for every bucket of level 1, many times
// over: a worker whose stream is not placed like the calling thread's gives some piece other
// bytes.
TEST(QvParallelDeflate, PiecesForEveryBucketComeOutAlikeOnEveryWorker)
{
    std::vector<std::string> words(1 << 13);
    size_t found = 1;
    for (uint32_t n = 0; found < words.size(); ++n) {
        char word[4];
        for (int k = 0; k < 4; ++k)
            word[k] = static_cast<char>('A' + (n >> (6 * k)) % 58);
        uint32_t bits;
        std::memcpy(&bits, word, 4);
        const uint32_t bucket =
            QvDeflateStream::bucketOf(reinterpret_cast<const void*>(static_cast<uintptr_t>(bits) << 16)) & 0x1fff;
        if (bucket != 0 && words[bucket].empty()) {
            words[bucket].assign(word, 4);
            ++found;
        }
    }
    constexpr size_t s_rounds = 16;
    const auto piece = [&](size_t k) {
        const std::string& w = words[1 + k % (words.size() - 1)];
        return "x" + w + "efgh<v n=\"" + std::to_string(k) + "\"/>" + w + "efgh\n";
    };
    const size_t count = s_rounds * (words.size() - 1);
    const auto run = [&](int workers) {
        std::string packed;
        QvParallelDeflate stream(1, 8, workers, [&](const unsigned char* b, size_t n) {
            packed.append(reinterpret_cast<const char*>(b), n);
        });
        EXPECT_EQ(stream.pieces(count, 64,
                                [&](size_t k, char* at) {
                                    const std::string s = piece(k);
                                    return at + s.copy(at, s.size());
                                }),
                  QvParallelDeflate::Result::done);
        EXPECT_TRUE(stream.finish());
        return packed;
    };
    const std::string single = run(0);
    std::string text;
    for (size_t k = 0; k < count; ++k)
        text += piece(k);
    EXPECT_EQ(inflated(single), text);
    EXPECT_TRUE(run(2) == single);
}
