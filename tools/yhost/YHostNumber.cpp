// YHostNumber: the forms other than the writers' plain decimals, through from_chars or strtof.
#include "YHostNumber.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// strtof itself on a copy of the text up to the next separator, in the C locale.
const char* throughStrtof(const char* p, const char* end, float& value)
{
    static const locale_t s_c = newlocale(LC_ALL_MASK, "C", nullptr);
    const char* stop = p;
    while (stop < end && !YHostNumber::isSeparator(*stop))
        ++stop;
    const std::string token(p, stop);
    char* after = nullptr;
    value = s_c ? strtof_l(token.c_str(), &after, s_c) : std::strtof(token.c_str(), &after);
    return after == token.c_str() ? nullptr : p + (after - token.c_str());
}

} // namespace

const char* YHostNumber::detail::parseOther(const char* p, const char* end, float& value)
{
    const char* digits = p + (p < end && (*p == '+' || *p == '-'));
    // What strtof takes starts with a digit, a point, an infinity or a NaN.
    if (digits == end || !(detail::isDigit(*digits) || *digits == '.' || *digits == 'i' || *digits == 'I' ||
                           *digits == 'n' || *digits == 'N'))
        return nullptr;
    if (end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return throughStrtof(p, end, value);
    // from_chars takes no '+'; strtof takes one before anything but another sign.
    const char* from = p < end && *p == '+' && digits < end && *digits != '+' && *digits != '-' ? digits : p;
    const auto [stop, error] = std::from_chars(from, end, value);
    if (error == std::errc())
        return stop;
    // Beyond the floats, below them, or no number.
    return throughStrtof(p, end, value);
}
