// Tests of BBox: layout, growing, clearing, measures, overlap and distance queries.
#include "BBox.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

#include "PluginLoader.h"

namespace {

// Checks BBox through its six raw floats, the minimum corner first and the maximum corner after
// it. floatsOf and boxOf copy bytes out of and into a box, so a test can start from inverted or
// NaN corners and see exactly which floats a call wrote. The array form of add is held to the same
// bits as adding its points one by one. Overlap, segment and distance queries run mostly on the
// unit cube with fractions that floats hold exactly, so results are compared without tolerance.
// The last test looks up BBox operations in the loaded plug-in.
struct Floats {
    float f[6];
};

// Relies on a BBox beginning with its six floats in a row; a member placed before them would shift
// every expectation here.
Floats floatsOf(const BBox& box)
{
    Floats out;
    std::memcpy(out.f, &box, sizeof out.f);
    return out;
}

// Writes the corners directly instead of calling add, so a minimum above its maximum, or a NaN,
// gets into the box unchanged.
BBox boxOf(float a, float b, float c, float d, float e, float f)
{
    const float floats[6] = {a, b, c, d, e, f};
    BBox box;
    std::memcpy(&box, floats, sizeof floats);
    return box;
}

// Compares by value: 0 and -0 pass as equal, and a NaN would never match itself. Tests that care
// about either use memcmp instead.
void expectFloats(const BBox& box, float a, float b, float c, float d, float e, float f)
{
    const Floats got = floatsOf(box);
    const float expected[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got.f[i], expected[i]) << "float " << i;
}

// The cube from 0 to 1 on each axis, shared by the query tests.
const BBox kUnit = boxOf(0, 0, 0, 1, 1, 1);

} // namespace

TEST(BBoxState, FreshBoxIsEmptyMinZeroMaxMinusOne)
{
    const BBox box;
    EXPECT_FALSE(box.isInitialized());
    // Only max.x lies below its minimum. That is enough, as emptiness is decided on x alone.
    expectFloats(box, 0, 0, 0, -1, 0, 0);
}

// A comparison with NaN is false, so the box must count as filled only when max.x >= min.x holds.
// Testing for max.x < min.x and negating it would take the NaN boxes for filled ones. Equal x
// values, as in the first case, are a filled box.
TEST(BBoxState, EmptyWhenMaxXBelowMinXOrNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(boxOf(1, 9, 9, 1, -9, -9).isInitialized()); // only x is looked at
    EXPECT_FALSE(boxOf(1, 0, 0, 0.5f, 0, 0).isInitialized());
    EXPECT_FALSE(boxOf(nan, 0, 0, 1, 0, 0).isInitialized());
    EXPECT_FALSE(boxOf(0, 0, 0, nan, 0, 0).isInitialized());
}

// The first point replaces the floats of the empty box instead of growing them; growing would have
// left the minimum at (0, 0, 0). A box of one point has no extent, yet is not empty.
TEST(BBoxAdd, FirstPointSetsBothCorners)
{
    BBox box;
    box.add(QvVector3f(1, 2, 3));
    EXPECT_TRUE(box.isInitialized());
    expectFloats(box, 1, 2, 3, 1, 2, 3);
    EXPECT_EQ(box.getMaxSize(), 0.0f);
    EXPECT_EQ(box.getMinSize(), 0.0f);
    EXPECT_EQ(box.getDiameter(), 0.0f);
}

TEST(BBoxAdd, PointsGrowEachAxis)
{
    BBox box;
    box.add(QvVector3f(5, 5, 5));
    box.add(QvVector3f(-1, 7, 0));
    // The second point lowers x from 5 to -1 and z from 5 to 0, and raises y from 5 to 7.
    expectFloats(box, -1, 5, 0, 5, 7, 5);
    box.add(QvVector3f(0, 6, 2)); // inside: no change
    expectFloats(box, -1, 5, 0, 5, 7, 5);
}

TEST(BBoxAdd, OnePointMovesAtMostOneSidePerAxis)
{
    // A box from script memory may have min.y above max.y; a point between them lowers min.y
    // and does not also raise max.y.
    BBox box = boxOf(0, 5, 0, 1, 2, 1);
    // In y, 3 is below the minimum 5, so the minimum becomes 3. It is also above the maximum 2,
    // but that side is not tried once the minimum has moved.
    box.add(QvVector3f(0.5f, 3, 0.5f));
    expectFloats(box, 0, 3, 0, 1, 2, 1);
}

