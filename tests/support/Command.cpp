// Command: posix_spawn with a pipe for each output stream, both drained together so that
// neither can fill up and stall the child.
#include "Command.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void closeBoth(int fds[2])
{
    close(fds[0]);
    close(fds[1]);
}

// Reads both pipes until both are closed; false on a read error.
bool drain(int outFd, int errFd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        // Waits without a time limit; a signal that interrupts the wait only starts it again.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up,
            // and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips a negative descriptor and sets its revents to 0, so the finished pipe
                // drops out while the other goes on.
                fds[i].fd = -1;
                --open;
                if (n < 0)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

Command Command::run(const std::string& line)
{
    Command result;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the shell; the copies made by dup2 do not
    // inherit the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        result.err = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = std::string("cannot make a pipe: ") + std::strerror(errno);
        closeBoth(outPipe);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go before draining, or the reads would never see the end of the
    // streams.
    close(outPipe[1]);
    close(errPipe[1]);

    if (spawned != 0) {
        // posix_spawn returns the error number itself, so errno is not used here.
        result.err = std::string("cannot start /bin/sh: ") + std::strerror(spawned);
    } else {
        // Draining comes before waitpid, because a child blocked on a full pipe would never exit.
        const bool drained = drain(outPipe[0], errPipe[0], result.out, result.err);
        int status = 0;
        pid_t waited;
        do
            waited = waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        // Otherwise status keeps its -1, so a killed child cannot pass for one that returned 0.
        if (drained && waited == child && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

std::string Command::quoted(const std::string& argument)
{
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : argument)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
