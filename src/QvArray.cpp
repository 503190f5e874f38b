// QvArray: mapping an array's memory in ahead of its writes.
#include "QvArray.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void qvMapInNow(const void* data, std::size_t bytes)
{
    static const std::uintptr_t s_page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Below a MiB the faults cost too little to be worth a call.
    constexpr std::uintptr_t s_least = 1u << 20;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + s_page - 1) & ~(s_page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(s_page - 1);
    if (!data || end <= start + s_least)
        return;
#ifdef MADV_POPULATE_WRITE
    // All pages at once rather than a fault each. No large-page advice: an export comes after
    // minutes of sculpting, and where the machine has handed idle memory back to its host, large
    // pages cost a cold call more than they save a warm one (bench/cold_warm.sh). Older kernels
    // refuse the advice; the pages then come in as they are first written.
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}
