#pragma once

#include <QObject>

// The operating system's word that the machine is about to sleep, has woken up, or that the
// session is ending. Each platform has its own source; tests emit the signals themselves.
class PowerEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The notifications of this platform; one that has none never emits.
    static PowerEvents *createPlatform(QObject *parent);

signals:
    void signal_suspend();
    void signal_resume();
    void signal_sessionEnd();
};
