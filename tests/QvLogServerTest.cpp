// QvLogServer and QvInfoMsg: sinks that compose their texts for an observer.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "LogCapture.h"
#include "QvInfoMsgLinux.h"
#include "QvLogServer.h"
#include "TempDir.h"

namespace {

// A null known only at run time, as a script's missing text is.
const char* nullText()
{
    // The volatile pointer must be read at run time, so the compiler cannot see at the call that a
    // null is passed for %s.
    static const char* volatile none = nullptr;
    return none;
}

// Shared across tests, so a test that uses it clears it first.
std::vector<std::string> s_messages;
void collectMessage(const char* message, const char* title)
{
    // Building a std::string from a null is undefined, so this relies on display passing "" for a
    // missing text: "T|" is title T with an empty message.
    s_messages.push_back(std::string(title) + "|" + message);
}

struct Observed : ::testing::Test {
    LogCapture log;
};

} // namespace

TEST_F(Observed, PrintLineComposesLikePrintf)
{
    char expected[512];
    // The C library gives the expected text, so both calls must keep the same format and
    // arguments, in the same order.
    std::snprintf(expected, sizeof expected, "%s|%d|%5.2f|%-4d|%x|%c|%e|%g|%lu|%lld|%%|%05d|%+.3g|%p", "abc", -12,
                  3.14159, 7, 255u, 'q', 1e-7, 123456789.0, 9876543210ul, -5ll, 42, 0.000123456, (void*)0x1234);
    QvLogServer::printLine("%s|%d|%5.2f|%-4d|%x|%c|%e|%g|%lu|%lld|%%|%05d|%+.3g|%p", "abc", -12, 3.14159, 7, 255u, 'q',
                           1e-7, 123456789.0, 9876543210ul, -5ll, 42, 0.000123456, (void*)0x1234);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], expected);
}

TEST_F(Observed, StarWidthsAndPrecisions)
{
    char expected[128];
    // A negative star width means left-justified: -6 with 42 gives "42    ". The last pair, 5 and
    // 2, cuts "abcdef" to "ab" and pads it to "   ab".
    std::snprintf(expected, sizeof expected, "[%*d][%-*d][%.*f][%*.*s]", 6, 42, -6, 42, 2, 2.71828, 5, 2, "abcdef");
    QvLogServer::printLine("[%*d][%-*d][%.*f][%*.*s]", 6, 42, -6, 42, 2, 2.71828, 5, 2, "abcdef");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], expected);
}

TEST_F(Observed, NullStringComposesAsEmpty)
{
    // A null for %s is undefined in printf itself, so the expected lines are written out by hand
    // here and not taken from snprintf.
    const char* none = nullText();
    QvLogServer::printLine("Copy from %s to %s", none, "dst");
    QvLogServer::printLine("[%5s]", none);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "Copy from  to dst");
    EXPECT_EQ(log.lines()[1], "[     ]");
}

TEST_F(Observed, LongLinesAndSpecialNumbers)
{
    const std::string longText(5000, 'x');
    QvLogServer::printLine("%s!", longText.c_str());
    QvLogServer::printLine("%f %f %f", NAN, INFINITY, -0.0);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], longText + "!");
    EXPECT_EQ(log.lines()[1], "nan inf -0.000000");
}

TEST_F(Observed, NumbersKeepTheDecimalPointUnderACommaLocale)
{
    const CommaLocale comma;
    if (!comma.installed())
        GTEST_SKIP() << CommaLocale::s_missing;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    // Without this check the test could pass under a point locale and prove nothing about the
    // comma.
    ASSERT_STREQ(probe, "0,5") << "the locale did not take effect";
    QvLogServer::printLine("%f %g %.2e %5.1f %d", 3.25, 0.5, 1234.5, -2.25, 1234567);
    ASSERT_EQ(log.lines().size(), 1u);
    // -2.25 is an exact tie in binary and rounds to the even digit, -2.2; width 5 adds one blank
    // to the one in the format, hence the two spaces.
    EXPECT_EQ(log.lines()[0], "3.250000 0.5 1.23e+03  -2.2 1234567");
    // The process's own texts follow its locale again after the line.
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    EXPECT_STREQ(probe, "0,5");
}

TEST(QvLogServer, SinkWithoutObserverAcceptsEverything)
{
    QvLogServer::setObserver(nullptr);
    QvLogServer::init();
    EXPECT_TRUE(QvLogServer::m_initialized);
    // The sink keeps nothing on disk, even when given a file.
    TempDir dir;
    const std::string path = dir.file("log.txt");
    QvLogServer::setLogFile(path.c_str());
    const char* none = nullText();
    QvLogServer::printLine("%s", none);
    QvLogServer::showLogWindow(true);
    QvLogServer::enableLogWindow(true);
    QvLogServer::clear();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(QvInfoMsg, DisplayReachesOnlyTheObserver)
{
    s_messages.clear();
    // Called before an observer is set, so this text must not be collected: the size of 2 below
    // counts only the later two calls.
    QvInfoMsg::display("not observed", nullptr);
    QvInfoMsg::setObserver(collectMessage);
    QvInfoMsg::display("Unsupported version", nullptr);
    QvInfoMsg::display(nullptr, "T");
    // The observer outlives the test unless it is reset, and later messages would still reach
    // collectMessage.
    QvInfoMsg::setObserver(nullptr);
    ASSERT_EQ(s_messages.size(), 2u);
    EXPECT_EQ(s_messages[0], "|Unsupported version");
    EXPECT_EQ(s_messages[1], "T|");
}