TEST(BBoxClear, WritesOnlyTwoFloats)
{
    BBox box;
    box.add(QvVector3f(5, 5, 5));
    box.add(QvVector3f(-1, 7, 0));
    box.clear();
    EXPECT_FALSE(box.isInitialized());
    // Before clear the box was (-1, 5, 0) to (5, 7, 5). Only min.x turned to 0 and max.x to -1;
    // the other four floats keep their old values.
    expectFloats(box, 0, 5, 0, -1, 7, 5);
    // The leftover floats must not leak into the next use: the first point after clear overwrites
    // all six.
    box.add(QvVector3f(8, 9, 10));
    expectFloats(box, 8, 9, 10, 8, 9, 10);
}

TEST(BBoxAddBox, EmptyOtherBoxAddsItsCornersAsPoints)
{
    BBox box = boxOf(1, 1, 1, 2, 2, 2);
    // The corners of the fresh box, (0, 0, 0) and (-1, 0, 0), count as two points. They pull the
    // minimum to (-1, 0, 0), while the maximum stays at 2.
    box.add(BBox());
    expectFloats(box, -1, 0, 0, 2, 2, 2);
}

TEST(BBoxAddBox, EmptyBoxCopiesTheOtherExactly)
{
    const BBox other = boxOf(3, -4, 5, 6, 7, 8);
    BBox box;
    box.add(other);
    expectFloats(box, 3, -4, 5, 6, 7, 8);
    // An empty other is copied too, leaving this box empty with the other's floats.
    BBox cleared = boxOf(0, 1, 2, -1, 3, 4);
    BBox target;
    target.add(cleared);
    EXPECT_FALSE(target.isInitialized());
    expectFloats(target, 0, 1, 2, -1, 3, 4);
}

TEST(BBoxAddBox, MergesTwoBoxesAndItself)
{
    BBox box = boxOf(0, 0, 0, 1, 1, 1);
    box.add(boxOf(-1, 0.5f, 0.5f, 0.5f, 3, 0.75f));
    expectFloats(box, -1, 0, 0, 1, 3, 1);
    // Source and target are the same object here, so floats are read while the box may be written;
    // nothing may change.
    box.add(box);
    expectFloats(box, -1, 0, 0, 1, 3, 1);
}

TEST(BBoxAddArray, SameAsAddingEachPoint)
{
    const QvArray<QvVector3f> points = {{1, 2, 3}, {-4, 5, 0}, {2, -1, 9}};
    BBox fromArray;
    fromArray.add(points);
    BBox oneByOne;
    for (const QvVector3f& p : points)
        oneByOne.add(p);
    expectFloats(fromArray, -4, -1, 0, 2, 5, 9);
    EXPECT_EQ(std::memcmp(&fromArray, &oneByOne, sizeof(BBox)), 0);

    BBox untouched = boxOf(0, 1, 2, -1, 3, 4);
    // With no points, even an empty box with leftover floats stays as it was.
    untouched.add(QvArray<QvVector3f>());
    expectFloats(untouched, 0, 1, 2, -1, 3, 4);
}

TEST(BBoxAddArray, SameBitsAsAddingEachPointFromAnyStart)
{
    // Starts that are inverted, empty or hold NaN, and points with NaN, infinities and zeros
    // of both signs: the array form takes a faster path once the box is ordered.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const BBox starts[] = {BBox(),
                           kUnit,
                           boxOf(0, 5, 0, 1, 2, 1),
                           boxOf(0, nan, 0, 1, nan, 1),
                           boxOf(nan, 0, 0, nan, 1, 1),
                           boxOf(-0.0f, 0, 0, 0, 0, 0)};
    // Ten points; the loop below starts at each of them in turn, so each one is once the first to
    // meet each start box. That matters most for the empty starts, where the first point is copied
    // and not compared.
    const QvArray<QvVector3f> points = {{nan, 1, 2},    {0.0f, -0.0f, 3},     {-0.0f, 0.0f, -3}, {0.5f, 3, 0.5f},
                                        {4, nan, -1},   {-inf, 2, inf},       {0.0f, -0.0f, 0},  {-2, 7, nan},
                                        {inf, -inf, 0}, {-0.0f, -0.0f, -0.0f}};
    for (size_t s = 0; s < std::size(starts); ++s)
        for (size_t first = 0; first < points.size(); ++first) {
            BBox fromArray = starts[s];
            fromArray.add(points.data() + first, points.size() - first);
            BBox oneByOne = starts[s];
            for (size_t i = first; i < points.size(); ++i)
                oneByOne.add(points[i]);
            // memcmp tells 0 from -0 and accepts equal NaN bits, neither of which == on floats
            // would do.
            EXPECT_EQ(std::memcmp(&fromArray, &oneByOne, sizeof(BBox)), 0) << "start " << s << ", from " << first;
        }
}

