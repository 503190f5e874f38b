// Tests of indexedSort and QvIndexedComparator: orders, ties, and comparators that are not
// consistent.
#include "QvIndexedSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

int threeWay(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

struct IntComp {
    int operator()(int a, int b) const { return threeWay(a, b); }
};

struct Point {
    float x, y, z;
};

// Lexicographic by x, y, z, coordinates within eps of each other counting as equal.
struct PointComp {
    float eps;
    int operator()(const Point& a, const Point& b) const
    {
        for (float d : {a.x - b.x, a.y - b.y, a.z - b.z}) {
            if (d < -eps)
                return -1;
            if (d > eps)
                return 1;
        }
        return 0;
    }
};

// The indices sorted by value, equal values in index order: the order a correct sort must give.
template <class T, class Less>
QvArray<int> referenceOrder(const std::vector<T>& data, Less less)
{
    QvArray<int> order(data.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return less(data[i], data[j]); });
    return order;
}

bool isPermutation(const QvArray<int>& order, int n)
{
    if (static_cast<int>(order.size()) != n)
        return false;
    std::vector<int> sorted(order.begin(), order.end());
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) {
        if (sorted[k] != k)
            return false;
    }
    return true;
}

// Records every call whose elements lie outside the array sorted.
struct Bounds {
    const float* begin;
    const float* end;
    int outside = 0;
    void check(const float& a, const float& b)
    {
        for (const float* p : {&a, &b}) {
            if (p < begin || p >= end)
                ++outside;
        }
    }
};

// Equal within eps: not transitive along chains of values closer than eps.
struct ToleranceComp {
    float eps;
    Bounds* bounds;
    int operator()(const float& a, const float& b) const
    {
        bounds->check(a, b);
        if (std::fabs(a - b) <= eps)
            return 0;
        return a < b ? -1 : 1;
    }
};

// Answers at random, not even the same way twice for one pair.
struct RandomComp {
    std::mt19937* rng;
    Bounds* bounds;
    int operator()(const float& a, const float& b) const
    {
        bounds->check(a, b);
        return std::uniform_int_distribution<int>(-1, 1)(*rng);
    }
};

} // namespace

TEST(QvIndexedComparator, BreaksTiesByIndex)
{
    const int data[] = {5, 3, 5, 9};
    QvIndexedComparator<int, IntComp> less(data, IntComp{});
    EXPECT_TRUE(less(1, 0));
    EXPECT_FALSE(less(0, 1));
    EXPECT_TRUE(less(0, 2));
    EXPECT_FALSE(less(2, 0));
    EXPECT_FALSE(less(2, 2));
    EXPECT_TRUE(less(2, 3));

    // Any negative or positive result counts, not only -1 and 1.
    const QvIndexedComparator<int, int (*)(int, int)> byDifference(data, [](int a, int b) { return a - b; });
    EXPECT_TRUE(byDifference(1, 3));
    EXPECT_FALSE(byDifference(3, 1));
    EXPECT_TRUE(byDifference(0, 2));
}

TEST(QvIndexedSort, EmptyAndSingleElement)
{
    QvArray<int> order{7, 7, 7};
    indexedSort(order, 0, static_cast<const int*>(nullptr), IntComp{});
    EXPECT_TRUE(order.empty());
    order = {7, 7};
    indexedSort(order, -4, static_cast<const int*>(nullptr), IntComp{});
    EXPECT_TRUE(order.empty());
    const int one[] = {42};
    indexedSort(order, 1, one, IntComp{});
    EXPECT_EQ(order, QvArray<int>{0});
    indexedSort(order, QvArray<int>(), IntComp{});
    EXPECT_TRUE(order.empty());
}

TEST(QvIndexedSort, OrderIsOverwrittenAndResized)
{
    const QvArray<int> data{4, -1, 4, 0, 2};
    QvArray<int> order(40, -9);
    indexedSort(order, data, IntComp{});
    EXPECT_EQ(order, (QvArray<int>{1, 3, 4, 0, 2}));
    indexedSort(order, 3, data.data(), IntComp{});
    EXPECT_EQ(order, (QvArray<int>{1, 0, 2}));
    indexedSort(order, data, IntComp{});
    EXPECT_EQ(order, (QvArray<int>{1, 3, 4, 0, 2}));
}

TEST(QvIndexedSort, PointsLexicographicWithTolerance)
{
    QvArray<int> order;
    const Point first[] = {{1, 0, 0}, {0, 5, 0}, {0, 1, 0}};
    indexedSort(order, 3, first, PointComp{0.001f});
    EXPECT_EQ(order, (QvArray<int>{2, 1, 0}));

    const QvArray<Point> second{{0, 0, 0}, {0.05f, 0, 1}, {0, 0, 0}};
    indexedSort(order, second, PointComp{0.1f});
    EXPECT_EQ(order, (QvArray<int>{0, 2, 1}));
}

