// YHostNumber: a number of an STL or VRML text, read where it lies, as strtof reads it.
//
// The writers' decimals (at most 19 digits and a power of ten up to 10^22) are read without a
// call, in float arithmetic when that is exact; anything else, hexadecimal, infinities and NaNs
// included, goes through from_chars or, failing that, strtof on a copy of the token.
#pragma once

#include <array>
#include <cstdint>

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

} // namespace YHostNumber
