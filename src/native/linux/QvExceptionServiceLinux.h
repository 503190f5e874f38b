// QvExceptionService on Linux: the catcher stack and the fault handler behind the guard.
//
// While at least one catcher is active, SIGSEGV and SIGBUS go to the guard's handler; the
// handlers that were there before are put back when the last catcher stops. A memory fault on
// the thread that runs the sections jumps back to the innermost section. Any other signal of
// those two, and any fault on another thread, goes to the earlier handler unchanged.
#pragma once

#include <cstdint>
#include <signal.h>
#include <sys/types.h>

class QvExceptionCatcher;

// What the guard's handler learns about a fault; theKind is a QvException kind, 0 for a signal
// that is no memory fault.
struct ExceptionInformation {
    uint32_t theKind;
    void* theAddress;
};

// The process's handlers of the two fault signals, as sigaction reports them.
struct QvFaultHandlers {
    struct sigaction segv;
    struct sigaction bus;
};

class QvExceptionService {
public:
    using ExceptionHandler = int32_t (*)(ExceptionInformation* info);

    static QvExceptionCatcher* s_exceptionCatcher;
    static QvFaultHandlers s_oldExceptionHandler;
    static ExceptionHandler s_exceptionHandler;

    // Makes the handler reference once; later calls do nothing.
    static void init();
    static void destroy();

    // Pushes c; the first catcher installs the guard's handler.
    static void startExceptionCatcher(QvExceptionCatcher& c);
    // Pops the innermost catcher, whichever catcher asks; the last one puts the earlier
    // handlers back. Nothing when no catcher is active.
    static void stopExceptionCatcher();

    // Raises the kind in the innermost catcher when it is a memory fault (3 to 7) and a catcher
    // is active, and does not return then; -1 otherwise.
    static int32_t exceptionHandler(ExceptionInformation* info);

    // The fault kind of a delivered signal: 3 for SEGV_ACCERR, 4 for SEGV_MAPERR, 7 for SIGBUS
    // raised by a fault; 0 for a signal sent by a process or any other cause.
    static uint32_t faultKind(int signal, const siginfo_t* info);

private:
    // Installs the given handlers for both signals and returns those they replace.
    static QvFaultHandlers installExceptionHandler(const QvFaultHandlers& handlers);
    static void signalHandler(int signal, siginfo_t* info, void* context);
    static void passOn(int signal, siginfo_t* info, void* context);

    // The thread whose sections the catchers guard, set when the first catcher starts.
    static pid_t s_thread;
};
