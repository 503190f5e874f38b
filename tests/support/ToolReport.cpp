// ToolReport: a scan for the numbers after a label.
#include "ToolReport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

std::vector<double> numbersAfter(const std::string& text, const std::string& label, int count)
{
    std::vector<double> numbers;
    size_t at = text.find(label);
    if (at == std::string::npos)
        return numbers;
    const char* p = text.c_str() + at + label.size();
    while (static_cast<int>(numbers.size()) < count && *p) {
        // Text between numbers is passed over, so "size: 12 by 7.5 mm" gives 12 and 7.5 for the
        // label "size:".
        while (*p && !std::strchr("-0123456789.", *p))
            ++p;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // A lone '-' or '.' ends the skip but is no number, so strtod leaves end at p; without
        // this exit the loop would never move on.
        if (end == p)
            break;
        numbers.push_back(v);
        p = end;
    }
    return numbers;
}

double firstNumberAfter(const std::string& text, const std::string& label)
{
    const std::vector<double> n = numbersAfter(text, label, 1);
    return n.empty() ? NAN : n[0];
}
