// QvBoolArray: storage with guard bytes, bit and range changes, set algebra, scans and counts.
#include "QvBoolArray.h"

#include <algorithm>
#include <cstring>

#include "QvAssert.h"

// Stands in for the storage of an array without memory of its own. The two bytes act as front and
// back guard with no data byte between them, so a scan started here stops just as it does in an
// allocated block.
const unsigned char QvBoolArray::emptyArray[2] = {1, 1};

namespace {

// Neither 0x00 nor 0xFF, so a scan for a set bit and a scan for a clear bit both stop on it
// without testing bounds for each byte.
const unsigned char s_guard = 1;

unsigned char fillByte(bool value)
{
    return value ? 0xFF : 0x00;
}

// The bits below position r of a byte (r in 0 .. 8).
unsigned char lowBits(int r)
{
    // The shift is done in unsigned int, so r = 8 gives 256 - 1 = 0xFF and r = 0 gives 0; r = 3
    // gives 0x07.
    return static_cast<unsigned char>((1u << r) - 1u);
}

unsigned char applyMasked(unsigned char byte, unsigned char mask, bool value)
{
    return static_cast<unsigned char>(value ? (byte | mask) : (byte & ~mask));
}

} // namespace

// m_data points at the second shared byte, which makes the capacity zero. The const_cast holds
// only as long as nothing is written through m_data in this state.
QvBoolArray::QvBoolArray() : m_data(const_cast<unsigned char*>(emptyArray + 1)), m_end(m_data), m_size(0)
{
    // The build stops if the two pointers and the size are reordered or padded apart.
    static_assert(offsetof(QvBoolArray, m_data) == 0);
    static_assert(offsetof(QvBoolArray, m_end) == sizeof(void*));
    static_assert(offsetof(QvBoolArray, m_size) == 2 * sizeof(void*));
}

// Delegating first gives assign a valid empty array to work on, and lets the destructor run if the
// allocation throws.
QvBoolArray::QvBoolArray(int n, bool value) : QvBoolArray()
{
    assign(n, value);
}

QvBoolArray::QvBoolArray(const QvBoolArray& other) : QvBoolArray()
{
    copy(other, false);
}

QvBoolArray::~QvBoolArray()
{
    freeData();
}

QvBoolArray QvBoolArray::operator=(const QvBoolArray& other)
{
    copy(other, false);
    return *this;
}

// Only the members change hands. This also works for the shared empty storage, since no pointer
// refers to the object itself.
void QvBoolArray::swap(QvBoolArray& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_end, other.m_end);
    std::swap(m_size, other.m_size);
}

// Moves the array to a new block with a guard byte on each side. Bytes not copied are
// uninitialised, so the caller must fill them. With keepBits, the new block must be large enough
// for the current size. The old block is released only after the allocation and copy, so an
// exception from new leaves the array as it was.
void QvBoolArray::replaceStorage(int bytes, bool keepBits)
{
    unsigned char* block = new unsigned char[static_cast<size_t>(bytes) + 2];
    block[0] = s_guard;
    block[bytes + 1] = s_guard;
    if (keepBits)
        std::memcpy(block + 1, m_data, static_cast<size_t>(bytesFor(m_size)));
    // freeData resets the size to 0, so it is saved here and put back.
    const int size = m_size;
    freeData();
    m_data = block + 1;
    m_end = m_data + bytes;
    m_size = size;
}

void QvBoolArray::freeData()
{
    // Zero capacity means the shared static bytes, which must not be deleted. An owned block
    // starts one byte before m_data, at its front guard.
    if (capacity() > 0)
        delete[](m_data - 1);
    m_data = const_cast<unsigned char*>(emptyArray + 1);
    m_end = m_data;
    m_size = 0;
}

void QvBoolArray::clearArray()
{
    freeData();
}

