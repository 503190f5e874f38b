// QvTexCoord: the texture coordinates the writers export for a mesh file's UV4 entry.
#pragma once

#include "QvVector2f.h"

class QvTexCoord {
public:
    // Both axes flipped, in float, so that the VRML and 3MF outputs map an image alike.
    static QvVector2f exported(const QvVector2f& uv) { return QvVector2f(1.0f - uv.x, 1.0f - uv.y); }
};
