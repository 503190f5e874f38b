// YHostMappedFile: the mapping, and the SIGBUS handler that puts a page of zeros where a mapped
// page cannot be read.
#include "YHostMappedFile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The mappings the handler may mend, as [begin, end) and whether it did; begin is 0 for a free
// slot. A mapping that finds no free slot is read unguarded, as any mapping is.
struct Slot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
constexpr int s_slots = 8;
Slot s_guarded[s_slots];
std::atomic<uintptr_t> s_pageSize{0};

void onBusError(int, siginfo_t* info, void*)
{
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t page = s_pageSize.load(std::memory_order_relaxed);
    for (Slot& slot : s_guarded) {
        const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= slot.end.load(std::memory_order_acquire))
            continue;
        // The faulting instruction runs again on the zeros.
        void* const pageStart = reinterpret_cast<void*>(at & ~(page - 1));
        if (::mmap(pageStart, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            slot.faulted.store(true, std::memory_order_relaxed);
            return;
        }
        break;
    }
    // Not a page of these mappings: the fault ends the process, as it would have without this.
    std::signal(SIGBUS, SIG_DFL);
}

void guardOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
    });
}

} // namespace

YHostMappedFile::~YHostMappedFile()
{
    if (m_slot >= 0) {
        s_guarded[m_slot].end.store(0, std::memory_order_release);
        s_guarded[m_slot].begin.store(0, std::memory_order_release);
    }
    if (m_base)
        ::munmap(m_base, m_length);
}

bool YHostMappedFile::map(int fd, uint64_t size)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    if (m_base || size == 0 || page <= 0 || size > std::numeric_limits<size_t>::max() / 2)
        return false;
    const size_t pageSize = static_cast<size_t>(page);
    const size_t pages = (static_cast<size_t>(size) + pageSize - 1) / pageSize * pageSize;
    // A page of zeros after the file's last, whose own bytes past the end are zeros too.
    m_length = pages + pageSize;
    void* base = ::mmap(nullptr, m_length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return false;
    m_base = base;
    s_pageSize.store(pageSize, std::memory_order_relaxed);
    guardOnce();
    for (int k = 0; k < s_slots && m_slot < 0; ++k) {
        uintptr_t free = 0;
        if (s_guarded[k].begin.compare_exchange_strong(free, UINTPTR_MAX)) {
            m_slot = k;
            s_guarded[k].faulted.store(false, std::memory_order_relaxed);
            s_guarded[k].end.store(reinterpret_cast<uintptr_t>(base) + pages, std::memory_order_release);
            s_guarded[k].begin.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
        }
    }
    if (::mmap(base, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED)
        return false;
    m_data = static_cast<const char*>(base);
    m_size = static_cast<size_t>(size);
    return true;
}

void YHostMappedFile::release(uint64_t from, uint64_t to) const
{
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t first = (from + page - 1) / page * page, last = std::min<uint64_t>(to, m_size) / page * page;
    if (first < last)
        ::madvise(const_cast<char*>(m_data) + first, last - first, MADV_DONTNEED);
}

bool YHostMappedFile::faulted() const
{
    return m_slot >= 0 && s_guarded[m_slot].faulted.load(std::memory_order_relaxed);
}
