// YaldirHelper: what the host bridge knows about the running host, and the version gate.
//
// Static members only. The arrays and records lie in host memory and are borrowed, never owned;
// they stay valid only until the host changes its structures.
#pragma once

#include <cstdint>

struct YDoc;
struct YWin;
struct YUtility;
class YDocWrapper;
class YUtilWrapper;

// The bridge's description of a host image's pixels (4 bytes a pixel, rows rowBytes apart).
struct YBitmap {
    unsigned char* data = nullptr;
    int dataSize = 0;
    int rowBytes = 0;
    int extent1 = 0;
    int extent2 = 0;

    YBitmap() = default;
    void clear();
};

class YaldirHelper {
public:
    // Version ids: 0 never set, 1 older than 3.1, 310, 312, 320, 321.
    static int s_version;

    static bool s_meshIsValid;
    static int s_numVertices;
    static int32_t* s_verticesFix32;  // 16 fraction bits; host 3.1 only
    static float* s_verticesFlt32;    // the 3.12 family
    static int s_numFaces;
    static int32_t* s_faces;          // 4 indices a face, the fourth -1 for a triangle
    static int s_numUVLinks;
    static int32_t* s_uvLinksFix32;   // 8 a face, 24 fraction bits; host 3.1 only
    static float* s_uvLinksFlt32;     // 8 a face; the 3.12 family
    static int s_numVertexAttribs;
    static unsigned char* s_vertexAttribs;  // 8-byte records; bytes 4, 5, 6 are blue, green, red
    static int s_symmetryMapSize;
    static int32_t* s_symmetryMap;
    static float* s_importedOffset;       // 3 floats in the host's mesh record
    static float* s_importedScaleFactor;  // 3 floats in the host's mesh record

    static bool s_docIsValid;
    static YDoc* s_doc;
    static YDocWrapper* s_docWrapper;
    static YWin* s_rootWindow;

    static bool s_texIsValid;
    static YBitmap s_textureBitmap;

    static bool s_utilIsValid;
    static YUtilWrapper* s_utilWrapper;
    static YUtility* s_utility;

    static void setVersion(double version);
    // Forgets everything but the version.
    static void clear();
};
