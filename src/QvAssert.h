// QvAssert: preconditions that do not depend on input, checked with a message in the debug,
// sanitized and fuzz builds (QV_ASSERTS, or no NDEBUG) and compiled out of the shipped one.
#pragma once

#if defined(QV_ASSERTS) || !defined(NDEBUG)
#define QV_ASSERTS_ACTIVE 1
#define QV_ASSERT(condition, message)                                                                                  \
    ((condition) ? static_cast<void>(0) : ::qvAssertFailed(#condition, message, __FILE__, __LINE__))
#else
#define QV_ASSERTS_ACTIVE 0
// The condition stays compiled, never evaluated, so that it cannot rot.
#define QV_ASSERT(condition, message) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif

// Prints the broken precondition to standard error and aborts.
[[noreturn]] void qvAssertFailed(const char* condition, const char* message, const char* file, int line);
