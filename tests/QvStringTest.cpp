// QvString: representation, comparison, concatenation, searches, cutting and file names.
#include <gtest/gtest.h>

#include "QvString.h"

namespace {

// Maps a null buffer to "<null>", since building std::string from a null pointer is undefined. The
// marker also lets expectations tell the null form from the empty one, which yields "".
std::string text(const QvString& s)
{
    return s.c_str() ? s.c_str() : "<null>";
}

} // namespace

// A null string and an empty one both count as empty() but stay distinct. Null owns no buffer and
// reports 0 dynamic bytes, while set("") holds the terminator alone and reports 1. set(nullptr)
// must go back to the null form.
TEST(QvString, NullAndEmptyForms)
{
    QvString s;
    EXPECT_EQ(s.c_str(), nullptr);
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.getDynMemoryUsed(), 0);
    s.set("");
    ASSERT_NE(s.c_str(), nullptr);
    EXPECT_EQ(s.c_str()[0], '\0');
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.getDynMemoryUsed(), 1);
    // One byte is allocated at this point, so the expected pointer size shows that getMemoryUsed
    // leaves the buffer out.
    EXPECT_EQ(s.getMemoryUsed(), static_cast<int>(sizeof(char*)));
    s.set(nullptr);
    EXPECT_EQ(s.c_str(), nullptr);
    EXPECT_EQ(QvString(nullptr).c_str(), nullptr);
    EXPECT_EQ(QvString(QvString()).c_str(), nullptr);
}

TEST(QvString, SetFromOwnBufferAndSelfAssignment)
{
    QvString s("abcdef");
    // The source lies inside the buffer being replaced, so set must copy the characters before it
    // releases the old memory. The 5 bytes expected below are "cdef" plus the terminator.
    s.set(s.c_str() + 2);
    EXPECT_EQ(text(s), "cdef");
    EXPECT_EQ(s.getDynMemoryUsed(), 5);
    s.set(s.c_str());
    EXPECT_EQ(text(s), "cdef");
    QvString& self = s;
    s = self;
    EXPECT_EQ(text(s), "cdef");
    QvString copy(s);
    // A copy owns its own buffer; sharing one would tie the lifetimes of the two strings together.
    EXPECT_NE(copy.c_str(), s.c_str());
    EXPECT_EQ(text(copy), "cdef");
}

