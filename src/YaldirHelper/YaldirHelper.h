// YaldirHelper: what the host bridge knows about the running host, and the version gate.
//
// Static members only. The arrays and records lie in host memory and are borrowed, never owned;
// they stay valid only until the host changes its structures.
#pragma once

#include <cstdint>

#include "QvString.h"

struct YDoc;
struct YWin;
struct YUtility;
class YDocWrapper;
class YUtilWrapper;

// The bridge's description of a host image's pixels (4 bytes a pixel, rows rowBytes apart).
// data is a native pointer into host memory.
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
    static int32_t* s_verticesFix32; // 16 fraction bits; host 3.1 only
    static float* s_verticesFlt32;   // the 3.12 family
    static int s_numFaces;
    static int32_t* s_faces; // 4 indices a face, the fourth -1 for a triangle
    static int s_numUVLinks;
    static int32_t* s_uvLinksFix32; // 8 a face, 24 fraction bits; host 3.1 only
    static float* s_uvLinksFlt32;   // 8 a face; the 3.12 family
    static int s_numVertexAttribs;
    static unsigned char* s_vertexAttribs; // 8-byte records; bytes 4, 5, 6 are blue, green, red
    static int s_symmetryMapSize;
    static int32_t* s_symmetryMap;
    static float* s_importedOffset;      // 3 floats in the host's mesh record
    static float* s_importedScaleFactor; // 3 floats in the host's mesh record

    static bool s_docIsValid;
    static YDoc* s_doc;
    static YDocWrapper* s_docWrapper;
    static YWin* s_rootWindow;

    static bool s_texIsValid;
    static YBitmap s_textureBitmap;

    static bool s_utilIsValid;
    static YUtilWrapper* s_utilWrapper;
    static YUtility* s_utility;

    // The host position of a vertex (fixed point converted); out is left as it is without a
    // vertex array. Reads unguarded; out holds 3 floats.
    static void getVertex(int index, float* out);
    // The position in the imported model's coordinates: the imported offset and scale undone,
    // a zero scale component counting as 1.
    static void getTransformedVertex(int index, float* out);

    static void setVersion(double version);
    // Forgets everything but the version.
    static void clear();

    // Fills the state from the host data array (slots 2 document, 4 mesh, 6 texture, 7 utility)
    // with the initialisers of the host version, and shows a message when the version is not
    // set, too old, or matches no layout. A null array only clears the state.
    static void init(char** hostData);
    // One build each: fill the groups whose flag is still false, all of a group at once after
    // its checks passed; true on success. Reads of host memory run guarded.
    static bool init31(char** hostData);
    static bool init312(char** hostData);
    static bool init312B27(char** hostData);
    static bool init312B43(char** hostData);
    static bool init312B46(char** hostData);

    // The window operations go through s_docWrapper; without one they give null, -1 or false.
    // They read records that init never checked, so each runs guarded: a memory fault gives
    // the same failure result. Walks of host links end after s_maxWalkSteps steps with that
    // result, since links may go round.
    static constexpr int s_maxWalkSteps = 1 << 16;

    // The first window without parent of win's tree.
    static YWin* getRootWindow(YWin* win);
    static YWin* getParentWindow(YWin* win);
    // The window below win that a path of texts separated by ":" names, ignoring case; windows
    // without text are passed through. Null when none.
    static YWin* getWindowFromPath(YWin* win, const QvString& path);
    // win's 0-based place among its parent's children; -1 when it has no parent or is not
    // among them.
    static int getWindowChildIndex(YWin* win);
    // Unlinks win from parent and siblings; false when win is null or was linked to nothing.
    static bool disconnectWindow(YWin* win);
    // Makes win a child of target: first for a position <= 0, after the position-th child
    // otherwise (last when there are fewer). False when win already is there.
    static bool moveWindow(YWin* win, YWin* target, int position);

    // Progress bars drawn into a button image. The bar box is found from the first and the
    // last pixel whose byte 0 is not 255; false when the image has no pixels, rowBytes is not
    // positive, the pixels run past the end of host addresses, or no pixel belongs to the bar.
    // Like the window operations they run guarded.
    static bool initProgressBar(YWin* win);
    // Gives win the image and text of source first; false when win already has pixels.
    static bool initProgressBar2(YWin* win, YWin* source);
    static bool setProgressBarText(YWin* win, const char* text);
    // Percentages are held to 0 .. 100.
    static bool setProgressBarPercentage(YWin* win, double percent);
    // Diagonal stripes 16 pixels wide; phase moves them along the bar.
    static bool setProgressBarNoPercentage(YWin* win, int phase);

    // Runs YScript code through the host's utility entry; false when there is none.
    static bool runYScript(const QvString& script);

    // The messages of init, exact.
    static constexpr const char* s_msgNoVersion = "Error: cannot find Yaldir version!";
    static constexpr const char* s_msgTooOld =
        "Error: Yaldir version is too old.\nFacetrim requires at least Yaldir 3.1 to work!";
    static constexpr const char* s_msgTooRecentError =
        "Error: Yaldir version is too recent for current Facetrim version.\n"
        "Your Facetrim version will not work with your Yaldir version.\n"
        "Please update the Facetrim plugin to its last version!";
    static constexpr const char* s_msgTooRecentWarning =
        "Warning: Yaldir version is too recent for current Facetrim version.\n"
        "This may result in unexpected results or some features not working while using Facetrim.\n"
        "Please update the Facetrim plugin to its last version!";
};
