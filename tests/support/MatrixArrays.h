// MatrixArrays: 4x4 matrices as arrays of either element type, for the kernel's tests.
#pragma once

#include <array>

#include "QvMatrixCode.h"

template <class T>
using Mat = std::array<T, 16>;

template <class T>
Mat<T> identity()
{
    Mat<T> m;
    QvMatrixCode::setIdentity(m.data());
    return m;
}