// Writes the bits from .. to-1 and leaves m_size alone. For from = 3 and to = 13 the first byte
// gets mask 0xF8, the last byte gets 0x1F, and no whole byte lies between them.
void QvBoolArray::fillBits(int from, int to, bool value)
{
    QV_ASSERT(from >= 0 && fitsInCapacity(to), "fillBits: the bits lie outside the storage");
    if (from >= to)
        return;
    const int firstByte = from >> 3;
    const int lastByte = (to - 1) >> 3;
    const unsigned char firstMask = static_cast<unsigned char>(~lowBits(from & 7));
    // Counting from to - 1 makes a range that ends on a byte boundary cover its whole last byte:
    // to = 16 gives lowBits(8) = 0xFF, where to & 7 would give an empty mask.
    const unsigned char lastMask = lowBits(((to - 1) & 7) + 1);
    // Both masks must apply together here; the general path would compute a middle length of -1.
    if (firstByte == lastByte) {
        m_data[firstByte] = applyMasked(m_data[firstByte], firstMask & lastMask, value);
        return;
    }
    m_data[firstByte] = applyMasked(m_data[firstByte], firstMask, value);
    std::memset(m_data + firstByte + 1, fillByte(value), static_cast<size_t>(lastByte - firstByte - 1));
    m_data[lastByte] = applyMasked(m_data[lastByte], lastMask, value);
}

// By whole bytes after the first: 8 x capacity passes INT_MAX at the largest sizes.
void QvBoolArray::fillToTheEnd(int from, bool value)
{
    const int whole = bytesFor(from);
    // On a byte boundary there is no partial byte, and when from is at the very end of the storage
    // this index would be the back guard.
    if (from & 7)
        m_data[from >> 3] = applyMasked(m_data[from >> 3], static_cast<unsigned char>(~lowBits(from & 7)), value);
    std::memset(m_data + whole, fillByte(value), static_cast<size_t>(capacity() - whole));
}

// Storage is replaced only when too small, so a larger block is kept. Copying an array onto itself
// moves nothing but still sets the spare bits after the size to fill.
void QvBoolArray::copy(const QvBoolArray& other, bool fill)
{
    if (this != &other) {
        if (!fitsInCapacity(other.m_size))
            replaceStorage(bytesFor(other.m_size), false);
        std::memcpy(m_data, other.m_data, static_cast<size_t>(bytesFor(other.m_size)));
        m_size = other.m_size;
    }
    fillToTheEnd(m_size, fill);
}

// Bits past the old size may hold anything, so growth has to write them explicitly. New storage
// gets exactly the bytes needed, which means that growing bit by bit reallocates again and again.
void QvBoolArray::resize(int n, bool value)
{
    QV_ASSERT(n >= 0, "QvBoolArray::resize: negative size");
    const int oldSize = m_size;
    if (!fitsInCapacity(n)) {
        replaceStorage(bytesFor(n), true);
        fillToTheEnd(oldSize, value);
    } else {
        // Does nothing when shrinking. Growing from 10 to 20 in place fills bits 10 .. 19, then
        // the bytes from 3 on; bits 20 .. 23 keep their old values.
        fillBits(oldSize, n, value);
        std::memset(m_data + bytesFor(n), fillByte(value), static_cast<size_t>(capacity() - bytesFor(n)));
    }
    m_size = n;
}

// Fills the whole capacity, so the spare bits after n also hold value. The old bits are not
// carried over, as all of them are overwritten.
void QvBoolArray::assign(int n, bool value)
{
    QV_ASSERT(n >= 0, "QvBoolArray::assign: negative size");
    if (!fitsInCapacity(n))
        replaceStorage(bytesFor(n), false);
    std::memset(m_data, fillByte(value), static_cast<size_t>(capacity()));
    m_size = n;
}

