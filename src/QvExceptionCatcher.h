// QvExceptionCatcher: one guarded section, on the stack of the function that owns it.
//
// A section is run with QV_GUARDED_SECTION, which starts the catcher and sets its jump target
// in the owner's own frame (the target must stay live while the section runs):
//
//     QvExceptionCatcher catcher;
//     QV_GUARDED_SECTION(catcher) {
//         ... reads of host memory ...
//         catcher.stop();
//     } else {
//         catcher.stop();          // a memory fault ended the section
//         ... catcher.getException().getCode() is the fault kind ...
//     }
//
// The code between the jump target and the fault is left by a non-local jump: it must hold no
// object with a destructor that matters. Sections nest strictly: the inner one stops first.
#pragma once

#include <setjmp.h>

#include "QvException.h"

class QvExceptionCatcher {
public:
    QvExceptionCatcher() = default;
    ~QvExceptionCatcher();
    QvExceptionCatcher(const QvExceptionCatcher&) = delete;
    QvExceptionCatcher& operator=(const QvExceptionCatcher&) = delete;

    // Pushes this catcher on the service's stack with no fault recorded; true.
    bool start();
    // Pops the innermost catcher when this one is started; nothing otherwise.
    void stop();
    // Records e and jumps back to the section's start. Only for a started catcher whose jump
    // target is set.
    [[noreturn]] void raise(QvException e);
    QvException getException() const { return m_exception; }

    bool isStarted() const { return m_started; }
    QvExceptionCatcher* previous() const { return m_previous; }
    sigjmp_buf& jumpBuffer() { return m_jmpBuf; }

    // Runs body() as one guarded section: its bool result, or false when a memory fault ended
    // it. body and what it calls must hold no object with a destructor that matters.
    template <class Body>
    static bool runSection(Body&& body);

private:
    friend class QvExceptionService;

    QvExceptionCatcher* m_previous = nullptr;
    QvException m_exception;
    bool m_started = false;
    sigjmp_buf m_jmpBuf;
};

// Starts catcher and sets its jump target here, in the owner's frame. Followed by the section
// as the statement that runs first, and by an else branch that runs when a fault ended it.
#define QV_GUARDED_SECTION(catcher)                                                                                    \
    if (!(catcher).start()) {                                                                                          \
    } else if (sigsetjmp((catcher).jumpBuffer(), 1) == 0)

template <class Body>
bool QvExceptionCatcher::runSection(Body&& body)
{
    try {
        QvExceptionCatcher catcher;
        bool result = false;
        QV_GUARDED_SECTION (catcher) {
            result = body();
            catcher.stop();
        }
        else
        {
            catcher.stop();
            throw QvException(catcher.getException());
        }
        return result;
    } catch (const QvException&) {
        return false;
    }
}
