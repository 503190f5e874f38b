// YHostNumber: a number of an STL or VRML text, read where it lies, as strtof reads it.
//
// The writers' decimals (at most 19 digits and a power of ten up to 10^22) are read without a
// call; anything else, hexadecimal, infinities and NaNs included, goes through from_chars or,
// failing that, strtof on a copy of the token.
#pragma once

namespace YHostNumber {

// Commas and brackets separate numbers as blanks do.
inline bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ',' || c == '[' ||
           c == ']';
}

// The number at p (before end) as strtof reads it, and where it ends; nullptr when there is none.
const char* parse(const char* p, const char* end, float& value);

} // namespace YHostNumber
