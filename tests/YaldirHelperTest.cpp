// Tests of the bridge's window operations, progress bars and script runs, on a simulated host
// of every build with that build's wrapper in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BridgeBuilds.h"
#include "SimulatedHost.h"
#include "YDocWrapper.h"
#include "YaldirHelper.h"
#include "YaldirHelper312B46.h"

namespace {

using H = YaldirHelper;

// Fixture run once for each bridge build. H keeps its state in static members, so the constructor
// and destructor reset that state around each test. Tests build windows as 32-bit host addresses
// through host and turn them into YWin pointers with win() only when calling H. This lets a test
// check links by reading host memory instead of trusting H's own getters.
class YaldirHelperTest : public ::testing::TestWithParam<BridgeBuild> {
protected:
    // The host is built from the parameter first, then the wrapper of that same build is
    // installed. The two must match, because the wrapper reads the host's records with its build's
    // field offsets.
    YaldirHelperTest() : host(GetParam().host())
    {
        // Clearing comes before the two assignments. The other way round it would wipe the valid
        // flag and wrapper that the window operations need.
        H::clear();
        H::s_docIsValid = true;
        H::s_docWrapper = GetParam().wrapper;
    }
    // Resets the static state while host still exists, since members are destroyed only after this
    // body, so nothing set here carries over into the next test.
    ~YaldirHelperTest() override { H::clear(); }

    // Address 0 becomes nullptr, so a test can pass "no window" or compare with it using the same
    // helper as for real windows.
    YWin* win(uint32_t a) { return a ? host.win(a) : nullptr; }
    std::vector<uint32_t> children(uint32_t parent) { return host.children(parent); }
    // Every link of the children of parent points back, and none of them has another parent.
    void expectConsistent(uint32_t parent)
    {
        // Starts at 0 because the first child must have no previous sibling. For children a, b, c
        // the expected previous links are 0, a, b.
        uint32_t prev = 0;
        for (uint32_t c : children(parent)) {
            EXPECT_EQ(host.parentOf(c), parent);
            EXPECT_EQ(host.prevOf(c), prev);
            prev = c;
        }
    }

    // Owns the simulated memory behind the addresses used in a test, so pointers from win() are
    // good only for the life of the fixture.
    SimulatedHost host;
};

// The route from leaf goes up to child and second by parent links, then back to first by the
// previous link, because second has no parent but is not the first top-level window.
TEST_P(YaldirHelperTest, RootWindowIsTheFirstWindowWithoutParent)
{
    const uint32_t first = host.window(), second = host.window(), child = host.window(), leaf = host.window();
    // Top-level windows have no parent to append them to, so both directions of the sibling link
    // are written by hand.
    host.put<uint32_t>(first + host.build().winNext, second);
    host.put<uint32_t>(second + host.build().winPrev, first);
    host.appendChild(second, child);
    host.appendChild(child, leaf);
    EXPECT_EQ(H::getRootWindow(win(leaf)), win(first));
    EXPECT_EQ(H::getRootWindow(win(first)), win(first));
    // Windows that are each other's previous one have no root.
    host.put<uint32_t>(first + host.build().winPrev, second);
    // first and second now point back at each other, so the walk has to give up with nullptr
    // instead of looping. The direct parent lookup on the next line does not take that route and
    // still works.
    EXPECT_EQ(H::getRootWindow(win(leaf)), nullptr);
    EXPECT_EQ(H::getParentWindow(win(leaf)), win(child));
    EXPECT_EQ(H::getParentWindow(nullptr), nullptr);
}

// Covers the matching rules: whole text, letter case ignored, no trimming of spaces, ":" between
// levels. An untitled window is searched through as if its children stood in its place, while a
// titled one is entered only when its text matches a path part.
TEST_P(YaldirHelperTest, PathSearchFollowsTextsAndPassesThroughUntitledWindows)
{
    // w: A "Tools" (child "x"), B untitled (child C "Draw"), D "x".
    const uint32_t w = host.window(), a = host.namedWindow("Tools"), b = host.window(), c = host.namedWindow("Draw");
    const uint32_t ax = host.namedWindow("x"), d = host.namedWindow("x");
    host.appendChild(w, a);
    host.appendChild(w, b);
    host.appendChild(w, d);
    host.appendChild(a, ax);
    host.appendChild(b, c);

    // An empty path and a default-constructed QvString both mean the start window itself, not a
    // failed search.
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("")), win(w));
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString()), win(w));
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("Draw")), win(c));
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("tools:x")), win(ax));
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("TOOLS:X")), win(ax));
    // The first "x" in tree order is ax under "Tools", but a titled window that does not match is
    // not searched, so the direct child d is the result.
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("x")), win(d));
    // "Tools" matches a, whose only child is "x". "Draw" sits under the untitled b, which is
    // beside a and not below it, so the tail finds nothing.
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("Tools:Draw")), nullptr);
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("Tool")), nullptr);
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString(" Tools")), nullptr);
}

