// QvVector3f::indexedSort: lexicographic order of points with a tolerance.
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

#include "QvVector3f.h"

namespace {

// The order starts with seven entries of 99, so indexedSort has to set both its size and its
// contents; leftovers would fail the empty example.
QvArray<int> sorted(const QvArray<QvVector3f>& points, float eps)
{
    QvArray<int> order(7, 99);
    QvVector3f::indexedSort(order, points, eps);
    return order;
}

} // namespace

TEST(QvVector3fSort, Examples)
{
    EXPECT_TRUE(sorted({}, 0.1f).empty());
    EXPECT_EQ(sorted({{5, 5, 5}}, 0.1f), QvArray<int>({0}));
    // The result lists indices into points, not ranks. Points 1 and 2 share x = 0, so y = 1 goes
    // before y = 5, and x = 1 comes last.
    EXPECT_EQ(sorted({{1, 0, 0}, {0, 5, 0}, {0, 1, 0}}, 0.001f), QvArray<int>({2, 1, 0}));
    // An x of 0.05 is within 0.1 of 0, so z decides and puts point 1 last.
    EXPECT_EQ(sorted({{0, 0, 0}, {0.05f, 0, 1}, {0, 0, 0}}, 0.1f), QvArray<int>({0, 2, 1}));
}

TEST(QvVector3fSort, EqualPointsKeepTheirIndexOrder)
{
    QvArray<QvVector3f> points;
    // Only six different points occur, 50 copies of each, so ties are plentiful.
    for (int i = 0; i < 300; ++i)
        points.push_back(QvVector3f(static_cast<float>(i % 3), 0.0f, static_cast<float>((i / 3) % 2)));
    const QvArray<int> order = sorted(points, 0.0f);
    for (size_t k = 1; k < order.size(); ++k) {
        const int c = points[order[k - 1]].compareEps(points[order[k]], 0.0f);
        ASSERT_LE(c, 0) << k;
        if (c == 0) {
            ASSERT_LT(order[k - 1], order[k]) << k;
        }
    }
}

TEST(QvVector3fSort, ChainsCloserThanTheToleranceStillGiveAPermutation)
{
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        QvArray<QvVector3f> points;
        std::uniform_real_distribution<float> step(0.0f, 0.02f);
        float x = 0.0f;
        // Chains of points each within eps of the next, spanning far more than eps.
        for (int i = 0; i < 2000; ++i) {
            // Closeness does not carry along a chain: x = 0, 0.04 and 0.08 tie pairwise with eps
            // 0.05, except the two ends. No sorted order is well defined then, so only the set of
            // indices is checked.
            x += step(random);
            points.push_back(QvVector3f(x, step(random), 0.0f));
        }
        std::shuffle(points.begin(), points.end(), random);
        const QvArray<int> order = sorted(points, 0.05f);
        std::vector<int> seen(order.begin(), order.end());
        std::sort(seen.begin(), seen.end());
        std::vector<int> expected(points.size());
        std::iota(expected.begin(), expected.end(), 0);
        ASSERT_EQ(seen, expected) << "round " << round;
    }
}
