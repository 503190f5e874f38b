// Tests of the document wrappers of every build on a simulated host laid out at that build's
// offsets: the document check, links, texts, pull-downs, swaps, images and button texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BridgeBuilds.h"
#include "SimulatedHost.h"
#include "YDocWrapper.h"
#include "YaldirHelper312B46.h"

namespace {

// The simulated host has 32-bit addresses, which is why the tests name windows, texts and images
// by uint32_t; host.win() and host.doc() turn them into the pointers the wrapper takes. Tests
// write a field through host and read it through w, or the other way round, with offsets from the
// build under test, so each test runs unchanged for every build.
class YDocWrapperTest : public ::testing::TestWithParam<BridgeBuild> {
protected:
    YDocWrapperTest() : host(GetParam().host()), w(*GetParam().wrapper) {}

    bool docIsValid(uint32_t doc) { return GetParam().docIsValid(doc ? host.doc(doc) : nullptr); }
    YWin* win(uint32_t a) { return a ? host.win(a) : nullptr; }

    // A chain of n windows, each the only child of the one before; the last one first.
    std::vector<uint32_t> chain(int n)
    {
        std::vector<uint32_t> windows;
        uint32_t parent = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t child = host.window();
            if (parent)
                host.appendChild(parent, child);
            // Each new window goes to the front, so front() is the innermost one and the last
            // element is the root.
            windows.insert(windows.begin(), child);
            parent = child;
        }
        return windows;
    }

    SimulatedHost host;
    YDocWrapper& w;
};

TEST_P(YDocWrapperTest, ChainOf19WindowsIsValidAndOf20IsNot)
{
    // The innermost window becomes the active view, so the way up to the root counts 19 or 20
    // windows with the view included.
    EXPECT_TRUE(docIsValid(host.document(chain(19).front())));
    EXPECT_FALSE(docIsValid(host.document(chain(20).front())));
}

TEST_P(YDocWrapperTest, SiblingsThatLinkBackAreValid)
{
    // top with children a, view, b; view has two children.
    const uint32_t top = host.window(), a = host.window(), view = host.window(), b = host.window();
    host.appendChild(top, a);
    host.appendChild(top, view);
    host.appendChild(top, b);
    host.appendChild(view, host.window());
    host.appendChild(view, host.window());
    const uint32_t doc = host.document(view);
    EXPECT_TRUE(docIsValid(doc));
    EXPECT_EQ(w.getActiveView(host.doc(doc)), host.win(view));
}

