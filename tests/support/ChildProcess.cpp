// ChildProcess: fork, body, _exit with its status, and the wait for it.
#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

int runInChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
