// QvBoolArray: a growable array of bits with set algebra, table-driven scans and counts.
//
// Bit i lives in byte i / 8 at position i mod 8, least significant bit first. The storage is
// exactly (bits + 7) / 8 bytes with a guard byte holding 1 on each side, so a forward or
// backward scan for a set or a clear bit always stops without a bounds test. An empty array
// points into the static `emptyArray`, whose two bytes are the guards.
//
// Bits of the last partial byte beyond the size, and bytes beyond the last used one, are not
// part of the value: they may hold anything, and every query masks them.
//
// Indices are never negative unless an operation says otherwise. Allocation failure propagates.
#pragma once

#include "QvArray.h"

#include <array>
#include <cstddef>
#include <type_traits>

class QvBoolArray {
public:
    QvBoolArray();
    // Precondition for every n below: n >= 0.
    QvBoolArray(int n, bool value);
    QvBoolArray(const QvBoolArray& other);
    ~QvBoolArray();

    // Copies other and returns a copy of the result.
    QvBoolArray operator=(const QvBoolArray& other);
    void swap(QvBoolArray& other);
    // Size and bits of other; the storage beyond the size is filled with fill.
    void copy(const QvBoolArray& other, bool fill);

    void freeData();
    void clearArray();

    int size() const;

    // Bits from the old size up to n take value; a smaller n drops the bits beyond it.
    void resize(int n, bool value);
    void assign(int n, bool value);
    // Precondition: bytes holds (n + 7) / 8 bytes.
    void assign(int n, const char* bytes);
    // n == -1: sets the listed indices on the current content (see set(count, list)).
    // Otherwise the array becomes n clear bits with the listed ones set; precondition: every
    // index lies in 0 .. n-1.
    void assign(int count, const int* list, int n);

    // Counted as size / 8 + 1 bytes, whatever the capacity.
    int getDynMemoryUsed() const;
    int getMemoryUsed() const;

    // Precondition: 0 <= i < capacity x 8 (the size is not tested).
    void set(int i);
    void clear(int i);
    void toggle(int i);

    // Grow to i + 1 bits (new bits clear) when i is beyond the size. Precondition: i >= 0.
    void setAutoResize(int i);
    void clearAutoResize(int i);
    void toggleAutoResize(int i);

    // False for i >= size. Precondition: i >= 0.
    bool get(int i) const;
    bool operator[](int i) const;
    // Precondition: 0 <= i < capacity x 8.
    bool getNoSizeTest(int i) const;
    int getAsMask(int i) const;

    // Bits i .. i+n-1 (n < 1 counts as 1), growing when needed; nothing for a negative i.
    void set(int i, int n);
    void clear(int i, int n);
    // Every listed index that is not negative; grows to the largest index + 1 first.
    void set(int count, const int* list);
    void clear(int count, const int* list);
    void set(const QvArray<int>& list);

    // Whole bytes of the listed indices; the bits beyond the size keep their values.
    // Precondition: every index lies in 0 .. size-1.
    void setAllModifiedIndices(const QvArray<int>& list);
    void clearAllModifiedIndices(const QvArray<int>& list);

    void setAll();
    void clearAll();
    void inverse();
    void toggleAll();

    // OR (XOR) with other; the size becomes the larger one, the longer array's bits beyond the
    // shorter one are kept.
    void set(const QvBoolArray& other);
    void merge(const QvBoolArray& other);
    void toggle(const QvBoolArray& other);
    // AND with other; the size becomes the smaller one (0 when other is empty).
    void inter(const QvBoolArray& other);
    // AND NOT other over the first min(size, other's size) bits; the size stays.
    void clear(const QvBoolArray& other);
    bool hasInter(const QvBoolArray& other) const;
    // Whether every set bit of other is set in this.
    bool bitTest(const QvBoolArray& other) const;
    bool operator==(const QvBoolArray& other) const;

    // For 0 <= i < size only: i .. size-1 move up and bit i becomes value. Otherwise nothing.
    void insert(int i, bool value);
    // For 0 <= i < size only: i+1 .. size-1 move down. The capacity stays.
    void erase(int i);

    // Lowest index >= start (a negative start counts as 0) whose bit is value, or -1.
    int findFirst(bool value, int start) const;
    int findFirst(bool value) const;
    // Highest index <= start whose bit is value, or -1 (also for a negative start).
    int findLast(bool value, int start) const;
    int findLast(bool value) const;

