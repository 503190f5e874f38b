// QvAssert: the report of a broken precondition.
#include "QvAssert.h"

#include <cstdio>
#include <cstdlib>

void qvAssertFailed(const char* condition, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: precondition failed: %s (%s)\n", file, line, message, condition);
    std::abort();
}
