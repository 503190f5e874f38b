// FileBytes: the whole content of a file, for tests that compare written bytes.
#pragma once

#include <string>
#include <vector>

// Empty when the file cannot be read.
std::vector<unsigned char> readFileBytes(const std::string& path);
std::string readFileText(const std::string& path);
