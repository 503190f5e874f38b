// QvInfoMsg: messages for the user. A sink: the message reaches only an observer.
#pragma once

class QvInfoMsg {
public:
    using Observer = void (*)(const char* message, const char* title);

    static void display(const char* message, const char* title);

    static void setObserver(Observer observer);
    static Observer observer();

private:
    static Observer s_observer;
};
