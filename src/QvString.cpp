// QvString: representation, comparison, concatenation, searches, cutting and file names.
#include "QvString.h"

#include <cstdio>
#include <cstring>

#include "QvAssert.h"

namespace {

// Duplicates exactly n bytes and adds the terminator itself, so text may be a slice from the
// middle of a longer string. The block comes from new[] because adopt() releases it with delete[].
char* copyOf(const char* text, size_t n)
{
    char* buffer = new char[n + 1];
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return buffer;
}

// Lets the comparisons treat a null text and "" as equal.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

QvString::QvString(const char* text)
{
    set(text);
}

QvString::QvString(const QvString& other)
{
    set(other.m_text);
}

// Takes over the buffer without copying; other is left with a null text, so only one of the two
// destructors frees it.
QvString::QvString(QvString&& other) noexcept : m_text(other.m_text)
{
    other.m_text = nullptr;
}

QvString::~QvString()
{
    clear();
}

QvString& QvString::operator=(const QvString& other)
{
    return set(other.m_text);
}

QvString& QvString::operator=(QvString&& other) noexcept
{
    // Without this check a self-move would free the text and then lose the pointer to it.
    if (this != &other) {
        clear();
        m_text = other.m_text;
        other.m_text = nullptr;
    }
    return *this;
}

// Every replacement of the buffer passes through here. The string becomes the owner of buffer,
// which must be null or come from new[], and must not be the current m_text, since that is freed
// first. The constructors get here through set(), so m_text has to be null before their bodies
// run.
void QvString::adopt(char* buffer)
{
    delete[] m_text;
    m_text = buffer;
}

QvString& QvString::set(const char* text)
{
    // The copy is complete before adopt() frees the old buffer, so text may point into this very
    // string; copy self-assignment relies on that. A null text is stored as null, not as "".
    adopt(text ? copyOf(text, std::strlen(text)) : nullptr);
    return *this;
}

void QvString::clear()
{
    adopt(nullptr);
}

// Counted by strlen on each call, not cached, so the scanning methods keep it in a local.
int QvString::length() const
{
    return m_text ? static_cast<int>(std::strlen(m_text)) : 0;
}

int QvString::getDynMemoryUsed() const
{
    return m_text ? length() + 1 : 0;
}

// Three-way comparison giving -1, 0 or 1. A positive n limits it to the first n bytes, so "abc"
// and "abd" are equal for n = 2; zero or a negative n means no limit.
int QvString::cmp(const char* a, const char* b, int n)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (int i = 0;; ++i) {
        // Tested before the bytes are read, so nothing at or beyond index n is touched.
        if (n > 0 && i == n)
            return 0;
        // Bytes compare as signed values: 0xE9 is -23 here and sorts before 'A'.
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both bytes are equal at this point, so a zero means both strings ended together.
        if (ca == 0)
            return 0;
    }
}

