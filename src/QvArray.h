// QvArray: the system's growable array, a standard vector with reinit.
#pragma once

#include <cstddef>
#include <vector>

template <class T>
class QvArray : public std::vector<T> {
public:
    using std::vector<T>::vector;

    QvArray() = default;

    // The array becomes exactly n copies of value; a negative n leaves it empty.
    void reinit(int n, const T& value)
    {
        this->clear();
        if (n > 0)
            this->assign(static_cast<std::size_t>(n), value);
    }
};
