// QvLogServer: the log sink and the line composition handed to its observer.
#include "QvLogServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <sys/types.h>
#include <type_traits>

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

// One conversion of a format as snprintf is given it: star widths and precisions already read
// from the arguments, the length modifier kept apart to pick the argument's type.
struct Directive {
    std::string text = "%";
    std::string length;
    char conversion = '\0';
};

// Reads the conversion whose '%' is at p, and the star arguments it takes; returns the
// character after it. A format that ends inside the conversion leaves conversion '\0'.
const char* parseDirective(const char* p, va_list* args, Directive& d)
{
    ++p;
    while (*p && std::strchr("-+ #0", *p))
        d.text += *p++;
    if (*p == '*') {
        int width = va_arg(*args, int);
        if (width < 0) {
            d.text += '-';
            width = -width;
        }
        d.text += std::to_string(width);
        ++p;
    } else {
        while (*p >= '0' && *p <= '9')
            d.text += *p++;
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            const int precision = va_arg(*args, int);
            if (precision >= 0) {
                d.text += '.';
                d.text += std::to_string(precision);
            }
            ++p;
        } else {
            d.text += '.';
            while (*p >= '0' && *p <= '9')
                d.text += *p++;
        }
    }
    while (*p && std::strchr("hlLzjtq", *p))
        d.length += *p++;
    d.conversion = *p;
    if (d.conversion == '\0')
        return p;
    d.text += d.length;
    d.text += d.conversion;
    return p + 1;
}

template <class Long, class LongLong, class Size, class Max>
void appendInteger(std::string& out, const Directive& d, va_list* args)
{
    const char* directive = d.text.c_str();
    if (d.length == "l")
        appendOne(out, directive, va_arg(*args, Long));
    else if (d.length == "ll" || d.length == "q")
        appendOne(out, directive, va_arg(*args, LongLong));
    else if (d.length == "z")
        appendOne(out, directive, va_arg(*args, Size));
    else if (d.length == "j")
        appendOne(out, directive, va_arg(*args, Max));
    else if (d.length == "t")
        appendOne(out, directive, va_arg(*args, ptrdiff_t));
    else if constexpr (std::is_signed_v<Long>)
        appendOne(out, directive, va_arg(*args, int));
    else
        appendOne(out, directive, va_arg(*args, unsigned int));
}

// Reads the conversion's argument with its own type and appends its text; a conversion the
// C library does not know is copied as written.
void appendArgument(std::string& out, const Directive& d, va_list* args, const char* start, const char* end)
{
    const char* directive = d.text.c_str();
    switch (d.conversion) {
    case '%': out += '%'; break;
    case 'd':
    case 'i': appendInteger<long, long long, ssize_t, intmax_t>(out, d, args); break;
    case 'u':
    case 'o':
    case 'x':
    case 'X': appendInteger<unsigned long, unsigned long long, size_t, uintmax_t>(out, d, args); break;
    case 'c': appendOne(out, directive, va_arg(*args, int)); break;
    case 's': {
        const char* text = va_arg(*args, const char*);
        appendOne(out, directive, text ? text : "");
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
        if (d.length == "L")
            appendOne(out, directive, va_arg(*args, long double));
        else
            appendOne(out, directive, va_arg(*args, double));
        break;
    case 'p': appendOne(out, directive, va_arg(*args, void*)); break;
    case 'n': (void)va_arg(*args, void*); break;
    default: out.append(start, static_cast<size_t>(end - start)); break;
    }
}

// The calling thread composes in the C locale while the object lives, whatever locale the host
// process has set, and gets its own locale back after.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    // A null locale (newlocale failed) leaves the thread's locale as it is.
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c;
    }
    locale_t m_previous;
};

} // namespace

// Walks the format one conversion at a time so that each argument is read with its own type
// and a null string can be replaced before the C library sees it.
std::string QvLogServer::compose(const char* format, va_list args)
{
    std::string out;
    if (!format)
        return out;
    const CLocaleScope cLocale;
    va_list remaining;
    va_copy(remaining, args);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p;
        Directive d;
        p = parseDirective(p, &remaining, d);
        if (d.conversion == '\0') {
            out.append(start);
            break;
        }
        appendArgument(out, d, &remaining, start, p);
    }
    va_end(remaining);
    return out;
}
