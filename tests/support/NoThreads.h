// NoThreads: runs a piece of a test in a child process that can start no thread, as in a host at
// its limit of threads: the child takes nobody's user id if it runs as root (whose limits do not
// hold), then may own no more processes than it does.
#pragma once

#include <functional>

// The status body exits the child with (a small number); s_threadStarted when a thread could
// still start there; -1 when the child could not be set up or did not exit.
constexpr int s_threadStarted = 99;
int runWhereNoThreadStarts(const std::function<int()>& body);
