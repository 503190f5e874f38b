// QvNumberText: the texts C-locale printf gives numbers ("%g" and "%f" of a float widened to
// double, "%f" of a double, "%d"), whatever the process locale.
//
// A float is m * 2^e exactly, so its six significant digits or six decimals come out of 64- or
// 128-bit integer arithmetic, rounded half to even on the exact remainder as printf rounds; the
// magnitudes that arithmetic does not cover, NaN, infinities and doubles go through
// std::to_chars. The fast paths are inline so that the writers' loops take them without a call.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QvNumberText {

// Each buffer holds 64 bytes (16 for formatD); bytes past the text may be overwritten. Each
// returns the length of its text.
inline size_t formatG(float value, char* buffer);
inline size_t formatF(float value, char* buffer);
// 0 when the text would not fit in 64 bytes (magnitudes of 10^56 and more).
size_t formatF(double value, char* buffer);
inline size_t formatD(int value, char* buffer);

namespace detail {

size_t slowG(double value, char* buffer);
size_t slowF(double value, char* buffer);

// Digits are composed in 64-bit words, the first character in the lowest byte, and stored with
// one 8-byte move; every buffer given to the formatters has room for the bytes past the text.
static_assert(std::endian::native == std::endian::little);

inline constexpr char s_digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline uint64_t pair(uint32_t value)
{
    uint16_t p;
    std::memcpy(&p, s_digitPairs + 2 * value, 2);
    return p;
}

inline void store(char* at, uint64_t word)
{
    std::memcpy(at, &word, 8);
}

// value / 10000 for a value below 10^8, spelled out as the multiplication it is exact as, so
// that no division is ever emitted for it.
inline uint32_t over10000(uint32_t value)
{
    return static_cast<uint32_t>((uint64_t(value) * 109951163u) >> 40);
}

// The four digits of every value below 10000, the first in the lowest byte: one load where two
// digit pairs would take a multiplication and two loads (40 KiB, kept in cache by the number
// loops).
inline constexpr auto s_fourDigits = [] {
    std::array<uint32_t, 10000> table{};
    for (uint32_t v = 0; v < 10000; ++v)
        table[v] = ('0' + v / 1000) | ('0' + v / 100 % 10) << 8 | ('0' + v / 10 % 10) << 16 | ('0' + v % 10) << 24;
    return table;
}();

// Four digits of a value below 10000 in the low 4 bytes.
inline uint64_t fourDigits(uint32_t value)
{
    return s_fourDigits[value];
}

// Eight digits of a value below 10^8, leading zeros kept.
inline uint64_t eightDigits(uint32_t value)
{
    const uint32_t high = over10000(value);
    return fourDigits(high) | fourDigits(value - 10000 * high) << 32;
}

// Six digits of a value below 10^6 in the low 6 bytes, leading zeros kept.
inline uint64_t sixDigits(uint32_t value)
{
    const uint32_t high = over10000(value);
    return pair(high) | fourDigits(value - 10000 * high) << 16;
}

// The number of decimal digits of a value (one for zero): from the bit width, 1233 / 4096
// being log10 2 from below, and one comparison (the powers being even, value | 1 compares alike).
inline int digitCount(uint32_t value)
{
    static constexpr uint32_t s_powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    const uint32_t odd = value | 1;
    const int below = (static_cast<int>(std::bit_width(odd)) * 1233) >> 12;
    return below + (odd >= s_powers[below]);
}

// A value below 10^8 without leading zeros; the end of its text.
inline char* shortDigits(uint32_t value, char* at)
{
    const int length = digitCount(value);
    store(at, eightDigits(value) >> (8 * (8 - length)));
    return at + length;
}

// A finite, nonzero float as m * 2^e exactly.
struct Binary {
    uint64_t m;
    int e;
};

inline Binary decompose(uint32_t bits)
{
    const uint32_t field = (bits >> 23) & 0xFFu;
    if (field == 0)
        return {bits & 0x7FFFFFu, -149};
    return {(bits & 0x7FFFFFu) | 0x800000u, static_cast<int>(field) - 150};
}

using U128 = unsigned __int128;

inline constexpr auto s_powersOfTen = [] {
    std::array<U128, 32> powers{};
    U128 p = 1;
    for (U128& entry : powers) {
        entry = p;
        p *= 10;
    }
    return powers;
}();

// floor(x) of a positive scaled value x, and how the fraction left over compares to one half.
struct Scaled {
    uint64_t whole;
    bool aboveHalf;
    bool half;
    bool inexact;
};

template <class U>
inline Scaled shiftDown(U n, int s)
{
    const U rest = n & ((U(1) << s) - 1);
    const U half = U(1) << (s - 1);
    return {static_cast<uint64_t>(n >> s), rest > half, rest == half, rest != 0};
}

// Round half to even at the last digit of whole.
inline uint64_t roundUnits(const Scaled& x)
{
    return x.whole + (x.aboveHalf | (x.half & static_cast<bool>(x.whole & 1)));
}

// Round half to even at the digit before the last one of whole.
inline uint64_t roundTens(const Scaled& x)
{
    const uint64_t kept = x.whole / 10;
    const uint64_t dropped = x.whole - 10 * kept;
    return kept + ((dropped > 5) | ((dropped == 5) & (x.inexact | static_cast<bool>(kept & 1))));
}

// floor(|v| * 10^q) for v = m * 2^e with the leftover fraction; false outside the range the
// integer arithmetic covers.
inline bool scaleByPowerOfTen(Binary v, int q, Scaled& out)
{
    if (q >= 0) {
        if (q >= static_cast<int>(s_powersOfTen.size()))
            return false;
        if (v.e >= 0) {
            out = {static_cast<uint64_t>(v.m << v.e) * static_cast<uint64_t>(s_powersOfTen[q]), false, false, false};
            return true;
        }
        const int s = -v.e;
        if (q <= 12 && s < 64)
            out = shiftDown<uint64_t>(v.m * static_cast<uint64_t>(s_powersOfTen[q]), s);
        else if (s < 128)
            out = shiftDown<U128>(U128(v.m) * s_powersOfTen[q], s);
        else
            return false;
        return true;
    }
    const int p = -q;
    if (p >= 19 || v.e >= 40)
        return false;
    const uint64_t n = v.e >= 0 ? v.m << v.e : v.m;
    const uint64_t divisor = static_cast<uint64_t>(s_powersOfTen[p]) << (v.e >= 0 ? 0 : -v.e);
    const uint64_t rest = n % divisor;
    out = {n / divisor, 2 * rest > divisor, 2 * rest == divisor, rest != 0};
    return true;
}

// The six significant digits of |v| rounded half to even and the decimal exponent of the
// rounded value; false outside the covered range.
inline bool significantDigits(Binary v, uint32_t& digits, int& exponent)
{
    const int binaryExponent = v.e + static_cast<int>(std::bit_width(v.m)) - 1;
    // floor(binaryExponent * log10 2): the decimal exponent or one less.
    const int guess = (binaryExponent * 78913) >> 18;
    Scaled scaled;
    if (!scaleByPowerOfTen(v, 5 - guess, scaled))
        return false;
    const bool over = scaled.whole >= 1000000;
    exponent = guess + over;
    const uint64_t units = roundUnits(scaled);
    const uint64_t tens = roundTens(scaled);
    uint64_t rounded = over ? tens : units;
    if (rounded == 1000000) {
        rounded = 100000;
        ++exponent;
    }
    digits = static_cast<uint32_t>(rounded);
    return true;
}

} // namespace detail

