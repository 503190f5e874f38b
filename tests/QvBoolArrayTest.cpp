// Tests of QvBoolArray: fixed cases and a randomised comparison with a std::vector<bool> model.
#include "QvBoolArray.h"

#include "PluginLoader.h"
#include "QvAssert.h"

#include <gtest/gtest.h>
#include <limits>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Model = std::vector<bool>;

// Character k of the string becomes bit k, so the leftmost character is index 0, the reverse of
// how a binary number is written. Any character other than '1' leaves its bit clear, and an empty
// string gives an array of size 0.
QvBoolArray fromBits(const std::string& bits)
{
    // The full size is set up front because set(int) does not grow the array: an index outside the
    // storage breaks its precondition.
    QvBoolArray a(static_cast<int>(bits.size()), false);
    for (size_t k = 0; k < bits.size(); ++k) {
        if (bits[k] == '1')
            a.set(static_cast<int>(k));
    }
    return a;
}

// Inverse of fromBits. The loop stops at size(), so comparing the string with a literal checks the
// length as well as the bits, and nothing stored past the size can appear in it.
std::string toBits(const QvBoolArray& a)
{
    std::string bits;
    for (int k = 0; k < a.size(); ++k)
        bits += a.get(k) ? '1' : '0';
    return bits;
}

// n clear bits in a block of capacityBits whose storage past n is all set bits, the state the
// scans, counts and set algebra must see through. Filled in place: a copy would not keep the
// storage beyond the size.
void clearWithSetBitsBeyond(QvBoolArray& a, int n, int capacityBits)
{
    // The larger size has to come first: the copy then puts its n bits into a block that already
    // has room behind them. In the other order the array would end with capacityBits bits instead
    // of n.
    a.assign(capacityBits, false);
    a.copy(QvBoolArray(n, false), true);
}

} // namespace

// Works out the six answers for each byte value by looking at its bits one at a time, then
// compares them with the lookups. For b = 20 (bits 2 and 4) the loop gives count 2, lowest1 2,
// lowest0 0, highest1 4 and highest0 7.
TEST(QvBoolArrayTables, MatchBitByBitDefinitions)
{
    for (int b = 0; b < 256; ++b) {
        // 8 is no valid bit number, so it stands for "no such bit". The two set-bit positions keep
        // it for b = 0, the two clear-bit positions for b = 255.
        int count = 0, lowest1 = 8, lowest0 = 8, highest1 = 8, highest0 = 8;
        for (int bit = 0; bit < 8; ++bit) {
            const bool isSet = ((b >> bit) & 1) != 0;
            count += isSet;
            // The comparison with 8 lets only the first hit through, which is the lowest because
            // bit rises.
            if (isSet && lowest1 == 8)
                lowest1 = bit;
            if (!isSet && lowest0 == 8)
                lowest0 = bit;
            // No such test here: each later hit overwrites the earlier one, so the value left at
            // the end is the highest.
            if (isSet)
                highest1 = bit;
            if (!isSet)
                highest0 = bit;
        }
        const auto byte = static_cast<unsigned char>(b);
        // The failure message prints the int b, not byte, because an unsigned char would be
        // streamed as a character instead of a number.
        ASSERT_EQ(QvBoolArray::getNumBitsAt1(byte), count) << b;
        ASSERT_EQ(QvBoolArray::getNumBitsAt0(byte), 8 - count) << b;
        ASSERT_EQ(QvBoolArray::getFirstBitAt1(byte), lowest1) << b;
        ASSERT_EQ(QvBoolArray::getFirstBitAt0(byte), lowest0) << b;
        ASSERT_EQ(QvBoolArray::getLastBitAt1(byte), highest1) << b;
        ASSERT_EQ(QvBoolArray::getLastBitAt0(byte), highest0) << b;
    }
}

