// QvArray: reinit and the reservation that maps the memory in ahead of the writes.
#include "QvArray.h"

#include <gtest/gtest.h>
#include <numeric>

TEST(QvArray, ReinitMakesExactlyNCopies)
{
    QvArray<int> a = {1, 2, 3};
    a.reinit(2, 7);
    EXPECT_EQ(a, (QvArray<int>{7, 7}));
    a.reinit(-1, 7);
    EXPECT_TRUE(a.empty());
}

TEST(QvArray, ReserveMappedKeepsTheContents)
{
    // Below and above the size from which the memory is mapped in at once, growing and not.
    for (size_t held : {size_t(0), size_t(10), size_t(1) << 19}) {
        for (size_t wanted : {size_t(5), held, size_t(3) << 20}) {
            QvArray<int> a(held);
            std::iota(a.begin(), a.end(), 1);
            a.reserveMapped(wanted);
            EXPECT_GE(a.capacity(), wanted);
            ASSERT_EQ(a.size(), held);
            for (size_t i = 0; i < held; ++i)
                ASSERT_EQ(a[i], static_cast<int>(i + 1)) << held << " " << wanted;
            a.resize(wanted);
            if (wanted > held) {
                EXPECT_EQ(a.back(), 0);
            }
        }
    }
}
