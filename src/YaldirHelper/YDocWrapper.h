// YDocWrapper: reads and changes the host's document and window records for one host build.
//
// The records are opaque: YDoc, YWin and YPulldownWin are native pointers to host records whose
// fields only a build's wrapper knows. Apart from docIsValid and getFullPathName they read
// unguarded: the bridge's window operations run them inside the guard. They test every pointer
// they follow for null, and a null window or an out-of-range pull-down index gives null, 0 or
// nothing.
#pragma once

#include "QvString.h"
#include "YaldirHelper.h"

struct YDoc;
struct YWin;
// A window whose class record has kind 1007; the same record as the window.
struct YPulldownWin;

// Which text of a window: the window's own text record, or the name or second text record of
// its class record. Other values select nothing.
enum YWinTextType : int {
    YWinOwnText = 0,
    YWinClassName = 1,
    YWinClassSecondText = 2,
};

class YDocWrapper {
public:
    // The document's active view when docIsValid(doc), else null.
    virtual YWin* getActiveView(YDoc* doc) = 0;
    virtual YWin* getParentWin(YWin* win) = 0;
    virtual void setParentWin(YWin* win, YWin* w) = 0;
    virtual YWin* getChildWin(YWin* win) = 0;
    virtual void setChildWin(YWin* win, YWin* w) = 0;
    virtual YWin* getPrevWin(YWin* win) = 0;
    virtual void setPrevWin(YWin* win, YWin* w) = 0;
    virtual YWin* getNextWin(YWin* win) = 0;
    virtual void setNextWin(YWin* win, YWin* w) = 0;
    // The own text when it is not empty, else the class name when not empty, else null. The
    // characters lie in host memory.
    virtual char* getWinText(YWin* win) = 0;
    // The class name first, the own text second.
    virtual char* getWinName(YWin* win) = 0;
    // The names from the top of the tree down to win, joined with ":"; unnamed windows add
    // nothing. Empty when the parents go round or a record faults.
    virtual QvString getFullPathName(YWin* win) = 0;
    virtual YPulldownWin* getPulldownWin(YWin* win) = 0;
    virtual int getWinCountInPulldownWin(YPulldownWin* p) = 0;
    // Item i, 0 <= i < count; null outside that range.
    virtual YWin* getWinInPulldownWin(YPulldownWin* p, int i) = 0;
    // Exchanges the text records that (a, ta) and (b, tb) select.
    virtual void swapWinText(YWin* a, YWinTextType ta, YWin* b, YWinTextType tb) = 0;
    virtual void swapWinImage(YWin* a, YWin* b) = 0;
    // A window without text record shares its class record's button name record.
    virtual void copyButtonNameToButtonText(YWin* win) = 0;
    // The pixels of the window's image; all fields 0 when the image or its pixel block is missing.
    virtual YBitmap getButtonImage(YWin* win) = 0;
    virtual char* getButtonText(YWin* win) = 0;
    // At most 255 characters; a null text empties the record.
    virtual void setButtonText(YWin* win, const char* text) = 0;

protected:
    // The wrappers are the builds' static instances: none is deleted through this base.
    ~YDocWrapper() = default;
};
