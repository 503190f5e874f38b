// FileSizeLimit: runs a piece of a test in a child process whose files cannot grow past a
// limit, so that writes fail part-way as on a full disk.
#pragma once

#include <functional>

// The child's exit status from body (a small number), or -1 when the child did not exit.
int runWithFileSizeLimit(long limitBytes, const std::function<int()>& body);
