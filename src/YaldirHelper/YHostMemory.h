// YHostMemory: the one way the bridge reaches host memory.
//
// The host's records use 32-bit pointers. A host address is a 32-bit value and the byte it
// names lies at base + address; address arithmetic wraps at 32 bits, so every address stays
// within the 4 GiB that start at base. Address 0 is null. The base is null for a host that
// shares our address space with 32-bit pointers. Fields are read and written with memcpy: no
// field is assumed to be aligned.
#pragma once

#include <cstdint>
#include <cstring>

#include "QvAssert.h"

using YHostAddress = uint32_t;

class YHostMemory {
public:
    static void setBase(unsigned char* base) { s_base = base; }
    static unsigned char* base() { return s_base; }

    // The native pointer of an address; null for address 0.
    static unsigned char* toNative(YHostAddress address)
    {
        if (address == 0)
            return nullptr;
        return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(s_base) + address);
    }
    template <class T>
    static T* toNativeAs(YHostAddress address)
    {
        return reinterpret_cast<T*>(toNative(address));
    }
    // The native pointer of the byte at address, address 0 included: for text and arrays that
    // lie at an offset inside a record.
    static unsigned char* bytesAt(YHostAddress address)
    {
        return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(s_base) + address);
    }

    // The host address of a native pointer into host memory; 0 for null.
    static YHostAddress toHost(const void* pointer)
    {
        if (!pointer)
            return 0;
        return static_cast<YHostAddress>(reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(s_base));
    }

    template <class T>
    static T read(YHostAddress address)
    {
        T value;
        std::memcpy(&value, bytesAt(address), sizeof(T));
        return value;
    }
    template <class T>
    static void write(YHostAddress address, T value)
    {
        std::memcpy(bytesAt(address), &value, sizeof(T));
    }

    // The field at offset bytes into a record; the record is given by address or pointer.
    template <class T>
    static T field(YHostAddress record, uint32_t offset)
    {
        return read<T>(record + offset);
    }
    template <class T>
    static T field(const void* record, uint32_t offset)
    {
        return field<T>(toHost(record), offset);
    }
    template <class T>
    static void setField(YHostAddress record, uint32_t offset, T value)
    {
        write<T>(record + offset, value);
    }
    template <class T>
    static void setField(void* record, uint32_t offset, T value)
    {
        setField<T>(toHost(record), offset, value);
    }

    // A field holding a host address, and the record it names as a native pointer.
    static YHostAddress addressField(YHostAddress record, uint32_t offset)
    {
        return field<YHostAddress>(record, offset);
    }
    template <class T>
    static T* pointerField(const void* record, uint32_t offset)
    {
        return toNativeAs<T>(field<YHostAddress>(record, offset));
    }
    static void setPointerField(void* record, uint32_t offset, const void* pointer)
    {
        setField<YHostAddress>(record, offset, toHost(pointer));
    }

    // Element index of an array of T that starts at a native pointer into host memory.
    template <class T>
    static T element(const void* array, uint32_t index)
    {
        QV_ASSERT(array != nullptr, "element of a null array");
        return read<T>(toHost(array) + index * static_cast<uint32_t>(sizeof(T)));
    }

private:
    static unsigned char* s_base;
};
