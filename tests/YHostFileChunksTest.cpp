// The chunks yhost's summary reads a file in: the lines of the chunks are the file's lines, each
// whole and in one chunk alone, whatever their lengths; records are whole; a file cut short under
// the reader reads short, and the chunks then cannot be read.
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TempDir.h"
#include "YHostFileChunks.h"

namespace {

struct Descriptor {
    int fd;
    // Opened for writing as well as reading because the last test shortens the file through this
    // same descriptor, and ftruncate refuses one that is read-only.
    explicit Descriptor(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Descriptor() { close(fd); }
};

// The chunks' texts in order, each read on one of threads threads.
std::vector<std::string> chunksOf(const YHostFileChunks& chunks, bool lines, int& reads)
{
    // Sized before the threads start, so each call assigns an element of its own and the vector
    // needs no lock; the count is shared by all calls and so is atomic.
    std::vector<std::string> texts(chunks.count());
    std::atomic<int> count{0};
    const bool whole = chunks.forEach([&](size_t k, std::vector<char>& buffer) {
        std::string_view text;
        if (!(lines ? chunks.lines(k, buffer, text) : chunks.records(k, buffer, text)))
            return false;
        // A string_view owns no bytes, so the text is copied out and no longer depends on the
        // buffer once the call returns.
        texts[k] = std::string(text);
        ++count;
        return true;
    });
    EXPECT_TRUE(whole);
    // Counts successful calls, so a chunk handed out twice shows here even though its second text
    // would merely overwrite the first.
    reads = count;
    return texts;
}

} // namespace

TEST(YHostFileChunks, EveryLineWholeInOneChunk)
{
    std::string shortLines, longLine = "a\n" + std::string(300 << 10, 'x') + "\nb\n";
    // Lengths run from 0 to 36, so empty lines occur, and every eleventh line, from the first on,
    // ends in CRLF.
    for (int i = 0; i < 40000; ++i)
        shortLines += std::string(static_cast<size_t>(i % 37), i % 2 ? ' ' : '5') + (i % 11 ? "\n" : "\r\n");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"short lines", shortLines},
        {"no line end at the end", shortLines + "last"},
        {"a line longer than two chunks", longLine + shortLines},
        {"one line", std::string(500 << 10, 'y')},
        {"line ends alone", std::string(400 << 10, '\n')},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Descriptor file(dir.write("lines.txt", c.text));
        ASSERT_GE(file.fd, 0);
        for (const int threads : {1, 8}) {
            const YHostFileChunks chunks(file.fd, 0, c.text.size(), 1, threads);
            // With fewer chunks there would be few or no inner boundaries for a line to cross. The
            // case of one line still has several chunks, but only one may hold text.
            ASSERT_GT(chunks.count(), 2u) << c.what;
            int reads = 0;
            const std::vector<std::string> texts = chunksOf(chunks, true, reads);
            EXPECT_EQ(reads, static_cast<int>(chunks.count())) << c.what;
            std::string joined;
            for (size_t k = 0; k < texts.size(); ++k) {
                // Each starts where a line does and ends with its last line's end.
                if (!texts[k].empty()) {
                    EXPECT_TRUE(joined.empty() || joined.back() == '\n') << c.what << ", chunk " << k;
                    // Only the text that reaches the file's end may lack a line end, as "last"
                    // does.
                    EXPECT_TRUE(texts[k].back() == '\n' || joined.size() + texts[k].size() == c.text.size())
                        << c.what << ", chunk " << k;
                }
                joined += texts[k];
            }
            EXPECT_TRUE(joined == c.text) << c.what << ", " << threads << " threads";
        }
    }
}

TEST(YHostFileChunks, RecordsWholeAfterTheHeader)
{
    std::string bytes(84, 'h');
    // Neighbouring records differ in their letter, so a lost, repeated or swapped record changes
    // the joined text.
    for (int r = 0; r < 20000; ++r)
        bytes += std::string(50, static_cast<char>('a' + r % 26));
    TempDir dir;
    const Descriptor file(dir.write("records.bin", bytes));
    const YHostFileChunks chunks(file.fd, 84, bytes.size(), 50, 4);
    ASSERT_GT(chunks.count(), 2u);
    int reads = 0;
    std::string joined;
    for (const std::string& text : chunksOf(chunks, false, reads)) {
        EXPECT_EQ(text.size() % 50, 0u);
        joined += text;
    }
    EXPECT_TRUE(joined == bytes.substr(84));
}

TEST(YHostFileChunks, AFileCutShortUnderTheReaderCannotBeRead)
{
    const std::string text(1 << 20, '\n');
    TempDir dir;
    for (const bool lines : {true, false}) {
        // Written anew for each way of reading, since the pass before left the file at half its
        // length.
        const Descriptor file(dir.write("cut.txt", text));
        const YHostFileChunks chunks(file.fd, 0, text.size(), 1, 4);
        // The chunks were laid out for 1048576 bytes and only 524288 remain, so those in the
        // second half have nothing to read.
        ASSERT_EQ(ftruncate(file.fd, static_cast<off_t>(text.size() / 2)), 0);
        const bool whole = chunks.forEach([&](size_t k, std::vector<char>& buffer) {
            std::string_view read;
            return lines ? chunks.lines(k, buffer, read) : chunks.records(k, buffer, read);
        });
        EXPECT_FALSE(whole) << (lines ? "lines" : "records");
    }
}
