// YHostNumber: the decimals that a float operation does not round right, and the other forms.
#include "YHostNumber.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using YHostNumber::isSeparator;

// A number that from_chars does not take as strtof would (a hexadecimal one, one out of float
// range): strtof on a copy of the token. nullptr when it is no number.
const char* parseSlow(const char* p, const char* end, float& value)
{
    const char* stop = p;
    while (stop < end && !isSeparator(*stop))
        ++stop;
    const std::string token(p, stop);
    char* after = nullptr;
    value = std::strtof(token.c_str(), &after);
    return after == token.c_str() ? nullptr : p + (after - token.c_str());
}

// The powers of ten a double holds exactly.
constexpr double s_powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

// The digits below 2^53 and a power of ten up to 10^22 either way are exact doubles, so one
// double multiplication or division rounds the value once, and rounding that to a float is the
// correct rounding unless it fell exactly halfway between two floats. false for that and for
// values outside the normal floats.
bool YHostNumber::detail::roundedThroughDouble(uint64_t digits, long exponent, bool negative, float& value)
{
    if (digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22)
        return false;
    const double rounded = exponent >= 0 ? static_cast<double>(digits) * s_powersOfTen[exponent]
                                         : static_cast<double>(digits) / s_powersOfTen[-exponent];
    if (rounded != 0 && !(rounded >= std::numeric_limits<float>::min() && rounded <= std::numeric_limits<float>::max()))
        return false;
    // Halfway between two normal floats: the bits below a float's 24 are a one and zeros.
    uint64_t bits;
    std::memcpy(&bits, &rounded, sizeof bits);
    if ((bits & 0x1FFFFFFF) == 0x10000000)
        return false;
    const float f = static_cast<float>(rounded);
    value = negative ? -f : f;
    return true;
}

const char* YHostNumber::detail::parseOther(const char* p, const char* end, float& value)
{
    const char* digits = p;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (digits + 1 < end && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return parseSlow(p, end, value);
    // from_chars takes no '+'; strtof takes one before anything but another sign.
    const char* from = *p == '+' && digits < end && *digits != '-' ? digits : p;
    const auto [ptr, ec] = std::from_chars(from, end, value, std::chars_format::general);
    if (ec == std::errc())
        return ptr;
    return parseSlow(p, end, value);
}
