// YaldirHelper: the bridge state, the version gate and the reset.
#include "YaldirHelper.h"

#include <cmath>
#include <climits>

int YaldirHelper::s_version = 0;

bool YaldirHelper::s_meshIsValid = false;
int YaldirHelper::s_numVertices = 0;
int32_t* YaldirHelper::s_verticesFix32 = nullptr;
float* YaldirHelper::s_verticesFlt32 = nullptr;
int YaldirHelper::s_numFaces = 0;
int32_t* YaldirHelper::s_faces = nullptr;
int YaldirHelper::s_numUVLinks = 0;
int32_t* YaldirHelper::s_uvLinksFix32 = nullptr;
float* YaldirHelper::s_uvLinksFlt32 = nullptr;
int YaldirHelper::s_numVertexAttribs = 0;
unsigned char* YaldirHelper::s_vertexAttribs = nullptr;
int YaldirHelper::s_symmetryMapSize = 0;
int32_t* YaldirHelper::s_symmetryMap = nullptr;
float* YaldirHelper::s_importedOffset = nullptr;
float* YaldirHelper::s_importedScaleFactor = nullptr;

bool YaldirHelper::s_docIsValid = false;
YDoc* YaldirHelper::s_doc = nullptr;
YDocWrapper* YaldirHelper::s_docWrapper = nullptr;
YWin* YaldirHelper::s_rootWindow = nullptr;

bool YaldirHelper::s_texIsValid = false;
YBitmap YaldirHelper::s_textureBitmap;

bool YaldirHelper::s_utilIsValid = false;
YUtilWrapper* YaldirHelper::s_utilWrapper = nullptr;
YUtility* YaldirHelper::s_utility = nullptr;

void YBitmap::clear()
{
    *this = YBitmap();
}

void YaldirHelper::setVersion(double version)
{
    // The 0.2 absorbs the rounding of decimal versions such as 3.12 in double.
    const double scaled = std::trunc(version * 100.0 + 0.2);
    if (!(scaled >= INT_MIN && scaled <= INT_MAX)) {
        s_version = 1;
        return;
    }
    const int n = static_cast<int>(scaled);
    if (n <= 309)
        s_version = 1;
    else if (n <= 311)
        s_version = 310;
    else if (n <= 314)
        s_version = 312;
    else if (n <= 324)
        s_version = 320;
    else
        s_version = 321;
}

void YaldirHelper::clear()
{
    s_meshIsValid = false;
    s_numVertices = 0;
    s_verticesFlt32 = nullptr;
    s_verticesFix32 = nullptr;
    s_numFaces = 0;
    s_faces = nullptr;
    s_numUVLinks = 0;
    s_uvLinksFlt32 = nullptr;
    s_uvLinksFix32 = nullptr;
    s_numVertexAttribs = 0;
    s_vertexAttribs = nullptr;
    s_symmetryMapSize = 0;
    s_symmetryMap = nullptr;
    s_importedScaleFactor = nullptr;
    s_importedOffset = nullptr;
    s_docIsValid = false;
    s_docWrapper = nullptr;
    s_doc = nullptr;
    s_rootWindow = nullptr;
    s_texIsValid = false;
    s_textureBitmap.clear();
    s_utilIsValid = false;
    s_utilWrapper = nullptr;
    s_utility = nullptr;
}