    int getNumberOfBitSet() const;
    int getNumberOfBitCleared() const;
    // Over i .. j-1, 0 when j <= i; indices at or beyond the size count as clear.
    // Precondition: i >= 0.
    int getNumberOfBitSetWithin(int i, int j) const;
    int getNumberOfBitClearedWithin(int i, int j) const;

    // The set (clear) indices below the size in ascending order; false and out emptied when
    // there are none.
    bool getIndexesSet(QvArray<int>& out) const;
    bool getIndexesCleared(QvArray<int>& out) const;

    static int getNumBitsAt1(unsigned char b);
    static int getNumBitsAt0(unsigned char b);
    static int getFirstBitAt1(unsigned char b);
    static int getFirstBitAt0(unsigned char b);
    static int getLastBitAt1(unsigned char b);
    static int getLastBitAt0(unsigned char b);

    using ByteTable = std::array<unsigned char, 256>;

    // Positions are 0-7; 8 stands for "no such bit".
    static constexpr ByteTable numberOfBitSet = [] {
        ByteTable table{};
        for (int b = 0; b < 256; ++b)
            for (int bit = 0; bit < 8; ++bit)
                table[b] = static_cast<unsigned char>(table[b] + ((b >> bit) & 1));
        return table;
    }();
    static constexpr ByteTable first1 = [] {
        ByteTable table{};
        for (int b = 0; b < 256; ++b) {
            int bit = 0;
            while (bit < 8 && ((b >> bit) & 1) == 0)
                ++bit;
            table[b] = static_cast<unsigned char>(bit);
        }
        return table;
    }();
    static constexpr ByteTable last1 = [] {
        ByteTable table{};
        for (int b = 0; b < 256; ++b) {
            int bit = 7;
            while (bit >= 0 && ((b >> bit) & 1) == 0)
                --bit;
            table[b] = static_cast<unsigned char>(bit < 0 ? 8 : bit);
        }
        return table;
    }();
    static constexpr ByteTable first0 = [] {
        ByteTable table{};
        for (int b = 0; b < 256; ++b)
            table[b] = first1[255 - b];
        return table;
    }();
    static constexpr ByteTable last0 = [] {
        ByteTable table{};
        for (int b = 0; b < 256; ++b)
            table[b] = last1[255 - b];
        return table;
    }();

private:
    static unsigned char bitOf(int i) { return static_cast<unsigned char>(1u << (i & 7)); }
    static int bytesFor(int bits) { return static_cast<int>((static_cast<long long>(bits) + 7) / 8); }
    int capacity() const { return static_cast<int>(m_end - m_data); }
    bool fitsInCapacity(int bits) const { return static_cast<long long>(bits) <= 8LL * capacity(); }
    bool inStorage(int i) const { return i >= 0 && i < 8LL * capacity(); }

    // Takes a fresh block of the given number of bytes with its guards and releases the old
    // one; keepBits copies the used bytes over, otherwise the new bytes are undefined.
    void replaceStorage(int bytes, bool keepBits);
    // Bits from .. to-1 take value; to must not exceed capacity x 8.
    void fillBits(int from, int to, bool value);
    // Bits from `from` to the end of the storage.
    void fillToTheEnd(int from, bool value);
    void setRange(int i, int n, bool value);
    void setList(int count, const int* list, bool value);
    void setModifiedBytes(const QvArray<int>& list, unsigned char byte);
    template <class Op>
    void combineGrowing(const QvBoolArray& other, Op op);
    int countSet(int i, int j) const;

    unsigned char* m_data;
    unsigned char* m_end;
    int m_size;

    // The guards of every empty array; never written.
    static const unsigned char emptyArray[2];
};

static_assert(std::is_standard_layout_v<QvBoolArray>);
static_assert(sizeof(QvBoolArray) == 3 * sizeof(void*));
static_assert(QvBoolArray::numberOfBitSet[0xB7] == 6 && QvBoolArray::first1[0] == 8 && QvBoolArray::first0[0xFF] == 8);
static_assert(QvBoolArray::last1[0x40] == 6 && QvBoolArray::last0[0x7F] == 7 && QvBoolArray::first0[0x07] == 3);
