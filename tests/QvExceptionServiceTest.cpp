// Tests of the exception guard: the catcher stack, the handler's installation, real faults
// inside guarded sections, and signals the guard must pass on.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "QvException.h"
#include "QvExceptionCatcher.h"
#include "QvExceptionServiceLinux.h"

namespace {

// The tests size their mappings by this value. With larger system pages, the byte just past the
// one-page file would share a page with its data, and reading it would not fault.
constexpr size_t kPage = 4096;

// The volatile access forces a real load even when the caller drops the result; otherwise the
// compiler could remove the read and no fault would occur.
int readByte(const void* p)
{
    return *static_cast<const volatile unsigned char*>(p);
}

void writeByte(void* p)
{
    *static_cast<volatile unsigned char*>(p) = 1;
}

// Runs one guarded section that calls touch; the fault kind that ended it, or 0.
template <class Touch>
int faultKindOf(Touch touch)
{
    // A fault in touch abandons the rest of the first branch and control comes back through the
    // else branch. Both branches stop the catcher, as it is still on the stack after a fault.
    QvExceptionCatcher catcher;
    // Volatile because it is changed between the start of the section and a possible jump back to
    // it; an ordinary local could then hold an indeterminate value.
    volatile int kind = -1;
    QV_GUARDED_SECTION (catcher) {
        touch();
        catcher.stop();
        kind = 0;
    }
    else
    {
        catcher.stop();
        // The fault code survives stop, so it can be read after the catcher has left the stack.
        kind = catcher.getException().getCode();
    }
    return kind;
}

// Passing null for the new action makes sigaction report the current one without changing it.
struct sigaction currentAction(int signal)
{
    struct sigaction action = {};
    sigaction(signal, nullptr, &action);
    return action;
}

void exitWith42(int)
{
    // _exit may be called from a signal handler, whereas exit may not. The value 42 differs from
    // the 0 with which the death tests end if the signal was swallowed.
    _exit(42);
}

// In a child process: the previous SIGSEGV handler exits with 42.
void installExitHandler()
{
    struct sigaction action = {};
    action.sa_handler = exitWith42;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

void installDefaultHandler()
{
    signal(SIGSEGV, SIG_DFL);
}

// Pages with no access, mapped for the length of a test.
class NoAccessPages {
public:
    explicit NoAccessPages(size_t n = 1) : m_size(n * kPage)
    {
        // PROT_NONE keeps the address range mapped but forbids access, so a touch is reported as a
        // permission error and not as a missing mapping.
        m_p = mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~NoAccessPages() { munmap(m_p, m_size); }
    unsigned char* at(size_t offset = 0) const { return static_cast<unsigned char*>(m_p) + offset; }

private:
    void* m_p;
    size_t m_size;
};

// Runs the check after each test because the stack head is static: a catcher left there would
// affect the next test and point at a local that no longer exists.
class ExceptionGuardTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(QvExceptionService::s_exceptionCatcher, nullptr) << "a catcher was left on the stack";
    }
};

TEST_F(ExceptionGuardTest, StartPushesWithNoFaultAndStopPops)
{
    QvExceptionCatcher catcher;
    EXPECT_FALSE(catcher.isStarted());
    EXPECT_TRUE(catcher.start());
    EXPECT_TRUE(catcher.isStarted());
    EXPECT_EQ(catcher.getException().getCode(), 0);
    // The static pointer is the top of the stack, so the catcher just started must be what it
    // points to.
    EXPECT_EQ(QvExceptionService::s_exceptionCatcher, &catcher);
    catcher.stop();
    EXPECT_FALSE(catcher.isStarted());
    EXPECT_EQ(QvExceptionService::s_exceptionCatcher, nullptr);
}

// Stopping twice must be harmless, because popping again would remove the outer catcher and leave
// its section unguarded. After the first stop, inner also forgets its link to outer.
TEST_F(ExceptionGuardTest, SecondStopDoesNotPopTheOuterCatcher)
{
    QvExceptionCatcher outer;
    QvExceptionCatcher inner;
    outer.start();
    inner.start();
    EXPECT_EQ(inner.previous(), &outer);
    inner.stop();
    inner.stop();
    EXPECT_EQ(QvExceptionService::s_exceptionCatcher, &outer);
    EXPECT_EQ(inner.previous(), nullptr);
    outer.stop();
}

// The idle catcher is stopped and then destroyed without having been pushed. Neither step may
// touch the stack, whose top is still outer.
TEST_F(ExceptionGuardTest, StopOfANeverStartedCatcherDoesNothing)
{
    QvExceptionCatcher outer;
    outer.start();
    {
        QvExceptionCatcher idle;
        idle.stop();
    }
    EXPECT_EQ(QvExceptionService::s_exceptionCatcher, &outer);
    outer.stop();
}

// This covers a scope left without a call to stop, such as by an early return: the destructor must
// unlink the catcher before its storage goes away.
TEST_F(ExceptionGuardTest, DestructorPopsAStartedCatcher)
{
    {
        QvExceptionCatcher catcher;
        catcher.start();
        ASSERT_EQ(QvExceptionService::s_exceptionCatcher, &catcher);
    }
    EXPECT_EQ(QvExceptionService::s_exceptionCatcher, nullptr);
}

TEST_F(ExceptionGuardTest, HandlerIsInstalledOnlyWhileACatcherIsActive)
{
    // A handler of our own stands for the host's.
    struct sigaction mine = {};
    mine.sa_handler = exitWith42;
    sigemptyset(&mine.sa_mask);
    struct sigaction savedSegv = {}, savedBus = {};
    // The earlier actions are saved because this test replaces them for the whole process; they
    // are put back at the end so that a later fault does not exit with 42.
    sigaction(SIGSEGV, &mine, &savedSegv);
    sigaction(SIGBUS, &mine, &savedBus);

    QvExceptionCatcher outer;
    QvExceptionCatcher inner;
    // The first start replaces the handlers and the last stop restores them. The nested pair in
    // between must leave both the installed handler and the remembered host handler alone.
    outer.start();
    EXPECT_NE(currentAction(SIGSEGV).sa_handler, exitWith42);
    EXPECT_NE(currentAction(SIGBUS).sa_handler, exitWith42);
    // SA_SIGINFO makes the system pass the signal's details, whose code is needed to tell the
    // kinds of fault apart.
    EXPECT_TRUE(currentAction(SIGSEGV).sa_flags & SA_SIGINFO);
    inner.start();
    inner.stop();
    EXPECT_NE(currentAction(SIGSEGV).sa_handler, exitWith42) << "an inner stop must keep the guard";
    outer.stop();
    EXPECT_EQ(currentAction(SIGSEGV).sa_handler, exitWith42);
    EXPECT_EQ(currentAction(SIGBUS).sa_handler, exitWith42);

    sigaction(SIGSEGV, &savedSegv, nullptr);
    sigaction(SIGBUS, &savedBus, nullptr);
}

TEST_F(ExceptionGuardTest, ReadOfANoAccessPageEndsTheSectionAsAnAccessViolation)
{
    NoAccessPages pages;
    EXPECT_EQ(faultKindOf([&] { readByte(pages.at(100)); }), QvException::accessViolation);
    EXPECT_EQ(QvExceptionService::s_exceptionCatcher, nullptr);
}

// The page can be read, so it is the write that breaks its protection. This gives the same kind as
// reading a page without any access.
TEST_F(ExceptionGuardTest, WriteToAReadOnlyPageIsAnAccessViolation)
{
    void* p = mmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    EXPECT_EQ(faultKindOf([&] { writeByte(p); }), QvException::accessViolation);
    munmap(p, kPage);
}

TEST_F(ExceptionGuardTest, ReadOfUnmappedMemoryIsUnmappedMemory)
{
    // Mapping a page and releasing it yields an address known to be free, so the read finds no
    // mapping at all. That is a different kind from a protected page.
    void* p = mmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    munmap(p, kPage);
    EXPECT_EQ(faultKindOf([&] { readByte(p); }), QvException::unmappedMemory);
}

TEST_F(ExceptionGuardTest, ReadBeyondTheEndOfAMappedFileIsAnUnresolvablePageFault)
{
    char name[] = "/tmp/qvguard-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The file stays alive through the descriptor, and later through the mapping, so the name can
    // go at once and nothing is left if an assertion fails.
    unlink(name);
    ASSERT_EQ(ftruncate(fd, kPage), 0);
    // The mapping spans two pages but the file fills one. Reading at offset 4096 hits a mapped
    // page with no file data behind it, which raises SIGBUS, not SIGSEGV.
    void* p = mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(p, MAP_FAILED);
    EXPECT_EQ(faultKindOf([&] { readByte(static_cast<char*>(p) + kPage); }), QvException::unresolvablePageFault);
    munmap(p, 2 * kPage);
}

TEST_F(ExceptionGuardTest, SectionWithoutFaultRunsToItsEnd)
{
    unsigned char byte = 7;
    EXPECT_EQ(faultKindOf([&] { readByte(&byte); }), 0);
}

TEST_F(ExceptionGuardTest, FaultInTheInnerSectionReturnsToTheInnerStartOnly)
{
    NoAccessPages pages;
    QvExceptionCatcher outer;
    volatile int outerKind = -1;
    volatile int innerKind = -1;
    QV_GUARDED_SECTION (outer) {
        QvExceptionCatcher inner;
        QV_GUARDED_SECTION (inner) {
            // The fault skips the two lines below and continues in the inner else branch, so
            // innerKind ends as the fault code and not 0.
            readByte(pages.at());
            inner.stop();
            innerKind = 0;
        }
        else
        {
            inner.stop();
            innerKind = inner.getException().getCode();
        }
        EXPECT_EQ(QvExceptionService::s_exceptionCatcher, &outer);
        // The outer section still guards: a second fault returns to its start.
        readByte(pages.at(8));
        // The second fault keeps this line and the next from running; reaching them would leave
        // outerKind at 0.
        outer.stop();
        outerKind = 0;
    }
    else
    {
        outer.stop();
        outerKind = outer.getException().getCode();
    }
    EXPECT_EQ(innerKind, QvException::accessViolation);
    EXPECT_EQ(outerKind, QvException::accessViolation);
}

// A false result is ambiguous: the body may have returned false, as in the second call, or been
// cut short by a fault, as in the third, where the comparison is not reached.
TEST_F(ExceptionGuardTest, RunSectionGivesTheBodysResultOrFalseAfterAFault)
{
    NoAccessPages pages;
    EXPECT_TRUE(QvExceptionCatcher::runSection([] { return true; }));
    EXPECT_FALSE(QvExceptionCatcher::runSection([] { return false; }));
    EXPECT_FALSE(QvExceptionCatcher::runSection([&] { return readByte(pages.at()) == 0; }));
    EXPECT_EQ(QvExceptionService::s_exceptionCatcher, nullptr);
}

// The fault signal must be unblocked again after each jump out of the handler. If it stayed
// blocked, the fault of the second pass would kill the process.
TEST_F(ExceptionGuardTest, GuardCanBeUsedAgainAfterAFault)
{
    NoAccessPages pages;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(faultKindOf([&] { readByte(pages.at(i)); }), QvException::accessViolation) << i;
}

// Kinds 3 to 7 end the section with that same number as its code. The values on either side, 2 and
// 8, and the largest unsigned value make the handler return -1, and the section then runs to its
// end with 0.
TEST_F(ExceptionGuardTest, HandlerRaisesOnlyMemoryFaultKinds)
{
    struct Case {
        uint32_t kind;
        bool raises;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, true},  {4, true},           {5, true},
                          {6, true},  {7, true},  {8, false}, {9, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        // Checked just for the kinds that do not raise: when the handler raises, its call does not
        // return and this stays 0.
        int32_t returned = 0;
        const int kind = faultKindOf([&] {
            ExceptionInformation info = {c.kind, nullptr};
            returned = QvExceptionService::exceptionHandler(&info);
        });
        if (c.raises) {
            EXPECT_EQ(kind, static_cast<int>(c.kind)) << c.kind;
        } else {
            EXPECT_EQ(kind, 0) << c.kind;
            EXPECT_EQ(returned, -1) << c.kind;
        }
    }
}

// With no catcher active there is no section start to jump back to, so even a valid memory fault
// is declined with -1. Null information is declined in the same way.
TEST_F(ExceptionGuardTest, HandlerWithoutCatcherOrInformationReturnsMinusOne)
{
    ExceptionInformation info = {QvException::accessViolation, nullptr};
    EXPECT_EQ(QvExceptionService::exceptionHandler(&info), -1);
    EXPECT_EQ(QvExceptionService::exceptionHandler(nullptr), -1);
}

// The signal number alone does not decide. SIGSEGV counts as a fault for the two codes that
// describe a bad access, but gives 0 when sent by a process (SI_USER, SI_TKILL, SI_QUEUE). A
// result of 0 means the guard does not handle it.
TEST_F(ExceptionGuardTest, FaultKindOfSignals)
{
    struct Case {
        int signal;
        int code;
        uint32_t kind;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_ACCERR, 3}, {SIGSEGV, SEGV_MAPERR, 4}, {SIGBUS, BUS_ADRERR, 7}, {SIGBUS, BUS_OBJERR, 7},
        {SIGSEGV, SI_USER, 0},     {SIGSEGV, SI_TKILL, 0},    {SIGSEGV, SI_QUEUE, 0},  {SIGBUS, SI_USER, 0},
        {SIGSEGV, SI_KERNEL, 0},   {SIGSEGV, SEGV_BNDERR, 0}, {SIGILL, ILL_ILLOPC, 0},
    };
    for (const Case& c : cases) {
        siginfo_t info = {};
        info.si_signo = c.signal;
        info.si_code = c.code;
        EXPECT_EQ(QvExceptionService::faultKind(c.signal, &info), c.kind) << c.signal << " " << c.code;
    }
    EXPECT_EQ(QvExceptionService::faultKind(SIGSEGV, nullptr), 0u);
}

