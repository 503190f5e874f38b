// QvVector3f_Kernel: how QvMatrix4f and QvQuaternion hand vectors and angles to the matrix
// kernel. Only their sources include it.
#pragma once

#include "QvVector3f.h"

namespace QvVector3fKernel {

// A vector as the kernel's float[3] argument.
struct Vec3 {
    float v[3];
    explicit Vec3(const QvVector3f& a) : v{a.x, a.y, a.z} {}
};

// A right angle in the double radians of angleD: the from-to set-ups take directions found
// parallel as opposite beyond it.
inline constexpr double kHalfPi = 1.5707963267948966;

} // namespace QvVector3fKernel