// A window that matches the first part but lacks the tail must not end the search. The first
// "Tools" has no children, so the result can come only from its later sibling "tools".
TEST_P(YaldirHelperTest, PathSearchGoesOnAfterAMatchWithoutTail)
{
    const uint32_t w = host.window(), first = host.namedWindow("Tools"), second = host.namedWindow("tools");
    const uint32_t target = host.namedWindow("Brush:Size");
    host.appendChild(w, first);
    host.appendChild(w, second);
    host.appendChild(second, target);
    // Only the first ":" splits: the tail "Brush:Size" is itself split again below.
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("Tools:Brush:Size")), nullptr);
    // "Tools:Brush:Size" is taken as "Tools", then "Brush", then "Size". The single window titled
    // "Brush:Size" can therefore never match, and the path resolves once these two nested windows
    // exist.
    const uint32_t brush = host.namedWindow("Brush"), size = host.namedWindow("Size");
    host.appendChild(second, brush);
    host.appendChild(brush, size);
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("Tools:Brush:Size")), win(size));
}

// Both items called "Item" match the text, but linked already belongs to owner, so the search must
// pass it and return loose. byClass has no text of its own and is found by the name in its class
// record.
TEST_P(YaldirHelperTest, PathSearchInAPulldownSkipsItemsWithParent)
{
    const uint32_t owner = host.window();
    const uint32_t linked = host.namedWindow("Item"), loose = host.namedWindow("Item");
    const uint32_t byClass = host.window(0, host.classRecord(1, host.text("Other"), 0));
    host.appendChild(owner, linked);
    const uint32_t p = host.pulldown({linked, loose, byClass});
    EXPECT_EQ(H::getWindowFromPath(win(p), QvString("item")), win(loose));
    EXPECT_EQ(H::getWindowFromPath(win(p), QvString("other")), win(byClass));
}

// The index counts from 0 along the parent's children. A window without a parent, a null window
// and a window its parent does not list all give -1.
TEST_P(YaldirHelperTest, ChildIndexCountsAlongTheSiblings)
{
    const uint32_t p = host.window(), c0 = host.window(), c1 = host.window(), c2 = host.window();
    host.appendChild(p, c0);
    host.appendChild(p, c1);
    host.appendChild(p, c2);
    EXPECT_EQ(H::getWindowChildIndex(win(c0)), 0);
    EXPECT_EQ(H::getWindowChildIndex(win(c2)), 2);
    EXPECT_EQ(H::getWindowChildIndex(win(p)), -1);
    EXPECT_EQ(H::getWindowChildIndex(nullptr), -1);
    // A window that names a parent which does not list it.
    const uint32_t stray = host.window();
    // Only the window's own parent field is written; p's child list stays c0, c1, c2, so the walk
    // reaches its end without meeting stray.
    host.put<uint32_t>(stray + host.build().winParent, p);
    EXPECT_EQ(H::getWindowChildIndex(win(stray)), -1);
}

