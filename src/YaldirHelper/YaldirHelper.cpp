// YaldirHelper: the bridge state, the version gate, init, the window operations and progress bars.
#include "YaldirHelper.h"

#include "YHostMemory.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "QvAssert.h"
#include "QvExceptionCatcher.h"
#include "QvInfoMsgLinux.h"
#include "YDocWrapper.h"
#include "YUtilWrapper.h"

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

void YaldirHelper::getVertex(int index, float* out)
{
    QV_ASSERT(out != nullptr, "getVertex needs room for 3 floats");
    const uint32_t at = 3u * static_cast<uint32_t>(index);
    if (s_verticesFlt32) {
        for (uint32_t k = 0; k < 3; ++k)
            out[k] = YHostMemory::element<float>(s_verticesFlt32, at + k);
    } else if (s_verticesFix32) {
        for (uint32_t k = 0; k < 3; ++k)
            out[k] = static_cast<float>(YHostMemory::element<int32_t>(s_verticesFix32, at + k)) * 0x1p-16f;
    }
}

void YaldirHelper::getTransformedVertex(int index, float* out)
{
    QV_ASSERT(out != nullptr, "getTransformedVertex needs room for 3 floats");
    // A record without offset or scale counts as offset 0 and scale 1.
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        if (s_importedScaleFactor) {
            const float s = YHostMemory::element<float>(s_importedScaleFactor, k);
            scale[k] = s == 0.0f ? 1.0f : s;
        }
        if (s_importedOffset)
            offset[k] = YHostMemory::element<float>(s_importedOffset, k);
    }
    if (!s_verticesFlt32 && !s_verticesFix32)
        return;
    float p[3];
    getVertex(index, p);
    for (int k = 0; k < 3; ++k)
        out[k] = (p[k] - offset[k]) / scale[k];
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

void YaldirHelper::init(char** hostData)
{
    clear();
    if (!hostData)
        return;
    switch (s_version) {
    case 310: init31(hostData); return;
    case 312:
    case 320:
    case 321:
        if (init312(hostData) || init312B27(hostData) || init312B43(hostData) || init312B46(hostData))
            return;
        QvInfoMsg::display(s_meshIsValid ? s_msgTooRecentWarning : s_msgTooRecentError, nullptr);
        return;
    case 1: QvInfoMsg::display(s_msgTooOld, nullptr); return;
    default: QvInfoMsg::display(s_msgNoVersion, nullptr); return;
    }
}

