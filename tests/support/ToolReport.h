// ToolReport: numbers read from the text report of an outside program.
#pragma once

#include <string>
#include <vector>

// The numbers that follow a label in a tool's report, skipping what is not part of a number;
// fewer than count when the report has fewer, none when the label is missing.
std::vector<double> numbersAfter(const std::string& text, const std::string& label, int count);
// The first number after the label; NaN when there is none.
double firstNumberAfter(const std::string& text, const std::string& label);
