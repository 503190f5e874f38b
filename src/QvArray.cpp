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
    // Large pages where the system gives them: a fault per 2 MiB instead of per page. Older
    // kernels refuse either advice; the pages then come in as they are first written.
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}
