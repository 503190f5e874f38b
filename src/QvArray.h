// QvArray: the system's growable array, a standard vector with reinit.
#pragma once

#include <cstddef>
#include <vector>

// Maps in the memory of bytes at data now, where the system can and the span is large enough to
// gain by it; the contents stay as they are.
void qvMapInNow(const void* data, std::size_t bytes);

template <class T>
class QvArray : public std::vector<T> {
public:
    using std::vector<T>::vector;

    QvArray() = default;

    // reserve(n), with the memory mapped in at once: for a large array one call costs much less
    // than the page faults of its first writes.
    void reserveMapped(std::size_t n)
    {
        this->reserve(n);
        qvMapInNow(this->data(), n * sizeof(T));
    }

    // The array becomes exactly n copies of value; a negative n leaves it empty.
    void reinit(int n, const T& value)
    {
        this->clear();
        if (n > 0)
            this->assign(static_cast<std::size_t>(n), value);
    }
};
