// YDocWrapperLayout: the document wrapper written once over a build's record layout.
//
// B is a build struct of YHostLayout.h. Each build's wrapper class derives from the
// instantiation for its layout and adds nothing; builds that lay a record out alike behave alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QvExceptionCatcher.h"
#include "YDocWrapper.h"
#include "YHostLayout.h"
#include "YHostMemory.h"

template <class B>
class YDocWrapperLayout : public YDocWrapper {
public:
    // Walks the chain from the active view up (at most 19 windows) under the guard: every link
    // one step down and sideways must point back. False for a null doc, a broken link, a chain
    // too long, or a memory fault.
    bool docIsValid(YDoc* doc);

    YWin* getActiveView(YDoc* doc) override;
    YWin* getParentWin(YWin* win) override { return link(win, B::winParent); }
    void setParentWin(YWin* win, YWin* w) override { setLink(win, B::winParent, w); }
    YWin* getChildWin(YWin* win) override { return link(win, B::winChild); }
    void setChildWin(YWin* win, YWin* w) override { setLink(win, B::winChild, w); }
    YWin* getPrevWin(YWin* win) override { return link(win, B::winPrev); }
    void setPrevWin(YWin* win, YWin* w) override { setLink(win, B::winPrev, w); }
    YWin* getNextWin(YWin* win) override { return link(win, B::winNext); }
    void setNextWin(YWin* win, YWin* w) override { setLink(win, B::winNext, w); }
    char* getWinText(YWin* win) override;
    char* getWinName(YWin* win) override;
    QvString getFullPathName(YWin* win) override;
    YPulldownWin* getPulldownWin(YWin* win) override;
    int getWinCountInPulldownWin(YPulldownWin* p) override;
    YWin* getWinInPulldownWin(YPulldownWin* p, int i) override;
    void swapWinText(YWin* a, YWinTextType ta, YWin* b, YWinTextType tb) override;
    void swapWinImage(YWin* a, YWin* b) override;
    void copyButtonNameToButtonText(YWin* win) override;
    YBitmap getButtonImage(YWin* win) override;
    char* getButtonText(YWin* win) override;
    void setButtonText(YWin* win, const char* text) override;

    // The pixels of the image record at image; all fields 0 when it or its pixel block is
    // missing. Reads unguarded.
    static YBitmap readImage(YHostAddress image);
    // One extent word in pixels: 16.16 shifted, or a float rounded up from .8 and clamped to
    // 0 .. 4294967295 (stored in an int).
    static int extentOf(YHostAddress word);

protected:
    // Only a build's wrapper is destroyed, never through this base.
    ~YDocWrapperLayout() = default;

private:
    using M = YHostMemory;

    static YHostAddress at(const void* record) { return M::toHost(record); }
    static YHostAddress word(YHostAddress record, uint32_t offset) { return M::addressField(record, offset); }
    static YWin* link(YWin* win, uint32_t offset) { return win ? M::pointerField<YWin>(win, offset) : nullptr; }
    static void setLink(YWin* win, uint32_t offset, YWin* w)
    {
        if (win)
            M::setPointerField(win, offset, w);
    }
    static bool chainIsValid(YHostAddress doc);
    // The characters of a text record when it exists and its length is not 0, else null.
    static char* nonEmptyText(YHostAddress record);
    static YHostAddress classNameRecord(YHostAddress win);
    // The field that (win, type) selects; false for a type that selects nothing.
    static bool textField(YHostAddress win, YWinTextType type, YHostAddress& field);
};

template <class B>
bool YDocWrapperLayout<B>::chainIsValid(YHostAddress doc)
{
    YHostAddress w = word(doc, B::docActiveView);
    int budget = 20;
    while (w) {
        if (--budget == 0)
            return false;
        const YHostAddress parent = word(w, B::winParent);
        const YHostAddress child = word(w, B::winChild);
        const YHostAddress next = word(w, B::winNext);
        const YHostAddress prev = word(w, B::winPrev);
        if (child && word(child, B::winParent) != w)
            return false;
        if (next && (word(next, B::winPrev) != w || word(next, B::winParent) != parent))
            return false;
        if (prev && (word(prev, B::winNext) != w || word(prev, B::winParent) != parent))
            return false;
        w = parent;
    }
    return true;
}

