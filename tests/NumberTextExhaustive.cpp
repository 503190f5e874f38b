// number_text_exhaustive: QvNumberText's float texts against C-locale snprintf, float by float.
//
// A float passes when formatG gives snprintf's "%g" and formatF its "%f" of the float widened to
// double. By default every exponent of both signs is checked with a sample of mantissas; the full
// check of all 2^32 floats (in a release build, some minutes on 8 threads) is
//
//     cmake --workflow --preset test-release && build-release/tests/number_text_exhaustive --all --threads 8
//
// The closing line is "N passed, N failed"; the exit status is 1 when any float failed.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "QvNumberText.h"

namespace {

// Mantissas per exponent and sign in the bounded check, besides the edges.
constexpr uint32_t s_sampleMantissas = 3u << 17;
// An odd stride walks 2^23 mantissas without repeating one.
constexpr uint32_t s_stride = 0x2F0F1D;
constexpr uint32_t s_mantissaMask = (1u << 23) - 1;
constexpr uint32_t s_edges[] = {0, 1, 2, 3, 0x400000, 0x7FFFFD, 0x7FFFFE, 0x7FFFFF};
constexpr int s_reported = 20;

std::mutex s_reportMutex;
std::atomic<int> s_reportedCount{0};

void report(uint32_t bits, const char* which, const char* expected, const char* actual)
{
    if (s_reportedCount.fetch_add(1) >= s_reported)
        return;
    const std::lock_guard<std::mutex> lock(s_reportMutex);
    std::printf("0x%08X %s: printf \"%s\", formatter \"%s\"\n", static_cast<unsigned>(bits), which, expected, actual);
}

bool check(uint32_t bits)
{
    const double widened = std::bit_cast<float>(bits);
    char expected[64];
    char actual[64];
    bool ok = true;

    std::snprintf(expected, sizeof expected, "%g", widened);
    size_t n = QvNumberText::formatG(std::bit_cast<float>(bits), actual);
    actual[std::min<size_t>(n, sizeof actual - 1)] = '\0';
    if (n != std::strlen(expected) || std::memcmp(actual, expected, n) != 0) {
        report(bits, "%g", expected, actual);
        ok = false;
    }

    std::snprintf(expected, sizeof expected, "%f", widened);
    n = QvNumberText::formatF(std::bit_cast<float>(bits), actual);
    actual[std::min<size_t>(n, sizeof actual - 1)] = '\0';
    if (n != std::strlen(expected) || std::memcmp(actual, expected, n) != 0) {
        report(bits, "%f", expected, actual);
        ok = false;
    }
    return ok;
}

struct Counts {
    std::atomic<uint64_t> passed{0};
    std::atomic<uint64_t> failed{0};
};

// Work is handed out in numbered pieces so that threads of unequal speed finish together.
template <class Piece>
void runPieces(uint64_t pieces, unsigned threads, Counts& counts, Piece piece)
{
    std::atomic<uint64_t> next{0};
    auto worker = [&] {
        uint64_t passed = 0;
        uint64_t failed = 0;
        for (uint64_t i = next++; i < pieces; i = next++)
            piece(i, passed, failed);
        counts.passed += passed;
        counts.failed += failed;
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

void checkAll(unsigned threads, Counts& counts)
{
    constexpr uint64_t s_pieceSize = 1u << 20;
    runPieces((uint64_t(1) << 32) / s_pieceSize, threads, counts, [](uint64_t i, uint64_t& passed, uint64_t& failed) {
        const uint64_t first = i * s_pieceSize;
        for (uint64_t bits = first; bits < first + s_pieceSize; ++bits)
            (check(static_cast<uint32_t>(bits)) ? passed : failed)++;
    });
}

// One piece per sign and biased exponent (zeros, subnormals, NaNs and infinities included):
// the edges of the mantissa and a strided walk through it, started elsewhere for each piece.
void checkSample(unsigned threads, Counts& counts)
{
    runPieces(512, threads, counts, [](uint64_t i, uint64_t& passed, uint64_t& failed) {
        const uint32_t high = static_cast<uint32_t>(i) << 23;
        for (uint32_t m : s_edges)
            (check(high | m) ? passed : failed)++;
        uint32_t m = static_cast<uint32_t>(i * 0x9E3779B1u) & s_mantissaMask;
        for (uint32_t k = 0; k < s_sampleMantissas; ++k, m = (m + s_stride) & s_mantissaMask)
            (check(high | m) ? passed : failed)++;
    });
}

unsigned availableCpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: number_text_exhaustive [--all] [--threads N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool all = false;
    unsigned threads = availableCpus();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--all") {
            all = true;
        } else if (arg == "--threads" && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (n < 1)
                return usage();
            threads = static_cast<unsigned>(n);
        } else {
            return usage();
        }
    }

    Counts counts;
    if (all)
        checkAll(threads, counts);
    else
        checkSample(threads, counts);
    const uint64_t failed = counts.failed;
    std::printf("%llu passed, %llu failed\n", static_cast<unsigned long long>(counts.passed.load()),
                static_cast<unsigned long long>(failed));
    return failed == 0 ? 0 : 1;
}