// Null compares equal to "", and results are exactly -1, 0 or 1. A limit n of -1 or 0 means the
// whole strings: "abc" against "ab" with n = 0 gives 1, not 0. With n = 2, "abX" and "abY" agree;
// with n = 3 they differ.
TEST(QvString, Compare)
{
    struct Case {
        const char* a;
        const char* b;
        int n;
        int cmp;
        int cmpNoCase;
    } cases[] = {
        {nullptr, "", -1, 0, 0},
        {nullptr, nullptr, -1, 0, 0},
        {nullptr, "x", -1, -1, -1},
        {"x", nullptr, -1, 1, 1},
        {"", "x", -1, -1, -1},
        {"ab", "abc", -1, -1, -1},
        {"abc", "ab", 0, 1, 1},
        {"abX", "abY", 2, 0, 0},
        {"abX", "abY", 3, -1, -1},
        {"Binary", "BINARY", -1, 1, 0},
        {"\xe9", "\xc9", -1, 1, 1},
        // Signed bytes order 0x80..0xFF before ASCII; the case-free compare is unsigned.
        {"\x80", "a", -1, -1, 1},
        {"a", "\xff", -1, 1, -1},
    };
    for (const Case& c : cases) {
        // The fallback to "null" in the message matters because streaming a null char pointer is
        // undefined.
        EXPECT_EQ(QvString::cmp(c.a, c.b, c.n), c.cmp) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
        EXPECT_EQ(QvString::cmpNoCase(c.a, c.b, c.n), c.cmpNoCase)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
}

TEST(QvString, UpperCaseMapTouchesOnlyAsciiLetters)
{
    for (int i = 0; i < 256; ++i) {
        const int expected = (i >= 'a' && i <= 'z') ? i - 32 : i;
        EXPECT_EQ(QvString::s_toUpper[i], expected) << i;
    }
    // The hyphen ends the hex escape; a hex digit right after \xe9 would be read as part of it.
    // Byte 0xE9 has to come out unchanged, as case mapping covers ASCII letters alone.
    QvString s("mIxed \xe9-9z");
    EXPECT_EQ(text(s.toUpper()), "MIXED \xe9-9Z");
}

// When neither side has characters the right operand decides the form: "" + null is null, null +
// "" is empty.
TEST(QvString, Concatenation)
{
    EXPECT_EQ((QvString("") + QvString()).c_str(), nullptr);
    EXPECT_EQ(text(QvString() + QvString("")), "");
    EXPECT_EQ(text(QvString("ab") + QvString("cd")), "abcd");
    EXPECT_EQ(text(QvString("ab") + QvString()), "ab");
    EXPECT_EQ(text("x" + QvString("yz")), "xyz");
    QvString s("a");
    // Appending a string to itself reads from the buffer that is being grown, so the old
    // characters must survive until they are copied.
    s += s;
    s += "b";
    EXPECT_EQ(text(s), "aab");
    EXPECT_EQ(s.getDynMemoryUsed(), 4);
}

// The second argument asks for a comparison that ignores case. An empty or null affix matches any
// of these strings, even a null one. An affix longer than the string has to fail on length first,
// or endsWith would compare from before the buffer.
TEST(QvString, PrefixAndSuffix)
{
    const QvString name("model.STL");
    EXPECT_FALSE(name.endsWith(".stl", false));
    EXPECT_TRUE(name.endsWith(".stl", true));
    EXPECT_TRUE(name.endsWith("", false));
    EXPECT_TRUE(name.startsWith(QvString(), false));
    EXPECT_TRUE(QvString().startsWith("", false));
    EXPECT_TRUE(name.startsWith("MODEL", true));
    EXPECT_FALSE(name.startsWith("MODEL", false));
    EXPECT_FALSE(QvString("ab").startsWith("abc", false));
    EXPECT_FALSE(QvString("ab").endsWith("xab", false));
}

// Results are zero-based indices, or -1 when nothing fits. Forward searches include the start
// index; backward ones begin just before it, so findPrevCharOf("/", 3) on "a/b/c" skips the slash
// at 3 and returns 1.
TEST(QvString, CharacterSetSearches)
{
    EXPECT_EQ(QvString("C:\\a/b\\c").findLastCharOf("/\\"), 6);
    EXPECT_EQ(QvString("C:\\a/b\\c").findFirstCharOf("\\/"), 2);
    EXPECT_EQ(QvString("a/b/c").findPrevCharOf("/", 3), 1);
    EXPECT_EQ(QvString("a/b/c").findNextCharOf("/", 2), 3);
    EXPECT_EQ(QvString("a/b/c").findNextCharOf("/", 4), -1);
    EXPECT_EQ(QvString("   x").findFirstCharNotOf(" "), 3);
    EXPECT_EQ(QvString("x   ").findLastCharNotOf(" "), 0);
    EXPECT_EQ(QvString("abc").findFirstCharOf(""), -1);
    EXPECT_EQ(QvString("abc").findFirstCharNotOf(""), 0);
    EXPECT_EQ(QvString("abc").findNextCharNotOf("abc", 0), -1);
    EXPECT_EQ(QvString("aab").findPrevCharNotOf("b", 3), 1);
    EXPECT_EQ(QvString().findFirstCharNotOf(""), -1);
    // High bytes index the flag table by their unsigned value.
    EXPECT_EQ(QvString("ab\xff").findFirstCharOf("\xff"), 2);
    // Starts outside the string stay inside it.
    EXPECT_EQ(QvString("abc").findNextCharOf("a", -5), 0);
    EXPECT_EQ(QvString("abc").findPrevCharOf("c", 99), 2);
    EXPECT_EQ(QvString("abc").findPrevCharOf("a", -3), -1);
}

// An empty pattern is never found here, unlike an empty prefix or suffix, which matches. The start
// index is excluded going backward: findPrev from 6 finds the match at 3, not the one at 6.
TEST(QvString, PatternSearches)
{
    const QvString s("abcABCabc");
    EXPECT_EQ(s.findFirst("abc", false), 0);
    EXPECT_EQ(s.findFirst("ABC", false), 3);
    EXPECT_EQ(s.findFirst("cab", true), 2);
    EXPECT_EQ(s.findNext("abc", 1, false), 6);
    EXPECT_EQ(s.findNext("abc", 7, false), -1);
    EXPECT_EQ(s.findLast("abc", true), 6);
    EXPECT_EQ(s.findPrev("abc", 6, true), 3);
    EXPECT_EQ(s.findPrev("abc", 0, true), -1);
    EXPECT_EQ(s.findFirst("", false), -1);
    EXPECT_EQ(QvString("ab").findFirst("abc", false), -1);
    EXPECT_EQ(QvString("aaa").findFirst("aa", false), 0);
}

// cutTo(n) drops the first n characters and cutFrom(n) keeps them. The two differ when nothing
// remains: cutTo(6) on six characters leaves null, cutFrom(-1) leaves an empty string.
TEST(QvString, Cutting)
{
    QvString s("abcdef");
    s.cutTo(0);
    EXPECT_EQ(text(s), "abcdef");
    s.cutTo(3);
    EXPECT_EQ(text(s), "def");
    s.set("abcdef");
    s.cutTo(6);
    EXPECT_EQ(s.c_str(), nullptr);

    s.set("abcdef");
    s.cutFrom(10);
    EXPECT_EQ(text(s), "abcdef");
    s.cutFrom(2);
    EXPECT_EQ(text(s), "ab");
    EXPECT_EQ(s.getDynMemoryUsed(), 3);
    s.cutFrom(-1);
    EXPECT_EQ(text(s), "");

    const QvString t("abcdef");
    // The end index is exclusive and -1 means up to the end, so (1, 3) gives "bc". A start at the
    // length gives null, whereas an end before the start gives an empty string.
    EXPECT_EQ(text(t.subString(2, -1)), "cdef");
    EXPECT_EQ(text(t.subString(1, 3)), "bc");
    EXPECT_EQ(text(t.subString(0, 99)), "abcdef");
    EXPECT_EQ(t.subString(6, 8).c_str(), nullptr);
    EXPECT_EQ(text(t.subString(4, 2)), "");
    EXPECT_EQ(text(t.subString(-2, 2)), "ab");
    EXPECT_EQ(text(t), "abcdef");
}

// The directory goes first, then the part from the last dot, so the dot in "dir.x/file" is not
// taken for an extension. If nothing is left, as for ".hidden", the result is null rather than
// empty.
TEST(QvString, FileName)
{
    const char* cases[][2] = {
        {"/a/b/model.rev.obj", "model.rev"},
        {"C:\\dir\\file", "file"},
        {"dir.x/file", "file"},
        {"/a/b/", "<null>"},
        {".hidden", "<null>"},
        {"file.", "file"},
        {"plain", "plain"},
        {"", "<null>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(QvString(c[0]).getFileName()), c[1]) << c[0];
    EXPECT_EQ(QvString().getFileName().c_str(), nullptr);
}

// A colon counts as a volume separator when characters precede it and no slash does. The result
// then starts at the first slash, so "Disk:folder/f" gives "/f", or just after the colon if there
// is no slash.
TEST(QvString, ValidFilePathDropsOnlyAVolumePrefix)
{
    const char* cases[][2] = {
        {"Disk:/Users/a/f.obj", "/Users/a/f.obj"},
        {"C:/x", "/x"},
        {"/Users/a/f.obj", "/Users/a/f.obj"},
        {"f.obj", "f.obj"},
        {"Disk:folder/f", "/f"},
        {"Disk:file", "file"},
        {"C:\\dir\\file", "\\dir\\file"},
        // Paths without a volume name stay as they are.
        {"rel/dir/f", "rel/dir/f"},
        {"/home/a/b:c", "/home/a/b:c"},
        {"dir/x:y/z", "dir/x:y/z"},
        {":x/y", ":x/y"},
    };
    for (const auto& c : cases) {
        const QvString s(c[0]);
        const char* valid = s.getValidFilePath();
        EXPECT_STREQ(valid, c[1]) << c[0];
        // The result points into the string's own buffer, so it must not be freed and is valid
        // only while that string lives unchanged.
        EXPECT_TRUE(valid >= s.c_str() && valid <= s.c_str() + s.length()) << "not inside the own buffer";
    }
    EXPECT_EQ(QvString().getValidFilePath(), nullptr);
}

// Increments the number just before the last extension, or inserts 1 where there is none. A carry
// may lengthen the name, as in "99.txt" to "100.txt", and a dot in a directory name does not start
// an extension.
TEST(QvString, FileNameAdvance)
{
    const char* cases[][2] = {
        {"99.txt", "100.txt"},
        {".txt", "1.txt"},
        {"file19.txt", "file20.txt"},
        {"file.txt", "file1.txt"},
        {"file99.txt", "file100.txt"},
        {"file", "file1"},
        {"dir.old/file", "dir.old/file1"},
        {"a/b9", "a/b10"},
        {"x8", "x9"},
        {"", "1"},
        {"9", "10"},
        {"a0.b.c", "a0.b1.c"},
    };
    for (const auto& c : cases) {
        QvString s(c[0]);
        EXPECT_EQ(text(s.fileNameAdvance()), c[1]) << c[0];
    }
    QvString null;
    EXPECT_EQ(text(null.fileNameAdvance()), "1");
}

// The one decimal is cut off, not rounded: 1999999 prints "1.9m" and 999999 prints "999.9k", so a
// count never shows as having reached the next unit early.
TEST(QvString, ShortCount)
{
    const std::pair<int, const char*> cases[] = {
        {1234567, "1.2m"}, {1999999, "1.9m"}, {12345, "12.3k"}, {999999, "999.9k"},
        {1000, "1.0k"},    {999, "999"},      {0, "0"},         {1000000, "1.0m"},
    };
    for (const auto& [n, expected] : cases) {
        QvString s;
        EXPECT_EQ(text(s.printShortCount(n)), expected) << n;
    }
}

// The leading unit is unpadded and later ones take two digits; the short form keeps the leading
// unit alone. Whole days are dropped: 90000000 ms is 25 hours and prints "1h00m00s".
TEST(QvString, Time)
{
    struct Case {
        unsigned long ms;
        bool shortForm;
        const char* expected;
    } cases[] = {
        {0, false, "0s"},      {5000, false, "5s"}, {61000, false, "1m01s"},        {3723000, false, "1h02m03s"},
        {3723000, true, "1h"}, {61000, true, "1m"}, {36000000, false, "10h00m00s"}, {90000000, false, "1h00m00s"},
    };
    for (const Case& c : cases) {
        QvString s;
        EXPECT_EQ(text(s.printTime(c.ms, c.shortForm)), c.expected) << c.ms;
    }
}