TEST(QvBoolArrayEmpty, AnswersEveryQueryWithoutStorage)
{
    const QvBoolArray a;
    EXPECT_EQ(a.size(), 0);
    for (bool value : {true, false}) {
        EXPECT_EQ(a.findFirst(value), -1);
        // Start positions on either side of the empty range must be answered with -1 too, not only
        // the default start.
        EXPECT_EQ(a.findFirst(value, -5), -1);
        EXPECT_EQ(a.findLast(value), -1);
        EXPECT_EQ(a.findLast(value, 5), -1);
    }
    EXPECT_FALSE(a.get(0));
    EXPECT_EQ(a.getNumberOfBitSet(), 0);
    EXPECT_EQ(a.getNumberOfBitCleared(), 0);
    EXPECT_EQ(a.getNumberOfBitSetWithin(0, 8), 0);
    // An empty array still counts one byte, in line with the size / 8 + 1 rule that matchesModel
    // checks for other sizes.
    EXPECT_EQ(a.getDynMemoryUsed(), 1);
    EXPECT_EQ(a.getMemoryUsed(), 1);
    // The list starts with old entries, so the test shows that it is emptied even when the call
    // returns false.
    QvArray<int> out{4, 5};
    EXPECT_FALSE(a.getIndexesSet(out));
    EXPECT_TRUE(out.empty());
    out = {4, 5};
    EXPECT_FALSE(a.getIndexesCleared(out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(a == QvBoolArray());
    // bitTest asks whether each bit set in the argument is also set here. With no set bits in the
    // argument the answer is true, even for an empty array.
    EXPECT_TRUE(a.bitTest(QvBoolArray()));
    EXPECT_FALSE(a.hasInter(QvBoolArray(8, true)));
}

// The empty state's guards are shared and read-only: none of these may write to them.
TEST(QvBoolArrayEmpty, WholeArrayOperationsLeaveItEmpty)
{
    QvBoolArray a;
    const QvBoolArray full(12, true);
    a.setAll();
    a.clearAll();
    a.inverse();
    a.toggleAll();
    a.merge(QvBoolArray());
    a.toggle(QvBoolArray());
    // Intersecting and clearing with a longer array must not grow this one, unlike merge and
    // toggle, which take the longer size.
    a.inter(full);
    a.clear(full);
    // An insert needs an index below the current size, so index 0 of an empty array changes
    // nothing.
    a.insert(0, true);
    a.erase(0);
    a.resize(0, true);
    a.assign(0, true);
    a.copy(QvBoolArray(), true);
    a.setAllModifiedIndices(QvArray<int>());
    // A count of zero goes together with a null list here, and the array must stay as it was.
    a.set(0, static_cast<const int*>(nullptr));
    a.freeData();
    EXPECT_EQ(a.size(), 0);
    // These scans run after the whole sequence, so a guard altered by one of the calls above could
    // show up as a wrong position.
    EXPECT_EQ(a.findFirst(true, -1), -1);
    EXPECT_EQ(a.findFirst(false, -1), -1);

    // The array must still be able to leave the empty state: the merge takes over the twelve bits
    // and the size of full.
    a.merge(full);
    EXPECT_EQ(toBits(a), "111111111111");
}

TEST(QvBoolArrayConstruction, FilledArrays)
{
    const QvBoolArray ten(10, true);
    EXPECT_EQ(ten.getNumberOfBitSet(), 10);
    // Ten bits fill one byte and a quarter of the next. The six positions left in the second byte
    // are not part of the array and must not be reported as clear bits.
    EXPECT_EQ(ten.findFirst(false), -1);
    EXPECT_EQ(ten.findLast(false), -1);
    // 10 / 8 + 1 = 2 bytes.
    EXPECT_EQ(ten.getDynMemoryUsed(), 2);

    // Every byte full: the scans for a clear bit end on the guard after the data.
    const QvBoolArray sixteen(16, true);
    EXPECT_EQ(sixteen.findFirst(false), -1);
    EXPECT_EQ(sixteen.findFirst(false, 15), -1);
    EXPECT_EQ(sixteen.getNumberOfBitCleared(), 0);
    const QvBoolArray clear16(16, false);
    EXPECT_EQ(clear16.findFirst(true, 3), -1);
    EXPECT_EQ(clear16.findLast(true), -1);
}

TEST(QvBoolArrayConstruction, CopiesAreIndependent)
{
    QvBoolArray a = fromBits("1011001110");
    const QvBoolArray b(a);
    // Changing the source after the copy proves that b has bits of its own.
    a.toggle(0);
    EXPECT_EQ(toBits(b), "1011001110");

    QvBoolArray c(3, true);
    // Storing the value of the assignment expression checks what operator= returns as well as what
    // it does to c.
    const QvBoolArray result = (c = b);
    EXPECT_EQ(toBits(c), "1011001110");
    EXPECT_EQ(toBits(result), "1011001110");

    // Source and target are the same object in this assignment and in the copy below, so the bits
    // must survive even if the target is rewritten while it is being read.
    c = c;
    EXPECT_EQ(toBits(c), "1011001110");
    c.copy(c, true);
    EXPECT_EQ(toBits(c), "1011001110");

    // A copy into a larger block keeps the block and the bits of the copy only.
    QvBoolArray big(100, true);
    // big held a hundred set bits. After the copy only "01" may remain visible, and growing to 12
    // must bring in clear bits rather than the old set ones.
    big.copy(fromBits("01"), false);
    EXPECT_EQ(toBits(big), "01");
    big.resize(12, false);
    EXPECT_EQ(toBits(big), "010000000000");
}

TEST(QvBoolArrayConstruction, SwapExchangesStorage)
{
    QvBoolArray a = fromBits("110");
    QvBoolArray b;
    // b is empty, so the swap hands its empty state to a, which must then answer a scan from a
    // negative start like a newly built array.
    a.swap(b);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.findFirst(true, -1), -1);
    EXPECT_EQ(toBits(b), "110");
    b.swap(b);
    EXPECT_EQ(toBits(b), "110");
}

TEST(QvBoolArrayConstruction, FreeDataEmptiesAndAllowsRegrowth)
{
    QvBoolArray a(40, true);
    a.freeData();
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.getNumberOfBitSet(), 0);
    // Growth from size 0 to 10: indices 0 to 8 appear as clear bits and only 9 is set.
    a.setAutoResize(9);
    EXPECT_EQ(toBits(a), "0000000001");
    a.clearArray();
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.findLast(true, 100), -1);
}

TEST(QvBoolArrayAssign, FromBytesLeastSignificantBitFirst)
{
    QvBoolArray a(3, true);
    // Byte 0 gives index 0, byte 1 has only its top bit, index 8 + 7 = 15, and byte 2 gives 16 and
    // 18. The cast is needed because 0x80 does not fit a signed char and a braced list rejects
    // narrowing.
    const char bytes[] = {0x01, static_cast<char>(0x80), 0x05};
    a.assign(20, bytes);
    EXPECT_EQ(toBits(a), "10000000000000011010");
    // Nine bits take just the lowest bit of the second byte, which is clear. The set top bit of
    // 0x80 falls outside the size.
    a.assign(9, bytes);
    EXPECT_EQ(toBits(a), "100000000");
}

TEST(QvBoolArrayAssign, FromIndexLists)
{
    // The list is unsorted, so the last entry being the largest must not be relied on.
    const int list[] = {7, 1, 12};
    QvBoolArray a = fromBits("11");
    // With a size of 16 the old "11" is dropped: index 0 ends up clear and exactly the listed bits
    // are set.
    a.assign(3, list, 16);
    EXPECT_EQ(toBits(a), "0100000100001000");

    QvBoolArray b = fromBits("001");
    // With -1 in place of a size the content stays, so bit 2 survives, and the array grows to the
    // largest listed index plus one, 13 bits.
    b.assign(3, list, -1);
    EXPECT_EQ(toBits(b), "0110000100001");
}

TEST(QvBoolArrayResize, NewBitsTakeTheValueWhateverTheStorageHeld)
{
    QvBoolArray a(100, true);
    a.resize(10, false);
    // After the toggle the ten visible bits are clear, whatever lies behind them. Growing back to
    // 100 with false must then give a wholly clear array.
    a.toggleAll();
    a.resize(100, false);
    EXPECT_EQ(a.getNumberOfBitSetWithin(10, 100), 0);
    EXPECT_EQ(a.findFirst(true, 10), -1);
    EXPECT_EQ(a.getNumberOfBitSet(), 0);

    // Growth past the capacity: the set bits left beyond the old size in its byte are cleared.
    QvBoolArray b(8, true);
    b.resize(5, false);
    b.resize(30, false);
    EXPECT_EQ(b.getNumberOfBitSet(), 5);
    EXPECT_EQ(b.findFirst(false), 5);
    b.resize(3000, true);
    // Five bits remain from the first size and 3000 - 30 = 2970 came in set, which leaves 5 to 29
    // as the clear run that the next two checks mark out.
    EXPECT_EQ(b.getNumberOfBitSet(), 5 + 2970);
    EXPECT_EQ(b.findFirst(true, 5), 30);
    EXPECT_EQ(b.findLast(false), 29);
}

