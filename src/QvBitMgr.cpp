// QvBitMgr: wide values scanned a byte at a time through the byte tables of QvBoolArray.
#include "QvBitMgr.h"

#include "QvBoolArray.h"

namespace {

// Answers counts and bit searches on 8-, 16- and 32-bit values by cutting them into bytes and
// looking each byte up in the tables of QvBoolArray. The overload picks the width, which sets both
// how many bytes are scanned and the result when no bit matches. Nothing here keeps state.
template <class U>
constexpr int c_width = 8 * static_cast<int>(sizeof(U));

// Position 0 is the least significant byte: 0x1234 gives 0x34 at 0 and 0x12 at 1. The position
// must stay below sizeof(U), or the shift would reach the width.
template <class U>
unsigned char byteAt(U v, int position)
{
    return static_cast<unsigned char>(v >> (8 * position));
}

template <class U>
int countSet(U v)
{
    int count = 0;
    for (int position = 0; position < static_cast<int>(sizeof(U)); ++position)
        count += QvBoolArray::numberOfBitSet[byteAt(v, position)];
    return count;
}

// From the least significant byte up; a table entry of 8 means the byte has no such bit.
template <class U>
int firstBit(U v, const QvBoolArray::ByteTable& table)
{
    // For 0x0100 and first1, byte 0 gives 8 and is passed over; byte 1 gives 0, so the result is 0
    // + 8 = 8.
    for (int position = 0; position < static_cast<int>(sizeof(U)); ++position) {
        const int entry = table[byteAt(v, position)];
        if (entry < 8)
            return entry + 8 * position;
    }
    return c_width<U>;
}

// Runs from the most significant byte down, so the first hit is the highest. Entries still count
// from the low end of their byte, so the sum is the same as in firstBit.
template <class U>
int lastBit(U v, const QvBoolArray::ByteTable& table)
{
    for (int position = static_cast<int>(sizeof(U)) - 1; position >= 0; --position) {
        const int entry = table[byteAt(v, position)];
        if (entry < 8)
            return entry + 8 * position;
    }
    return c_width<U>;
}

} // namespace

int QvBitMgr::getNumBits1(std::uint8_t v)
{
    return countSet(v);
}
int QvBitMgr::getNumBits1(std::uint16_t v)
{
    return countSet(v);
}
int QvBitMgr::getNumBits1(std::uint32_t v)
{
    return countSet(v);
}
int QvBitMgr::getNumBits0(std::uint8_t v)
{
    return c_width<std::uint8_t> - countSet(v);
}
int QvBitMgr::getNumBits0(std::uint16_t v)
{
    return c_width<std::uint16_t> - countSet(v);
}
int QvBitMgr::getNumBits0(std::uint32_t v)
{
    return c_width<std::uint32_t> - countSet(v);
}

int QvBitMgr::getFirstBit1(std::uint8_t v)
{
    return firstBit(v, QvBoolArray::first1);
}
int QvBitMgr::getFirstBit1(std::uint16_t v)
{
    return firstBit(v, QvBoolArray::first1);
}
int QvBitMgr::getFirstBit1(std::uint32_t v)
{
    return firstBit(v, QvBoolArray::first1);
}
int QvBitMgr::getFirstBit0(std::uint8_t v)
{
    return firstBit(v, QvBoolArray::first0);
}
int QvBitMgr::getFirstBit0(std::uint16_t v)
{
    return firstBit(v, QvBoolArray::first0);
}
int QvBitMgr::getFirstBit0(std::uint32_t v)
{
    return firstBit(v, QvBoolArray::first0);
}

int QvBitMgr::getLastBit1(std::uint8_t v)
{
    return lastBit(v, QvBoolArray::last1);
}
int QvBitMgr::getLastBit1(std::uint16_t v)
{
    return lastBit(v, QvBoolArray::last1);
}
int QvBitMgr::getLastBit1(std::uint32_t v)
{
    return lastBit(v, QvBoolArray::last1);
}
// The width matters most here: 0x00FF gives 15 as 16 bits, while 0xFF as 8 bits has no clear bit
// and gives 8.
int QvBitMgr::getLastBit0(std::uint8_t v)
{
    return lastBit(v, QvBoolArray::last0);
}
int QvBitMgr::getLastBit0(std::uint16_t v)
{
    return lastBit(v, QvBoolArray::last0);
}
int QvBitMgr::getLastBit0(std::uint32_t v)
{
    return lastBit(v, QvBoolArray::last0);
}

int QvBitMgr::getBitOrdering()
{
    return 1;
}
