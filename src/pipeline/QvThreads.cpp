// QvThreads: pthreads with the workers' stack size.
#include "QvThreads.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Task {
    std::function<void()> run;
    // Set once the thread has made its malloc arena, when the starter waits for that.
    std::atomic<bool>* ready = nullptr;
};

void* runTask(void* started)
{
    std::unique_ptr<Task> task(static_cast<Task*>(started));
    if (task->ready) {
        // The thread's first allocation makes its arena (or takes one to share), so that the
        // starter weighs the next thread with this one's room taken.
        void* first = std::malloc(64);
        asm volatile("" : : "r"(first) : "memory");
        std::free(first);
        task->ready->store(true, std::memory_order_release);
        task->ready = nullptr;
    }
    try {
        task->run();
    } catch (...) {
        std::terminate();
    }
    return nullptr;
}

} // namespace

uint64_t QvThreads::addressSpaceLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t QvThreads::addressSpaceUsed()
{
    // The first figure of statm: the pages of the whole address space. Read without a FILE, which
    // would allocate.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    uint64_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<uint64_t>(text[i] - '0');
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

int QvThreads::processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

int QvThreads::affordable(int wanted)
{
    const uint64_t limit = addressSpaceLimit();
    if (limit == 0 || wanted <= 0)
        return wanted;
    const uint64_t used = addressSpaceUsed();
    if (used == 0 || used + s_roomKept >= limit)
        return 0;
    const uint64_t room = (limit - used - s_roomKept) / s_roomPerThread;
    return static_cast<int>(std::min<uint64_t>(room, static_cast<uint64_t>(wanted)));
}

bool QvThreads::start(std::function<void()> run)
{
    // Under an address-space limit a thread takes room that the calling thread may need: it
    // starts only while what it may take leaves s_roomKept, and the next is weighed once this one
    // has taken its own (a shared arena takes none).
    const uint64_t limit = addressSpaceLimit();
    if (limit != 0) {
        const uint64_t used = addressSpaceUsed();
        if (used == 0 || used + s_roomPerThread + s_roomKept > limit)
            return false;
    }
    std::atomic<bool> ready{false};
    std::unique_ptr<Task> task;
    try {
        m_threads.reserve(m_threads.size() + 1);
        task = std::make_unique<Task>();
        task->run = std::move(run);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (limit != 0)
        task->ready = &ready;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    // A size the system refuses leaves its default.
    pthread_attr_setstacksize(&attributes, s_stackBytes);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, runTask, task.get());
    pthread_attr_destroy(&attributes);
    if (started != 0)
        return false;
    task.release();
    m_threads.push_back(thread);
    while (limit != 0 && !ready.load(std::memory_order_acquire))
        sched_yield();
    return true;
}

void QvThreads::join()
{
    for (pthread_t thread : m_threads)
        pthread_join(thread, nullptr);
    m_threads.clear();
}
