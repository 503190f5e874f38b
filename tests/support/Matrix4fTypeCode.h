// Matrix4fTypeCode: QvMatrix4f values with a type code written behind the class's back.
#pragma once

#include <cstring>

#include "QvMatrix4f.h"

// The layout is fixed, so tests write type codes directly: code 5, which no operation produces,
// and codes that do not describe the elements they sit beside.
inline QvMatrix4f withCode(QvMatrix4f m, int code)
{
    std::memcpy(reinterpret_cast<char*>(&m) + QvMatrix4fLayout::typeOffset, &code, sizeof code);
    return m;
}