// The largest size: eight bits per byte of storage pass INT_MAX there (256 MiB).
TEST(QvBoolArrayResize, TheLargestSizeGrowsAndCopiesWhole)
{
    constexpr int largest = std::numeric_limits<int>::max();
    // Nine clear bits end inside the second byte, so the growth has to start filling in the middle
    // of a byte: index 8 stays clear and 9 is the first new bit.
    QvBoolArray a(9, false);
    a.resize(largest, true);
    EXPECT_FALSE(a.get(8));
    EXPECT_TRUE(a.get(9));
    EXPECT_TRUE(a.get(largest - 1));
    // Both arrays are alive at once from here on, so the test needs twice the storage of one.
    QvBoolArray b;
    b.copy(a, false);
    EXPECT_EQ(b.size(), largest);
    EXPECT_TRUE(b.get(largest - 1));
    // The backward scan crosses the entire array before it meets the last of the nine clear bits.
    EXPECT_EQ(b.findLast(false), 8);
}

TEST(QvBoolArraySingleBits, ChangesAndAutoResize)
{
    QvBoolArray a(10, false);
    a.set(3);
    // Toggling a clear bit sets it, and the second toggle of 3 undoes the set above, so only 9
    // remains.
    a.toggle(9);
    a.toggle(3);
    a.set(8);
    a.clear(8);
    EXPECT_EQ(toBits(a), "0000000001");
    // The mask is relative to the byte that holds the bit: index 9 is bit 1 of the second byte,
    // hence 2, not 1 << 9.
    EXPECT_EQ(a.getAsMask(9), 1 << 1);
    EXPECT_EQ(a.getAsMask(8), 0);
    // Reading at or past the size gives false and does not grow the array, unlike the AutoResize
    // calls below.
    EXPECT_FALSE(a[10]);
    EXPECT_FALSE(a.get(1000));

    a.toggleAutoResize(12);
    EXPECT_EQ(toBits(a), "0000000001001");
    // Clearing a bit past the end still grows the array, here to 15 bits, although the new bit is
    // clear like those around it.
    a.clearAutoResize(14);
    EXPECT_EQ(toBits(a), "000000000100100");
    a.setAutoResize(2);
    EXPECT_EQ(toBits(a), "001000000100100");
}

TEST(QvBoolArrayRanges, SetAndClearRuns)
{
    QvBoolArray a(16, true);
    // The arguments are a start and a count, not a start and an end: this clears indices 8 to 15.
    a.clear(8, 8);
    EXPECT_EQ(toBits(a), "1111111100000000");
    QvBoolArray b(16, false);
    b.set(8, 8);
    EXPECT_EQ(toBits(b), "0000000011111111");

    QvBoolArray c;
    // A count below one is treated as one, so this sets bit 5 and grows the array to six bits.
    c.set(5, 0);
    EXPECT_EQ(toBits(c), "000001");
    c.set(-1, 3);
    EXPECT_EQ(toBits(c), "000001");
    // A negative start makes the call do nothing, even though a run of 30 from -4 would reach
    // valid indices.
    c.clear(-4, 30);
    EXPECT_EQ(toBits(c), "000001");
    // The run covers 3 to 16, so the size becomes 17.
    c.set(3, 14);
    EXPECT_EQ(toBits(c), "00011111111111111");
    c.clear(1, 3);
    EXPECT_EQ(toBits(c), "00001111111111111");
    // The count of -2 is taken as one. Clearing index 20 grows the array to 21 bits, with 17 to 20
    // clear.
    c.clear(20, -2);
    EXPECT_EQ(toBits(c), "000011111111111110000");
}

TEST(QvBoolArrayRanges, IndexLists)
{
    QvBoolArray a(4, false);
    const int list[] = {-3, 9, 2};
    // The negative entry is skipped and 9, the largest, decides the new size of 10.
    a.set(3, list);
    EXPECT_EQ(toBits(a), "0010000001");
    // Only the first two entries, -3 and 9, are read, so bit 2 stays set.
    a.clear(2, list);
    EXPECT_EQ(toBits(a), "0010000000");
    const int negatives[] = {-1, -2};
    // A list of negative indices only, like a count of zero, leaves both size and bits alone.
    a.set(2, negatives);
    a.set(0, list);
    EXPECT_EQ(a.size(), 10);
    a.set(QvArray<int>{0, 11});
    EXPECT_EQ(toBits(a), "101000000001");
    a.clear(3, list + 0);
    EXPECT_EQ(toBits(a), "100000000001");
}

TEST(QvBoolArrayRanges, ModifiedIndicesChangeWholeBytesWithinTheSize)
{
    QvBoolArray a(20, false);
    // Each index stands for the whole byte that holds it: 3 covers 0 to 7, and 17 covers 16 to 23,
    // cut off at the last valid index, 19.
    a.setAllModifiedIndices(QvArray<int>{3, 17});
    EXPECT_EQ(toBits(a), "11111111000000001111");
    a.clearAllModifiedIndices(QvArray<int>{19});
    EXPECT_EQ(toBits(a), "11111111000000000000");
    a.setAllModifiedIndices(QvArray<int>{9});
    a.clearAllModifiedIndices(QvArray<int>{0});
    EXPECT_EQ(toBits(a), "00000000111111110000");
}

TEST(QvBoolArrayWhole, SetClearAndInverse)
{
    QvBoolArray a = fromBits("10110");
    a.inverse();
    EXPECT_EQ(toBits(a), "01001");
    a.toggleAll();
    EXPECT_EQ(toBits(a), "10110");
    a.setAll();
    EXPECT_EQ(toBits(a), "11111");
    a.clearAll();
    EXPECT_EQ(toBits(a), "00000");
}

// One pair of operands and the expected result of each operation, as bit strings. The lengths
// matter as much as the bits: merged and toggled are as long as the longer operand, intersected as
// the shorter one, and cleared keeps the length of a. With 1100 and 1010 the results are 1110,
// 0110, 1000 and 0100.
struct CombineCase {
    // Becomes part of the generated test name, so it must be unique among the cases and use only
    // letters and digits.
    const char* name;
    const char* a;
    const char* b;
    const char* merged;
    const char* toggled;
    const char* intersected;
    const char* cleared;
};

class QvBoolArrayAlgebra : public ::testing::TestWithParam<CombineCase> {};

