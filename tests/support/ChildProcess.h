// ChildProcess: a piece of a test run in a child process of its own, for set-ups that cannot be
// undone (limits, other user ids, filters) or outcomes that end a process.
#pragma once

#include <functional>

// The child's exit status from body (a small number), or -1 when it could not be started or did
// not exit.
int runInChild(const std::function<int()>& body);