// Copies whole bytes: n = 10 reads two bytes, and the upper six bits of the second land past the
// size as they are.
void QvBoolArray::assign(int n, const char* bytes)
{
    QV_ASSERT(n >= 0, "QvBoolArray::assign: negative size");
    QV_ASSERT(n == 0 || bytes, "QvBoolArray::assign: no bytes to read the bits from");
    if (!fitsInCapacity(n))
        replaceStorage(bytesFor(n), false);
    // No bytes to read for n == 0, where a null pointer is a fair argument.
    if (n > 0)
        std::memcpy(m_data, bytes, static_cast<size_t>(bytesFor(n)));
    m_size = n;
}

void QvBoolArray::assign(int count, const int* list, int n)
{
    // With n = -1 the listed bits are added to the present ones, and the array grows if the list
    // needs it. Any other n discards the old contents and fixes the size.
    if (n == -1) {
        set(count, list);
        return;
    }
    assign(n, false);
    for (int k = 0; k < count; ++k) {
        QV_ASSERT(list[k] >= 0 && list[k] < n, "QvBoolArray::assign: a listed index lies outside 0 .. n-1");
        set(list[k]);
    }
}

int QvBoolArray::getDynMemoryUsed() const
{
    // Follows the size, not the capacity: 16 and 17 bits both give 3.
    return m_size / 8 + 1;
}

int QvBoolArray::getMemoryUsed() const
{
    return getDynMemoryUsed();
}

int QvBoolArray::size() const
{
    return m_size;
}

// The index is checked against the storage, not the size. A bit set past the size is not part of
// the array's value, and the size does not grow.
void QvBoolArray::set(int i)
{
    QV_ASSERT(inStorage(i), "QvBoolArray::set: index outside the storage");
    m_data[i >> 3] |= bitOf(i);
}

void QvBoolArray::clear(int i)
{
    QV_ASSERT(inStorage(i), "QvBoolArray::clear: index outside the storage");
    m_data[i >> 3] &= static_cast<unsigned char>(~bitOf(i));
}

void QvBoolArray::toggle(int i)
{
    QV_ASSERT(inStorage(i), "QvBoolArray::toggle: index outside the storage");
    m_data[i >> 3] ^= bitOf(i);
}

bool QvBoolArray::get(int i) const
{
    QV_ASSERT(i >= 0, "QvBoolArray::get: negative index");
    // Indices at or past the size read as false; the size test comes first so that the unchecked
    // read stays inside the storage.
    return i < m_size && getNoSizeTest(i);
}

bool QvBoolArray::operator[](int i) const
{
    return get(i);
}

bool QvBoolArray::getNoSizeTest(int i) const
{
    QV_ASSERT(inStorage(i), "QvBoolArray::getNoSizeTest: index outside the storage");
    return (m_data[i >> 3] & bitOf(i)) != 0;
}

int QvBoolArray::getAsMask(int i) const
{
    // The result is the bit in its place within the byte, not 0 or 1: a set bit 10 gives 4.
    QV_ASSERT(inStorage(i), "QvBoolArray::getAsMask: index outside the storage");
    return m_data[i >> 3] & bitOf(i);
}

void QvBoolArray::setAutoResize(int i)
{
    QV_ASSERT(i >= 0, "QvBoolArray::setAutoResize: negative index");
    if (i >= m_size)
        resize(i + 1, false);
    set(i);
}

// Grows the array even though the new bit would be false anyway, so that the size covers i
// afterwards.
void QvBoolArray::clearAutoResize(int i)
{
    QV_ASSERT(i >= 0, "QvBoolArray::clearAutoResize: negative index");
    if (i >= m_size)
        resize(i + 1, false);
    clear(i);
}

void QvBoolArray::toggleAutoResize(int i)
{
    QV_ASSERT(i >= 0, "QvBoolArray::toggleAutoResize: negative index");
    if (i >= m_size)
        resize(i + 1, false);
    toggle(i);
}

void QvBoolArray::setRange(int i, int n, bool value)
{
    if (i < 0)
        return;
    // A count of zero or less is taken as one, so a call with n = 0 still changes bit i.
    if (n < 1)
        n = 1;
    if (i + n > m_size)
        resize(i + n, false);
    fillBits(i, i + n, value);
}