TEST_P(QvBoolArrayAlgebra, LengthRulesAndBits)
{
    const CombineCase& c = GetParam();
    const QvBoolArray b = fromBits(c.b);
    // Each operation changes its array in place, so each one starts from a fresh array built from
    // c.a.
    QvBoolArray merged = fromBits(c.a);
    merged.merge(b);
    EXPECT_EQ(toBits(merged), c.merged);
    QvBoolArray setFrom = fromBits(c.a);
    // set with an array argument must give the same result as merge, so it shares the expected
    // string.
    setFrom.set(b);
    EXPECT_EQ(toBits(setFrom), c.merged);
    QvBoolArray toggled = fromBits(c.a);
    toggled.toggle(b);
    EXPECT_EQ(toBits(toggled), c.toggled);
    QvBoolArray intersected = fromBits(c.a);
    intersected.inter(b);
    EXPECT_EQ(toBits(intersected), c.intersected);
    QvBoolArray cleared = fromBits(c.a);
    cleared.clear(b);
    EXPECT_EQ(toBits(cleared), c.cleared);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QvBoolArrayAlgebra,
    ::testing::Values(CombineCase{"OtherLonger", "101000110101", "11000000000011111111", "11100011010111111111",
                                  "01100011010111111111", "100000000000", "001000110101"},
                      CombineCase{"OtherShorter", "11000000000011111111", "101000110101", "11100011010111111111",
                                  "01100011010111111111", "100000000000", "01000000000011111111"},
                      CombineCase{"SameSize", "1100", "1010", "1110", "0110", "1000", "0100"},
                      CombineCase{"WholeBytes", "1111111100000000", "11110000", "1111111100000000", "0000111100000000",
                                  "11110000", "0000111100000000"},
                      CombineCase{"OtherEmpty", "101", "", "101", "101", "", "101"},
                      CombineCase{"ThisEmpty", "", "0110", "0110", "0110", "", ""}),
    [](const ::testing::TestParamInfo<CombineCase>& info) { return info.param.name; });

TEST(QvBoolArrayAlgebraSpecial, MergeSizes12And20)
{
    QvBoolArray a(12, true);
    QvBoolArray b(20, false);
    b.set(14);
    b.set(19);
    a.merge(b);
    // Twelve ones from a, then bits 12 to 19 of b, where only 14 and 19 are set.
    EXPECT_EQ(toBits(a), "11111111111100100001");

    QvBoolArray c(20, true);
    c.inter(QvBoolArray(12, true));
    EXPECT_EQ(c.size(), 12);
    EXPECT_EQ(c.getNumberOfBitSet(), 12);
}

// Bits a shorter array holds beyond its size must not leak into the result.
TEST(QvBoolArrayAlgebraSpecial, StorageBeyondTheShorterSizeIsIgnored)
{
    const QvBoolArray clear12(12, false);
    QvBoolArray a;
    // Growing from 4 to 12 bits exposes indices 4 to 11 of the same block. They hold set bits
    // there and must be cleared before the other array is combined in.
    clearWithSetBitsBeyond(a, 4, 64);
    a.merge(clear12);
    EXPECT_EQ(toBits(a), "000000000000");
    QvBoolArray b;
    clearWithSetBitsBeyond(b, 4, 64);
    b.toggle(clear12);
    EXPECT_EQ(toBits(b), "000000000000");

    QvBoolArray ones4;
    clearWithSetBitsBeyond(ones4, 4, 64);
    QvBoolArray c(12, false);
    // Now the shorter operand is the argument: only its indices 0 to 3 may take part, although the
    // byte that holds them has set bits higher up.
    c.merge(ones4);
    EXPECT_EQ(toBits(c), "000000000000");
    EXPECT_FALSE(QvBoolArray(12, true).hasInter(ones4));
    EXPECT_FALSE(ones4.hasInter(QvBoolArray(12, true)));
    QvBoolArray d(12, true);
    d.clear(ones4);
    EXPECT_EQ(d.getNumberOfBitSet(), 12);
    EXPECT_TRUE(ones4 == QvBoolArray(4, false));
    // ones4 has no set bit within its size, so there is nothing that the other array would have to
    // contain.
    EXPECT_TRUE(QvBoolArray(12, true).bitTest(ones4));
}

// At a byte boundary the byte after the data is the guard: intersecting must leave it intact
// so that a later scan still stops there.
TEST(QvBoolArrayAlgebraSpecial, InterOfWholeBytesKeepsTheGuard)
{
    QvBoolArray a(16, true);
    a.inter(QvBoolArray(16, false));
    EXPECT_EQ(a.findFirst(true), -1);
    EXPECT_EQ(a.findFirst(true, 9), -1);
    QvBoolArray b(16, true);
    // The longer argument must not lengthen the result, and the byte after the 16 bits is still
    // the guard, even though the argument has real data there.
    b.inter(QvBoolArray(24, true));
    EXPECT_EQ(b.size(), 16);
    EXPECT_EQ(b.findFirst(false), -1);
    b.clearAll();
    EXPECT_EQ(b.findFirst(true), -1);
}

TEST(QvBoolArrayCompare, HasInterBitTestAndEquality)
{
    QvBoolArray a(16, false);
    a.set(0, 8);
    QvBoolArray b(16, false);
    b.set(0, 10);
    // b has bits 8 and 9 beyond the run in a, so a does not contain b while b contains a. Sharing
    // a single set bit is enough for hasInter.
    EXPECT_FALSE(a.bitTest(b));
    EXPECT_TRUE(b.bitTest(a));
    EXPECT_TRUE(a.hasInter(b));
    EXPECT_TRUE(a.bitTest(QvBoolArray(40, false)));
    // The nine set bits end at index 8, one short of the last bit of b. The ten in the next check
    // just cover it.
    EXPECT_FALSE(QvBoolArray(9, true).bitTest(b));
    EXPECT_TRUE(QvBoolArray(10, true).bitTest(b));
    EXPECT_FALSE(fromBits("1010").hasInter(fromBits("0101")));

    QvBoolArray c(16, false);
    c.set(0, 8);
    EXPECT_TRUE(a == c);
    c.toggle(15);
    EXPECT_FALSE(a == c);
    // The size is part of the comparison: two arrays of clear bits with different lengths are not
    // equal.
    EXPECT_FALSE(QvBoolArray(16, false) == QvBoolArray(17, false));
    QvBoolArray hidden;
    clearWithSetBitsBeyond(hidden, 13, 40);
    EXPECT_TRUE(hidden == QvBoolArray(13, false));
    EXPECT_TRUE(QvBoolArray(13, false) == hidden);
    EXPECT_FALSE(hidden == QvBoolArray(14, false));
}

TEST(QvBoolArrayInsertErase, InsertShiftsUpAcrossBytes)
{
    QvBoolArray a = fromBits("010");
    a.insert(0, true);
    EXPECT_EQ(toBits(a), "1010");
    // An index equal to the size is rejected, so insert cannot be used to append. A negative index
    // does nothing either.
    a.insert(4, true);
    EXPECT_EQ(toBits(a), "1010");
    a.insert(-1, true);
    EXPECT_EQ(toBits(a), "1010");

    QvBoolArray b = fromBits("1000000110000001");
    // The set bits 0, 7, 8 and 15 become 0, 8, 9 and 16: bit 7 has to carry over into the second
    // byte, and bit 15 into a third that the old size did not use.
    b.insert(7, false);
    EXPECT_EQ(toBits(b), "10000000110000001");
    b.insert(16, true);
    EXPECT_EQ(toBits(b), "100000001100000011");
}

