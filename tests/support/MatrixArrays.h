// MatrixArrays: 4x4 matrices as arrays of either element type, for the kernel's tests.
#pragma once

#include <array>
#include <gtest/gtest.h>

template <class T>
using Mat = std::array<T, 16>;

// Mathematical row-major arguments; element (r, c) lands at 4c + r.
template <class T>
Mat<T> rows(std::array<double, 16> byRow)
{
    Mat<T> m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * c + r] = T(byRow[4 * r + c]);
    return m;
}

// Written out rather than taken from the kernel, so that tests of setIdentity can use it.
template <class T>
Mat<T> identity()
{
    return rows<T>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

template <class T>
void expectNear(const Mat<T>& got, const Mat<T>& expected, double tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(double(got[i]), double(expected[i]), tol) << "element " << i;
}