TEST(BBoxAddArray, SameBitsWhereZerosOfBothSignsAndNaNsFallInAnyPartOfALongArray)
{
    // The array form takes its points in several parts at once; the first of equal bounds must
    // still win wherever it lies.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Half of the values are zeros, so a bound is often a tie between 0 and -0, and only the order
    // of the points decides which sign is kept.
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, nan, 0.5f, -0.0f, 0.0f};
    // The fixed seed gives the same number sequence on each run.
    std::mt19937 random(11);
    for (int trial = 0; trial < 2000; ++trial) {
        // From 1 to 70 points, which covers arrays too short to be split as well as long ones with
        // a remainder.
        QvArray<QvVector3f> points(1 + random() % 70);
        for (QvVector3f& p : points)
            p = QvVector3f(values[random() % 8], values[random() % 8], values[random() % 8]);
        // The zero boxes tie with zeros among the points. The box from 2 to 3 lies above all
        // values, so its minimum comes from the points and its maximum stays. The box at -1 is the
        // reverse: its maximum comes from the points.
        for (const BBox& start : {boxOf(0, 0, 0, 0, 0, 0), boxOf(-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f),
                                  boxOf(2, 2, 2, 3, 3, 3), boxOf(-1, -1, -1, -1, -1, -1)}) {
            BBox fromArray = start;
            fromArray.add(points);
            BBox oneByOne = start;
            for (const QvVector3f& p : points)
                oneByOne.add(p);
            // ASSERT ends the test at the first difference, which would otherwise repeat over
            // thousands of comparisons.
            ASSERT_EQ(std::memcmp(&fromArray, &oneByOne, sizeof(BBox)), 0) << "trial " << trial;
        }
    }
}

TEST(BBoxMeasures, CenterSizesDiameterArea)
{
    const BBox box = boxOf(0, 0, 0, 1, 2, 3);
    const QvVector3f c = box.getCenter();
    EXPECT_EQ(c.x, 0.5f);
    EXPECT_EQ(c.y, 1.0f);
    EXPECT_EQ(c.z, 1.5f);
    EXPECT_EQ(box.getMaxSize(), 3.0f);
    EXPECT_EQ(box.getMinSize(), 1.0f);
    // The diagonal of 1 by 2 by 3 is the root of 1 + 4 + 9 = 14; the surface is 2 * (2 + 3 + 6) =
    // 22.
    EXPECT_EQ(box.getDiameter(), std::sqrt(14.0f));
    EXPECT_EQ(box.getArea(), 22.0f);
}

TEST(BBoxMeasures, CenterIsTheSumHalved)
{
    // The corners are added before halving: the float sum overflows.
    const BBox box = boxOf(3e38f, 0, 0, 3e38f, 0, 0);
    // 3e38 + 3e38 passes the float maximum of about 3.4e38 and gives infinity. Halving each corner
    // first would give 3e38, a different result.
    EXPECT_TRUE(std::isinf(box.getCenter().x));
}

// The measures have no special case for an empty box: its extents are -1, 0 and 0, so the largest
// is 0, the smallest -1 and the diagonal 1. Callers who need a real size must ask isInitialized
// first.
TEST(BBoxMeasures, EmptyBoxMeasuresItsFloats)
{
    const BBox box;
    EXPECT_EQ(box.getMaxSize(), 0.0f);
    EXPECT_EQ(box.getMinSize(), -1.0f);
    EXPECT_EQ(box.getCenter().x, -0.5f);
    EXPECT_EQ(box.getDiameter(), 1.0f);
}

