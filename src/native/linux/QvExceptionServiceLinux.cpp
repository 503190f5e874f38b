// QvExceptionService on Linux: sigaction handlers, installed only while a catcher is active.
#include "QvExceptionServiceLinux.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "QvExceptionCatcher.h"

QvExceptionCatcher* QvExceptionService::s_exceptionCatcher = nullptr;
QvFaultHandlers QvExceptionService::s_oldExceptionHandler = {};
QvExceptionService::ExceptionHandler QvExceptionService::s_exceptionHandler = nullptr;
pid_t QvExceptionService::s_thread = 0;

namespace {

pid_t currentThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

} // namespace

void QvExceptionService::init()
{
    if (!s_exceptionHandler)
        s_exceptionHandler = exceptionHandler;
}

void QvExceptionService::destroy()
{
    s_exceptionHandler = nullptr;
}

void QvExceptionService::startExceptionCatcher(QvExceptionCatcher& c)
{
    c.m_previous = s_exceptionCatcher;
    s_exceptionCatcher = &c;
    if (c.m_previous)
        return;
    init();
    s_thread = currentThread();
    QvFaultHandlers guard = {};
    guard.segv.sa_sigaction = signalHandler;
    guard.segv.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&guard.segv.sa_mask);
    guard.bus = guard.segv;
    s_oldExceptionHandler = installExceptionHandler(guard);
}

void QvExceptionService::stopExceptionCatcher()
{
    QvExceptionCatcher* top = s_exceptionCatcher;
    if (!top)
        return;
    s_exceptionCatcher = top->m_previous;
    top->m_previous = nullptr;
    if (!s_exceptionCatcher)
        installExceptionHandler(s_oldExceptionHandler);
}

int32_t QvExceptionService::exceptionHandler(ExceptionInformation* info)
{
    if (!info)
        return -1;
    const uint32_t kind = info->theKind;
    if (!QvException::isMemoryFault(static_cast<int>(kind)))
        return -1;
    if (s_exceptionCatcher)
        s_exceptionCatcher->raise(QvException(static_cast<int>(kind)));
    return -1;
}

uint32_t QvExceptionService::faultKind(int signal, const siginfo_t* info)
{
    // A code of 0 or below is a signal sent by a process; SI_KERNEL is no fault of an access.
    if (!info || info->si_code <= 0 || info->si_code == SI_KERNEL)
        return QvException::none;
    if (signal == SIGSEGV) {
        if (info->si_code == SEGV_ACCERR)
            return QvException::accessViolation;
        if (info->si_code == SEGV_MAPERR)
            return QvException::unmappedMemory;
        return QvException::none;
    }
    if (signal == SIGBUS)
        return QvException::unresolvablePageFault;
    return QvException::none;
}

QvFaultHandlers QvExceptionService::installExceptionHandler(const QvFaultHandlers& handlers)
{
    QvFaultHandlers previous = {};
    sigaction(SIGSEGV, &handlers.segv, &previous.segv);
    sigaction(SIGBUS, &handlers.bus, &previous.bus);
    return previous;
}

void QvExceptionService::signalHandler(int signal, siginfo_t* info, void* context)
{
    if (s_exceptionHandler && currentThread() == s_thread) {
        ExceptionInformation record = {faultKind(signal, info), info ? info->si_addr : nullptr};
        s_exceptionHandler(&record); // does not return when a section takes the fault
    }
    passOn(signal, info, context);
}

// Hands the signal to the handler that was there before, as if the guard were absent.
void QvExceptionService::passOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = signal == SIGSEGV ? s_oldExceptionHandler.segv : s_oldExceptionHandler.bus;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    const bool sentByProcess = !info || info->si_code <= 0;
    if (previous.sa_handler == SIG_IGN && sentByProcess)
        return;
    // Default action: with the earlier disposition back, a fault strikes again when the
    // instruction runs again, and a sent signal is sent again; either ends the process.
    sigaction(signal, &previous, nullptr);
    if (sentByProcess)
        raise(signal);
}
