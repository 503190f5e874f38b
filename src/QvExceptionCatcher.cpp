// QvExceptionCatcher: start, stop and the jump back into the section.
#include "QvExceptionCatcher.h"

#include "QvAssert.h"
#include "QvExceptionServiceLinux.h"

QvExceptionCatcher::~QvExceptionCatcher()
{
    stop();
}

bool QvExceptionCatcher::start()
{
    m_started = true;
    m_exception.clear();
    QvExceptionService::startExceptionCatcher(*this);
    return true;
}

void QvExceptionCatcher::stop()
{
    // The service call below names no catcher, so without this test a second stop would pop an
    // enclosing section's.
    if (!m_started)
        return;
    QvExceptionService::stopExceptionCatcher();
    m_started = false;
}

void QvExceptionCatcher::raise(QvException e)
{
    QV_ASSERT(m_started, "raise needs a started catcher with its jump target set");
    m_exception = e;
    // sigsetjmp now returns 1, which selects the else branch; m_started is still true, so stop
    // still has to run.
    siglongjmp(m_jmpBuf, 1);
}
