// FileBytes: reading a file whole.
#include "FileBytes.h"

#include <cstdio>

// Reads in binary mode, 4096 bytes at a time, until fread returns 0; the text version copies the
// same bytes, so zero bytes and line ends stay as they are.
std::vector<unsigned char> readFileBytes(const std::string& path)
{
    std::vector<unsigned char> out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    unsigned char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    std::fclose(file);
    return out;
}

std::string readFileText(const std::string& path)
{
    const std::vector<unsigned char> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}
