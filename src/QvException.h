// QvException: the kind of memory fault that ended a guarded section.
#pragma once

#include <type_traits>

class QvException {
public:
    // The memory-access kinds the guard catches; 0 is no fault.
    enum Kind : int {
        none = 0,
        accessViolation = 3,
        unmappedMemory = 4,
        excludedMemory = 5,
        readOnlyMemory = 6,
        unresolvablePageFault = 7,
    };

    QvException() = default;
    explicit QvException(int code) : m_code(code) {}
    QvException(const QvException& other) = default;
    QvException& operator=(const QvException& other) = default;

    void clear();
    int getCode() const { return m_code; }

    static bool isMemoryFault(int code) { return code >= accessViolation && code <= unresolvablePageFault; }

private:
    int m_code = 0;
};

static_assert(sizeof(QvException) == sizeof(int));
static_assert(std::is_trivially_copyable_v<QvException>);