template <class B>
bool YDocWrapperLayout<B>::docIsValid(YDoc* doc)
{
    if (!doc)
        return false;
    const YHostAddress d = at(doc);
    return QvExceptionCatcher::runSection([d] { return chainIsValid(d); });
}

template <class B>
YWin* YDocWrapperLayout<B>::getActiveView(YDoc* doc)
{
    if (!docIsValid(doc))
        return nullptr;
    return M::pointerField<YWin>(doc, B::docActiveView);
}

template <class B>
char* YDocWrapperLayout<B>::nonEmptyText(YHostAddress record)
{
    if (!record || M::field<int32_t>(record, B::textLength) == 0)
        return nullptr;
    return reinterpret_cast<char*>(M::bytesAt(record + B::textChars));
}

template <class B>
YHostAddress YDocWrapperLayout<B>::classNameRecord(YHostAddress win)
{
    const YHostAddress cls = word(win, B::winClass);
    return cls ? word(cls, B::className) : 0;
}

template <class B>
char* YDocWrapperLayout<B>::getWinText(YWin* win)
{
    if (!win)
        return nullptr;
    if (char* own = nonEmptyText(word(at(win), B::winText)))
        return own;
    return nonEmptyText(classNameRecord(at(win)));
}

template <class B>
char* YDocWrapperLayout<B>::getWinName(YWin* win)
{
    if (!win)
        return nullptr;
    if (char* name = nonEmptyText(classNameRecord(at(win))))
        return name;
    return nonEmptyText(word(at(win), B::winText));
}

template <class B>
QvString YDocWrapperLayout<B>::getFullPathName(YWin* win)
{
    // The names are gathered from win up, guarded, once the walk is known to reach the top:
    // parents that go round give no path.
    std::vector<std::string> names;
    const bool walked = QvExceptionCatcher::runSection([&] {
        int steps = YaldirHelper::s_maxWalkSteps;
        for (YWin* w = win; w; w = getParentWin(w))
            if (--steps < 0)
                return false;
        for (YWin* w = win; w; w = getParentWin(w)) {
            const char* name = getWinName(w);
            if (!name || name[0] == '\0')
                continue;
            // The length is measured before the string is made, so that a fault in the
            // characters leaves nothing half built.
            const size_t n = std::strlen(name);
            names.emplace_back(name, n);
        }
        return true;
    });
    if (!walked)
        return QvString();
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty())
            path += ':';
        path += *name;
    }
    return QvString(path.c_str());
}

template <class B>
YPulldownWin* YDocWrapperLayout<B>::getPulldownWin(YWin* win)
{
    if (!win)
        return nullptr;
    const YHostAddress cls = word(at(win), B::winClass);
    if (!cls || M::field<uint16_t>(cls, B::classKind) != B::pulldownKind)
        return nullptr;
    return reinterpret_cast<YPulldownWin*>(win);
}

template <class B>
int YDocWrapperLayout<B>::getWinCountInPulldownWin(YPulldownWin* p)
{
    return p ? M::field<int32_t>(p, B::pulldownCount) : 0;
}

template <class B>
YWin* YDocWrapperLayout<B>::getWinInPulldownWin(YPulldownWin* p, int i)
{
    if (!p || i < 0 || i >= getWinCountInPulldownWin(p))
        return nullptr;
    return M::pointerField<YWin>(p, B::pulldownItems + 4u * static_cast<uint32_t>(i));
}

template <class B>
bool YDocWrapperLayout<B>::textField(YHostAddress win, YWinTextType type, YHostAddress& field)
{
    switch (type) {
    case YWinOwnText: field = win + B::winText; return true;
    case YWinClassName: field = word(win, B::winClass) + B::className; return true;
    case YWinClassSecondText: field = word(win, B::winClass) + B::classSecondText; return true;
    }
    return false;
}

