#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QProcess;
class QSocketNotifier;

// How the program is asked to end from outside, and that what it starts ends with it. Each
// platform has its own source.

// SIGTERM and SIGINT: the handler only writes the signal's number into a pipe, and signal_end is
// emitted from the event loop (a nested wait's too), where the program can end as closing its main
// window does. A second signal, once the first has come, ends the program at once as the signal
// would without this object. The handlers are in place while the object exists; the ones before
// come back with its end.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

signals:
    void signal_end(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};

// The child that process starts is ended by the kernel when this program ends, however it ends
// (killed, crashed, or its own end). process must be started from the program's main thread: the
// child is tied to the thread that starts it, not to the whole program. The child runs in a process
// group of its own, which it leads: what it starts (children, their children) is in that group too
// unless it leaves it. Nothing is forked but the child itself.
void startInGroupOfItsOwn(QProcess *process);

// Once the child (of that id) started as above runs: whether it leads a group of its own, one
// that endProcessGroup may end. Nothing for the program's own group.
bool leadsProcessGroup(qint64 leader);

// Sees to it that the group led by that child ends with the program as well, however the program
// ends: a small watcher process, started by exec at the first group, ends every group still
// listed when the program has ended. It says it is ready over its socket once it runs; one that
// ends before that could not run (a broken shell) and counts as a failed start: none is started
// again, and ProcessGroupWatch tells of it. A watcher that had said it was ready and is ended from
// outside is replaced at once (from the event loop), told of every group still listed, and
// reaped. False when the child leads no group of its own, and when no watcher runs nor can be
// started: then *why (when given) says why; the group stays listed, for a watcher that starts
// later.
bool watchProcessGroup(qint64 leader, QString *why = nullptr);

// Tells of a watcher that ended before it said it was ready, once that is seen (mostly from the
// event loop): a start that failed after watchProcessGroup had given true for it.
class ProcessGroupWatch : public QObject
{
    Q_OBJECT

public:
    static ProcessGroupWatch *instance();

signals:
    void signal_failedStart(const QString &why);

private:
    ProcessGroupWatch() = default;
};

// Ends (SIGKILL) every process of the group led by the child of that id, also when the child
// itself has already ended, and stops watching it. Nothing for an id of 0 or less, nor for the
// program's own group.
void endProcessGroup(qint64 leader);

// For tests: the process id of the watcher that runs (0 while none does), whether it has said it
// is ready, the groups that it has been told to end and not yet to forget, and the shell that the
// next watcher is started with (empty: /bin/sh), which may be tried again after a failed start.
qint64 processGroupWatcher();
bool processGroupWatcherReady();
QList<qint64> processGroupsTold();
void setProcessGroupWatcherShell(const QByteArray &path);