inline size_t formatG(float value, char* buffer)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if (((bits >> 23) & 0xFFu) == 0xFFu)
        return detail::slowG(value, buffer);
    char* at = buffer;
    *at = '-';
    at += bits >> 31;
    if ((bits & 0x7FFFFFFFu) == 0) {
        *at++ = '0';
        return static_cast<size_t>(at - buffer);
    }
    uint32_t rounded;
    int exponent;
    if (!detail::significantDigits(detail::decompose(bits), rounded, exponent))
        return detail::slowG(value, buffer);
    const uint64_t digits = detail::sixDigits(rounded);
    // The place of the last significant digit once trailing zeros go; the first is never zero.
    const int last = 5 - (std::countl_zero(digits ^ 0x303030303030u) - 16) / 8;
    if (exponent < -4 || exponent >= 6) {
        at[0] = static_cast<char>(digits);
        at[1] = '.';
        detail::store(at + 2, digits >> 8);
        at += last > 0 ? last + 2 : 1;
        const int magnitude = exponent < 0 ? -exponent : exponent;
        at[0] = 'e';
        at[1] = exponent < 0 ? '-' : '+';
        at += 2;
        if (magnitude >= 100)
            *at++ = static_cast<char>('0' + magnitude / 100);
        std::memcpy(at, detail::s_digitPairs + 2 * (magnitude % 100), 2);
        at += 2;
    } else if (exponent >= 0) {
        // The integer digits, then the point and the rest moved one place on.
        detail::store(at, digits);
        detail::store(at + exponent + 2, digits >> (8 * (exponent + 1)));
        at[exponent + 1] = '.';
        at += last > exponent ? last + 2 : exponent + 1;
    } else {
        // "0." and the zeros before the first digit.
        detail::store(at, 0x3030303030302E30u);
        at += 1 - exponent;
        detail::store(at, digits);
        at += last + 1;
    }
    return static_cast<size_t>(at - buffer);
}

inline size_t formatF(float value, char* buffer)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if (((bits >> 23) & 0xFFu) == 0xFFu)
        return detail::slowF(value, buffer);
    const detail::Binary v = detail::decompose(bits);
    uint64_t whole = 0;
    uint32_t fraction = 0;
    if (v.e >= 0) {
        if (v.e >= 40)
            return detail::slowF(value, buffer);
        whole = v.m << v.e;
    } else if (v.e > -45) {
        // Both parts in 64 bits: the fraction has at most 44 bits and 10^6 < 2^20.
        whole = v.m >> -v.e;
        const detail::Scaled scaled = detail::shiftDown<uint64_t>((v.m & ((uint64_t(1) << -v.e) - 1)) * 1000000u, -v.e);
        fraction = static_cast<uint32_t>(detail::roundUnits(scaled));
        if (fraction == 1000000) {
            fraction = 0;
            ++whole;
        }
    }
    // Below 2^-21 < 0.0000005 everything rounds to zero.
    char* at = buffer;
    *at = '-';
    at += bits >> 31;
    if (whole < 100000000)
        at = detail::shortDigits(static_cast<uint32_t>(whole), at);
    else
        at = std::to_chars(at, at + 20, whole).ptr;
    detail::store(at, detail::sixDigits(fraction) << 8 | '.');
    return static_cast<size_t>(at + 7 - buffer);
}

inline size_t formatD(int value, char* buffer)
{
    char* at = buffer;
    *at = '-';
    at += value < 0;
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (magnitude < 100000000)
        return static_cast<size_t>(detail::shortDigits(magnitude, at) - buffer);
    const uint32_t high = magnitude / 100000000;
    at = detail::shortDigits(high, at);
    detail::store(at, detail::eightDigits(magnitude - 100000000 * high));
    return static_cast<size_t>(at + 8 - buffer);
}

} // namespace QvNumberText
