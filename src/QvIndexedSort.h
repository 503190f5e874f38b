// QvIndexedSort: the permutation that sorts an array, found without moving the array.
//
// A comparator is any object callable as comp(a, b) on two elements that returns a three-way
// int: negative when a comes first, positive when b does, 0 when they count as equal. Equal
// elements keep their index order, so for a consistent comparator the result is unique.
//
// The comparator need not be transitive (a tolerance makes chains of elements closer than the
// tolerance equal link by link while their ends differ). The sort then still returns a
// permutation of 0 .. n-1 and calls comp only on elements of the array. It also keeps what the
// comparator does order consistently: when the elements fall into groups such that comp puts
// every member of one group before every member of another (clusters of points farther apart
// than the tolerance), the groups come out in that order, each one contiguous.
#pragma once

#include "QvArray.h"
#include "QvAssert.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

// Compares two indices by the elements they designate; never calls two different indices
// equal. The element array is not owned and must outlive the comparator.
template <class T, class Comp>
class QvIndexedComparator {
public:
    QvIndexedComparator(const T* data, Comp comp) : m_data(data), m_comp(std::move(comp)) {}

    // Whether index i comes before index j. Precondition: both index the element array.
    bool operator()(int i, int j) { return before(m_comp(m_data[i], m_data[j]), i, j); }
    bool operator()(int i, int j) const { return before(m_comp(m_data[i], m_data[j]), i, j); }

private:
    static bool before(int r, int i, int j) { return r < 0 || (r == 0 && i < j); }

    const T* m_data;
    Comp m_comp;
};

namespace QvIndexedSortDetail {

// Runs this short are sorted by insertion before merging.
constexpr std::ptrdiff_t c_run = 16;

template <class Less>
void insertionSort(int* first, std::ptrdiff_t n, Less& less)
{
    for (std::ptrdiff_t i = 1; i < n; ++i) {
        const int moving = first[i];
        std::ptrdiff_t j = i;
        for (; j > 0 && less(moving, first[j - 1]); --j)
            first[j] = first[j - 1];
        first[j] = moving;
    }
}

// Merges [lo, mid) and [mid, hi) of source into target; every read stays inside both runs,
// whatever less answers.
template <class Less>
void mergeRuns(const int* source, int* target, std::ptrdiff_t lo, std::ptrdiff_t mid, std::ptrdiff_t hi, Less& less)
{
    std::ptrdiff_t left = lo;
    std::ptrdiff_t right = mid;
    std::ptrdiff_t out = lo;
    if (left < mid && right < hi && !less(source[right], source[mid - 1])) {
        std::copy(source + lo, source + hi, target + lo);
        return;
    }
    while (left < mid && right < hi)
        target[out++] = less(source[right], source[left]) ? source[right++] : source[left++];
    out = std::copy(source + left, source + mid, target + out) - target;
    std::copy(source + right, source + hi, target + out);
}

// A bottom-up merge sort: unlike a quicksort, it can neither run out of the array nor lose an
// index when less is inconsistent, and it keeps its n log n bound.
template <class Less>
void sortIndices(int* order, std::ptrdiff_t n, Less& less)
{
    for (std::ptrdiff_t lo = 0; lo < n; lo += c_run)
        insertionSort(order + lo, std::min(c_run, n - lo), less);
    if (n <= c_run)
        return;
    QvArray<int> buffer(static_cast<size_t>(n));
    int* source = order;
    int* target = buffer.data();
    for (std::ptrdiff_t width = c_run; width < n; width *= 2) {
        for (std::ptrdiff_t lo = 0; lo < n; lo += 2 * width) {
            const std::ptrdiff_t mid = std::min(lo + width, n);
            const std::ptrdiff_t hi = std::min(lo + 2 * width, n);
            mergeRuns(source, target, lo, mid, hi, less);
        }
        std::swap(source, target);
    }
    if (source != order)
        std::copy(source, source + n, order);
}

} // namespace QvIndexedSortDetail

// order becomes the permutation of 0 .. n-1 that sorts data[0 .. n-1] by comp, whatever it held
// before; a negative n counts as 0. Precondition: data holds n elements (may be null when n is 0).
template <class T, class Comp>
void indexedSort(QvArray<int>& order, int n, const T* data, Comp comp)
{
    QV_ASSERT(n <= 0 || data, "indexedSort: no elements to sort");
    order.reinit(n, 0);
    std::iota(order.begin(), order.end(), 0);
    QvIndexedComparator<T, Comp> less(data, std::move(comp));
    QvIndexedSortDetail::sortIndices(order.data(), static_cast<std::ptrdiff_t>(order.size()), less);
}

template <class T, class Comp>
void indexedSort(QvArray<int>& order, const QvArray<T>& data, Comp comp)
{
    indexedSort(order, static_cast<int>(data.size()), data.data(), std::move(comp));
}
