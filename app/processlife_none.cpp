#include "processlife.h"

// No end signals on this platform: the object never emits.
EndSignals::EndSignals(QObject *parent) : QObject(parent) { }

EndSignals::~EndSignals() = default;

void EndSignals::readSignals() { }

// No way on this platform to have the child ended with the program, nor process groups: the
// runner ends the child alone.
void startInGroupOfItsOwn(QProcess *) { }

bool leadsProcessGroup(qint64)
{
    return false;
}

bool watchProcessGroup(qint64, QString *)
{
    return false;
}

void endProcessGroup(qint64) { }

ProcessGroupWatch *ProcessGroupWatch::instance()
{
    static ProcessGroupWatch *watch = new ProcessGroupWatch;
    return watch;
}

qint64 processGroupWatcher()
{
    return 0;
}

bool processGroupWatcherReady()
{
    return false;
}

QList<qint64> processGroupsTold()
{
    return {};
}

void setProcessGroupWatcherShell(const QByteArray &) { }