TEST_P(YDocWrapperTest, BrokenLinksAndFaultsMakeTheDocumentInvalid)
{
    const HostBuild& L = host.build();
    // breakIt is a plain function pointer, so the lambdas capture nothing and get the tree passed
    // in. Each one changes a single field of a tree that was valid until then.
    struct Case {
        const char* what;
        void (*breakIt)(SimulatedHost& h, const HostBuild& L, uint32_t top, uint32_t prev, uint32_t view, uint32_t next,
                        uint32_t child, uint32_t doc);
    };
    const Case cases[] = {
        {"child's parent elsewhere",
         [](SimulatedHost& h, const HostBuild& L, uint32_t top, uint32_t, uint32_t, uint32_t, uint32_t child,
            uint32_t) { h.put<uint32_t>(child + L.winParent, top); }},
        {"next sibling's previous link elsewhere",
         [](SimulatedHost& h, const HostBuild& L, uint32_t, uint32_t prev, uint32_t, uint32_t next, uint32_t,
            uint32_t) { h.put<uint32_t>(next + L.winPrev, prev); }},
        {"next sibling under another parent",
         [](SimulatedHost& h, const HostBuild& L, uint32_t, uint32_t, uint32_t view, uint32_t next, uint32_t,
            uint32_t) { h.put<uint32_t>(next + L.winParent, view); }},
        {"previous sibling's next link elsewhere",
         [](SimulatedHost& h, const HostBuild& L, uint32_t, uint32_t prev, uint32_t, uint32_t next, uint32_t,
            uint32_t) { h.put<uint32_t>(prev + L.winNext, next); }},
        {"previous sibling under another parent",
         [](SimulatedHost& h, const HostBuild& L, uint32_t, uint32_t prev, uint32_t, uint32_t, uint32_t child,
            uint32_t) { h.put<uint32_t>(prev + L.winParent, child); }},
        {"parent link into memory with no access",
         [](SimulatedHost& h, const HostBuild& L, uint32_t top, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
             // This link belongs to the view's parent, so the check has to go on above the view's
             // own neighbours, and it has to answer false for the unreadable address instead of
             // crashing.
             h.put<uint32_t>(top + L.winParent, SimulatedHost::kNoAccess);
         }},
        {"sibling link into memory with no access",
         [](SimulatedHost& h, const HostBuild& L, uint32_t, uint32_t, uint32_t view, uint32_t, uint32_t, uint32_t) {
             h.put<uint32_t>(view + L.winNext, SimulatedHost::kNoAccess + 8);
         }},
        {"active view with no access",
         [](SimulatedHost& h, const HostBuild& L, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t doc) {
             h.put<uint32_t>(doc + L.docActiveView, SimulatedHost::kNoAccess);
         }},
        {"active view at the guard page",
         [](SimulatedHost& h, const HostBuild& L, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t doc) {
             // The address is 16 bytes below the end of the 32-bit range, so a field offset of 16
             // or more runs past that end.
             h.put<uint32_t>(doc + L.docActiveView, 0xFFFFFFF0u);
         }},
    };
    for (const Case& c : cases) {
        // Every case gets a tree of its own, since the damage done by the case before stays in the
        // host.
        const uint32_t top = host.window(), prev = host.window(), view = host.window(), next = host.window();
        const uint32_t child = host.window();
        host.appendChild(top, prev);
        host.appendChild(top, view);
        host.appendChild(top, next);
        host.appendChild(view, child);
        const uint32_t doc = host.document(view);
        // The tree must be valid first, or the false below would not prove that the one change
        // caused it.
        ASSERT_TRUE(docIsValid(doc)) << c.what;
        c.breakIt(host, L, top, prev, view, next, child, doc);
        EXPECT_FALSE(docIsValid(doc)) << c.what;
        EXPECT_EQ(w.getActiveView(host.doc(doc)), nullptr) << c.what;
    }
    EXPECT_FALSE(docIsValid(0));
    EXPECT_FALSE(GetParam().docIsValid(host.doc(SimulatedHost::kNoAccess)));
}

TEST_P(YDocWrapperTest, LinksAreTheBuildsFields)
{
    const HostBuild& L = host.build();
    const uint32_t a = host.window(), b = host.window();
    w.setParentWin(win(a), win(b));
    // The four addresses differ, so a setter that writes to the wrong link shows up. Those from b
    // + 1 on need not be windows, as they are only stored and compared.
    w.setChildWin(win(a), win(b + 1));
    w.setNextWin(win(a), win(b + 2));
    w.setPrevWin(win(a), win(b + 3));
    EXPECT_EQ(host.get<uint32_t>(a + L.winParent), b);
    EXPECT_EQ(host.get<uint32_t>(a + L.winChild), b + 1);
    EXPECT_EQ(host.get<uint32_t>(a + L.winNext), b + 2);
    EXPECT_EQ(host.get<uint32_t>(a + L.winPrev), b + 3);
    EXPECT_EQ(w.getParentWin(win(a)), win(b));
    EXPECT_EQ(w.getChildWin(win(a)), win(b + 1));
    EXPECT_EQ(w.getNextWin(win(a)), win(b + 2));
    EXPECT_EQ(w.getPrevWin(win(a)), win(b + 3));
    // A null pointer is stored as 0, and 0 is read back as null, not turned into a host address.
    w.setParentWin(win(a), nullptr);
    EXPECT_EQ(host.get<uint32_t>(a + L.winParent), 0u);
    EXPECT_EQ(w.getParentWin(win(a)), nullptr);
}

