// YHostNumber: a number of an STL or VRML text, read where it lies, as strtof reads it, and the
// numbers of a line.
//
// The writers' decimals (at most 19 digits and a power of ten up to 10^22) are read without a
// call, in float arithmetic when that is exact; anything else, hexadecimal, infinities and NaNs
// included, goes through from_chars or, failing that, strtof on a copy of the token. In a line of
// fewer than 64 bytes the numbers are found from masks of its bytes, and the plain decimals' digits
// summed eight at a time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace YHostNumber {

inline constexpr std::array<bool, 256> s_separators = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f', ',', '[', ']'})
        table[c] = true;
    return table;
}();

// Commas and brackets separate numbers as blanks do.
inline bool isSeparator(char c)
{
    return s_separators[static_cast<unsigned char>(c)];
}

// The number at p (before end) as strtof reads it, and where it ends; nullptr when there is none.
inline const char* parse(const char* p, const char* end, float& value);
// The value of the decimal digits x 10^exponent, negated if negative, as strtof reads any text
// of it; false when that takes more than a float or double operation (parse then reads it).
inline bool decimalValue(uint64_t digits, long exponent, bool negative, float& value);
// number(v) for each number of [p, end) in turn, as parse reads them, until one is not a number
// or number returns false; and the same for a line, whose 64 bytes from its start may be read
// whatever its length.
template <class Number>
void forEachNumberIn(const char* p, const char* end, Number number);
template <class Number>
void forEachNumber(std::string_view line, Number number);

namespace detail {

// Every power of ten up to 10^10 is a float, every integer up to 2^24 too.
inline constexpr float s_floatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The plain decimal at p, as printf writes them, split into its digits (at most 19) and power of
// ten; false for anything else.
[[gnu::always_inline]] inline bool splitDecimal(const char*& at, const char* end, uint64_t& digits, long& exponent,
                                                bool& negative)
{
    const char* p = at;
    negative = p < end && *p == '-';
    p += negative;
    digits = 0;
    const char* const whole = p;
    for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - '0') < 10; ++p)
        digits = 10 * digits + d;
    long count = p - whole;
    exponent = 0;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - '0') < 10; ++p)
            digits = 10 * digits + d;
        exponent = fraction - p;
        count -= exponent;
    }
    if (count == 0 || count > 19)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool below = p < end && *p == '-';
        p += p < end && (*p == '-' || *p == '+');
        int e = 0, n = 0;
        for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - '0') < 10 && n < 4; ++p, ++n)
            e = 10 * e + static_cast<int>(d);
        if (n == 0 || n == 4)
            return false;
        exponent += below ? -e : e;
    }
    if (p < end && !isSeparator(*p))
        return false;
    at = p;
    return true;
}

// digits x 10^exponent (digits up to 2^53, powers up to 10^22 either way) rounded through a
// double; false when that may differ from strtof.
bool roundedThroughDouble(uint64_t digits, long exponent, bool negative, float& value);
// The number at p that is no plain decimal, or one of too many digits.
const char* parseOther(const char* p, const char* end, float& value);

} // namespace detail

[[gnu::always_inline]] inline bool decimalValue(uint64_t digits, long exponent, bool negative, float& value)
{
    // Both operands exact, so the one float operation rounds the value as strtof does.
    if (digits <= (uint64_t{1} << 24) && exponent >= -10 && exponent <= 10) {
        const float d = static_cast<float>(static_cast<int32_t>(digits));
        const float f = exponent < 0 ? d / detail::s_floatPowers[-exponent] : d * detail::s_floatPowers[exponent];
        value = negative ? -f : f;
        return true;
    }
    return detail::roundedThroughDouble(digits, exponent, negative, value);
}

[[gnu::always_inline]] inline const char* parse(const char* p, const char* end, float& value)
{
    const char* stop = p;
    uint64_t digits;
    long exponent;
    bool negative;
    if (detail::splitDecimal(stop, end, digits, exponent, negative) && decimalValue(digits, exponent, negative, value))
        return stop;
    return detail::parseOther(p, end, value);
}

namespace detail {

// What the bytes of a line are, for up to 64 of them: bit i for byte i. The separators are the
// blanks and commas of the writers' and others' lines; the rest ('[', ']', '\v', '\f') end no
// plain decimal, so a number next to one is read by parse.
struct Classes {
    uint64_t separators = 0;
    uint64_t digits = 0;
    uint64_t points = 0;
};

// The classes of the 16 * Chunks bytes at p.
template <int Chunks>
[[gnu::always_inline]] inline Classes classesOf(const char* p)
{
    Classes c;
#if defined(__SSE2__)
    for (int k = 0; k < Chunks; ++k) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = [k](__m128i hits) {
            return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hits))) << (16 * k);
        };
        const auto among = [](__m128i x, char first, char last) {
            const __m128i offset = _mm_sub_epi8(x, _mm_set1_epi8(first));
            return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(last - first))), offset);
        };
        const __m128i separators =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(b, _mm_set1_epi8(','))),
                         _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\r'))));
        c.separators |= bits(separators);
        c.digits |= bits(among(b, '0', '9'));
        c.points |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('.')));
    }
#else
    for (int i = 0; i < 16 * Chunks; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        c.separators |= p[i] == ' ' || p[i] == ',' || p[i] == '\t' || p[i] == '\r' ? bit : 0;
        c.digits |= static_cast<unsigned>(p[i] - '0') < 10 ? bit : 0;
        c.points |= p[i] == '.' ? bit : 0;
    }
#endif
    return c;
}