// Copies hold their own code, so clearing the source leaves the copy at 5.
TEST_F(ExceptionGuardTest, ExceptionValue)
{
    QvException e(5);
    QvException copy(e);
    QvException assigned;
    assigned = e;
    EXPECT_EQ(copy.getCode(), 5);
    EXPECT_EQ(assigned.getCode(), 5);
    e.clear();
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_EQ(copy.getCode(), 5);
}

using ExceptionGuardDeathTest = ExceptionGuardTest;

TEST_F(ExceptionGuardDeathTest, FaultOutsideAnySectionReachesThePreviousHandler)
{
    // This style starts the test program afresh for the child, which suits tests that involve
    // threads and signal handlers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty section runs first so that the guard has been installed and removed once. The
    // fault after it must reach the restored handler and exit with 42.
    EXPECT_EXIT(
        {
            installExitHandler();
            NoAccessPages pages;
            faultKindOf([] {});
            readByte(pages.at());
            _exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(ExceptionGuardDeathTest, SignalSentInsideASectionReachesThePreviousHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A signal from raise describes no bad access, so it must not be turned into a fault even
    // though a catcher is active. Ending the section quietly would exit with 0.
    EXPECT_EXIT(
        {
            installExitHandler();
            faultKindOf([] { raise(SIGSEGV); });
            _exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(ExceptionGuardDeathTest, FaultOnAnotherThreadDuringASectionReachesThePreviousHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The catcher belongs to the thread that started it, and jumping from another thread into its
    // stack frame would be undefined. The join keeps the section open while the new thread faults.
    EXPECT_EXIT(
        {
            installExitHandler();
            NoAccessPages pages;
            faultKindOf([&] { std::thread([&] { readByte(pages.at()); }).join(); });
            _exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(ExceptionGuardDeathTest, WithTheDefaultActionBeforeASentSignalStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A sent signal does not recur when a handler returns, unlike a faulting read, which runs
    // again. Simply returning would lose it, so the default action must still take effect and kill
    // the process.
    EXPECT_EXIT(
        {
            installDefaultHandler();
            faultKindOf([] { raise(SIGSEGV); });
            _exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(ExceptionGuardDeathTest, WithTheDefaultActionBeforeAFaultOfAnotherThreadEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Combines a fault on a thread without a catcher with the default action. The parent must see
    // death by SIGSEGV, not an exit status, so the original cause stays visible.
    EXPECT_EXIT(
        {
            installDefaultHandler();
            NoAccessPages pages;
            faultKindOf([&] { std::thread([&] { readByte(pages.at()); }).join(); });
            _exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

} // namespace
