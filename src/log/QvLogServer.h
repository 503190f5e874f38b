// QvLogServer: the system's log, a sink. Lines are composed only for an observer.
#pragma once

#include <cstdarg>
#include <ctime>
#include <string>

#include "QvString.h"

class QvLogServer {
public:
    // Receives each composed line, without its line end.
    using Observer = void (*)(const char* line);

    static void init();
    static void setLogFile(QvString path);
    // A printf-style line; a null "%s" argument composes as "".
    static void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void showLogWindow(bool show);
    static void enableLogWindow(bool enable);
    static void clear();

    static void setObserver(Observer observer);
    static Observer observer();

    // printf composition in the C locale (a decimal point under any process locale), with null
    // "%s" arguments read as "".
    static std::string compose(const char* format, va_list args);

    static bool m_initialized;
    static clock_t s_startclock;

private:
    static Observer s_observer;
};