void QvBoolArray::set(int i, int n)
{
    setRange(i, n, true);
}

void QvBoolArray::clear(int i, int n)
{
    setRange(i, n, false);
}

void QvBoolArray::setList(int count, const int* list, bool value)
{
    if (count <= 0)
        return;
    // Finding the largest index first allows a single resize before the loop. If every index is
    // negative no resize happens, and the loop skips them all.
    const int largest = *std::max_element(list, list + count);
    if (m_size <= largest)
        resize(largest + 1, false);
    for (int k = 0; k < count; ++k) {
        if (list[k] >= 0) {
            if (value)
                set(list[k]);
            else
                clear(list[k]);
        }
    }
}

void QvBoolArray::set(int count, const int* list)
{
    setList(count, list, true);
}

void QvBoolArray::clear(int count, const int* list)
{
    setList(count, list, false);
}

void QvBoolArray::set(const QvArray<int>& list)
{
    setList(static_cast<int>(list.size()), list.data(), true);
}

// Writes the whole byte holding each listed index, so its neighbours change too: index 10 affects
// bits 8 .. 15. Only the bits past the size are protected, by restoring them afterwards.
void QvBoolArray::setModifiedBytes(const QvArray<int>& list, unsigned char byte)
{
    const int tailBits = m_size & 7;
    const int tailByte = m_size >> 3;
    // With a size that is a multiple of 8 there is no partial byte, and this index could be the
    // back guard.
    const unsigned char before = tailBits != 0 ? m_data[tailByte] : 0;
    for (int index : list) {
        QV_ASSERT(index >= 0 && index < m_size, "QvBoolArray: a modified index lies outside the size");
        m_data[index >> 3] = byte;
    }
    if (tailBits != 0) {
        // For a size of 13, keep is 0x1F: bits 8 .. 12 take the new value and bits 13 .. 15 come
        // back from before.
        const unsigned char keep = lowBits(tailBits);
        m_data[tailByte] = static_cast<unsigned char>((m_data[tailByte] & keep) | (before & ~keep));
    }
}

void QvBoolArray::setAllModifiedIndices(const QvArray<int>& list)
{
    setModifiedBytes(list, 0xFF);
}

void QvBoolArray::clearAllModifiedIndices(const QvArray<int>& list)
{
    setModifiedBytes(list, 0x00);
}

void QvBoolArray::setAll()
{
    std::memset(m_data, 0xFF, static_cast<size_t>(bytesFor(m_size)));
}

void QvBoolArray::clearAll()
{
    std::memset(m_data, 0x00, static_cast<size_t>(bytesFor(m_size)));
}

// Works on whole bytes, so the spare bits of the last used byte are flipped as well; code that
// reads that byte has to mask them off.
void QvBoolArray::inverse()
{
    const int used = bytesFor(m_size);
    for (int k = 0; k < used; ++k)
        m_data[k] = static_cast<unsigned char>(~m_data[k]);
}

void QvBoolArray::toggleAll()
{
    inverse();
}

// Combines other into this array, treating bits missing from the shorter one as 0. The result has
// the longer size. op must return the other operand when one is 0, as OR and XOR do, because the
// longer array's tail is taken over without calling op.
template <class Op>
void QvBoolArray::combineGrowing(const QvBoolArray& other, Op op)
{
    if (other.m_size == 0)
        return;
    if (!fitsInCapacity(other.m_size))
        replaceStorage(bytesFor(other.m_size), true);
    const bool otherIsLonger = other.m_size > m_size;
    const int shorter = std::min(m_size, other.m_size);
    const int longer = std::max(m_size, other.m_size);
    const unsigned char* source = other.m_data;
    int k = 0;
    for (const int whole = shorter >> 3; k < whole; ++k)
        m_data[k] = op(m_data[k], source[k]);
    if ((shorter & 7) != 0) {
        // Only the longer array's bits from the shorter size up take part in this byte.
        const unsigned char keep = lowBits(shorter & 7);
        // With sizes 10 and 20 keep is 0x03. Stale bits 10 .. 15 of the shorter array are masked
        // away, so those positions take the longer array's bits unchanged.
        const unsigned char mine = otherIsLonger ? (m_data[k] & keep) : m_data[k];
        const unsigned char theirs = otherIsLonger ? source[k] : (source[k] & keep);
        m_data[k] = op(mine, theirs);
        ++k;
    }
    // If this array is the longer one, its remaining bytes are already the result.
    if (otherIsLonger)
        std::memcpy(m_data + k, source + k, static_cast<size_t>(bytesFor(longer) - k));
    m_size = longer;
}