TEST_P(YDocWrapperTest, TextAndNameChooseBetweenOwnTextAndClassName)
{
    struct Case {
        const char* own;  // null: no text record
        const char* name; // null: no name record
        bool withClass;
        const char* text;    // expected getWinText, null for none
        const char* winName; // expected getWinName
    };
    // The text is the own text if it has characters, else the class name; the name takes the two
    // the other way round. So "Own" and "Name" give "Own" as text and "Name" as name, while "" and
    // "Name" give "Name" for both. An empty text counts as missing, and with neither the result is
    // null, not "".
    const Case cases[] = {
        {"Own", "Name", true, "Own", "Name"},    {"", "Name", true, "Name", "Name"},
        {nullptr, "Name", true, "Name", "Name"}, {"Own", "", true, "Own", "Own"},
        {"Own", nullptr, true, "Own", "Own"},    {"Own", nullptr, false, "Own", "Own"},
        {"", "", true, nullptr, nullptr},        {nullptr, nullptr, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const uint32_t cls = c.withClass ? host.classRecord(1, c.name ? host.text(c.name) : 0, 0) : 0;
        const uint32_t a = host.window(c.own ? host.text(c.own) : 0, cls);
        const char* text = w.getWinText(win(a));
        const char* name = w.getWinName(win(a));
        const std::string label = std::string(c.own ? c.own : "(none)") + "/" + (c.name ? c.name : "(none)");
        if (c.text)
            EXPECT_STREQ(text, c.text) << label;
        else
            EXPECT_EQ(text, nullptr) << label;
        if (c.winName)
            EXPECT_STREQ(name, c.winName) << label;
        else
            EXPECT_EQ(name, nullptr) << label;
    }
}

TEST_P(YDocWrapperTest, FullPathNameSkipsUnnamedWindows)
{
    const uint32_t main = host.window(0, host.classRecord(1, host.text("Main"), 0));
    const uint32_t unnamed = host.window();
    const uint32_t brush = host.namedWindow("Brush");
    host.appendChild(main, unnamed);
    host.appendChild(unnamed, brush);
    EXPECT_STREQ(w.getFullPathName(win(brush)).c_str(), "Main:Brush");
    EXPECT_STREQ(w.getFullPathName(win(main)).c_str(), "Main");
    // A window without a name adds neither text nor separator, so its own path is that of its
    // parent.
    EXPECT_STREQ(w.getFullPathName(win(unnamed)).c_str(), "Main");
    EXPECT_TRUE(w.getFullPathName(nullptr).empty());
}

TEST_P(YDocWrapperTest, PulldownItemsWithinTheirCount)
{
    const uint32_t a = host.window(), b = host.window();
    const uint32_t p = host.pulldown({a, b});
    YPulldownWin* pd = w.getPulldownWin(win(p));
    ASSERT_EQ(reinterpret_cast<void*>(pd), reinterpret_cast<void*>(win(p)));
    EXPECT_EQ(w.getWinCountInPulldownWin(pd), 2);
    EXPECT_EQ(w.getWinInPulldownWin(pd, 0), win(a));
    EXPECT_EQ(w.getWinInPulldownWin(pd, 1), win(b));
    for (int outside : {-1, 2, 1000000})
        EXPECT_EQ(w.getWinInPulldownWin(pd, outside), nullptr) << outside;
    EXPECT_EQ(w.getWinInPulldownWin(nullptr, 0), nullptr);
    EXPECT_EQ(w.getWinCountInPulldownWin(nullptr), 0);

    // Neither a class record made with 1006 nor a missing class record makes a window a pull-down.
    EXPECT_EQ(w.getPulldownWin(win(host.window(0, host.classRecord(1006, 0, 0)))), nullptr);
    EXPECT_EQ(w.getPulldownWin(win(host.window())), nullptr);
}

TEST_P(YDocWrapperTest, SwapWinTextExchangesTheSelectedRecords)
{
    const HostBuild& L = host.build();
    // The swap moves record addresses and leaves characters where they are, so six different
    // records show exactly which field went where.
    const uint32_t ownA = host.text("a"), nameA = host.text("na"), secondA = host.text("sa");
    const uint32_t ownB = host.text("b"), nameB = host.text("nb"), secondB = host.text("sb");
    const uint32_t clsA = host.classRecord(1, nameA, secondA), clsB = host.classRecord(1, nameB, secondB);
    const uint32_t a = host.window(ownA, clsA), b = host.window(ownB, clsB);

    w.swapWinText(win(a), YWinOwnText, win(b), YWinClassSecondText);
    EXPECT_EQ(host.get<uint32_t>(a + L.winText), secondB);
    EXPECT_EQ(host.get<uint32_t>(clsB + 60), ownA);

    w.swapWinText(win(a), YWinClassName, win(b), YWinClassName);
    // Offsets 56 for the name and 60 for the second text in the class record are the same in every
    // build here, unlike the window's fields, whose offsets come from HostBuild.
    EXPECT_EQ(host.get<uint32_t>(clsA + 56), nameB);
    EXPECT_EQ(host.get<uint32_t>(clsB + 56), nameA);

    // A type outside 0 .. 2 selects nothing: it stores nothing and gives a null record.
    w.swapWinText(win(a), static_cast<YWinTextType>(3), win(b), YWinOwnText);
    // b held ownB until this swap and now gets the null of the invalid side, while a still holds
    // secondB from the first swap.
    EXPECT_EQ(host.get<uint32_t>(b + L.winText), 0u);
    EXPECT_EQ(host.get<uint32_t>(a + L.winText), secondB);

    // Without a class record on either window, only own-text swaps happen.
    const uint32_t bare = host.window(host.text("bare"));
    const uint32_t bareText = host.get<uint32_t>(bare + L.winText);
    w.swapWinText(win(bare), YWinOwnText, win(a), YWinClassName);
    EXPECT_EQ(host.get<uint32_t>(bare + L.winText), bareText);
    // Own text needs no class record, so this swap works; a's text is still secondB from the first
    // swap, which bare now receives.
    w.swapWinText(win(bare), YWinOwnText, win(a), YWinOwnText);
    EXPECT_EQ(host.get<uint32_t>(bare + L.winText), secondB);
    EXPECT_EQ(host.get<uint32_t>(a + L.winText), bareText);
    w.swapWinText(nullptr, YWinOwnText, win(a), YWinOwnText);
    EXPECT_EQ(host.get<uint32_t>(a + L.winText), bareText);
}

TEST_P(YDocWrapperTest, SwapWinImageNeedsBothWindows)
{
    const HostBuild& L = host.build();
    const uint32_t a = host.window(), b = host.window();
    host.put<uint32_t>(a + L.winImage, 0x1234);
    host.put<uint32_t>(b + L.winImage, 0x5678);
    w.swapWinImage(win(a), win(b));
    EXPECT_EQ(host.get<uint32_t>(a + L.winImage), 0x5678u);
    EXPECT_EQ(host.get<uint32_t>(b + L.winImage), 0x1234u);
    w.swapWinImage(win(a), nullptr);
    EXPECT_EQ(host.get<uint32_t>(a + L.winImage), 0x5678u);
}

TEST_P(YDocWrapperTest, CopyButtonNameSharesTheLayoutsSourceRecord)
{
    const HostBuild& L = host.build();
    const uint32_t name = host.text("name"), second = host.text("second");
    const uint32_t a = host.window(0, host.classRecord(1, name, second));
    w.copyButtonNameToButtonText(win(a));
    // The window now refers to the class's own text record, not to a copy, so a later
    // setButtonText on it would write into the class's text too. Which record is taken depends on
    // the build: the name if the source offset is 56, else the second text.
    EXPECT_EQ(host.get<uint32_t>(a + L.winText), L.buttonNameSource == 56 ? name : second);

    const uint32_t own = host.text("own");
    const uint32_t withText = host.window(own, host.classRecord(1, name, second));
    w.copyButtonNameToButtonText(win(withText));
    EXPECT_EQ(host.get<uint32_t>(withText + L.winText), own);

    const uint32_t noClass = host.window();
    w.copyButtonNameToButtonText(win(noClass));
    EXPECT_EQ(host.get<uint32_t>(noClass + L.winText), 0u);
    w.copyButtonNameToButtonText(nullptr);
}

TEST_P(YDocWrapperTest, ButtonImageFieldsAndExtents)
{
    const HostBuild& L = host.build();
    const uint32_t pixels = host.alloc(64);
    const uint32_t block = host.pixelBlock(pixels, 64, -16);
    const uint32_t image = host.image(0, 0, block);
    // Both encodings are chosen to give 64 and 3. In 16.16 the second word is just below 4 and is
    // cut to 3; as a float 2.85 is rounded up to 3 and 63.9 to 64.
    if (L.fixedExtents) {
        host.put<int32_t>(image + L.imageExtent1, 64 * 65536);
        host.put<int32_t>(image + L.imageExtent2, 3 * 65536 + 65535);
    } else {
        host.put<float>(image + L.imageExtent1, 63.9f);
        host.put<float>(image + L.imageExtent2, 2.85f);
    }
    const uint32_t a = host.window();
    host.put<uint32_t>(a + L.winImage, image);
    const YBitmap b = w.getButtonImage(win(a));
    EXPECT_EQ(b.data, host.native(pixels));
    EXPECT_EQ(b.dataSize, 64);
    EXPECT_EQ(b.rowBytes, -16);
    EXPECT_EQ(b.extent1, 3);  // from the second word
    EXPECT_EQ(b.extent2, 64); // from the first
}

TEST_P(YDocWrapperTest, ExtentWordsInTheBuildsEncoding)
{
    const HostBuild& L = host.build();
    const uint32_t a = host.window();
    // The generic parameter lets put() store an int32_t or a float, as the build needs. The pixel
    // block may be empty but must exist, since without one the whole bitmap is zero. The word goes
    // into the first field, which comes back as extent2.
    auto extentOf = [&](auto word) {
        const uint32_t image = host.image(0, 0, host.pixelBlock(0, 0, 0));
        host.put(image + L.imageExtent1, word);
        host.put<uint32_t>(a + L.winImage, image);
        return w.getButtonImage(win(a)).extent2;
    };
    // 4194304 is 64 * 65536 and gives 64, 65535 gives 0, and both -65536 and -1 give -1, because
    // the shift rounds down.
    if (L.fixedExtents) {
        // 16.16, shifted with its sign.
        for (int32_t word : {4194304, 65535, -65536, -1})
            EXPECT_EQ(extentOf(word), word >> 16) << word;
    } else {
        // Rounded up from .8, clamped to 0 .. 4294967295, which an int holds as -1.
        const std::pair<float, int> cases[] = {{63.9f, 64}, {64.0f, 64}, {0.7f, 0}, {-3.0f, 0},
                                               {-0.1f, 0},  {5e9f, -1},  {NAN, 0}};
        for (const auto& [word, extent] : cases)
            EXPECT_EQ(extentOf(word), extent) << word;
    }
}

TEST_P(YDocWrapperTest, MissingImageOrPixelBlockGivesAZeroBitmap)
{
    const HostBuild& L = host.build();
    auto isZero = [](const YBitmap& b) {
        return !b.data && b.dataSize == 0 && b.rowBytes == 0 && b.extent1 == 0 && b.extent2 == 0;
    };
    const uint32_t a = host.window();
    EXPECT_TRUE(isZero(w.getButtonImage(win(a))));
    host.put<uint32_t>(a + L.winImage, host.image(10, 10, 0));
    EXPECT_TRUE(isZero(w.getButtonImage(win(a))));
    EXPECT_TRUE(isZero(w.getButtonImage(nullptr)));
    // A pixel block without data still gives its other fields.
    host.put<uint32_t>(a + L.winImage, host.image(10, 12, host.pixelBlock(0, 40, 8)));
    const YBitmap b = w.getButtonImage(win(a));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.dataSize, 40);
    EXPECT_EQ(b.extent1, 12);
}

