// NoThreads: a child with nobody's ids for root, RLIMIT_NPROC of 0, then a thread that must not
// start.
#include "NoThreads.h"

#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"

int runWhereNoThreadStarts(const std::function<int()>& body)
{
    constexpr int s_setUpFailed = 100;
    const int status = runInChild([&] {
        constexpr uid_t nobody = 65534;
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            return s_setUpFailed;
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            return s_setUpFailed;
        try {
            std::thread([] {}).join();
            return s_threadStarted;
        } catch (const std::system_error&) {
        }
        return body();
    });
    return status == s_setUpFailed ? -1 : status;
}
