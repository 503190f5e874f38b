// StlFile: binary STL records.
#include "StlFile.h"

#include <cstring>

// Accepts only an input whose length matches its triangle count exactly, then copies each 50-byte
// record field by field.
bool StlFile::parse(const std::string& bytes)
{
    if (bytes.size() < 84)
        return false;
    header = bytes.substr(0, 80);
    std::memcpy(&count, bytes.data() + 80, 4);
    // Computed in 64 bits, so a huge count cannot wrap into a match; two records need 184 bytes.
    if (bytes.size() != 84 + 50ull * count)
        return false;
    triangles.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* record = bytes.data() + 84 + 50ull * i;
        std::memcpy(triangles[i].normal, record, 12);
        std::memcpy(triangles[i].corner, record + 12, 36);
        std::memcpy(triangles[i].attribute, record + 48, 2);
    }
    return true;
}
