// QvLogServer: the log sink and the line composition handed to its observer.
#include "QvLogServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

bool QvLogServer::m_initialized = false;
clock_t QvLogServer::s_startclock = 0;
QvLogServer::Observer QvLogServer::s_observer = nullptr;

void QvLogServer::init()
{
    m_initialized = true;
    (void)std::time(nullptr);
    s_startclock = std::clock();
}

void QvLogServer::setLogFile(QvString)
{
}
void QvLogServer::showLogWindow(bool)
{
}
void QvLogServer::enableLogWindow(bool)
{
}
void QvLogServer::clear()
{
}

void QvLogServer::setObserver(Observer observer)
{
    s_observer = observer;
}

QvLogServer::Observer QvLogServer::observer()
{
    return s_observer;
}

void QvLogServer::printLine(const char* format, ...)
{
    if (!s_observer)
        return;
    va_list args;
    va_start(args, format);
    const std::string line = compose(format, args);
    va_end(args);
    s_observer(line.c_str());
}

namespace {

template <class T>
void appendOne(std::string& out, const char* directive, T value)
{
    char small[128];
    const int n = std::snprintf(small, sizeof small, directive, value);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<size_t>(n) + 1, directive, value);
    out.resize(at + static_cast<size_t>(n));
}

} // namespace

// Walks the format one conversion at a time so that each argument is read with its own type
// and a null string can be replaced before the C library sees it.
std::string QvLogServer::compose(const char* format, va_list args)
{
    std::string out;
    if (!format)
        return out;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        std::string directive = "%";
        while (*p && std::strchr("-+ #0", *p))
            directive += *p++;
        if (*p == '*') {
            int width = va_arg(args, int);
            if (width < 0) {
                directive += '-';
                width = -width;
            }
            directive += std::to_string(width);
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                directive += *p++;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                const int precision = va_arg(args, int);
                if (precision >= 0) {
                    directive += '.';
                    directive += std::to_string(precision);
                }
                ++p;
            } else {
                directive += '.';
                while (*p >= '0' && *p <= '9')
                    directive += *p++;
            }
        }
        std::string length;
        while (*p && std::strchr("hlLzjtq", *p))
            length += *p++;
        const char conversion = *p;
        if (conversion == '\0') {
            out.append(start);
            break;
        }
        ++p;
        directive += length;
        directive += conversion;
        switch (conversion) {
        case '%': out += '%'; break;
        case 'd':
        case 'i':
            if (length == "l")
                appendOne(out, directive.c_str(), va_arg(args, long));
            else if (length == "ll" || length == "q")
                appendOne(out, directive.c_str(), va_arg(args, long long));
            else if (length == "z")
                appendOne(out, directive.c_str(), va_arg(args, ssize_t));
            else if (length == "j")
                appendOne(out, directive.c_str(), va_arg(args, intmax_t));
            else if (length == "t")
                appendOne(out, directive.c_str(), va_arg(args, ptrdiff_t));
            else
                appendOne(out, directive.c_str(), va_arg(args, int));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (length == "l")
                appendOne(out, directive.c_str(), va_arg(args, unsigned long));
            else if (length == "ll" || length == "q")
                appendOne(out, directive.c_str(), va_arg(args, unsigned long long));
            else if (length == "z")
                appendOne(out, directive.c_str(), va_arg(args, size_t));
            else if (length == "j")
                appendOne(out, directive.c_str(), va_arg(args, uintmax_t));
            else if (length == "t")
                appendOne(out, directive.c_str(), va_arg(args, ptrdiff_t));
            else
                appendOne(out, directive.c_str(), va_arg(args, unsigned int));
            break;
        case 'c': appendOne(out, directive.c_str(), va_arg(args, int)); break;
        case 's': {
            const char* text = va_arg(args, const char*);
            appendOne(out, directive.c_str(), text ? text : "");
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L")
                appendOne(out, directive.c_str(), va_arg(args, long double));
            else
                appendOne(out, directive.c_str(), va_arg(args, double));
            break;
        case 'p': appendOne(out, directive.c_str(), va_arg(args, void*)); break;
        case 'n': (void)va_arg(args, void*); break;
        default: out.append(start, static_cast<size_t>(p - start)); break;
        }
    }
    return out;
}
