// YHostBox: the box of a file's points as if grown point by point: the first point sets it, and a
// later coordinate replaces a bound only when it compares beyond it. A NaN therefore never does,
// and of equal bounds (-0 and 0) the earlier stays. Boxes of consecutive stretches of a file
// follow each other into the box of the whole.
#pragma once

#include <cmath>
#include <limits>

struct YHostBox {
    static constexpr float s_beyond = std::numeric_limits<float>::infinity();

    bool has = false;
    float first[3] = {0, 0, 0};
    // Over the coordinates that are not NaN; beyond every number while an axis has none.
    float low[3] = {s_beyond, s_beyond, s_beyond};
    float high[3] = {-s_beyond, -s_beyond, -s_beyond};

    void add(const float p[3])
    {
        if (!has) {
            has = true;
            for (int k = 0; k < 3; ++k)
                first[k] = p[k];
        }
        // Axis by axis: a loop would keep a box that the compiler could hold in registers in memory.
        bound(0, p[0], p[0]);
        bound(1, p[1], p[1]);
        bound(2, p[2], p[2]);
    }
    // As if coordinates from lowest to highest had been added on axis k.
    void bound(int k, float lowest, float highest)
    {
        low[k] = lowest < low[k] ? lowest : low[k];
        high[k] = highest > high[k] ? highest : high[k];
    }
    // As if the points of next had been added after these.
    void follow(const YHostBox& next)
    {
        if (!has) {
            *this = next;
            return;
        }
        for (int k = 0; k < 3; ++k)
            bound(k, next.low[k], next.high[k]);
    }
    float min(int k) const { return std::isnan(first[k]) ? first[k] : low[k]; }
    float max(int k) const { return std::isnan(first[k]) ? first[k] : high[k]; }
};