// The value of count digits (1 to 8), the first in the lowest byte of w and the others after
// it, the bytes after those whatever they are.
[[gnu::always_inline]] inline uint64_t leadingDigits(uint64_t w, int count)
{
    // The digits to the top bytes, zeros below them.
    w = (w ^ 0x3030303030303030u) << (64 - 8 * count);
    w = w * 10 + (w >> 8);
    w = (((w & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
         (((w >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
        32;
    return w;
}

inline constexpr uint64_t s_integerPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
// The masks of the lowest 0 to 8 bytes of a word.
inline constexpr uint64_t s_lowBytes[] = {
    0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~uint64_t{0}};

// The value of whole digits, a point (none when fraction is 0) and fraction digits at p, 8
// digits at most in all: the digits after the point moved down onto it.
[[gnu::always_inline]] inline uint64_t digitsAround(const char* p, int whole, int fraction)
{
    uint64_t before, after;
    std::memcpy(&before, p, 8);
    std::memcpy(&after, p + 1, 8);
    const uint64_t kept = s_lowBytes[whole];
    return leadingDigits((before & kept) | (after & ~kept), whole + fraction);
}

// The value of bytes [s, e) of the line at p, with its classes c, when they are a plain decimal
// of at most 8 digits either side of its point, with or without an exponent, as parse reads
// them; false for anything else. The digits are summed 8 at a time, their places found by bit
// operations: no branch hangs on how long a number is, and the numbers of a line are read
// independently of each other.
[[gnu::always_inline]] inline bool plainDecimal(const char* p, int s, int e, const Classes& c, float& value)
{
    const bool negative = p[s] == '-';
    const int first = s + negative;
    const uint64_t end = uint64_t{1} << e;
    // The writers' form first: digits with a point or none, eight at most, whose value (up to
    // 2^24) and power of ten are exact floats.
    {
        const uint64_t nondigits = ~c.digits & (end - (uint64_t{1} << first));
        const uint64_t point = nondigits & (0 - nondigits);
        const int dot = point ? std::countr_zero(point) : e;
        const int whole = dot - first, fraction = point ? e - dot - 1 : 0;
        if (nondigits == (point & c.points) && static_cast<unsigned>(whole + fraction - 1) < 8) {
            const uint64_t digits = digitsAround(p + first, whole, fraction);
            if (digits > (uint64_t{1} << 24))
                return decimalValue(digits, -fraction, negative, value);
            const float f = static_cast<float>(static_cast<int32_t>(digits)) / s_floatPowers[fraction];
            value = negative ? -f : f;
            return true;
        }
    }
    const uint64_t others = ~c.digits & (end - 1) & (~uint64_t{0} << first);
    const int stop = std::countr_zero(others | end);
    const bool point = (c.points & others & (0 - others)) != 0;
    const int mantissaEnd = point ? std::countr_zero((others & (others - 1)) | end) : stop;
    const int whole = stop - first, fraction = point ? mantissaEnd - stop - 1 : 0;
    if (whole + fraction == 0)
        return false;
    uint64_t digits;
    if (whole + fraction <= 8) {
        digits = digitsAround(p + first, whole, fraction);
    } else {
        if (whole > 8 || fraction > 8)
            return false;
        uint64_t before, after;
        std::memcpy(&before, p + first, 8);
        std::memcpy(&after, p + stop + 1, 8);
        digits = leadingDigits(before, whole) * s_integerPowers[fraction] + leadingDigits(after, fraction);
    }
    if (mantissaEnd == e)
        return decimalValue(digits, -fraction, negative, value);
    const char* q = p + mantissaEnd;
    if (*q != 'e' && *q != 'E')
        return false;
    ++q;
    const bool below = *q == '-';
    q += *q == '-' || *q == '+';
    const long count = p + e - q;
    if (count < 1 || count > 3)
        return false;
    long power = 0;
    for (; q < p + e; ++q) {
        const unsigned d = static_cast<unsigned char>(*q) - '0';
        if (d >= 10)
            return false;
        power = 10 * power + d;
    }
    return decimalValue(digits, (below ? -power : power) - fraction, negative, value);
}

} // namespace detail

template <class Number>
void forEachNumberIn(const char* p, const char* const end, Number number)
{
    for (;;) {
        while (p < end && isSeparator(*p))
            ++p;
        if (p == end)
            return;
        float value;
        p = YHostNumber::parse(p, end, value);
        if (!p || !number(value))
            return;
    }
}

// A line of fewer than 64 bytes has its numbers found by masks of its separators, and those that
// are plain decimals read by plainDecimal; anything else from there on as parse reads it.
template <class Number>
[[gnu::always_inline]] inline void forEachNumber(std::string_view text, Number number)
{
    const char* const p = text.data();
    const size_t n = text.size();
    if (n >= 64)
        return forEachNumberIn(p, p + n, number);
    const detail::Classes c = n < 32   ? detail::classesOf<2>(p)
                              : n < 48 ? detail::classesOf<3>(p)
                                       : detail::classesOf<4>(p);
    const uint64_t separators = c.separators | (~uint64_t{0} << n);
    const uint64_t numbers = ~separators;
    uint64_t starts = numbers & ~(numbers << 1), ends = separators & (numbers << 1);
    for (; starts; starts &= starts - 1, ends &= ends - 1) {
        const int s = std::countr_zero(starts);
        float value;
        if (!detail::plainDecimal(p, s, std::countr_zero(ends), c, value))
            return forEachNumberIn(p + s, p + n, number);
        if (!number(value))
            return;
    }
}

} // namespace YHostNumber