TEST_P(YDocWrapperTest, SetButtonTextKeepsAtMost255Characters)
{
    const uint32_t record = host.text("old text");
    const uint32_t a = host.window(record);
    const std::string long300(300, 'x');
    w.setButtonText(win(a), long300.c_str());
    // The text is written into the existing record, length and characters both, so the window
    // keeps the same record. The limit leaves 255 of the 300 characters and does not depend on the
    // 8 that were there before.
    EXPECT_EQ(host.textLength(record), 255u);
    EXPECT_EQ(std::string(host.textChars(record)), std::string(255, 'x'));
    EXPECT_STREQ(w.getButtonText(win(a)), std::string(255, 'x').c_str());

    w.setButtonText(win(a), "Go");
    EXPECT_EQ(host.textLength(record), 2u);
    // The old characters go on past the second one, so without a new terminator this would read
    // "Goxxx" and so on.
    EXPECT_STREQ(host.textChars(record), "Go");

    w.setButtonText(win(a), nullptr);
    EXPECT_EQ(host.textLength(record), 0u);
    EXPECT_STREQ(host.textChars(record), "");
    // An empty text record still is a text.
    EXPECT_STREQ(w.getButtonText(win(a)), "");
}

TEST_P(YDocWrapperTest, WindowWithoutTextRecordHasNoButtonText)
{
    const uint32_t a = host.window();
    EXPECT_EQ(w.getButtonText(win(a)), nullptr);
    // setButtonText only rewrites a record the window already has; it makes none, so the text is
    // dropped and the field stays 0.
    w.setButtonText(win(a), "ignored");
    EXPECT_EQ(host.get<uint32_t>(a + host.build().winText), 0u);
}

