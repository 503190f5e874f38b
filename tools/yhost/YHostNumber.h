// YHostNumber: a number of an STL, VRML or 3MF text read where it lies, bit for bit as strtof
// reads it in the C locale, and the numbers of a line.
//
// The writers' plain decimals are read in one float operation, inline, as they are most of the
// numbers of a file; the other forms through from_chars, and what from_chars does not take as
// strtof does (hexadecimal, beyond the float range) through strtof itself. The numbers of a short
// line are found from masks of its bytes and read apart from each other, which an ASCII STL file's
// millions of vertex lines are read faster for.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace YHostNumber {

// The longest number at p (before end) as strtof reads it, and where it ends; nullptr when there
// is none. Leading blanks are not skipped.
inline const char* parse(const char* p, const char* end, float& value);

// number(v) for each number of [p, end) in turn, as parse reads them after the separators before
// them, until one is not a number or number returns false; the same for a line whose 64 bytes
// from its start may be read whatever its length.
template <class Number>
void forEachNumberIn(const char* p, const char* end, Number number);
template <class Number>
void forEachNumber(std::string_view line, Number number);

// The bytes that separate the numbers of an STL line: blanks, commas and brackets.
inline bool isSeparator(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case ',':
    case '[':
    case ']': return true;
    default: return false;
    }
}

namespace detail {

// Every power of ten up to 10^10 is a float.
inline constexpr float s_powersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

inline bool isDigit(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') < 10;
}

// Digits with a point or none and no exponent, at most 2^24 in all once the point's trailing
// zeros are dropped ("1000.000000" is 1000): the digits and the power of ten are exact floats, so
// the one division rounds the value as strtof does. nullptr for any other text.
inline const char* plainDecimal(const char* p, const char* end, float& value)
{
    const bool negative = p < end && *p == '-';
    const char* q = p + negative;
    const char* const whole = q;
    uint64_t digits = 0;
    for (; q < end && isDigit(*q); ++q)
        digits = 10 * digits + static_cast<uint64_t>(*q - '0');
    long count = q - whole, fraction = 0;
    if (q < end && *q == '.') {
        const char* const first = ++q;
        for (; q < end && isDigit(*q); ++q)
            digits = 10 * digits + static_cast<uint64_t>(*q - '0');
        fraction = q - first;
        count += fraction;
    }
    // An exponent or a hexadecimal number follows: another form.
    if (count == 0 || count > 19 || (q < end && (*q == 'e' || *q == 'E' || *q == 'x' || *q == 'X')))
        return nullptr;
    for (; fraction > 0 && digits % 10 == 0; --fraction)
        digits /= 10;
    if (digits > (uint64_t{1} << 24) || fraction > 10)
        return nullptr;
    const float f = static_cast<float>(static_cast<uint32_t>(digits)) / s_powersOfTen[fraction];
    value = negative ? -f : f;
    return q;
}

// Any other form.
const char* parseOther(const char* p, const char* end, float& value);

} // namespace detail

inline const char* parse(const char* p, const char* end, float& value)
{
    const char* q = detail::plainDecimal(p, end, value);
    return q ? q : detail::parseOther(p, end, value);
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
        const auto is = [&b](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
        const __m128i fromZero = _mm_sub_epi8(b, _mm_set1_epi8('0'));
        c.separators |= bits(_mm_or_si128(_mm_or_si128(is(' '), is(',')), _mm_or_si128(is('\t'), is('\r'))));
        c.digits |= bits(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero));
        c.points |= bits(is('.'));
    }
#else
    for (int i = 0; i < 16 * Chunks; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        c.separators |= p[i] == ' ' || p[i] == ',' || p[i] == '\t' || p[i] == '\r' ? bit : 0;
        c.digits |= isDigit(p[i]) ? bit : 0;
        c.points |= p[i] == '.' ? bit : 0;
    }
#endif
    return c;
}

// The value of count digits (1 to 8), the first in the lowest byte of w and the others after it,
// the bytes after those whatever they are: summed in pairs, fours and eights at once.
[[gnu::always_inline]] inline uint64_t leadingDigits(uint64_t w, int count)
{
    // The digits to the top bytes, zeros below them.
    w = (w ^ 0x3030303030303030u) << (64 - 8 * count);
    w = w * 10 + (w >> 8);
    return (((w & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
            (((w >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
           32;
}

// The bytes [s, e) of the line at p, with its classes c, as plainDecimal reads them when they are
// digits with a point or none, eight at most; false for any other number. The digits after the
// point are moved down onto it and summed at once, so that no branch hangs on how long a number
// is and the numbers of a line are read apart from each other.
[[gnu::always_inline]] inline bool maskedDecimal(const char* p, int s, int e, const Classes& c, float& value)
{
    static constexpr uint64_t s_lowBytes[] = {
        0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~uint64_t{0}};
    const bool negative = p[s] == '-';
    const int first = s + negative;
    const uint64_t nondigits = ~c.digits & ((uint64_t{1} << e) - (uint64_t{1} << first));
    const uint64_t point = nondigits & (0 - nondigits);
    const int dot = point ? std::countr_zero(point) : e;
    const int whole = dot - first, fraction = point ? e - dot - 1 : 0;
    if (nondigits != (point & c.points) || static_cast<unsigned>(whole + fraction - 1) >= 8)
        return false;
    uint64_t before, after;
    std::memcpy(&before, p + first, 8);
    std::memcpy(&after, p + first + 1, 8);
    const uint64_t kept = s_lowBytes[whole];
    const uint64_t digits = leadingDigits((before & kept) | (after & ~kept), whole + fraction);
    if (digits > (uint64_t{1} << 24))
        return false;
    const float f = static_cast<float>(static_cast<uint32_t>(digits)) / s_powersOfTen[fraction];
    value = negative ? -f : f;
    return true;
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
        p = parse(p, end, value);
        if (!p || !number(value))
            return;
    }
}

// A line of fewer than 64 bytes has its numbers found from masks of its separators, and those in
// the writers' form read by maskedDecimal; anything else from there on as parse reads it.
template <class Number>
[[gnu::always_inline]] inline void forEachNumber(std::string_view line, Number number)
{
    const char* const p = line.data();
    const size_t n = line.size();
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
        if (!detail::maskedDecimal(p, s, std::countr_zero(ends), c, value))
            return forEachNumberIn(p + s, p + n, number);
        if (!number(value))
            return;
    }
}

} // namespace YHostNumber
