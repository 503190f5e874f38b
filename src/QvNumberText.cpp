// QvNumberText: the std::to_chars paths.
#include "QvNumberText.h"

namespace QvNumberText {

namespace detail {

size_t slowG(double value, char* buffer)
{
    return static_cast<size_t>(std::to_chars(buffer, buffer + 64, value, std::chars_format::general, 6).ptr - buffer);
}

size_t slowF(double value, char* buffer)
{
    // Floats need at most 39 integer digits; a double beyond that takes the slow road.
    const auto result = std::to_chars(buffer, buffer + 64, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc())
        return static_cast<size_t>(result.ptr - buffer);
    return 0;
}

} // namespace detail

size_t formatF(double value, char* buffer)
{
    return detail::slowF(value, buffer);
}

} // namespace QvNumberText