void QvBoolArray::set(const QvBoolArray& other)
{
    merge(other);
}

void QvBoolArray::merge(const QvBoolArray& other)
{
    combineGrowing(other, [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a | b); });
}

void QvBoolArray::toggle(const QvBoolArray& other)
{
    combineGrowing(other, [](unsigned char a, unsigned char b) { return static_cast<unsigned char>(a ^ b); });
}

// The size drops to the shorter of the two, while the storage is kept.
void QvBoolArray::inter(const QvBoolArray& other)
{
    if (m_size == 0)
        return;
    const int shorter = std::min(m_size, other.m_size);
    const int used = bytesFor(shorter);
    for (int k = 0; k < used; ++k)
        m_data[k] &= other.m_data[k];
    // Only inside a partial byte: at a byte boundary the next byte may be the guard.
    if ((shorter & 7) != 0)
        m_data[shorter >> 3] &= lowBits(shorter & 7);
    m_size = shorter;
}

// Clears the bits that are set in other. The size stays, and bits past the end of other are not
// touched.
void QvBoolArray::clear(const QvBoolArray& other)
{
    const int shorter = std::min(m_size, other.m_size);
    const int whole = shorter >> 3;
    for (int k = 0; k < whole; ++k)
        m_data[k] &= static_cast<unsigned char>(~other.m_data[k]);
    if ((shorter & 7) != 0)
        m_data[whole] &= static_cast<unsigned char>(~(other.m_data[whole] & lowBits(shorter & 7)));
}

bool QvBoolArray::hasInter(const QvBoolArray& other) const
{
    const int shorter = std::min(m_size, other.m_size);
    const int whole = shorter >> 3;
    for (int k = 0; k < whole; ++k) {
        if ((m_data[k] & other.m_data[k]) != 0)
            return true;
    }
    return (shorter & 7) != 0 && (m_data[whole] & other.m_data[whole] & lowBits(shorter & 7)) != 0;
}

// True when every set bit of other is also set here; an other without set bits passes.
bool QvBoolArray::bitTest(const QvBoolArray& other) const
{
    // Measuring to the last set bit rather than other's size lets a longer other pass when its
    // extra bits are all false.
    const int last = other.findLast(true);
    if (last == -1)
        return true;
    if (last + 1 > m_size)
        return false;
    const int bits = last + 1;
    const int whole = bits >> 3;
    for (int k = 0; k < whole; ++k) {
        if ((other.m_data[k] & ~m_data[k]) != 0)
            return false;
    }
    return (bits & 7) == 0 || (other.m_data[whole] & ~m_data[whole] & lowBits(bits & 7)) == 0;
}

bool QvBoolArray::operator==(const QvBoolArray& other) const
{
    if (m_size != other.m_size)
        return false;
    const int whole = m_size >> 3;
    if (std::memcmp(m_data, other.m_data, static_cast<size_t>(whole)) != 0)
        return false;
    // The last partial byte is masked because two equal arrays may differ in their spare bits.
    return (m_size & 7) == 0 || ((m_data[whole] ^ other.m_data[whole]) & lowBits(m_size & 7)) == 0;
}

