// QvThreads: worker threads started as far as the host lets them start.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace QvThreads {

// Appends a thread running run(k) for each k from first to end - 1, in order, until one cannot
// start (a host at its limit of threads); returns the k of the first not started, end when all
// did. The callers do the rest of the work themselves, so an export goes on with fewer threads
// or none, into the same bytes.
template <class Run>
size_t startUpTo(std::vector<std::thread>& threads, size_t first, size_t end, const Run& run)
{
    size_t k = first;
    if (end <= first)
        return first;
    try {
        threads.reserve(threads.size() + (end - first));
        for (; k < end; ++k)
            threads.emplace_back(run, k);
    } catch (const std::system_error&) {
    }
    return k;
}

} // namespace QvThreads