int QvString::cmpNoCase(const char* a, const char* b, int n)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (int i = 0;; ++i) {
        if (n > 0 && i == n)
            return 0;
        // The bytes are mapped through s_toUpper and compared unsigned, unlike in cmp, so the two
        // orders can differ from byte 128 up. The table must keep 0 as 0, or the loop would run
        // past the terminators.
        const unsigned char ca = s_toUpper[static_cast<unsigned char>(a[i])];
        const unsigned char cb = s_toUpper[static_cast<unsigned char>(b[i])];
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

QvString& QvString::toUpper()
{
    if (m_text)
        for (char* p = m_text; *p; ++p)
            *p = static_cast<char>(s_toUpper[static_cast<unsigned char>(*p)]);
    return *this;
}

QvString QvString::operator+(const QvString& other) const
{
    if (empty())
        return other;
    if (other.empty())
        return *this;
    const size_t la = std::strlen(m_text);
    const size_t lb = std::strlen(other.m_text);
    QvString result;
    char* buffer = new char[la + lb + 1];
    std::memcpy(buffer, m_text, la);
    // Copies lb + 1 bytes to bring the terminator along.
    std::memcpy(buffer + la, other.m_text, lb + 1);
    result.adopt(buffer);
    return result;
}

QvString operator+(const char* left, const QvString& right)
{
    return QvString(left) + right;
}

QvString& QvString::operator+=(const QvString& other)
{
    // The sum is built in a separate buffer and then moved in, so appending a string to itself
    // works.
    return *this = *this + other;
}

bool QvString::startsWith(const QvString& prefix, bool ignoreCase) const
{
    const int n = prefix.length();
    if (length() < n)
        return false;
    // An empty prefix matches every string. It has to return here, because n = 0 would make the
    // comparison unlimited.
    if (n == 0)
        return true;
    return (ignoreCase ? cmpNoCase(m_text, prefix.m_text, n) : cmp(m_text, prefix.m_text, n)) == 0;
}

bool QvString::endsWith(const QvString& suffix, bool ignoreCase) const
{
    const int n = suffix.length();
    const int len = length();
    if (len < n)
        return false;
    if (n == 0)
        return true;
    // The length check above keeps this pointer from landing before the start of the text.
    const char* tail = m_text + (len - n);
    return (ignoreCase ? cmpNoCase(tail, suffix.m_text, n) : cmp(tail, suffix.m_text, n)) == 0;
}

// Scans indices from, from + step, ... while they lie in [0, to) for step 1, or down to 0 for
// step -1, for the first byte whose membership in the set equals member.
int QvString::scanSet(const QvString& set, bool member, int from, int to, int step) const
{
    bool flags[256];
    // Bytes outside the set get the opposite of member, so one table serves both the "of" and the
    // "not of" searches.
    for (bool& f : flags)
        f = !member;
    if (const char* s = set.m_text)
        for (; *s; ++s)
            flags[static_cast<unsigned char>(*s)] = member;
    const int len = length();
    if (step > 0) {
        if (from < 0)
            from = 0;
        if (to > len)
            to = len;
        for (int i = from; i < to; ++i)
            if (flags[static_cast<unsigned char>(m_text[i])])
                return i;
    } else {
        // The downward scan ignores to and ends at index 0; a from past the end is pulled back to
        // the last byte.
        if (from > len - 1)
            from = len - 1;
        for (int i = from; i >= 0; --i)
            if (flags[static_cast<unsigned char>(m_text[i])])
                return i;
    }
    return -1;
}

int QvString::findFirstCharOf(const QvString& set) const
{
    return scanSet(set, true, 0, length(), 1);
}
int QvString::findLastCharOf(const QvString& set) const
{
    return scanSet(set, true, length() - 1, 0, -1);
}
int QvString::findNextCharOf(const QvString& set, int start) const
{
    return scanSet(set, true, start, length(), 1);
}
int QvString::findPrevCharOf(const QvString& set, int start) const
{
    // start itself is excluded here, whereas the "next" searches include it.
    return scanSet(set, true, start - 1, 0, -1);
}
int QvString::findFirstCharNotOf(const QvString& set) const
{
    return scanSet(set, false, 0, length(), 1);
}
int QvString::findLastCharNotOf(const QvString& set) const
{
    return scanSet(set, false, length() - 1, 0, -1);
}
int QvString::findNextCharNotOf(const QvString& set, int start) const
{
    return scanSet(set, false, start, length(), 1);
}
int QvString::findPrevCharNotOf(const QvString& set, int start) const
{
    return scanSet(set, false, start - 1, 0, -1);
}

// Whether the pattern occurs at index at; the caller keeps at + length(pattern) <= length().
int QvString::matchAt(const QvString& pattern, int at, bool ignoreCase) const
{
    // n must not be 0, which would compare the whole rest of the string; findNext and findPrev
    // return before that can happen.
    const int n = pattern.length();
    QV_ASSERT(at >= 0 && at + n <= length(), "QvString: a pattern compared past the end of the string");
    return (ignoreCase ? cmpNoCase(m_text + at, pattern.m_text, n) : cmp(m_text + at, pattern.m_text, n)) == 0;
}

int QvString::findFirst(const QvString& pattern, bool ignoreCase) const
{
    return findNext(pattern, 0, ignoreCase);
}

int QvString::findNext(const QvString& pattern, int start, bool ignoreCase) const
{
    const int n = pattern.length();
    // The last index where the pattern still fits. It is negative for a pattern longer than the
    // string, and the loop then never runs.
    const int last = length() - n;
    if (n == 0)
        return -1;
    for (int i = start < 0 ? 0 : start; i <= last; ++i)
        if (matchAt(pattern, i, ignoreCase))
            return i;
    return -1;
}

int QvString::findLast(const QvString& pattern, bool ignoreCase) const
{
    return findPrev(pattern, length(), ignoreCase);
}

int QvString::findPrev(const QvString& pattern, int start, bool ignoreCase) const
{
    const int n = pattern.length();
    if (n == 0)
        return -1;
    // A match must begin before start but may extend past it. Searching "abab" for "ab" with start
    // 2 tries index 1, then finds 0.
    int i = length() - n;
    if (i > start - 1)
        i = start - 1;
    for (; i >= 0; --i)
        if (matchAt(pattern, i, ignoreCase))
            return i;
    return -1;
}

// Removes the first n bytes: "abcde" cut to 2 leaves "cde". When n reaches the length, the text
// becomes null.
void QvString::cutTo(int n)
{
    if (n <= 0)
        return;
    const int len = length();
    if (len > n)
        adopt(copyOf(m_text + n, static_cast<size_t>(len - n)));
    else
        clear();
}

// Keeps the first n bytes by writing a terminator in place, without reallocating.
void QvString::cutFrom(int n)
{
    if (n < 0)
        n = 0;
    if (length() > n)
        m_text[n] = '\0';
}

// Takes the bytes from from up to, but not including, to; -1 means the end. "abcdef" with 1 and 3
// gives "bc". A from at or past the end gives a null text, an empty range before it gives "".
QvString QvString::subString(int from, int to) const
{
    const int len = length();
    const int end = (to == -1 || to > len) ? len : to;
    if (from < 0)
        from = 0;
    QvString result;
    if (from >= len)
        return result;
    result.adopt(copyOf(m_text + from, static_cast<size_t>(end > from ? end - from : 0)));
    return result;
}

QvString QvString::getFileName() const
{
    const int len = length();
    int start = 0;
    int dot = -1;
    // Walks back from the end, so the first dot met is the last one in the name, and dots in
    // folder names are never reached. "a.b/c.d.stl" gives "c.d".
    for (int i = len - 1; i >= 0; --i) {
        const char c = m_text[i];
        if (c == '/' || c == '\\') {
            start = i + 1;
            break;
        }
        if (c == '.' && dot < 0)
            dot = i;
    }
    const int end = dot >= 0 ? dot : len;
    QvString result;
    if (end > start)
        result.adopt(copyOf(m_text + start, static_cast<size_t>(end - start)));
    return result;
}

// The result points into this string's own buffer, so it lasts only until the text is changed or
// destroyed.
const char* QvString::getValidFilePath() const
{
    if (!m_text)
        return nullptr;
    // Only a leading volume or drive name ("Disk:", "C:") is dropped; the path then starts at
    // its first "/". Any other path, relative ones and colons inside names included, stays.
    const char* colon = std::strchr(m_text, ':');
    if (!colon || colon == m_text || std::memchr(m_text, '/', static_cast<size_t>(colon - m_text)))
        return m_text;
    const char* rest = colon + 1;
    const char* slash = std::strchr(rest, '/');
    return slash ? slash : rest;
}

// Raises the number at the end of the file name, before its extension, by one: "img09.stl" becomes
// "img10.stl". A null text becomes "1".
QvString& QvString::fileNameAdvance()
{
    if (!m_text)
        return set("1");
    const int len = length();
    const int sep = findLastCharOf("/\\");
    const int dot = findLastCharOf(".");
    // A dot counts as the start of an extension only after the last separator; in "a.b/c" the name
    // runs to the end.
    const int nameEnd = sep < dot ? dot : len;

    // Skips the trailing nines, which will carry; i stops at the byte that takes the carry, or at
    // -1.
    int i = nameEnd - 1;
    while (i >= 0 && m_text[i] == '9')
        --i;

    if (i < 0) {
        // All nines up to the name's end: they roll over and a "1" goes in front.
        char* buffer = new char[len + 2];
        buffer[0] = '1';
        std::memcpy(buffer + 1, m_text, static_cast<size_t>(len) + 1);
        // "99.stl" becomes "199.stl", then "100.stl". The dot or the terminator ends the loop.
        for (int j = 1; buffer[j] == '9'; ++j)
            buffer[j] = '0';
        adopt(buffer);
    } else if (m_text[i] >= '0' && m_text[i] <= '8') {
        for (int j = i + 1; j < nameEnd; ++j)
            m_text[j] = '0';
        ++m_text[i];
    } else {
        // No digit to increment: "1" goes after byte i, the nines after it become zeros.
        char* buffer = new char[len + 2];
        std::memcpy(buffer, m_text, static_cast<size_t>(i) + 1);
        buffer[i + 1] = '1';
        // len - i bytes cover the rest of the text and its terminator. "img9.stl" becomes
        // "img19.stl", and the loop below turns it into "img10.stl".
        std::memcpy(buffer + i + 2, m_text + i + 1, static_cast<size_t>(len - i));
        for (int j = i + 2; buffer[j] == '9'; ++j)
            buffer[j] = '0';
        adopt(buffer);
    }
    return *this;
}

// One decimal, cut off rather than rounded: 1234567 gives "1.2m", 999999 gives "999.9k" and 950
// stays "950".
QvString& QvString::printShortCount(int n)
{
    const int m = n / 1000000;
    const int r = n % 1000000;
    const int k = r / 1000;
    const int u = r % 1000;
    char buffer[256];
    if (m > 0)
        std::snprintf(buffer, sizeof buffer, "%d.%dm", m, k / 100);
    else if (k > 0)
        std::snprintf(buffer, sizeof buffer, "%d.%dk", k, u / 100);
    else
        std::snprintf(buffer, sizeof buffer, "%d", u);
    return set(buffer);
}

QvString& QvString::printTime(unsigned long ms, bool shortForm)
{
    const unsigned long hours = (ms / s_oneHour) % 24;
    const unsigned long minutes = (ms / s_oneMinute) % 60;
    const unsigned long seconds = (ms / s_oneSecond) % 60;
    char buffer[64];
    int used = 0;
    bool written = false;
    // Appends one unit at used. The first is printed without padding and later ones with two
    // digits, as in "3h05m07s".
    auto unit = [&](unsigned long value, char name) {
        used += std::snprintf(buffer + used, sizeof buffer - static_cast<size_t>(used), written ? "%02lu%c" : "%lu%c",
                              value, name);
        written = true;
    };
    if (hours > 0)
        unit(hours, 'h');
    // Once a larger unit is written, the short form stops and the long form prints even zero
    // minutes, as in "3h00m07s".
    if (!(shortForm && written) && (written || minutes > 0))
        unit(minutes, 'm');
    // Seconds are printed even when zero if nothing came before, so a time of 0 gives "0s".
    if (!(shortForm && written))
        unit(seconds, 's');
    return set(buffer);
}