// Removes a middle child and then the first one, since they repair different links: for b the
// neighbours a and c are joined, for a the parent's first-child link has to move on to c.
TEST_P(YaldirHelperTest, DisconnectRelinksTheNeighbours)
{
    const uint32_t p = host.window(), a = host.window(), b = host.window(), c = host.window(),
                   grandchild = host.window();
    host.appendChild(p, a);
    host.appendChild(p, b);
    host.appendChild(p, c);
    host.appendChild(b, grandchild);

    EXPECT_TRUE(H::disconnectWindow(win(b)));
    EXPECT_EQ(children(p), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(host.prevOf(c), a);
    // The removed window's own three links must be zeroed too. A leftover next link would drag its
    // old siblings along when it is attached elsewhere.
    EXPECT_EQ(host.parentOf(b), 0u);
    EXPECT_EQ(host.nextOf(b), 0u);
    EXPECT_EQ(host.prevOf(b), 0u);
    EXPECT_EQ(host.childOf(b), grandchild) << "a window keeps its children";

    EXPECT_TRUE(H::disconnectWindow(win(a)));
    EXPECT_EQ(children(p), (std::vector<uint32_t>{c}));
    EXPECT_EQ(host.prevOf(c), 0u);

    // Without a parent there is nothing to unlink, so a second call reports false and does not
    // touch the list again.
    EXPECT_FALSE(H::disconnectWindow(win(a))) << "already unlinked";
    EXPECT_FALSE(H::disconnectWindow(nullptr));
}

// A position is the index the window gets among the target's children. Values below 0 act as 0,
// and values past the end append. Position 1 among c0, c1, c2 gives c0, w, c1, c2, written in the
// table as {0, 3, 1, 2}.
TEST_P(YaldirHelperTest, MoveWindowPlacesByPosition)
{
    struct Case {
        int position;
        std::vector<int> order; // indices into {c0, c1, c2, w}
        bool moved;
    };
    const Case cases[] = {
        {0, {3, 0, 1, 2}, true}, {-5, {3, 0, 1, 2}, true}, {1, {0, 3, 1, 2}, true},
        {2, {0, 1, 3, 2}, true}, {3, {0, 1, 2, 3}, true},  {99, {0, 1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        const uint32_t old = host.window(), t = host.window();
        // The first three become the target's children and ws[3] is the window being moved, which
        // is why index 3 stands for w in the order lists.
        const uint32_t ws[4] = {host.window(), host.window(), host.window(), host.window()};
        for (int i = 0; i < 3; ++i)
            host.appendChild(t, ws[i]);
        host.appendChild(old, ws[3]);
        // A sibling after w gives it a next link in the old parent. The move must repair that
        // sibling's previous link and must not carry the next link into the new list.
        host.appendChild(old, host.window());
        const uint32_t wChild = host.window();
        host.appendChild(ws[3], wChild);

        EXPECT_EQ(H::moveWindow(win(ws[3]), win(t), c.position), c.moved) << c.position;
        std::vector<uint32_t> expected;
        for (int i : c.order)
            expected.push_back(ws[i]);
        EXPECT_EQ(children(t), expected) << c.position;
        expectConsistent(t);
        // Matters most for positions 3 and 99, where w ends up last and its former next link has
        // to be replaced by 0.
        EXPECT_EQ(host.nextOf(expected.back()), 0u);
        EXPECT_EQ(children(old).size(), 1u) << "w left its old parent";
        expectConsistent(old);
        EXPECT_EQ(host.childOf(ws[3]), wChild) << "w's children move with it";
    }
}

// False here means that nothing had to change, not only that something failed. Position 5 for c is
// cut down to the end of the list, where c already is, so it counts as no move as well.
TEST_P(YaldirHelperTest, MoveWindowToWhereItIsReturnsFalse)
{
    const uint32_t t = host.window(), a = host.window(), b = host.window(), c = host.window();
    host.appendChild(t, a);
    host.appendChild(t, b);
    host.appendChild(t, c);
    EXPECT_FALSE(H::moveWindow(win(a), win(t), 0));
    EXPECT_FALSE(H::moveWindow(win(b), win(t), 1));
    EXPECT_FALSE(H::moveWindow(win(c), win(t), 5));
    EXPECT_EQ(children(t), (std::vector<uint32_t>{a, b, c}));
    EXPECT_FALSE(H::moveWindow(nullptr, win(t), 0));
    EXPECT_FALSE(H::moveWindow(win(a), nullptr, 0));
}

// With no children to count along, position 3 simply makes a the first and only child. Its old
// next link to b must be cleared, or b would appear under both parents.
TEST_P(YaldirHelperTest, MoveWindowUnderATargetWithoutChildren)
{
    const uint32_t p = host.window(), a = host.window(), b = host.window(), t = host.window();
    host.appendChild(p, a);
    host.appendChild(p, b);
    EXPECT_TRUE(H::moveWindow(win(a), win(t), 3));
    EXPECT_EQ(children(t), (std::vector<uint32_t>{a}));
    EXPECT_EQ(host.nextOf(a), 0u);
    EXPECT_EQ(children(p), (std::vector<uint32_t>{b}));
    expectConsistent(p);
}

// Damaged links can form rings, and each walk needs its own end: along siblings, down through
// children, and up through parents. A missing limit would show up as a hanging test rather than a
// failed expectation.
TEST_P(YaldirHelperTest, WalksOfCyclicLinksEnd)
{
    const HostBuild& L = host.build();
    const uint32_t w = host.window(), untitled = host.window();
    host.appendChild(w, untitled);
    host.put<uint32_t>(untitled + L.winNext, untitled);
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("x")), nullptr) << "own next sibling";
    // Undoes the sibling ring first, so that the next search can be caught only by the child ring.
    host.put<uint32_t>(untitled + L.winNext, 0);
    host.put<uint32_t>(untitled + L.winChild, untitled);
    EXPECT_EQ(H::getWindowFromPath(win(w), QvString("x")), nullptr) << "own first child";

    // The parent's children go round without the window.
    const uint32_t p = host.window(), a = host.window(), b = host.window(), stray = host.window();
    host.appendChild(p, a);
    host.appendChild(p, b);
    host.put<uint32_t>(b + L.winNext, a);
    host.put<uint32_t>(stray + L.winParent, p);
    EXPECT_EQ(H::getWindowChildIndex(win(stray)), -1);
    // The huge position asks for the last child, which a ring a, b, a, ... does not have. The move
    // must fail before it writes, which the check of b's next link confirms.
    EXPECT_FALSE(H::moveWindow(win(stray), win(p), 1 << 30)) << "no last child in a ring";
    EXPECT_EQ(host.nextOf(b), a);

    const uint32_t own = host.namedWindow("own");
    host.put<uint32_t>(own + L.winParent, own);
    EXPECT_TRUE(GetParam().wrapper->getFullPathName(win(own)).empty()) << "own parent";
}

// Puts an address the host cannot read into one link or record at a time. The operations must
// return their ordinary failure value, nullptr, -1 or false, instead of faulting on the read.
TEST_P(YaldirHelperTest, StaleRecordsGiveTheFailureResult)
{
    const HostBuild& L = host.build();
    const uint32_t kNoAccess = SimulatedHost::kNoAccess;
    // Overwrites a single 32-bit field of a record with the unreadable address and leaves the rest
    // of the record intact.
    auto stale = [&](uint32_t record, uint32_t field) { host.put<uint32_t>(record + field, kNoAccess); };
    {
        const uint32_t w = host.window(), byText = host.window(), byClass = host.window();
        host.appendChild(w, byText);
        stale(byText, L.winText);
        EXPECT_EQ(H::getWindowFromPath(win(w), QvString("x")), nullptr) << "text record";
        // Takes the bad text away again so that the search gets past this window and meets the bad
        // class record of the next one.
        host.put<uint32_t>(byText + L.winText, 0);
        host.appendChild(w, byClass);
        stale(byClass, L.winClass);
        EXPECT_EQ(H::getWindowFromPath(win(w), QvString("x")), nullptr) << "class record";
        stale(byClass, L.winNext);
        EXPECT_EQ(H::getWindowFromPath(win(w), QvString("x")), nullptr) << "sibling record";
    }
    EXPECT_EQ(H::getParentWindow(host.win(kNoAccess)), nullptr);
    EXPECT_EQ(H::getRootWindow(host.win(kNoAccess)), nullptr);
    {
        const uint32_t w = host.window();
        stale(w, L.winParent);
        EXPECT_EQ(H::getRootWindow(win(w)), nullptr);
        EXPECT_EQ(H::getWindowChildIndex(win(w)), -1);
        EXPECT_FALSE(H::disconnectWindow(win(w)));
    }
    {
        const uint32_t p = host.window(), a = host.window(), b = host.window(), c = host.window();
        host.appendChild(p, a);
        host.appendChild(p, b);
        // p's list is now a, b and then an unreadable link, so any walk that has to go beyond b
        // fails.
        stale(b, L.winNext);
        EXPECT_EQ(H::getWindowChildIndex(host.win(c)), -1);
        // Before this, c gives -1 because it has no parent. Now it names p, and the same result
        // comes from the walk breaking off after b.
        host.put<uint32_t>(c + L.winParent, p);
        EXPECT_EQ(H::getWindowChildIndex(win(c)), -1);
        EXPECT_FALSE(H::moveWindow(win(c), win(p), 5));
        EXPECT_FALSE(H::moveWindow(win(a), host.win(kNoAccess), 0));
    }
}

// A 16 x 4 button image; its bar is the box x 2..11, y 1..2.
class ProgressBarTest : public YaldirHelperTest {
protected:
    // Four bytes a pixel, so a row of 16 pixels takes 64 bytes and pixel (x, y) starts at 4 * x +
    // 64 * y.
    static constexpr int kWidth = 16, kHeight = 4, kRowBytes = 4 * kWidth;

    // Builds a window with a text and a button image that has a marked, unpainted bar. The box
    // corners are inclusive, so x 2..11 is ten columns. It also sets the member image, which
    // pixel(), colourAt() and row() read, so those look at the window made last.
    uint32_t barWindow(int x0 = 2, int y0 = 1, int x1 = 11, int y1 = 2)
    {
        image = host.buttonImage(kWidth, kHeight);
        host.markBar(image, kRowBytes, x0, y0, x1, y1);
        // Byte 3 carries a pattern that painting must keep.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixel(x, y)[3] = static_cast<unsigned char>(x + 16 * y);
        const uint32_t w = host.window(host.text("bar"));
        host.put<uint32_t>(w + host.build().winImage, image);
        return w;
    }
    unsigned char* pixel(int x, int y) { return host.native(host.imagePixels(image) + 4 * x + y * kRowBytes); }
    // 'e' empty colour, 'f' filled colour, '.' untouched (bytes 1 and 2 still 255); '?' other.
    char colourAt(int x, int y)
    {
        // Byte 3 is checked before the colours: its pattern x + 16 * y differs for each of the 64
        // pixels, and a pixel that lost it shows as '!' whatever its colour.
        const unsigned char* p = pixel(x, y);
        if (p[3] != static_cast<unsigned char>(x + 16 * y))
            return '!';
        if (p[0] == 48 && p[1] == 75 && p[2] == 105)
            return 'e';
        if (p[0] == 0 && p[1] == 110 && p[2] == 230)
            return 'f';
        // Byte 0 is left out on purpose, because marking the bar changes that byte. A marked bar
        // that was never painted therefore still reads as '.'.
        if (p[1] == 255 && p[2] == 255)
            return '.';
        return '?';
    }
    std::string row(int y)
    {
        std::string s;
        for (int x = 0; x < kWidth; ++x)
            s += colourAt(x, y);
        return s;
    }

    // Host address of the image under test; it must be set before pixel() or row() is used.
    uint32_t image = 0;
};

// The window starts without a text, so init has to supply one from the class record besides
// painting the box. The rows above and below the bar show that painting stays inside it.
TEST_P(ProgressBarTest, InitPaintsTheBoxEmptyAndGivesTheButtonItsName)
{
    const uint32_t name = host.text("Progress"), second = host.text("Second");
    image = host.buttonImage(kWidth, kHeight);
    host.markBar(image, kRowBytes, 2, 1, 11, 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixel(x, y)[3] = static_cast<unsigned char>(x + 16 * y);
    const uint32_t w = host.window(0, host.classRecord(1, name, second));
    host.put<uint32_t>(w + host.build().winImage, image);

    EXPECT_TRUE(H::initProgressBar(win(w)));
    EXPECT_EQ(row(0), "................");
    EXPECT_EQ(row(1), "..eeeeeeeeee....");
    EXPECT_EQ(row(2), "..eeeeeeeeee....");
    EXPECT_EQ(row(3), "................");
    // The class record holds two texts, and the build decides which one becomes the button's: with
    // 56 it is the first, otherwise the second.
    EXPECT_EQ(host.get<uint32_t>(w + host.build().winText), host.build().buttonNameSource == 56 ? name : second);
}

// The bar has ten columns, and the filled count is rounded down: 19.9 percent is 1.99 columns, so
// one is filled. Values outside 0..100 are clamped, and NaN counts as empty.
TEST_P(ProgressBarTest, PercentageFillsColumnsFromTheLeft)
{
    const uint32_t w = barWindow();
    ASSERT_TRUE(H::initProgressBar(win(w)));
    struct Case {
        double percent;
        const char* row;
    };
    // All cases paint the same bar in turn, so the order matters: 19.9 after 100 shows that
    // columns filled earlier are painted empty again. The values of 1e300 also need clamping
    // before any conversion to int, which they would not fit.
    const Case cases[] = {
        {50, "..fffffeeeee...."},   {0, "..eeeeeeeeee...."},     {100, "..ffffffffff...."},
        {19.9, "..feeeeeeeee...."}, {-20, "..eeeeeeeeee...."},   {150, "..ffffffffff...."},
        {NAN, "..eeeeeeeeee...."},  {1e300, "..ffffffffff...."}, {-1e300, "..eeeeeeeeee...."},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(H::setProgressBarPercentage(win(w), c.percent)) << c.percent;
        EXPECT_EQ(row(1), c.row) << c.percent;
        EXPECT_EQ(row(2), c.row) << c.percent;
        EXPECT_EQ(row(0), "................") << c.percent;
        EXPECT_EQ(row(3), "................") << c.percent;
    }
}

// The pattern repeats every 32 pixels, 16 filled and 16 empty, and shifts right by one pixel a
// phase. At phase 0, x 0 is empty, 1..16 filled, 17..32 empty and 33..39 filled.
TEST_P(ProgressBarTest, StripesMoveOnePixelAPhase)
{
    // A bar 40 pixels long and 2 rows high: the whole of a 40 x 2 image.
    image = host.buttonImage(40, 2);
    host.markBar(image, 160, 0, 0, 39, 1);
    const uint32_t w = host.window();
    host.put<uint32_t>(w + host.build().winImage, image);
    // row() is tied to the 16-pixel image, so this image of 40 pixels and 160 bytes a row needs
    // its own reader.
    auto stripeRow = [&](int y) {
        std::string s;
        for (int x = 0; x < 40; ++x) {
            const unsigned char* p = host.native(host.imagePixels(image) + 4 * x + 160 * y);
            s += (p[0] == 48 && p[1] == 75 && p[2] == 105)   ? 'e'
                 : (p[0] == 0 && p[1] == 110 && p[2] == 230) ? 'f'
                                                             : '?';
        }
        return s;
    };
    const std::string phase0 = "e" + std::string(16, 'f') + std::string(16, 'e') + std::string(7, 'f');
    const std::string phase1 = "ee" + std::string(16, 'f') + std::string(16, 'e') + std::string(6, 'f');

    EXPECT_TRUE(H::setProgressBarNoPercentage(win(w), 0));
    EXPECT_EQ(stripeRow(0), phase0);
    EXPECT_EQ(stripeRow(1), phase1) << "the second row runs one phase ahead";
    EXPECT_TRUE(H::setProgressBarNoPercentage(win(w), 1));
    EXPECT_EQ(stripeRow(0), phase1);
    // 32 is one full period, so the picture must be that of phase 0 again.
    EXPECT_TRUE(H::setProgressBarNoPercentage(win(w), 32));
    EXPECT_EQ(stripeRow(0), phase0);

    // Any phase stays inside the box.
    for (int phase : {-1, -33, INT32_MIN, INT32_MAX}) {
        // Negative phases give negative remainders in C++, and at the int limits negating or
        // adding one overflows. Only the colours are checked here: each pixel must be one of the
        // two bar colours.
        EXPECT_TRUE(H::setProgressBarNoPercentage(win(w), phase)) << phase;
        EXPECT_EQ(stripeRow(0).find('?'), std::string::npos) << phase;
    }
}

// The image moves from source to window, and the texts change places: the window gets the second
// text of the source's class record, and its own former text is stored there instead.
TEST_P(ProgressBarTest, InitFromASourceTakesItsImageAndText)
{
    const HostBuild& L = host.build();
    const uint32_t ownText = host.text("mine"), second = host.text("from source");
    const uint32_t w = host.window(ownText);
    const uint32_t source = host.window(0, host.classRecord(1, 0, second));
    image = host.buttonImage(kWidth, kHeight);
    host.markBar(image, kRowBytes, 2, 1, 11, 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixel(x, y)[3] = static_cast<unsigned char>(x + 16 * y);
    host.put<uint32_t>(source + L.winImage, image);
    host.put<uint32_t>(w + L.winClass, host.classRecord(1, 0, 0));

    EXPECT_TRUE(H::initProgressBar2(win(w), win(source)));
    EXPECT_EQ(host.get<uint32_t>(w + L.winImage), image);
    EXPECT_EQ(host.get<uint32_t>(source + L.winImage), 0u);
    EXPECT_EQ(host.get<uint32_t>(w + L.winText), second);
    // Offset 60 is the second text of the class record, the slot the window's new text was taken
    // from.
    EXPECT_EQ(host.get<uint32_t>(host.get<uint32_t>(source + L.winClass) + 60), ownText);
    EXPECT_EQ(row(1), "..eeeeeeeeee....");
}

// A window that already has pixels is refused before anything is exchanged. Both images, the text
// and the unpainted bar are compared, so a half-done exchange would be noticed.
TEST_P(ProgressBarTest, InitFromASourceOnAWindowWithPixelsChangesNothing)
{
    const HostBuild& L = host.build();
    const uint32_t w = barWindow();
    const uint32_t text = host.get<uint32_t>(w + L.winText);
    const uint32_t source = host.window(host.text("s"), host.classRecord(1, 0, host.text("second")));
    const uint32_t otherImage = host.buttonImage(4, 4);
    host.put<uint32_t>(source + L.winImage, otherImage);

    EXPECT_FALSE(H::initProgressBar2(win(w), win(source)));
    EXPECT_EQ(host.get<uint32_t>(w + L.winImage), image);
    EXPECT_EQ(host.get<uint32_t>(source + L.winImage), otherImage);
    EXPECT_EQ(host.get<uint32_t>(w + L.winText), text);
    EXPECT_EQ(row(1), "................");
    EXPECT_FALSE(H::initProgressBar2(nullptr, win(source)));
    EXPECT_FALSE(H::initProgressBar2(win(w), nullptr));
}

// The characters go into the text record the window already has. A window without one is refused
// rather than given a new record.
TEST_P(ProgressBarTest, TextNeedsATextRecord)
{
    const uint32_t w = barWindow();
    EXPECT_TRUE(H::setProgressBarText(win(w), "42 %"));
    EXPECT_STREQ(host.textChars(host.get<uint32_t>(w + host.build().winText)), "42 %");
    EXPECT_FALSE(H::setProgressBarText(win(host.window()), "x"));
    EXPECT_FALSE(H::setProgressBarText(nullptr, "x"));
}

// Each image has readable pixels but no usable bar, either because of its row size or because
// nothing is marked. All three painting calls must refuse it without writing a byte.
TEST_P(ProgressBarTest, ImagesWithoutABarGiveFalseAndAreLeftAlone)
{
    const HostBuild& L = host.build();
    struct Case {
        const char* what;
        int16_t rowBytes;
        bool marked;
    };
    const Case cases[] = {{"rowBytes 0", 0, true}, {"negative rowBytes", -64, true}, {"no bar pixel", 64, false}};
    for (const Case& c : cases) {
        // The pixels end at a page with no access, so a scan that leaves them faults.
        const uint32_t pixels = 0x40000000u - 4096;
        host.commit(pixels, 4096);
        // Resets the page for each case, including the mark left by the one before. A pixel whose
        // byte 0 is 255 does not count as part of a bar.
        std::memset(host.native(pixels), 255, 4096);
        if (c.marked)
            host.native(pixels + 64)[0] = 0;
        const uint32_t w = host.window(host.text("t"));
        // The size says 64 x 64 but the data holds only 4096 bytes. Going by width alone, the last
        // row would start at 63 * 64 = 4032 and run 256 bytes to 4288, past the end of the page.
        host.put<uint32_t>(w + L.winImage, host.image(64, 64, host.pixelBlock(pixels, 4096, c.rowBytes)));
        EXPECT_FALSE(H::initProgressBar(win(w))) << c.what;
        EXPECT_FALSE(H::setProgressBarPercentage(win(w), 50)) << c.what;
        EXPECT_FALSE(H::setProgressBarNoPercentage(win(w), 0)) << c.what;
        for (uint32_t i = 0; i < 4096; ++i) {
            // Byte 64 is the mark the test set itself, so it is skipped in the marked cases.
            if (i != 64 || !c.marked) {
                ASSERT_EQ(host.native(pixels)[i], 255) << c.what << " byte " << i;
            }
        }
    }
}

// Three ways to have no pixels: no image at all, an image whose pixel data address is 0, and no
// window, which win() makes of 0.
TEST_P(ProgressBarTest, WindowsWithoutPixelsGiveFalse)
{
    const HostBuild& L = host.build();
    const uint32_t noImage = host.window(host.text("t"));
    const uint32_t noData = host.window(host.text("t"));
    host.put<uint32_t>(noData + L.winImage, host.image(4, 4, host.pixelBlock(0, 64, 16)));
    for (uint32_t w : {noImage, noData, 0u}) {
        EXPECT_FALSE(H::initProgressBar(win(w)));
        EXPECT_FALSE(H::setProgressBarPercentage(win(w), 50));
        EXPECT_FALSE(H::setProgressBarNoPercentage(win(w), 0));
    }
}

TEST_P(ProgressBarTest, StaleImagesAndTextsGiveFalse)
{
    const HostBuild& L = host.build();
    const uint32_t kNoAccess = SimulatedHost::kNoAccess;
    // Each case spoils one record of a working bar window.
    struct Case {
        const char* what;
        // Takes only the window; the lambdas find its image through the fixture's member, so they
        // must run after barWindow() has made that window.
        std::function<void(uint32_t w)> spoil;
    };
    const Case cases[] = {
        {"image record", [&](uint32_t w) { host.put<uint32_t>(w + L.winImage, kNoAccess); }},
        {"pixel block", [&](uint32_t) { host.put<uint32_t>(image + L.imagePixelBlock, kNoAccess); }},
        {"pixel data",
         [&](uint32_t) {
             const uint32_t block = host.get<uint32_t>(image + L.imagePixelBlock);
             host.put<uint32_t>(block + L.pixelData, kNoAccess);
         }},
        {"pixel data longer than what is committed",
         [&](uint32_t) {
             const uint32_t block = host.get<uint32_t>(image + L.imagePixelBlock);
             // Claims 16 MiB of pixel data while the address itself stays readable, so checking
             // only the start of the data would not be enough.
             host.put<int32_t>(block + L.pixelByteSize, 1 << 24);
         }},
        {"pixel data past the end of host memory",
         [&](uint32_t) {
             const uint32_t block = host.get<uint32_t>(image + L.imagePixelBlock);
             // The last page of the 32-bit range. Adding a size of 1 << 30 wraps round to
             // 0x3FFFF000, so an end address computed in 32 bits would look lower than the start.
             const uint32_t top = 0xFFFFF000u;
             host.commit(top, 4096);
             std::memset(host.native(top), 0, 4096);
             host.put<uint32_t>(block + L.pixelData, top);
             host.put<int32_t>(block + L.pixelByteSize, 1 << 30);
         }},
    };
    for (const Case& c : cases) {
        // A new window and image for every case, since the previous ones stay spoiled.
        const uint32_t w = barWindow();
        c.spoil(w);
        EXPECT_FALSE(H::initProgressBar(win(w))) << c.what;
        EXPECT_FALSE(H::setProgressBarPercentage(win(w), 50)) << c.what;
        EXPECT_FALSE(H::setProgressBarNoPercentage(win(w), 3)) << c.what;
    }

    const uint32_t byText = barWindow();
    host.put<uint32_t>(byText + L.winText, kNoAccess);
    EXPECT_FALSE(H::setProgressBarText(win(byText), "50%"));
    EXPECT_FALSE(H::initProgressBar(host.win(kNoAccess)));
    const uint32_t byClass = barWindow();
    // Without a text the window needs its button name from the class record, so init now depends
    // on the record that the next line makes unreadable.
    host.put<uint32_t>(byClass + L.winText, 0);
    host.put<uint32_t>(byClass + L.winClass, kNoAccess);
    EXPECT_FALSE(H::initProgressBar(win(byClass))) << "the button name's class record";
    // The target has no image and could take the source's, so the failure comes from the source's
    // class record, which holds the text to be exchanged.
    const uint32_t target = host.window(0, host.classRecord(0, 0, 0)), source = barWindow();
    host.put<uint32_t>(source + L.winClass, kNoAccess);
    EXPECT_FALSE(H::initProgressBar2(win(target), win(source)));
}

INSTANTIATE_TEST_SUITE_P(Builds, YaldirHelperTest, ::testing::ValuesIn(kBridgeBuilds),
                         [](const auto& info) { return bridgeBuildName(info.param.index); });
// GoogleTest ties parameters to a suite by name, so the derived fixture needs its own
// instantiation. The base suite's tests are not repeated under it.
INSTANTIATE_TEST_SUITE_P(Builds, ProgressBarTest, ::testing::ValuesIn(kBridgeBuilds),
                         [](const auto& info) { return bridgeBuildName(info.param.index); });

// Uses plain TEST without the fixture, which would install a wrapper. The windows themselves are
// valid and linked, so the failures come from the missing wrapper alone.
TEST(YaldirHelperNoDocumentTest, WindowOperationsWithoutAWrapperFail)
{
    SimulatedHost host;
    H::clear();
    const uint32_t p = host.window(), a = host.window();
    host.appendChild(p, a);
    YWin* w = host.win(a);
    EXPECT_EQ(H::getRootWindow(w), nullptr);
    EXPECT_EQ(H::getParentWindow(w), nullptr);
    EXPECT_EQ(H::getWindowFromPath(w, QvString("x")), nullptr);
    EXPECT_EQ(H::getWindowChildIndex(w), -1);
    EXPECT_FALSE(H::disconnectWindow(w));
    EXPECT_FALSE(H::moveWindow(w, host.win(p), 0));
    EXPECT_FALSE(H::initProgressBar(w));
    EXPECT_FALSE(H::initProgressBar2(w, host.win(p)));
    EXPECT_FALSE(H::setProgressBarText(w, "x"));
    EXPECT_FALSE(H::setProgressBarPercentage(w, 10));
    EXPECT_FALSE(H::setProgressBarNoPercentage(w, 0));
    // The failed calls must also leave the links alone: a is still p's child after
    // disconnectWindow and moveWindow.
    EXPECT_EQ(host.childOf(p), a);
}

// scriptEntry is called through a plain function pointer and cannot capture anything, so it
// records its calls in these variables.
int s_scriptCalls = 0;
std::string s_lastScript;
// Stands in for the host's script entry. It returns 0 for success and nonzero for failure, which
// runYScript turns into true and false, and it copies the text so that the test can read it after
// the call.
int scriptEntry(float, int, int, int, const char* script, int)
{
    ++s_scriptCalls;
    s_lastScript = script;
    return s_lastScript == "fail" ? 1 : 0;
}

// Adds the conditions one at a time: nothing set, then wrapper and utility with the flag still
// false, then the flag as well. Only in the last state may the script entry be reached.
TEST(YaldirHelperScriptTest, RunYScriptNeedsAValidUtility)
{
    H::clear();
    s_scriptCalls = 0;
    EXPECT_FALSE(H::runYScript(QvString("x")));
    H::s_utilWrapper = &s_utilWrapper312B46;
    // The utility pointer is the function's own address, so the call made through the wrapper
    // lands in scriptEntry.
    H::s_utility = reinterpret_cast<YUtility*>(&scriptEntry);
    EXPECT_FALSE(H::runYScript(QvString("x"))) << "the flag is false";
    EXPECT_EQ(s_scriptCalls, 0);
    H::s_utilIsValid = true;
    EXPECT_TRUE(H::runYScript(QvString("[IShow, Tool]")));
    EXPECT_EQ(s_lastScript, "[IShow, Tool]");
    EXPECT_FALSE(H::runYScript(QvString("fail")));
    // Counts the successful and the failing script, so the last false came from the script's
    // result and not from a refused call.
    EXPECT_EQ(s_scriptCalls, 2);
    // Drops the pointer to scriptEntry and the valid flag so that later tests start without a
    // utility.
    H::clear();
}

} // namespace