TEST(BBoxIntersectBBox, ClosedBoxesOverlap)
{
    struct Case {
        BBox other;
        bool expected;
    };
    const Case cases[] = {
        {boxOf(0.5f, 0.5f, 0.5f, 2, 2, 2), true},
        {boxOf(1, 0, 0, 2, 1, 1), true},                         // shares a face
        {boxOf(1, 1, 1, 2, 2, 2), true},                         // shares a corner
        {boxOf(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f), true}, // inside
        {boxOf(-1, -1, -1, 3, 3, 3), true},                      // around
        {boxOf(1.5f, 0, 0, 2, 1, 1), false},                     // beside along x
        {boxOf(-2, 0, 0, -0.5f, 1, 1), false},
        {boxOf(0, 1.5f, 0, 1, 2, 1), false}, // along y
        {boxOf(0, -2, 0, 1, -1, 1), false},
        {boxOf(0, 0, 1.5f, 1, 1, 2), false}, // along z
        {boxOf(0, 0, -2, 1, 1, -1), false},
    };
    for (const Case& c : cases) {
        const Floats f = floatsOf(c.other);
        SCOPED_TRACE(testing::Message() << f.f[0] << " " << f.f[1] << " " << f.f[2] << " " << f.f[3] << " " << f.f[4]
                                        << " " << f.f[5]);
        // Asked both ways round, since overlap must not depend on which box is the receiver.
        EXPECT_EQ(kUnit.intersectBBox(c.other), c.expected);
        EXPECT_EQ(c.other.intersectBBox(kUnit), c.expected);
    }
}

