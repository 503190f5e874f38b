// FileSizeLimit: a child with setrlimit and SIGXFSZ ignored, so that a write fails instead of
// killing.
#include "FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>

#include "ChildProcess.h"

int runWithFileSizeLimit(long limitBytes, const std::function<int()>& body)
{
    return runInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
        return body();
    });
}