TEST(QvBoolArrayInsertErase, EraseShiftsDownAcrossBytes)
{
    QvBoolArray a = fromBits("10000000110000001");
    // Undoes the insert of the previous test: 8, 9 and 16 move back to 7, 8 and 15, each first bit
    // of a byte passing down into the byte before it.
    a.erase(7);
    EXPECT_EQ(toBits(a), "1000000110000001");
    a.erase(0);
    EXPECT_EQ(toBits(a), "000000110000001");
    // The size is 15 here, so index 15 lies just past the end and the call has no effect, like the
    // negative index after it.
    a.erase(15);
    a.erase(-1);
    EXPECT_EQ(toBits(a), "000000110000001");
    a.erase(14);
    EXPECT_EQ(toBits(a), "00000011000000");
}

TEST(QvBoolArrayScan, StartsAndLimits)
{
    const QvBoolArray a = fromBits("0010000000000001001");
    // The start is inclusive and a negative one counts as 0. In findLast a negative start leaves
    // nothing to scan and gives -1.
    EXPECT_EQ(a.findFirst(true, -7), 2);
    EXPECT_EQ(a.findFirst(true, 3), 15);
    EXPECT_EQ(a.findFirst(true, 16), 18);
    EXPECT_EQ(a.findFirst(true, 19), -1);
    EXPECT_EQ(a.findFirst(false, 2), 3);
    EXPECT_EQ(a.findLast(true, 17), 15);
    EXPECT_EQ(a.findLast(true, 1), -1);
    // A start past the end is brought back to the last index, 18.
    EXPECT_EQ(a.findLast(true, 500), 18);
    EXPECT_EQ(a.findLast(false), 17);
    EXPECT_EQ(a.findLast(false, -1), -1);
    EXPECT_EQ(fromBits("111").findLast(false), -1);

    // Set bits stored beyond the size are never found.
    QvBoolArray hidden;
    clearWithSetBitsBeyond(hidden, 11, 64);
    EXPECT_EQ(hidden.findFirst(true), -1);
    EXPECT_EQ(hidden.findFirst(true, 10), -1);
}

TEST(QvBoolArrayCount, WithinRanges)
{
    const QvBoolArray a(32, true);
    // The end is exclusive: indices 3 to 19 make 17. The range takes part of one byte, a whole one
    // and part of a third.
    EXPECT_EQ(a.getNumberOfBitSetWithin(3, 20), 17);
    EXPECT_EQ(a.getNumberOfBitClearedWithin(3, 20), 0);
    // Both ends lie inside the same byte, so bits have to be left out on either side of it.
    EXPECT_EQ(a.getNumberOfBitSetWithin(9, 14), 5);
    EXPECT_EQ(a.getNumberOfBitSetWithin(8, 16), 8);
    // A range whose end lies before its start is empty and gives 0, not a negative count, for
    // clear bits as well.
    EXPECT_EQ(a.getNumberOfBitSetWithin(20, 3), 0);
    EXPECT_EQ(a.getNumberOfBitClearedWithin(20, 3), 0);
    EXPECT_EQ(a.getNumberOfBitSetWithin(5, 5), 0);

    const QvBoolArray b = fromBits("0110100111");
    // Indices 1 to 8 hold 11010011, five set and three clear.
    EXPECT_EQ(b.getNumberOfBitSetWithin(1, 9), 5);
    EXPECT_EQ(b.getNumberOfBitClearedWithin(1, 9), 3);
}

// Indices at or beyond the size count as clear, however far past the storage the range goes.
TEST(QvBoolArrayCount, WithinRangeBeyondTheSize)
{
    QvBoolArray b;
    clearWithSetBitsBeyond(b, 10, 32);
    b.setAll();
    EXPECT_EQ(b.getNumberOfBitSetWithin(0, 32), 10);
    // Set and cleared add up to the length of the range, not to the size: 32 - 10 = 22, which
    // counts the indices past the end.
    EXPECT_EQ(b.getNumberOfBitClearedWithin(0, 32), 22);
    EXPECT_EQ(b.getNumberOfBitSetWithin(4, 1 << 20), 6);
    EXPECT_EQ(b.getNumberOfBitSetWithin(10, 1 << 20), 0);
    EXPECT_EQ(b.getNumberOfBitSetWithin(50, 60), 0);
    EXPECT_EQ(b.getNumberOfBitClearedWithin(50, 60), 10);
    EXPECT_EQ(QvBoolArray().getNumberOfBitSetWithin(0, 1000), 0);
}