TEST_P(YDocWrapperTest, NullWindowsGiveNullAndChangeNothing)
{
    EXPECT_EQ(w.getParentWin(nullptr), nullptr);
    EXPECT_EQ(w.getChildWin(nullptr), nullptr);
    EXPECT_EQ(w.getPrevWin(nullptr), nullptr);
    EXPECT_EQ(w.getNextWin(nullptr), nullptr);
    w.setParentWin(nullptr, nullptr);
    w.setChildWin(nullptr, nullptr);
    w.setPrevWin(nullptr, nullptr);
    w.setNextWin(nullptr, nullptr);
    EXPECT_EQ(w.getWinText(nullptr), nullptr);
    EXPECT_EQ(w.getWinName(nullptr), nullptr);
    EXPECT_EQ(w.getPulldownWin(nullptr), nullptr);
    EXPECT_EQ(w.getButtonText(nullptr), nullptr);
    w.setButtonText(nullptr, "x");
    w.swapWinImage(nullptr, nullptr);
    EXPECT_EQ(w.getActiveView(nullptr), nullptr);
}

// Each TEST_P above runs once for every entry of kBridgeBuilds. The generator's names end up in
// the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Builds, YDocWrapperTest, ::testing::ValuesIn(kBridgeBuilds),
                         [](const auto& info) { return bridgeBuildName(info.param.index); });

