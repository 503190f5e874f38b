// QvThreads: pthreads with the workers' stack size.
#include "QvThreads.h"

#include <exception>
#include <memory>
#include <new>
#include <sched.h>
#include <unistd.h>

namespace {

void* runTask(void* task)
{
    std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(task));
    try {
        (*run)();
    } catch (...) {
        std::terminate();
    }
    return nullptr;
}

} // namespace

int QvThreads::processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool QvThreads::start(std::function<void()> run)
{
    std::unique_ptr<std::function<void()>> task;
    try {
        m_threads.reserve(m_threads.size() + 1);
        task = std::make_unique<std::function<void()>>(std::move(run));
    } catch (const std::bad_alloc&) {
        return false;
    }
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
    return true;
}

void QvThreads::join()
{
    for (pthread_t thread : m_threads)
        pthread_join(thread, nullptr);
    m_threads.clear();
}
