// YaldirHelper: the version gate and the reset of the bridge state.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "BridgeState.h"
#include "YaldirHelper.h"

// Checks two operations on the bridge's static state: setVersion, which turns a script's version
// number into an integer id in s_version, and clear, which forgets the rest. The first test walks
// a table of versions and ids, with odd input falling to id 1. The second fills the members,
// clears them and leaves the checking to expectBridgeStateCleared. As the state is static and
// outlives a test, each test sets the version it relies on.
TEST(YaldirHelperVersion, Classification)
{
    // The rows sit on both sides of each border: 3.14 still gives 312 and 3.15 already 320. 3.1
    // counts as 3.10, so 3.09 lies below it and gives 1.
    const std::pair<double, int> cases[] = {
        {3.1, 310},
        {3.11, 310},
        {3.12, 312},
        {3.13, 312},
        {3.14, 312},
        {3.15, 320},
        {3.24, 320},
        {3.25, 321},
        {4.0, 321},
        {3.09, 1},
        {3.0, 1},
        {0.0, 1},
        {-3.12, 1},
        {std::nan(""), 1},
        {1e300, 1},
        {-1e300, 1},
        {std::numeric_limits<double>::infinity(), 1},
        {2.2e7, 1}, // scaled beyond an int
    };
    for (const auto& [version, id] : cases) {
        YaldirHelper::setVersion(version);
        EXPECT_EQ(YaldirHelper::s_version, id) << version;
    }
}

TEST(YaldirHelperVersion, ClearForgetsAllButTheVersion)
{
    static float floats[8];
    static int32_t ints[8];
    static unsigned char bytes[8];
    // An id other than the fallback 1, so that a version lost in clear() would show.
    YaldirHelper::setVersion(3.12);
    YaldirHelper::s_meshIsValid = true;
    YaldirHelper::s_numVertices = 3;
    YaldirHelper::s_verticesFix32 = ints;
    YaldirHelper::s_verticesFlt32 = floats;
    YaldirHelper::s_numFaces = 1;
    YaldirHelper::s_faces = ints;
    YaldirHelper::s_numUVLinks = 1;
    YaldirHelper::s_uvLinksFix32 = ints;
    YaldirHelper::s_uvLinksFlt32 = floats;
    YaldirHelper::s_numVertexAttribs = 3;
    YaldirHelper::s_vertexAttribs = bytes;
    YaldirHelper::s_symmetryMapSize = 3;
    YaldirHelper::s_symmetryMap = ints;
    YaldirHelper::s_importedOffset = floats;
    YaldirHelper::s_importedScaleFactor = floats;
    YaldirHelper::s_docIsValid = true;
    // The casts only supply non-null addresses; no such object exists behind them, so clear() must
    // drop them without following or freeing them.
    YaldirHelper::s_doc = reinterpret_cast<YDoc*>(bytes);
    YaldirHelper::s_docWrapper = reinterpret_cast<YDocWrapper*>(bytes);
    YaldirHelper::s_rootWindow = reinterpret_cast<YWin*>(bytes);
    YaldirHelper::s_texIsValid = true;
    YaldirHelper::s_textureBitmap.data = bytes;
    YaldirHelper::s_textureBitmap.dataSize = 8;
    YaldirHelper::s_textureBitmap.rowBytes = 4;
    YaldirHelper::s_textureBitmap.extent1 = 1;
    YaldirHelper::s_textureBitmap.extent2 = 2;
    YaldirHelper::s_utilIsValid = true;
    YaldirHelper::s_utilWrapper = reinterpret_cast<YUtilWrapper*>(bytes);
    YaldirHelper::s_utility = reinterpret_cast<YUtility*>(bytes);

    YaldirHelper::clear();

    EXPECT_EQ(YaldirHelper::s_version, 312);
    expectBridgeStateCleared();
}
