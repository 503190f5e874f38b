// QvString: the owning, nullable byte string used for every path, name and log format.
//
// One owning pointer and nothing else. A null string reads as "" everywhere. Every change of
// text allocates an exact-size buffer before the old one is freed, so a string may be set from
// a pointer into its own buffer.
#pragma once

#include <array>

class QvString {
public:
    QvString() = default;
    QvString(const char* text);
    QvString(const QvString& other);
    QvString(QvString&& other) noexcept;
    ~QvString();

    QvString& operator=(const QvString& other);
    QvString& operator=(QvString&& other) noexcept;

    QvString& set(const char* text);
    void clear();

    char* c_str() { return m_text; }
    const char* c_str() const { return m_text; }
    int length() const;
    bool empty() const { return m_text == nullptr || m_text[0] == '\0'; }
    int getMemoryUsed() const { return static_cast<int>(sizeof(QvString)); }
    int getDynMemoryUsed() const;

    // -1, 0 or 1; a null pointer compares as ""; n <= 0 compares without limit.
    static int cmp(const char* a, const char* b, int n);
    static int cmpNoCase(const char* a, const char* b, int n);

    QvString& toUpper();
    QvString operator+(const QvString& other) const;
    QvString& operator+=(const QvString& other);

    bool startsWith(const QvString& prefix, bool ignoreCase) const;
    bool endsWith(const QvString& suffix, bool ignoreCase) const;

    // Character-set searches: the set is the bytes of a string; -1 when nothing is found.
    int findFirstCharOf(const QvString& set) const;
    int findLastCharOf(const QvString& set) const;
    int findNextCharOf(const QvString& set, int start) const;
    int findPrevCharOf(const QvString& set, int start) const;
    int findFirstCharNotOf(const QvString& set) const;
    int findLastCharNotOf(const QvString& set) const;
    int findNextCharNotOf(const QvString& set, int start) const;
    int findPrevCharNotOf(const QvString& set, int start) const;

    // Pattern searches: -1 for an empty pattern or one longer than the string.
    int findFirst(const QvString& pattern, bool ignoreCase) const;
    int findNext(const QvString& pattern, int start, bool ignoreCase) const;
    int findLast(const QvString& pattern, bool ignoreCase) const;
    int findPrev(const QvString& pattern, int start, bool ignoreCase) const;

    void cutTo(int n);
    void cutFrom(int n);
    QvString subString(int from, int to) const;

    QvString getFileName() const;
    // Points into this string's own buffer; valid until the string changes.
    const char* getValidFilePath() const;
    QvString& fileNameAdvance();
    QvString& printShortCount(int n);
    QvString& printTime(unsigned long ms, bool shortForm);

    // Upper-case map for the case-insensitive operations: only "a" to "z" change.
    static constexpr std::array<unsigned char, 256> s_toUpper = [] {
        std::array<unsigned char, 256> table{};
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
        return table;
    }();

    static const unsigned long s_oneSecond = 1000;
    static const unsigned long s_oneMinute = 60000;
    static const unsigned long s_oneHour = 3600000;
    static const unsigned long s_oneDay = 86400000;

private:
    // Takes ownership of a buffer allocated with array new.
    void adopt(char* buffer);
    int scanSet(const QvString& set, bool member, int from, int to, int step) const;
    int matchAt(const QvString& pattern, int at, bool ignoreCase) const;

    char* m_text = nullptr;
};

static_assert(sizeof(QvString) == sizeof(char*), "a string is one owning pointer");

// Concatenation with a C string on the left; a null C string reads as "".
QvString operator+(const char* left, const QvString& right);
