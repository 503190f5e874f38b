// Vector3fSamples: random and unit QvVector3f values for the float classes' tests, and their
// comparison within a tolerance.
#pragma once

#include <gtest/gtest.h>
#include <random>

#include "QvVector3f.h"

inline QvVector3f randomVector(std::mt19937& rng, float range = 2.0f)
{
    std::uniform_real_distribution<float> u(-range, range);
    return QvVector3f(u(rng), u(rng), u(rng));
}

inline QvVector3f unit(QvVector3f v)
{
    v.normalize();
    return v;
}

inline void expectVecNear(const QvVector3f& v, const QvVector3f& expected, double tol)
{
    EXPECT_NEAR(v.x, expected.x, tol);
    EXPECT_NEAR(v.y, expected.y, tol);
    EXPECT_NEAR(v.z, expected.z, tol);
}