namespace {

// body() run as one guarded section: its result, or failure when a memory fault ended it.
// body must hold no object with a destructor that matters.
template <class T, class Body>
T guarded(T failure, Body&& body)
{
    T result = failure;
    if (!QvExceptionCatcher::runSection([&] {
            result = body();
            return true;
        }))
        return failure;
    return result;
}

YWin* walkToRoot(YDocWrapper& wrapper, YWin* win)
{
    YWin* w = win;
    for (int step = 0; step < YaldirHelper::s_maxWalkSteps; ++step) {
        if (YWin* parent = wrapper.getParentWin(w))
            w = parent;
        else if (YWin* prev = wrapper.getPrevWin(w))
            w = prev;
        else
            return w;
    }
    return nullptr;
}

// The path search over the heads of a path split at ":", so that the walk itself holds no
// string. Every window looked at costs a step, shared by the whole search, and the recursion
// goes no deeper than any host nests its windows: past either, the search gives null.
class PathSearch {
public:
    PathSearch(YDocWrapper& wrapper, const QvString& path) : m_wrapper(wrapper)
    {
        const std::string text = path.c_str() ? path.c_str() : "";
        size_t from = 0;
        for (size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
            m_heads.push_back(text.substr(from, colon - from));
        m_heads.push_back(text.substr(from));
    }

    YWin* find(YWin* win, size_t head, int depth)
    {
        if (restIsEmpty(head))
            return win;
        if (depth > s_maxDepth) {
            m_steps = 0;
            return nullptr;
        }
        // Either the pull-down's items without parent, in order, or win's children.
        YPulldownWin* pulldown = m_wrapper.getPulldownWin(win);
        const int count = pulldown ? m_wrapper.getWinCountInPulldownWin(pulldown) : 0;
        int item = 0;
        YWin* candidate = nullptr;
        auto nextCandidate = [&]() -> YWin* {
            if (!pulldown)
                return candidate ? m_wrapper.getNextWin(candidate) : m_wrapper.getChildWin(win);
            while (item < count && m_steps > 0) {
                --m_steps;
                YWin* w = m_wrapper.getWinInPulldownWin(pulldown, item++);
                if (w && !m_wrapper.getParentWin(w))
                    return w;
            }
            return nullptr;
        };
        while (m_steps > 0 && (candidate = nextCandidate()) != nullptr) {
            --m_steps;
            const char* text = m_wrapper.getWinText(candidate);
            if (QvString::cmpNoCase(text, m_heads[head].c_str(), -1) == 0) {
                if (YWin* found = find(candidate, head + 1, depth + 1))
                    return found;
            }
            if (!text || text[0] == '\0') {
                if (YWin* found = find(candidate, head, depth + 1))
                    return found;
            }
        }
        return nullptr;
    }

private:
    static constexpr int s_maxDepth = 1024;

    // Whether what is left of the path from this head on is empty: past the last head, or at
    // a last head that is empty (the path ended with ":").
    bool restIsEmpty(size_t head) const
    {
        return head >= m_heads.size() || (head + 1 == m_heads.size() && m_heads[head].empty());
    }

    YDocWrapper& m_wrapper;
    std::vector<std::string> m_heads;
    int m_steps = YaldirHelper::s_maxWalkSteps;
};

int childIndex(YDocWrapper& wrapper, YWin* win)
{
    YWin* parent = wrapper.getParentWin(win);
    if (!parent)
        return -1;
    int index = 0;
    for (YWin* w = wrapper.getChildWin(parent); w && index < YaldirHelper::s_maxWalkSteps;
         w = wrapper.getNextWin(w), ++index)
        if (w == win)
            return index;
    return -1;
}

bool disconnect(YDocWrapper& wrapper, YWin* win)
{
    YWin* parent = wrapper.getParentWin(win);
    YWin* prev = wrapper.getPrevWin(win);
    YWin* next = wrapper.getNextWin(win);
    if (!parent && !prev && !next)
        return false;
    if (parent && wrapper.getChildWin(parent) == win)
        wrapper.setChildWin(parent, next);
    if (prev)
        wrapper.setNextWin(prev, next);
    if (next)
        wrapper.setPrevWin(next, prev);
    wrapper.setParentWin(win, nullptr);
    wrapper.setPrevWin(win, nullptr);
    wrapper.setNextWin(win, nullptr);
    return true;
}

bool move(YDocWrapper& wrapper, YWin* win, YWin* target, int position)
{
    YWin* first = wrapper.getChildWin(target);
    if (!first) {
        disconnect(wrapper, win);
        wrapper.setParentWin(win, target);
        wrapper.setChildWin(target, win);
        return true;
    }
    if (position > 0) {
        // The neighbours are chosen before win is unlinked; children that go round have no
        // last one to stop at.
        YWin* before = first;
        YWin* after = wrapper.getNextWin(first);
        for (int step = 0; position > 1 && after; ++step) {
            if (step == YaldirHelper::s_maxWalkSteps)
                return false;
            before = after;
            after = wrapper.getNextWin(after);
            --position;
        }
        if (win == before || win == after)
            return false;
        disconnect(wrapper, win);
        wrapper.setParentWin(win, target);
        wrapper.setPrevWin(win, before);
        wrapper.setNextWin(win, after);
        wrapper.setNextWin(before, win);
        if (after)
            wrapper.setPrevWin(after, win);
        return true;
    }
    if (win == first)
        return false;
    disconnect(wrapper, win);
    wrapper.setParentWin(win, target);
    wrapper.setNextWin(win, first);
    wrapper.setChildWin(target, win);
    wrapper.setPrevWin(first, win);
    return true;
}

} // namespace

YWin* YaldirHelper::getRootWindow(YWin* win)
{
    if (!s_docWrapper || !win)
        return nullptr;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded<YWin*>(nullptr, [&] { return walkToRoot(wrapper, win); });
}

YWin* YaldirHelper::getParentWindow(YWin* win)
{
    if (!s_docWrapper || !win)
        return nullptr;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded<YWin*>(nullptr, [&] { return wrapper.getParentWin(win); });
}

YWin* YaldirHelper::getWindowFromPath(YWin* win, const QvString& path)
{
    if (path.empty())
        return win;
    if (!s_docWrapper || !win)
        return nullptr;
    PathSearch search(*s_docWrapper, path);
    return guarded<YWin*>(nullptr, [&] { return search.find(win, 0, 0); });
}

int YaldirHelper::getWindowChildIndex(YWin* win)
{
    if (!s_docWrapper || !win)
        return -1;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded(-1, [&] { return childIndex(wrapper, win); });
}

bool YaldirHelper::disconnectWindow(YWin* win)
{
    if (!s_docWrapper || !win)
        return false;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded(false, [&] { return disconnect(wrapper, win); });
}

bool YaldirHelper::moveWindow(YWin* win, YWin* target, int position)
{
    if (!s_docWrapper || !win || !target)
        return false;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded(false, [&] { return move(wrapper, win, target, position); });
}

namespace {

// Bytes 0, 1 and 2 of a pixel; byte 3 is left as it is.
constexpr unsigned char s_emptyColour[3] = {48, 75, 105};
constexpr unsigned char s_filledColour[3] = {0, 110, 230};

struct BarBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box between the first and the last pixel whose byte 0 is not 255; false when there is
// none. The scans stay inside the pixel data.
bool findBarBox(const YBitmap& b, BarBox& box)
{
    if (!b.data || b.rowBytes <= 0 || b.dataSize < 4)
        return false;
    // Host addresses end at 4 GiB: pixels said to lie beyond are no image of the host's.
    if (uint64_t{YHostMemory::toHost(b.data)} + static_cast<uint64_t>(b.dataSize) > (uint64_t{1} << 32))
        return false;
    const uint32_t last = static_cast<uint32_t>(b.dataSize) - 4;
    const uint32_t rowBytes = static_cast<uint32_t>(b.rowBytes);
    uint32_t first = 0;
    while (first <= last && b.data[first] == 255)
        first += 4;
    if (first > last)
        return false;
    uint32_t end = last;
    while (b.data[end] == 255) {
        if (end < 4)
            return false;
        end -= 4;
    }
    box.x0 = static_cast<int>((first % rowBytes) / 4);
    box.y0 = static_cast<int>(first / rowBytes);
    box.x1 = static_cast<int>((end % rowBytes) / 4);
    box.y1 = static_cast<int>(end / rowBytes);
    // Every pixel (x <= x1, y <= y1) starts at or before the last bar pixel, so the box lies
    // inside the pixel data.
    return true;
}

// The image of a button and the box of its bar; false without a wrapper, window or bar.
bool buttonBar(YWin* win, YBitmap& b, BarBox& box)
{
    if (!YaldirHelper::s_docWrapper || !win)
        return false;
    b = YaldirHelper::s_docWrapper->getButtonImage(win);
    return findBarBox(b, box);
}

void paint(const YBitmap& b, int x, int y, const unsigned char* colour)
{
    unsigned char* pixel =
        b.data + 4 * static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(b.rowBytes);
    pixel[0] = colour[0];
    pixel[1] = colour[1];
    pixel[2] = colour[2];
}

// Paints each pixel of the bar's box in colour(x).
template <class Colour>
void fillBar(const YBitmap& b, const BarBox& box, Colour colour)
{
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            paint(b, x, y, colour(x));
}

// The bar of the button, all empty; false without one.
bool paintEmpty(YWin* win)
{
    YBitmap b;
    BarBox box;
    if (!buttonBar(win, b, box))
        return false;
    fillBar(b, box, [](int) { return s_emptyColour; });
    return true;
}

} // namespace

bool YaldirHelper::initProgressBar(YWin* win)
{
    if (!s_docWrapper || !win)
        return false;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded(false, [&] {
        wrapper.copyButtonNameToButtonText(win);
        return paintEmpty(win);
    });
}

bool YaldirHelper::initProgressBar2(YWin* win, YWin* source)
{
    if (!s_docWrapper || !win || !source)
        return false;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded(false, [&] {
        if (wrapper.getButtonImage(win).data)
            return false;
        wrapper.swapWinText(win, YWinOwnText, source, YWinClassSecondText);
        wrapper.swapWinImage(win, source);
        return paintEmpty(win);
    });
}

bool YaldirHelper::setProgressBarText(YWin* win, const char* text)
{
    if (!s_docWrapper || !win)
        return false;
    YDocWrapper& wrapper = *s_docWrapper;
    return guarded(false, [&] {
        if (!wrapper.getButtonText(win))
            return false;
        wrapper.setButtonText(win, text);
        return true;
    });
}

bool YaldirHelper::setProgressBarPercentage(YWin* win, double percent)
{
    return guarded(false, [&] {
        YBitmap b;
        BarBox box;
        if (!buttonBar(win, b, box))
            return false;
        // Held to the box: a percentage below 0 (or not a number) fills nothing, above 100 all.
        const int width = box.x1 - box.x0 + 1;
        const double filled = width * (percent / 100.0);
        int split = box.x0;
        if (filled >= width)
            split = box.x0 + width;
        else if (filled > 0.0)
            split = box.x0 + static_cast<int>(filled);
        fillBar(b, box, [split](int x) { return x < split ? s_filledColour : s_emptyColour; });
        return true;
    });
}

bool YaldirHelper::setProgressBarNoPercentage(YWin* win, int phase)
{
    return guarded(false, [&] {
        YBitmap b;
        BarBox box;
        if (!buttonBar(win, b, box))
            return false;
        for (int y = box.y0; y <= box.y1; ++y) {
            int s = static_cast<int>((static_cast<int64_t>(y - box.y0) + phase) % 32);
            for (int x = box.x0; x <= box.x1; ++x) {
                paint(b, x, y, s <= 15 ? s_emptyColour : s_filledColour);
                s = (s + 31) % 32;
            }
        }
        return true;
    });
}

bool YaldirHelper::runYScript(const QvString& script)
{
    if (!s_utilIsValid || !s_utilWrapper)
        return false;
    return s_utilWrapper->runYScript(s_utility, script);
}