TEST(QvBoolArrayIndexes, ListsOfSetAndClearIndices)
{
    const QvBoolArray a = fromBits("0100000001100");
    // Sixteen old entries are more than either answer needs, so leftovers at the end of the list
    // would make the comparison fail.
    QvArray<int> out{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(a.getIndexesSet(out));
    EXPECT_EQ(out, (QvArray<int>{1, 9, 10}));
    EXPECT_TRUE(a.getIndexesCleared(out));
    EXPECT_EQ(out, (QvArray<int>{0, 2, 3, 4, 5, 6, 7, 8, 11, 12}));
    // The return value tells whether an index was found. With none, the list left over from the
    // call before must be emptied.
    EXPECT_FALSE(QvBoolArray(9, true).getIndexesCleared(out));
    EXPECT_TRUE(out.empty());
    out = {1};
    QvBoolArray hidden;
    clearWithSetBitsBeyond(hidden, 9, 40);
    EXPECT_FALSE(hidden.getIndexesSet(out));
    EXPECT_TRUE(out.empty());
}

// The plug-in's own copy of the class, driven through its exported symbols.
TEST(QvBoolArrayExport, PluginBuildsAndScansArrays)
{
    // The symbols are mangled C++ names. Each member function is called as a plain function whose
    // first argument is the object, and references are passed as pointers, so these signatures
    // must agree with the class and with the calling convention of the platform.
    PluginLoader plugin;
    auto construct = reinterpret_cast<void (*)(QvBoolArray*, int, bool)>(plugin.symbol("_ZN11QvBoolArrayC1Eib"));
    auto destroy = reinterpret_cast<void (*)(QvBoolArray*)>(plugin.symbol("_ZN11QvBoolArrayD1Ev"));
    auto merge =
        reinterpret_cast<void (*)(QvBoolArray*, const QvBoolArray*)>(plugin.symbol("_ZN11QvBoolArray5mergeERKS_"));
    auto findFirst =
        reinterpret_cast<int (*)(const QvBoolArray*, bool, int)>(plugin.symbol("_ZNK11QvBoolArray9findFirstEbi"));
    auto count = reinterpret_cast<int (*)(const QvBoolArray*)>(plugin.symbol("_ZNK11QvBoolArray17getNumberOfBitSetEv"));
    // Ends the test before the first call through a pointer if one of the symbols was not found.
    ASSERT_TRUE(construct && destroy && merge && findFirst && count);
    // Raw memory with the right size and alignment, so that the plug-in's constructor builds the
    // object instead of the one linked into this program.
    alignas(QvBoolArray) unsigned char storage[sizeof(QvBoolArray)];
    auto* a = reinterpret_cast<QvBoolArray*>(storage);
    construct(a, 20, false);
    // This array is built by the test's own copy of the class and read by the plug-in's merge, so
    // both must agree on the layout.
    const QvBoolArray other = fromBits("0000000000001");
    merge(a, &other);
    EXPECT_EQ(findFirst(a, true, 3), 12);
    EXPECT_EQ(count(a), 1);
    // The compiler does not destroy an object built by hand in raw memory, so the destructor is
    // called explicitly.
    destroy(a);
    EXPECT_NE(plugin.symbol("_ZN11QvBoolArray14numberOfBitSetE"), nullptr);
    EXPECT_NE(plugin.symbol("_ZNK11QvBoolArray13getIndexesSetER7QvArrayIiE"), nullptr);
}

namespace {

// The state a randomised run keeps: an array and the model of its bits.
struct Subject {
    QvBoolArray array;
    Model model;
};

::testing::AssertionResult matchesModel(const QvBoolArray& a, const Model& m)
{
    const int n = static_cast<int>(m.size());
    if (a.size() != n)
        return ::testing::AssertionFailure() << "size " << a.size() << " instead of " << n;
    // Nine indices past the end reach beyond the last byte in use, where get and operator[] must
    // still answer false.
    for (int i = 0; i < n + 9; ++i) {
        const bool expected = i < n && m[i];
        if (a.get(i) != expected || a[i] != expected)
            return ::testing::AssertionFailure() << "get(" << i << ")";
        // These two are asked only for indices below the size. The test on i comes first so that
        // neither is called with a larger one.
        if (i < n && (a.getNoSizeTest(i) != expected || (a.getAsMask(i) != 0) != expected))
            return ::testing::AssertionFailure() << "getNoSizeTest or getAsMask(" << i << ")";
    }

    // The extra element at n ends the chains: it holds -1, so the loop can read i + 1 for the last
    // bit, and an empty model still has an entry 0. prefix[i] is the number of set bits below i.
    std::vector<int> nextSet(n + 1, -1), nextClear(n + 1, -1), prefix(n + 1, 0);
    // Runs downwards because each entry builds on the one above it. For 0110 nextSet becomes 1, 1,
    // 2, -1, -1 and nextClear 0, 3, 3, 3, -1.
    for (int i = n - 1; i >= 0; --i) {
        nextSet[i] = m[i] ? i : nextSet[i + 1];
        nextClear[i] = m[i] ? nextClear[i + 1] : i;
    }
    std::vector<int> lastSet(n, -1), lastClear(n, -1);
    for (int i = 0; i < n; ++i) {
        // The mirror image, built upwards: the nearest set index at or below i. For 0110 lastSet
        // is -1, 1, 2, 2.
        lastSet[i] = m[i] ? i : (i > 0 ? lastSet[i - 1] : -1);
        lastClear[i] = !m[i] ? i : (i > 0 ? lastClear[i - 1] : -1);
        prefix[i + 1] = prefix[i] + m[i];
    }
    for (int start = -3; start <= n + 3; ++start) {
        const int from = std::max(start, 0);
        const int firstSet = start >= n ? -1 : nextSet[from];
        const int firstClear = start >= n ? -1 : nextClear[from];
        if (a.findFirst(true, start) != firstSet || a.findFirst(false, start) != firstClear)
            return ::testing::AssertionFailure() << "findFirst from " << start;
        const int to = std::min(start, n - 1);
        // to is -1 when the model is empty or the start is negative, so those cases must be
        // settled before the vector is indexed.
        const int lastS = start < 0 || n == 0 ? -1 : lastSet[to];
        const int lastC = start < 0 || n == 0 ? -1 : lastClear[to];
        if (a.findLast(true, start) != lastS || a.findLast(false, start) != lastC)
            return ::testing::AssertionFailure() << "findLast from " << start;
    }
    if (a.findFirst(true) != nextSet[0] || a.findFirst(false) != nextClear[0] ||
        a.findLast(true) != (n ? lastSet[n - 1] : -1) || a.findLast(false) != (n ? lastClear[n - 1] : -1))
        return ::testing::AssertionFailure() << "findFirst or findLast without start";

    if (a.getNumberOfBitSet() != prefix[n] || a.getNumberOfBitCleared() != n - prefix[n])
        return ::testing::AssertionFailure() << "counts";
    for (int i = 0; i <= n + 2; ++i) {
        // The ends cover reversed and empty ranges, short ones, lengths around one and two bytes,
        // the exact size and a point past it.
        for (int j : {i - 1, i, i + 1, i + 3, i + 7, i + 8, i + 9, i + 16, i + 17, n, n + 9}) {
            // Clamping both ends to n makes indices past the size add no set bits. They still
            // count as clear through j - i: for 0110 with i = 1 and j = 8 this gives 2 set and 7 -
            // 2 = 5 clear.
            const int set = j > i ? prefix[std::min(j, n)] - prefix[std::min(i, n)] : 0;
            const int cleared = j > i ? (j - i) - set : 0;
            if (a.getNumberOfBitSetWithin(i, j) != set || a.getNumberOfBitClearedWithin(i, j) != cleared)
                return ::testing::AssertionFailure() << "counts within " << i << " .. " << j;
        }
    }

    // The lists start with an index that cannot occur, so entries kept from before the call would
    // show up.
    QvArray<int> set{-1}, cleared{-1, -1};
    std::vector<int> expectedSet, expectedCleared;
    for (int i = 0; i < n; ++i)
        (m[i] ? expectedSet : expectedCleared).push_back(i);
    if (a.getIndexesSet(set) != !expectedSet.empty() || set != expectedSet ||
        a.getIndexesCleared(cleared) != !expectedCleared.empty() || cleared != expectedCleared)
        return ::testing::AssertionFailure() << "index lists";
    // One byte more than the full bytes: 10 bits need 2, and 16 bits need 3, the third being the
    // guard.
    if (a.getDynMemoryUsed() != n / 8 + 1)
        return ::testing::AssertionFailure() << "memory used";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pairMatchesModel(const Subject& x, const Subject& y)
{
    const Model& a = x.model;
    const Model& b = y.model;
    const size_t shorter = std::min(a.size(), b.size());
    bool inter = false;
    for (size_t k = 0; k < shorter; ++k)
        inter = inter || (a[k] && b[k]);
    // True when each set bit of small is also set in big. A set bit past the end of big fails,
    // while clear bits there do not matter, so the lengths alone decide nothing.
    auto covers = [](const Model& big, const Model& small) {
        for (size_t k = 0; k < small.size(); ++k) {
            if (small[k] && (k >= big.size() || !big[k]))
                return false;
        }
        return true;
    };
    // Asked both ways round, because either operand may be the shorter one but the answer must be
    // the same.
    if (x.array.hasInter(y.array) != inter || y.array.hasInter(x.array) != inter)
        return ::testing::AssertionFailure() << "hasInter";
    if (x.array.bitTest(y.array) != covers(a, b) || y.array.bitTest(x.array) != covers(b, a))
        return ::testing::AssertionFailure() << "bitTest";
    // The vector comparison includes the length, which is the rule expected of the arrays.
    // Comparing an array with itself covers the case of shared storage.
    if ((x.array == y.array) != (a == b) || !(x.array == x.array))
        return ::testing::AssertionFailure() << "operator==";
    return ::testing::AssertionSuccess();
}

// States the rule for runs in terms of the model: a negative start does nothing, a count below one
// means one, and the model grows even when the value is false. On an empty model, i = 5 and n = 0
// give six bits with only the last one changed.
void setModelRange(Model& m, int i, int n, bool value)
{
    if (i < 0)
        return;
    n = std::max(n, 1);
    if (i + n > static_cast<int>(m.size()))
        m.resize(i + n, false);
    std::fill(m.begin() + i, m.begin() + i + n, value);
}

void setModelList(Model& m, const std::vector<int>& list, bool value)
{
    if (list.empty())
        return;
    const int largest = *std::max_element(list.begin(), list.end());
    // With negative entries only, largest + 1 is at most 0 and the condition is false, so the size
    // stays.
    if (static_cast<int>(m.size()) <= largest)
        m.resize(largest + 1, false);
    for (int index : list) {
        if (index >= 0)
            m[index] = value;
    }
}

// The result has the longer size, and a missing bit of the shorter model counts as false. op sees
// the two bits in the order a, b.
template <class Op>
Model combineModels(const Model& a, const Model& b, Op op)
{
    Model out(std::max(a.size(), b.size()));
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = op(k < a.size() && a[k], k < b.size() && b[k]);
    return out;
}

// Applies one random operation to x (with y as the other operand) and to their models.
// Returns the name of the operation.
const char* randomStep(std::mt19937& rng, Subject& x, Subject& y)
{
    // Both bounds are inclusive and lo must not exceed hi, which is why the cases that draw from 0
    // to n - 1 leave early when n is 0.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto coin = [&] { return uniform(0, 1) == 1; };
    Model& m = x.model;
    QvBoolArray& a = x.array;
    // Size before the operation. The cases below use it to decide what the model has to do, so it
    // must be read before the array changes.
    const int n = a.size();
    // Self-operations with a small probability: the other operand is the array itself.
    Subject& other = uniform(0, 15) == 0 ? x : y;

    // Brings a large array back to at most 100 bits before anything else is tried, which bounds
    // the work of matchesModel, whose loops run over the whole size after each step.
    if (n > 400) {
        const int to = uniform(0, 100);
        const bool value = coin();
        a.resize(to, value);
        m.resize(to, value);
        return "resize down";
    }
    auto randomList = [&](int lo, int hi) {
        // Up to five entries, possibly none, unsorted and with repeats, as the list operations
        // have to accept them.
        std::vector<int> list(uniform(0, 5));
        for (int& index : list)
            index = uniform(lo, hi);
        return list;
    };

    // Several labels on one case make it more likely: a single bit change has 3 chances in 34. Of
    // the numbers drawn only 33 reaches the default.
    switch (uniform(0, 33)) {
    case 0:
    case 1:
    case 2: {
        if (n == 0)
            return "nothing";
        const int i = uniform(0, n - 1);
        const int kind = uniform(0, 2);
        if (kind == 0) {
            a.set(i);
            m[i] = true;
        } else if (kind == 1) {
            a.clear(i);
            m[i] = false;
        } else {
            a.toggle(i);
            m[i] = !m[i];
        }
        return "single bit";
    }
    case 3:
    case 4: {
        const int i = uniform(0, n + 20);
        // The model does not grow by itself, so it is lengthened before m[i] is touched. The array
        // call does its own growing.
        if (i >= n)
            m.resize(i + 1, false);
        const int kind = uniform(0, 2);
        if (kind == 0) {
            a.setAutoResize(i);
            m[i] = true;
        } else if (kind == 1) {
            a.clearAutoResize(i);
            m[i] = false;
        } else {
            a.toggleAutoResize(i);
            m[i] = !m[i];
        }
        return "auto-resize bit";
    }
    case 5:
    case 6: {
        const int i = uniform(-2, n + 20);
        const int count = uniform(-2, 20);
        const bool value = coin();
        value ? a.set(i, count) : a.clear(i, count);
        setModelRange(m, i, count, value);
        return "range";
    }
    case 7:
    case 8: {
        const std::vector<int> list = randomList(-3, n + 20);
        const bool value = coin();
        value ? a.set(static_cast<int>(list.size()), list.data()) : a.clear(static_cast<int>(list.size()), list.data());
        setModelList(m, list, value);
        return "index list";
    }
    case 9: {
        const std::vector<int> list = randomList(-3, n + 20);
        a.set(QvArray<int>(list.begin(), list.end()));
        setModelList(m, list, true);
        return "index array";
    }
    case 10:
    case 11: {
        if (n == 0)
            return "nothing";
        // Only existing indices are drawn here, unlike the lists above, which also reach below 0
        // and past the end.
        const std::vector<int> list = randomList(0, n - 1);
        const bool value = coin();
        const QvArray<int> indices(list.begin(), list.end());
        value ? a.setAllModifiedIndices(indices) : a.clearAllModifiedIndices(indices);
        for (int index : list) {
            // index & ~7 is the first index of the byte. For index 17 and size 20 the loop changes
            // 16 to 19.
            for (int k = index & ~7; k < std::min((index & ~7) + 8, n); ++k)
                m[k] = value;
        }
        return "modified indices";
    }
    case 12: {
        const int kind = uniform(0, 3);
        if (kind == 0)
            a.setAll();
        else if (kind == 1)
            a.clearAll();
        else if (kind == 2)
            a.inverse();
        else
            a.toggleAll();
        for (size_t k = 0; k < m.size(); ++k)
            m[k] = kind == 0 ? true : kind == 1 ? false : !m[k];
        return "whole array";
    }
    case 13:
    case 14: {
        // The result is worked out before either side changes, because other may be the very same
        // array.
        const Model result =
            other.model.empty() ? m : combineModels(m, other.model, [](bool p, bool q) { return p || q; });
        coin() ? a.merge(other.array) : a.set(other.array);
        m = result;
        return "merge";
    }
    case 15:
    case 16: {
        // When other is x itself, each bit differs from nothing and the expected result is a fully
        // clear array of the same size.
        const Model result =
            other.model.empty() ? m : combineModels(m, other.model, [](bool p, bool q) { return p != q; });
        a.toggle(other.array);
        m = result;
        return "toggle with other";
    }
    case 17: {
        Model result = m;
        if (!m.empty()) {
            // The result takes the shorter size, and only then are the bits combined, so neither
            // model is read past its end.
            result.resize(std::min(m.size(), other.model.size()));
            for (size_t k = 0; k < result.size(); ++k)
                result[k] = m[k] && other.model[k];
        }
        a.inter(other.array);
        m = result;
        return "inter";
    }
    case 18: {
        Model result = m;
        for (size_t k = 0; k < std::min(m.size(), other.model.size()); ++k)
            result[k] = m[k] && !other.model[k];
        a.clear(other.array);
        m = result;
        return "clear with other";
    }
    case 19:
    case 20: {
        // -1, n and n + 1 are drawn too. The array must ignore them, so the model is changed only
        // for 0 to n - 1.
        const int i = uniform(-1, n + 1);
        const bool value = coin();
        a.insert(i, value);
        if (i >= 0 && i < n)
            m.insert(m.begin() + i, value);
        return "insert";
    }
    case 21:
    case 22: {
        const int i = uniform(-1, n + 1);
        a.erase(i);
        if (i >= 0 && i < n)
            m.erase(m.begin() + i);
        return "erase";
    }
    case 23:
    case 24: {
        // One branch mostly grows the array by up to 40 bits, the other only keeps or shortens it,
        // so both directions come up often.
        const int to = coin() ? uniform(0, n + 40) : uniform(0, n);
        const bool value = coin();
        a.resize(to, value);
        m.resize(to, value);
        return "resize";
    }
    case 25: {
        const int to = uniform(0, 200);
        const bool value = coin();
        a.assign(to, value);
        m.assign(to, value);
        return "assign value";
    }
    case 26: {
        const int to = uniform(0, 200);
        // Rounded up to whole bytes: 9 bits need 2. The bits of the last byte past the size are
        // random as well and must stay invisible.
        std::vector<char> bytes((to + 7) / 8);
        for (char& byte : bytes)
            byte = static_cast<char>(uniform(0, 255));
        a.assign(to, bytes.data());
        m.resize(to);
        for (int k = 0; k < to; ++k)
            m[k] = ((static_cast<unsigned char>(bytes[k / 8]) >> (k % 8)) & 1) != 0;
        return "assign bytes";
    }
    case 27: {
        if (coin()) {
            const std::vector<int> list = randomList(-3, n + 20);
            // Without a size the listed bits are added to the present content, so the model is
            // handled like a plain set with a list.
            a.assign(static_cast<int>(list.size()), list.data(), -1);
            setModelList(m, list, true);
            return "assign list onto content";
        }
        // At least one bit, so that 0 to to - 1 is a valid range to draw from. With an explicit
        // size each listed index has to lie inside it.
        const int to = uniform(1, 150);
        const std::vector<int> list = randomList(0, to - 1);
        a.assign(static_cast<int>(list.size()), list.data(), to);
        m.assign(to, false);
        for (int index : list)
            m[index] = true;
        return "assign list";
    }
    case 28: {
        // The second argument is random while the model ignores it: it must not change any bit
        // within the size.
        a.copy(other.array, coin());
        m = Model(other.model);
        return "copy";
    }
    case 29: {
        const QvBoolArray result = (a = other.array);
        m = Model(other.model);
        EXPECT_TRUE(result == a);
        return "assignment";
    }
    case 30: {
        // The copy is built on its own and swapped in, and the old storage goes away with fresh at
        // the end of the case.
        QvBoolArray fresh(other.array);
        a.swap(fresh);
        m = Model(other.model);
        return "copy construction";
    }
    case 31: {
        // This takes y, not other, and swaps the models along with the arrays so that each Subject
        // still belongs together.
        x.array.swap(y.array);
        x.model.swap(y.model);
        return "swap";
    }
    case 32: {
        coin() ? a.freeData() : a.clearArray();
        m.clear();
        return "free";
    }
    default: {
        const int to = uniform(0, 300);
        const bool value = coin();
        QvBoolArray fresh(to, value);
        a.swap(fresh);
        m.assign(to, value);
        return "construct filled";
    }
    }
}

} // namespace

// Long mixed sequences on two arrays, each compared with its model after every step: sizes
// cross byte boundaries and grow past the capacity, and the storage beyond the size is left in
// whatever state the operations leave it.
TEST(QvBoolArrayRandomised, MatchesVectorModelOverMixedOperations)
{
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // The seed fixes the sequence of draws, so the seed, step and operation in a failure
        // message are enough to repeat the run with the same standard library.
        std::mt19937 rng(seed);
        Subject x, y;
        for (int step = 0; step < 250; ++step) {
            // Two steps in three change x. The first Subject passed is the one that is changed,
            // the second serves as operand.
            const bool onX = std::uniform_int_distribution<int>(0, 2)(rng) != 0;
            const char* operation = onX ? randomStep(rng, x, y) : randomStep(rng, y, x);
            ASSERT_TRUE(matchesModel(x.array, x.model))
                << "seed " << seed << " step " << step << " after " << operation;
            // The second array is checked as well: an operand must come out unchanged, and a swap
            // changes both.
            ASSERT_TRUE(matchesModel(y.array, y.model))
                << "seed " << seed << " step " << step << " after " << operation;
            ASSERT_TRUE(pairMatchesModel(x, y)) << "seed " << seed << " step " << step << " after " << operation;
        }
    }
}

#if QV_ASSERTS_ACTIVE
// An index the caller should have kept inside the storage stops the program with the broken
// rule instead of writing past the bits.
TEST(QvBoolArrayDeathTest, IndicesOutsideTheStorageStopTheProgram)
{
    // Eight bits fill one byte exactly, so index 8 already belongs to the byte after the data.
    QvBoolArray bits(8, false);
    EXPECT_DEATH(bits.set(8), "precondition failed: QvBoolArray::set: index outside the storage");
    // A negative index breaks the precondition, whereas an index past the size is a valid question
    // that get answers with false.
    EXPECT_DEATH(bits.get(-1), "precondition failed: QvBoolArray::get: negative index");
    // With a size of 5 the valid indices are 0 to 4, so the second entry is the first value out of
    // range.
    const int list[] = {0, 5};
    EXPECT_DEATH(bits.assign(2, list, 5), "a listed index lies outside 0 .. n-1");
}
#endif