TEST(BBoxIntersectSegment, EntryParameterOfSegmentsThatMeetTheBox)
{
    struct Case {
        QvVector3f a, b;
        float t;
    };
    // t is the fraction of the way from a to b where the segment enters the box, and 0 when a is
    // already inside. From x = -1 to 3, x = 0 is reached after 1 of 4 units: 0.25. With several
    // axes the latest entry counts: from (-1, -3) to (1, 1), x enters at 0.5 and y at 3/4, so t is
    // 0.75.
    const Case cases[] = {
        {{-1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, 0.25f},
        {{3, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, 0.5f},        // from above the x slab
        {{0.5f, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 0.0f},      // a inside
        {{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, 0.0f},   // wholly inside
        {{-1, -1, 0.5f}, {1, 1, 0.5f}, 0.5f},             // enters at the x face, y already inside
        {{-1, -3, 0.5f}, {1, 1, 0.5f}, 0.75f},            // x, then y moves the entry on
        {{0.5f, 0.5f, -1.5f}, {0.5f, 0.5f, 0.5f}, 0.75f}, // ends inside
        {{0.5f, 2, 0.5f}, {0.5f, 0, 0.5f}, 0.5f},         // from above y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << " " << c.a.y << " " << c.a.z << " -> " << c.b.x << " " << c.b.y
                                        << " " << c.b.z);
        // -7 can be no entry fraction, so a call that forgot to write t would show.
        float t = -7;
        EXPECT_TRUE(kUnit.intersectSegment(c.a, c.b, t));
        EXPECT_EQ(t, c.t);
    }
}

TEST(BBoxIntersectSegment, SegmentsOnOneSideMissAndLeaveTUntouched)
{
    const QvVector3f cases[][2] = {
        {{-2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}},    {{2, 0.5f, 0.5f}, {3, 0.2f, 0.1f}},
        {{0.5f, -2, 0.5f}, {0.5f, -0.1f, 0.5f}}, {{0.5f, 2, 0.5f}, {0.2f, 1.5f, 0.5f}},
        {{0.5f, 0.5f, -2}, {0.5f, 0.5f, -1}},    {{0.5f, 0.5f, 1.5f}, {0.5f, 0.5f, 3}},
        {{-1, 0.5f, 2}, {2, 0.5f, 2}}, // crosses the x slab, above the box in z
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0].x << " " << c[0].y << " " << c[0].z << " -> " << c[1].x << " " << c[1].y
                                        << " " << c[1].z);
        float t = -7;
        EXPECT_FALSE(kUnit.intersectSegment(c[0], c[1], t));
        EXPECT_EQ(t, -7.0f);
    }
}

TEST(BBoxMinMaxDistance2, NearestAndFarthestCorner)
{
    float near2 = -1, far2 = -1;
    // Both results are squared distances to corners, not to the surface: the centre is inside the
    // box, yet 3 * 0.25 = 0.75 away from each corner.
    ASSERT_TRUE(kUnit.getMinMaxDistance2(QvVector3f(0.5f, 0.5f, 0.5f), near2, far2));
    EXPECT_EQ(near2, 0.75f);
    EXPECT_EQ(far2, 0.75f);
    ASSERT_TRUE(kUnit.getMinMaxDistance2(QvVector3f(2, 0, 0), near2, far2));
    EXPECT_EQ(near2, 1.0f); // corner (1, 0, 0)
    EXPECT_EQ(far2, 6.0f);  // corner (0, 1, 1)
    // Per axis the nearer and the farther side are taken: x gives 0.25 and 0.75, y 0.5 twice, z 1
    // and 2. The squares of each set are summed.
    ASSERT_TRUE(kUnit.getMinMaxDistance2(QvVector3f(0.25f, 0.5f, -1), near2, far2));
    EXPECT_EQ(near2, 0.0625f + 0.25f + 1.0f);
    EXPECT_EQ(far2, 0.5625f + 0.25f + 4.0f);
}

// The first result is the squared distance to the box, 0 inside. For the second, the axis with the
// largest difference d between far and near side distance is chosen; its near distance and the far
// distances of the other two are squared and summed. For (2, 0.25, 0.5), d is largest in x, giving
// 1 + 0.5625 + 0.25. In the last case d is 1 in both x and y, the tie goes to x, and the sum is 1
// + 9 + 0.25.
TEST(BBoxNearestPointMinMaxDistance2, DistanceToBoxAndMinMaxDistance)
{
    struct Case {
        QvVector3f p;
        float min2, minmax2;
    };
    const Case cases[] = {
        // All far - near differences 0: x is chosen.
        {{0.5f, 0.5f, 0.5f}, 0.0f, 0.25f + 0.25f + 0.25f},
        // Above in x: near 1, far 2 (the far distance is lo itself); d = (1, 0.5, 0).
        {{2, 0.25f, 0.5f}, 1.0f, 1.0f + (0.5625f + 0.25f)},
        // Below in x: near 1, far 2.
        {{-1, 0.5f, 0.5f}, 1.0f, 1.0f + (0.25f + 0.25f)},
        // d = (0, 0.5, 0): y is chosen; near_y = 0.25.
        {{0.5f, 0.25f, 0.5f}, 0.0f, 0.0625f + (0.25f + 0.25f)},
        // d = (0, 0.5, 0.5): the tie between y and z goes to y.
        {{0.5f, 0.25f, 0.75f}, 0.0f, 0.0625f + (0.25f + 0.5625f)},
        // d = (0.5, 0.5, 0): the tie between x and y goes to x.
        {{0.25f, 0.75f, 0.5f}, 0.0f, 0.0625f + (0.5625f + 0.25f)},
        // d = (0, 0, 0.5): z.
        {{0.5f, 0.5f, 0.25f}, 0.0f, 0.0625f + (0.25f + 0.25f)},
        // Beside the box on two axes.
        {{-1, 3, 0.5f}, 1.0f + 4.0f, 1.0f + (9.0f + 0.25f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.y << " " << c.p.z);
        float min2 = -1, minmax2 = -1;
        ASSERT_TRUE(kUnit.getNearestPointInBBoxMinMaxDistance2(c.p, min2, minmax2));
        EXPECT_EQ(min2, c.min2);
        EXPECT_EQ(minmax2, c.minmax2);
    }
}

TEST(BBoxDistanceQueries, EmptyBoxAnswersFalseAndLeavesOutputs)
{
    // Empty through max.x = -1 below min.x = 0, with other floats that would give plausible
    // distances if the check were skipped.
    const BBox empty = boxOf(0, 1, 2, -1, 3, 4);
    float a = 11, b = 12;
    EXPECT_FALSE(empty.getMinMaxDistance2(QvVector3f(0, 0, 0), a, b));
    EXPECT_FALSE(empty.getNearestPointInBBoxMinMaxDistance2(QvVector3f(0, 0, 0), a, b));
    EXPECT_EQ(a, 11.0f);
    EXPECT_EQ(b, 12.0f);
}

TEST(BBoxExport, OperationsAreInThePlugin)
{
    PluginLoader plugin;
    // The names encode the parameter types, so changing a signature, even from reference to value,
    // fails here: clear, add of a box, add of a point, and intersectSegment.
    plugin.expectExports({"_ZN4BBox5clearEv", "_ZN4BBox3addERKS_", "_ZN4BBox3addERK10QvVector3f",
                          "_ZNK4BBox16intersectSegmentERK10QvVector3fS2_Rf"});
}
