// QvInfoMsg on Linux: no window is shown; the observer, when set, receives the message.
#include "QvInfoMsgLinux.h"

QvInfoMsg::Observer QvInfoMsg::s_observer = nullptr;

void QvInfoMsg::display(const char* message, const char* title)
{
    if (s_observer)
        s_observer(message ? message : "", title ? title : "");
}

void QvInfoMsg::setObserver(Observer observer)
{
    s_observer = observer;
}

QvInfoMsg::Observer QvInfoMsg::observer()
{
    return s_observer;
}