// An index equal to the size is ignored, so this cannot append.
void QvBoolArray::insert(int i, bool value)
{
    if (i < 0 || i >= m_size)
        return;
    resize(m_size + 1, false);
    const int byteOfI = i >> 3;
    // Runs from the top down: each byte takes bit 7 of the byte below, which must not have been
    // shifted yet.
    for (int k = (m_size - 1) >> 3; k > byteOfI; --k)
        m_data[k] = static_cast<unsigned char>((m_data[k] << 1) | (m_data[k - 1] >> 7));
    const int r = i & 7;
    const unsigned char keep = lowBits(r);
    const unsigned char byte = m_data[byteOfI];
    // Bits below r stay and the rest move up by one. Inserting true at i = 1 into 0x0B gives 0x01
    // | 0x14 | 0x02 = 0x17. Bit 7 falls off here, having already been passed to the next byte.
    m_data[byteOfI] = static_cast<unsigned char>((byte & keep) | ((byte & ~keep) << 1) | (value ? 1u << r : 0u));
}

void QvBoolArray::erase(int i)
{
    if (i < 0 || i >= m_size)
        return;
    const int lastByte = (m_size - 1) >> 3;
    const int byteOfI = i >> 3;
    // The last used byte receives a 0 at the top, so nothing is pulled in from the guard or from
    // unused storage.
    auto lowestOfNext = [&](int k) { return k < lastByte ? (m_data[k + 1] & 1u) << 7 : 0u; };
    const unsigned char keep = lowBits(i & 7);
    const unsigned char byte = m_data[byteOfI];
    m_data[byteOfI] = static_cast<unsigned char>((byte & keep) | ((byte >> 1) & ~keep) | lowestOfNext(byteOfI));
    // Runs upwards, the reverse of insert, since each byte needs the lowest bit of the next one
    // before that is shifted.
    for (int k = byteOfI + 1; k <= lastByte; ++k)
        m_data[k] = static_cast<unsigned char>((m_data[k] >> 1) | lowestOfNext(k));
    --m_size;
}

// Returns the first index at or after start whose bit is value, or -1. A negative start counts as
// 0. The loops carry no bounds test: the back guard ends them at the latest.
int QvBoolArray::findFirst(bool value, int start) const
{
    if (start >= m_size)
        return -1;
    const int s = std::max(start, 0);
    const unsigned char* p = m_data + (s >> 3);
    const unsigned char below = lowBits(s & 7);
    int index;
    if (value) {
        // Bits before start are forced to the value not sought, here 0 and in the other branch 1,
        // so they cannot match.
        unsigned char byte = static_cast<unsigned char>(*p & ~below);
        while (byte == 0)
            byte = *++p;
        index = static_cast<int>(p - m_data) * 8 + first1[byte];
    } else {
        unsigned char byte = static_cast<unsigned char>(*p | below);
        while (byte == 0xFF)
            byte = *++p;
        index = static_cast<int>(p - m_data) * 8 + first0[byte];
    }
    // A hit in the spare bits or in the guard lies at or past the size and means that nothing was
    // found.
    return index < m_size ? index : -1;
}

int QvBoolArray::findFirst(bool value) const
{
    return findFirst(value, 0);
}

int QvBoolArray::findLast(bool value, int start) const
{
    if (start < 0 || m_size == 0)
        return -1;
    // A start past the end is clamped, which also keeps spare bits out of the search.
    const int s = std::min(start, m_size - 1);
    const unsigned char* p = m_data + (s >> 3);
    const unsigned char above = static_cast<unsigned char>(~lowBits((s & 7) + 1));
    unsigned char byte;
    if (value) {
        byte = static_cast<unsigned char>(*p & ~above);
        while (byte == 0)
            byte = *--p;
    } else {
        byte = static_cast<unsigned char>(*p | above);
        while (byte == 0xFF)
            byte = *--p;
    }
    // The scan ran down onto the front guard, so no bit matched.
    if (p < m_data)
        return -1;
    return static_cast<int>(p - m_data) * 8 + (value ? last1[byte] : last0[byte]);
}

