// Occurrences: how often a piece of text appears in an exported file.
#pragma once

#include <string>

// Non-overlapping occurrences of a non-empty part.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