TEST(QvIndexedSort, CustomComparators)
{
    const std::vector<float> data{0.5f, -2.0f, 0.5f, 7.25f, -2.0f, 3.0f};
    QvArray<int> order;
    indexedSort(order, static_cast<int>(data.size()), data.data(),
                [](float a, float b) { return a > b ? -1 : (a < b ? 1 : 0); });
    EXPECT_EQ(order, (QvArray<int>{3, 5, 0, 2, 1, 4}));

    int (*byAbsolute)(const float&, const float&) = [](const float& a, const float& b) {
        return std::fabs(a) < std::fabs(b) ? -1 : (std::fabs(a) > std::fabs(b) ? 1 : 0);
    };
    indexedSort(order, static_cast<int>(data.size()), data.data(), byAbsolute);
    EXPECT_EQ(order, (QvArray<int>{0, 2, 1, 4, 5, 3}));
}

// Many duplicates, every length around the insertion runs and a few long ones, presorted and
// reversed input too: the result must be the stable order by value.
TEST(QvIndexedSort, MatchesStableOrderWithTiesInIndexOrder)
{
    std::mt19937 rng(11);
    std::vector<int> lengths(70);
    std::iota(lengths.begin(), lengths.end(), 0);
    for (int n : {127, 128, 129, 1000, 4099})
        lengths.push_back(n);
    for (int n : lengths) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<int> data(n);
            for (int& v : data)
                v = std::uniform_int_distribution<int>(0, std::max(1, n / 4))(rng);
            if (shape == 1)
                std::sort(data.begin(), data.end());
            if (shape == 2)
                std::sort(data.rbegin(), data.rend());
            if (shape == 3)
                std::fill(data.begin(), data.end(), 5);
            QvArray<int> order;
            indexedSort(order, n, data.data(), IntComp{});
            ASSERT_EQ(order, referenceOrder(data, std::less<int>())) << "n " << n << " shape " << shape;
        }
    }
}

// Clusters far apart, each a chain of values closer than the tolerance link by link but wider
// than it end to end: the comparator is not transitive inside a cluster. The sort must still
// stay in the array, return a permutation, and bring every cluster together in cluster order.
TEST(QvIndexedSort, IntransitiveToleranceStillGivesClusteredPermutation)
{
    std::mt19937 rng(3);
    const float eps = 0.1f;
    for (int round = 0; round < 40; ++round) {
        std::vector<float> data;
        std::vector<int> cluster;
        const int clusters = std::uniform_int_distribution<int>(1, 60)(rng);
        for (int c = 0; c < clusters; ++c) {
            float v = 10.0f * static_cast<float>(c);
            const int length = std::uniform_int_distribution<int>(1, 40)(rng);
            for (int k = 0; k < length; ++k) {
                data.push_back(v);
                cluster.push_back(c);
                v += std::uniform_real_distribution<float>(0.02f, 0.09f)(rng);
            }
        }
        std::vector<int> shuffle(data.size());
        std::iota(shuffle.begin(), shuffle.end(), 0);
        std::shuffle(shuffle.begin(), shuffle.end(), rng);
        std::vector<float> values;
        std::vector<int> clusterOf;
        for (int k : shuffle) {
            values.push_back(data[k]);
            clusterOf.push_back(cluster[k]);
        }

        const int n = static_cast<int>(values.size());
        Bounds bounds{values.data(), values.data() + n};
        QvArray<int> order;
        indexedSort(order, n, values.data(), ToleranceComp{eps, &bounds});
        ASSERT_EQ(bounds.outside, 0);
        ASSERT_TRUE(isPermutation(order, n)) << "round " << round;
        for (int k = 1; k < n; ++k)
            ASSERT_LE(clusterOf[order[k - 1]], clusterOf[order[k]]) << "round " << round << " at " << k;
    }
}

TEST(QvIndexedSort, ArbitraryAnswersStillGivePermutation)
{
    std::mt19937 rng(5);
    for (int n : {2, 3, 17, 33, 500, 3000}) {
        const std::vector<float> values(n, 1.0f);
        Bounds bounds{values.data(), values.data() + n};
        QvArray<int> order;
        indexedSort(order, n, values.data(), RandomComp{&rng, &bounds});
        EXPECT_EQ(bounds.outside, 0);
        EXPECT_TRUE(isPermutation(order, n)) << n;

        // A comparator that calls everything equal leaves the index order.
        indexedSort(order, n, values.data(), [](float, float) { return 0; });
        EXPECT_EQ(order, referenceOrder(values, std::less<float>())) << n;
        // One that calls every element smaller than every other.
        indexedSort(order, n, values.data(), [](float, float) { return -1; });
        EXPECT_TRUE(isPermutation(order, n)) << n;
    }
}