int QvBoolArray::findLast(bool value) const
{
    return findLast(value, m_size - 1);
}

// Counts the set bits in i .. j-1 and needs 0 <= i < j <= size. For i = 3 and j = 13 it masks byte
// 0 with 0xF8 and byte 1 with 0x1F.
int QvBoolArray::countSet(int i, int j) const
{
    const int firstByte = i >> 3;
    const int lastByte = j >> 3;
    const unsigned char fromI = static_cast<unsigned char>(~lowBits(i & 7));
    const unsigned char belowJ = lowBits(j & 7);
    if (firstByte == lastByte)
        return numberOfBitSet[m_data[firstByte] & fromI & belowJ];
    int count = numberOfBitSet[m_data[firstByte] & fromI];
    for (int k = firstByte + 1; k < lastByte; ++k)
        count += numberOfBitSet[m_data[k]];
    // When j is on a byte boundary, lastByte holds no wanted bits and may be the guard, so it is
    // not read.
    if (belowJ != 0)
        count += numberOfBitSet[m_data[lastByte] & belowJ];
    return count;
}

int QvBoolArray::getNumberOfBitSet() const
{
    return m_size > 0 ? countSet(0, m_size) : 0;
}

int QvBoolArray::getNumberOfBitCleared() const
{
    return m_size - getNumberOfBitSet();
}

int QvBoolArray::getNumberOfBitSetWithin(int i, int j) const
{
    QV_ASSERT(i >= 0, "QvBoolArray::getNumberOfBitSetWithin: negative start");
    // Bits beyond the size are not part of the value and may hold anything.
    j = std::min(j, m_size);
    return j > i ? countSet(i, j) : 0;
}

int QvBoolArray::getNumberOfBitClearedWithin(int i, int j) const
{
    QV_ASSERT(i >= 0, "QvBoolArray::getNumberOfBitClearedWithin: negative start");
    // j is not clamped here, so positions past the size count as cleared, in line with get. With
    // 10 bits all set, the range 8 .. 12 gives 4 - 2 = 2.
    return j > i ? (j - i) - getNumberOfBitSetWithin(i, j) : 0;
}

namespace {

// The indices whose bit is value, in increasing order; false (and out empty) when there is none.
bool indexesOf(const QvBoolArray& bits, bool value, int count, QvArray<int>& out)
{
    if (count == 0) {
        out.clear();
        return false;
    }
    // count must be the exact number of matching bits. Then each search below succeeds, and no
    // slot receives -1.
    out.reinit(count, 0);
    int index = -1;
    for (int& slot : out) {
        // Resumes just after the previous hit, so the array is walked once overall; the initial -1
        // makes the first search start at 0.
        index = bits.findFirst(value, index + 1);
        slot = index;
    }
    return true;
}

} // namespace

bool QvBoolArray::getIndexesSet(QvArray<int>& out) const
{
    return indexesOf(*this, true, getNumberOfBitSet(), out);
}

bool QvBoolArray::getIndexesCleared(QvArray<int>& out) const
{
    return indexesOf(*this, false, getNumberOfBitCleared(), out);
}

int QvBoolArray::getNumBitsAt1(unsigned char b)
{
    return numberOfBitSet[b];
}

int QvBoolArray::getNumBitsAt0(unsigned char b)
{
    return 8 - numberOfBitSet[b];
}

int QvBoolArray::getFirstBitAt1(unsigned char b)
{
    // findFirst reads this table only for nonzero bytes, its loop having skipped the zero ones.
    return first1[b];
}

int QvBoolArray::getFirstBitAt0(unsigned char b)
{
    return first0[b];
}

int QvBoolArray::getLastBitAt1(unsigned char b)
{
    return last1[b];
}

int QvBoolArray::getLastBitAt0(unsigned char b)
{
    return last0[b];
}
