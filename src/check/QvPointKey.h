// QvPointKey: points told apart by their coordinates' bits, as the weld joins corners: -0 and 0
// are equal coordinates, and the hash is the same for equal points.
#pragma once

#include <cstdint>
#include <cstring>

#include "QvVector3f.h"

class QvPointKey {
public:
    static uint32_t bitsOf(float v)
    {
        if (v == 0.0f)
            v = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return bits;
    }

    static uint64_t hashOf(const QvVector3f& p)
    {
        uint64_t h = bitsOf(p.x) * 0x9E3779B97F4A7C15ull;
        h ^= bitsOf(p.y) * 0xC2B2AE3D27D4EB4Full;
        h ^= bitsOf(p.z) * 0x165667B19E3779F9ull;
        return h ^ (h >> 29);
    }

    static bool same(const QvVector3f& a, const QvVector3f& b)
    {
        return bitsOf(a.x) == bitsOf(b.x) && bitsOf(a.y) == bitsOf(b.y) && bitsOf(a.z) == bitsOf(b.z);
    }
};