// The utility entry as the host calls it.
struct UtilityCall {
    float version;
    int command, a, b, c;
    std::string script;
    int result;
    int calls;
};
// The wrapper takes a bare function address with no room for a context pointer, so the record of
// calls is a global, and each test resets it first.
UtilityCall s_call;

// The script comes before the last number; the order must match the call the wrapper makes, as the
// cast in utility() hides a mismatch from the compiler.
int utilityEntry(float version, int command, int a, int b, const char* script, int c)
{
    s_call.version = version;
    s_call.command = command;
    s_call.a = a;
    s_call.b = b;
    s_call.c = c;
    // Null gets a text of its own so that a test can tell it from an empty script.
    s_call.script = script ? script : "(null)";
    ++s_call.calls;
    return s_call.result;
}

YUtility* utility()
{
    return reinterpret_cast<YUtility*>(&utilityEntry);
}

TEST(YUtilWrapperTest, RunYScriptCallsTheEntryAndReportsItsResult)
{
    // The reset also sets result to 0, which the wrapper reports as success; 3 and -1 are both
    // failures.
    s_call = {};
    EXPECT_TRUE(s_utilWrapper312B46.runYScript(utility(), QvString("[IPress, Tool]")));
    EXPECT_EQ(s_call.calls, 1);
    EXPECT_EQ(s_call.version, 3.12f);
    EXPECT_EQ(s_call.command, 7);
    EXPECT_EQ(s_call.a, 0);
    EXPECT_EQ(s_call.b, 0);
    EXPECT_EQ(s_call.c, 0);
    EXPECT_EQ(s_call.script, "[IPress, Tool]");

    s_call.result = 3;
    EXPECT_FALSE(s_utilWrapper312B46.runYScript(utility(), QvString("x")));
    s_call.result = -1;
    EXPECT_FALSE(s_utilWrapper312B46.runYScript(utility(), QvString("x")));
    s_call.result = 0;
    EXPECT_TRUE(s_utilWrapper312B46.runYScript(utility(), QvString()));
    // An empty QvString arrives as an empty text, not as null.
    EXPECT_EQ(s_call.script, "");
    // Four runs made four calls, so a failure result is not followed by a second try.
    EXPECT_EQ(s_call.calls, 4);
}

TEST(YUtilWrapperTest, NullUtilityIsNotCalled)
{
    s_call = {};
    EXPECT_FALSE(s_utilWrapper312B46.runYScript(nullptr, QvString("x")));
    EXPECT_EQ(s_call.calls, 0);
}

} // namespace