template <class B>
void YDocWrapperLayout<B>::swapWinText(YWin* a, YWinTextType ta, YWin* b, YWinTextType tb)
{
    if (!a || !b)
        return;
    if ((ta != YWinOwnText || tb != YWinOwnText) && (!word(at(a), B::winClass) || !word(at(b), B::winClass)))
        return;
    YHostAddress fa = 0;
    YHostAddress fb = 0;
    const bool hasA = textField(at(a), ta, fa);
    const bool hasB = textField(at(b), tb, fb);
    const YHostAddress pa = hasA ? M::read<YHostAddress>(fa) : 0;
    const YHostAddress pb = hasB ? M::read<YHostAddress>(fb) : 0;
    if (hasA)
        M::write<YHostAddress>(fa, pb);
    if (hasB)
        M::write<YHostAddress>(fb, pa);
}

template <class B>
void YDocWrapperLayout<B>::swapWinImage(YWin* a, YWin* b)
{
    if (!a || !b)
        return;
    const YHostAddress ia = word(at(a), B::winImage);
    const YHostAddress ib = word(at(b), B::winImage);
    M::setField<YHostAddress>(at(a), B::winImage, ib);
    M::setField<YHostAddress>(at(b), B::winImage, ia);
}

template <class B>
void YDocWrapperLayout<B>::copyButtonNameToButtonText(YWin* win)
{
    if (!win || word(at(win), B::winText))
        return;
    const YHostAddress cls = word(at(win), B::winClass);
    if (!cls)
        return;
    const YHostAddress source = word(cls, B::buttonNameSource);
    if (source)
        M::setField<YHostAddress>(at(win), B::winText, source);
}

template <class B>
int YDocWrapperLayout<B>::extentOf(YHostAddress extentWord)
{
    if constexpr (B::fixedExtents) {
        return M::read<int32_t>(extentWord) >> 16;
    } else {
        const float value = M::read<float>(extentWord) + 0.2f;
        uint32_t pixels = 0;
        if (value >= 4294967296.0f)
            pixels = 4294967295u;
        else if (value >= 0.0f)
            pixels = static_cast<uint32_t>(value);
        return static_cast<int>(pixels);
    }
}

template <class B>
YBitmap YDocWrapperLayout<B>::readImage(YHostAddress image)
{
    YBitmap bitmap;
    if (!image)
        return bitmap;
    const YHostAddress block = word(image, B::imagePixelBlock);
    if (!block)
        return bitmap;
    bitmap.data = M::toNative(word(block, B::pixelData));
    bitmap.dataSize = M::field<int32_t>(block, B::pixelByteSize);
    bitmap.rowBytes = M::field<int16_t>(block, B::pixelRowBytes);
    bitmap.extent1 = extentOf(image + B::imageExtentWord2);
    bitmap.extent2 = extentOf(image + B::imageExtentWord1);
    return bitmap;
}

template <class B>
YBitmap YDocWrapperLayout<B>::getButtonImage(YWin* win)
{
    if (!win)
        return YBitmap();
    return readImage(word(at(win), B::winImage));
}

template <class B>
char* YDocWrapperLayout<B>::getButtonText(YWin* win)
{
    if (!win)
        return nullptr;
    const YHostAddress record = word(at(win), B::winText);
    return record ? reinterpret_cast<char*>(M::bytesAt(record + B::textChars)) : nullptr;
}

template <class B>
void YDocWrapperLayout<B>::setButtonText(YWin* win, const char* text)
{
    if (!win)
        return;
    const YHostAddress record = word(at(win), B::winText);
    if (!record)
        return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(B::textMaxLength))
        n = static_cast<size_t>(B::textMaxLength);
    M::setField<int32_t>(record, B::textLength, static_cast<int32_t>(n));
    unsigned char* chars = M::bytesAt(record + B::textChars);
    if (n > 0)
        std::memcpy(chars, text, n);
    chars[n] = '\0';
}
