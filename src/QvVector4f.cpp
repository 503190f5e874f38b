// QvVector4f: length and normalisation of homogeneous vectors.
#include "QvVector4f.h"

#include <cmath>

float QvVector4f::length() const
{
    return std::sqrt(x * x + y * y + z * z + w * w);
}

void QvVector4f::normalize()
{
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    // A root is never negative, so the upper bound decides. Past it, w is scaled along with x, y
    // and z.
    if (-1e-24f < len && len < 1e-24f)
        return;
    x /= len;
    y /= len;
    z /= len;
    w /= len;
}
