// QvBitMgr: counts and first or last set or clear bit of single 8-, 16- and 32-bit values.
//
// Positions count from the least significant bit; a search with no such bit gives the width
// (8, 16 or 32). Calls with a plain int literal are ambiguous: pass a value of the width meant.
#pragma once

#include <cstdint>

class QvBitMgr {
public:
    static int getNumBits1(std::uint8_t v);
    static int getNumBits1(std::uint16_t v);
    static int getNumBits1(std::uint32_t v);
    static int getNumBits0(std::uint8_t v);
    static int getNumBits0(std::uint16_t v);
    static int getNumBits0(std::uint32_t v);

    static int getFirstBit1(std::uint8_t v);
    static int getFirstBit1(std::uint16_t v);
    static int getFirstBit1(std::uint32_t v);
    static int getFirstBit0(std::uint8_t v);
    static int getFirstBit0(std::uint16_t v);
    static int getFirstBit0(std::uint32_t v);

    static int getLastBit1(std::uint8_t v);
    static int getLastBit1(std::uint16_t v);
    static int getLastBit1(std::uint32_t v);
    static int getLastBit0(std::uint8_t v);
    static int getLastBit0(std::uint16_t v);
    static int getLastBit0(std::uint32_t v);

    // The code of the bit order of QvBoolArray: least significant bit first.
    static int getBitOrdering();
};
