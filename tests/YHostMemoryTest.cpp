// Tests of the host-memory layer on a simulated host: null, typed fields, wrapping addresses.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include "QvExceptionCatcher.h"
#include "SimulatedHost.h"
#include "YHostMemory.h"

namespace {

// Host address 0 has to become a real nullptr and not a pointer to the start of the host's space,
// so that native null tests work. Other addresses survive the way there and back.
TEST(YHostMemoryTest, AddressZeroIsNullBothWays)
{
    SimulatedHost host;
    EXPECT_EQ(YHostMemory::toNative(0), nullptr);
    EXPECT_EQ(YHostMemory::toHost(nullptr), 0u);
    const uint32_t a = host.alloc(16);
    EXPECT_EQ(YHostMemory::toNative(a), host.native(a));
    EXPECT_EQ(YHostMemory::toHost(host.native(a)), a);
}

TEST(YHostMemoryTest, FieldsAreReadAndWrittenAtAnyAlignment)
{
    SimulatedHost host;
    const uint32_t record = host.alloc(64);
    // The offsets are odd, so in an aligned record no field lies on its natural boundary. The
    // fields do not overlap: 17 to 20, 23 to 24, 29 to 32 and 33 to 36.
    host.put<int32_t>(record + 17, -123456);
    host.put<int16_t>(record + 23, -2);
    host.put<float>(record + 29, 1.5f);
    host.put<uint32_t>(record + 33, 0xCAFEF00Du);
    const void* p = host.native(record);
    EXPECT_EQ(YHostMemory::field<int32_t>(p, 17), -123456);
    // field() takes a host address as well as a native pointer to the record.
    EXPECT_EQ(YHostMemory::field<int16_t>(record, 23), -2);
    EXPECT_EQ(YHostMemory::field<float>(p, 29), 1.5f);
    EXPECT_EQ(YHostMemory::addressField(record, 33), 0xCAFEF00Du);

    YHostMemory::setField<int32_t>(host.native(record), 41, 77);
    EXPECT_EQ(host.get<int32_t>(record + 41), 77);
}

TEST(YHostMemoryTest, PointerFieldsHoldHostAddresses)
{
    SimulatedHost host;
    const uint32_t record = host.alloc(16);
    const uint32_t target = host.alloc(16);
    // The field stores the target's 32-bit host address, not the native pointer, and null as 0.
    YHostMemory::setPointerField(host.native(record), 4, host.native(target));
    EXPECT_EQ(host.get<uint32_t>(record + 4), target);
    EXPECT_EQ(YHostMemory::pointerField<unsigned char>(host.native(record), 4), host.native(target));
    YHostMemory::setPointerField(host.native(record), 4, nullptr);
    EXPECT_EQ(host.get<uint32_t>(record + 4), 0u);
    EXPECT_EQ(YHostMemory::pointerField<unsigned char>(host.native(record), 4), nullptr);
}

TEST(YHostMemoryTest, AddressArithmeticWrapsAt32Bits)
{
    SimulatedHost host;
    // The page at 0 must be committed, as the wrapped addresses land there: 0xFFFFFFF0 + 0x20
    // gives 0x10 in 32 bits.
    host.commit(0, 4096);
    host.put<uint32_t>(0x10, 0x12345678u);
    EXPECT_EQ(YHostMemory::field<uint32_t>(0xFFFFFFF0u, 0x20), 0x12345678u);
    const void* nearTheTop = YHostMemory::toNative(0xFFFFFFF8u);
    EXPECT_EQ(YHostMemory::field<uint32_t>(nearTheTop, 0x18), 0x12345678u);
    // Element 6 of four bytes is offset 0x18, and 0xFFFFFFF8 + 0x18 is again 0x10. A plain
    // addition on the native pointer would leave the host's space instead.
    EXPECT_EQ(YHostMemory::element<uint32_t>(nearTheTop, 6), 0x12345678u);
}

TEST(YHostMemoryTest, WordCrossingTheTopOfTheSpaceFaultsOnTheGuardPage)
{
    SimulatedHost host;
    host.commit(0xFFFFF000u, 4096);
    host.put<uint32_t>(0xFFFFFFFCu, 9);
    uint32_t value = 0;
    EXPECT_TRUE(QvExceptionCatcher::runSection([&] {
        value = YHostMemory::read<uint32_t>(0xFFFFFFFCu);
        return true;
    }));
    EXPECT_EQ(value, 9u);
    // Two of the four bytes lie past 0xFFFFFFFF. Only the start address wraps, not the bytes of
    // one read, so the read faults and runSection returns false.
    EXPECT_FALSE(QvExceptionCatcher::runSection([] { return YHostMemory::read<uint32_t>(0xFFFFFFFEu) != 0; }));
}

TEST(YHostMemoryTest, UncommittedHostMemoryFaultsInsideASection)
{
    SimulatedHost host;
    EXPECT_FALSE(
        QvExceptionCatcher::runSection([] { return YHostMemory::read<uint32_t>(SimulatedHost::kNoAccess) != 0; }));
    // Unlike the wrapping test, this one commits no page at 0, so reading there faults too.
    EXPECT_FALSE(QvExceptionCatcher::runSection([] { return YHostMemory::read<uint32_t>(0) != 0; }));
}

} // namespace
