// QvVector2f: normalisation and snapping of texture coordinates.
#include "QvVector2f.h"

#include <cmath>

constinit const QvVector2f QvVector2f::m_zero(0.0f, 0.0f);

float QvVector2f::length() const
{
    return std::sqrt(x * x + y * y);
}

void QvVector2f::normalize()
{
    const float len = std::sqrt(x * x + y * y);
    if (len > 1e-6f) {
        x /= len;
        y /= len;
    }
}

void QvVector2f::normalize(float len)
{
    const float current = std::sqrt(x * x + y * y);
    if (current > 1e-6f) {
        const float k = len / current;
        x *= k;
        y *= k;
    }
}

namespace {

// Beyond 2^31 in magnitude a float is already an integer, and a NaN has no integer part:
// both stay as they are rather than going through an out-of-range conversion.
void snapComponent(float& c, float eps)
{
    if (!(std::fabs(c) < 2147483648.0f))
        return;
    const float t = static_cast<float>(static_cast<int>(c));
    const float d = c - t;
    if (-eps < d && d < eps)
        c = t;
}

} // namespace

void QvVector2f::snapToIntegerValues(float eps)
{
    snapComponent(x, eps);
    snapComponent(y, eps);
}
