#include "processlife.h"

#include "applog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

const int endSignalNumbers[] = {SIGTERM, SIGINT};
constexpr int endSignalCount = int(sizeof(endSignalNumbers) / sizeof(endSignalNumbers[0]));

// Written by the handler, read by the event loop.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t endAsked = 0;
struct sigaction previousActions[endSignalCount];

void onEndSignal(int number)
{
    // the program was asked once and has not ended: the signal does what it does by default
    if (endAsked) {
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    endAsked = 1;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // a full pipe already holds a request to end
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    endAsked = 0;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readSignals);
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // a read or write that the signal comes into goes on
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < endSignalCount; ++i)
        sigaction(endSignalNumbers[i], &action, &previousActions[i]);
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < endSignalCount; ++i)
        sigaction(endSignalNumbers[i], &previousActions[i], nullptr);
    // what a signal left unread belongs to this run
    unsigned char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) { }
}

void EndSignals::readSignals()
{
    unsigned char bytes[16];
    ssize_t got;
    while ((got = read(signalPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            emit signal_end(bytes[i]);
    }
}

namespace {

// Ends the process groups it is told of once the program has ended, however the program ends
// (killed outright included): a shell started at the first group (and again when one is ended
// from outside), that reads "+ID" and "-ID" lines and, at the end of its input, which comes when
// the program's end of the socket closes, kills every group still listed. It is a process of its
// own, started by exec: it holds no copy of the program, and none of its files but the socket's
// end. In a group of its own, the terminal's Ctrl+C (which reaches the program) does not end it
// before it has done its work. Its one word back says that it runs; a program gone by then makes
// that write fail, which must not end the watcher before its work.
const char watcherScript[] =
        "trap '' INT HUP PIPE\n"
        "echo ready >&0\n"
        "groups=' '\n"
        "while read -r line; do\n"
        "  case $line in\n"
        "    +*) g=${line#+}\n"
        "        case $g in ''|*[!0-9]*) ;; *) groups=\"$groups$g \" ;; esac ;;\n"
        "    -*) g=${line#-}\n"
        "        case $groups in *\" $g \"*)\n"
        "          groups=\"${groups%% $g *} ${groups#* $g }\" ;; esac ;;\n"
        "  esac\n"
        "done\n"
        "for g in $groups; do kill -s KILL -- \"-$g\" 2>/dev/null; done\n";

// Why a system call failed, for the line that says what could not be done.
QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

class GroupWatcher
{
public:
    static GroupWatcher &instance()
    {
        static GroupWatcher watcher;
        return watcher;
    }

    bool add(pid_t group, QString *why)
    {
        m_groups.insert(group);
        // the watcher lists a group as often as it is told of it, and forgets it once a time
        if (m_socket >= 0 && (m_told.contains(group) || tell('+', group)))
            return true;
        // one that is gone before the event loop could notice
        if (m_socket >= 0 && !m_ready)
            failedStart();
        // a shell that could not run a watcher would only end again
        if (!m_failedStart.isEmpty() && m_failedShell == m_shell) {
            if (why)
                *why = m_failedStart;
            return false;
        }
        // none yet, or one that had been ready and is gone before the event loop could notice
        return replace(why);
    }

    void remove(pid_t group)
    {
        if (m_groups.remove(group) && m_socket >= 0 && !tell('-', group))
            ended();
    }

    qint64 pid() const { return m_pid; }
    bool isReady() const { return m_pid > 0 && m_ready; }

    QList<qint64> told() const
    {
        QList<qint64> groups;
        for (const pid_t group : m_told)
            groups.append(group);
        std::sort(groups.begin(), groups.end());
        return groups;
    }

    void setShell(const QByteArray &path)
    {
        m_shell = path.isEmpty() ? QByteArray(defaultShell) : path;
        m_failedStart.clear();
    }

private:
    static constexpr const char *defaultShell = "/bin/sh";
    // The first wait for a watcher that is gone to be reaped, and the longest: it has closed its
    // socket on its way out and is reaped a moment later, though never while it waits.
    static constexpr int firstReapMs = 5;
    static constexpr int longestReapMs = 1000;

    GroupWatcher() = default;

    bool tell(char sign, pid_t group)
    {
        const QByteArray line = sign + QByteArray::number(group) + '\n';
        qsizetype sent = 0;
        while (sent < line.size()) {
            const ssize_t got =
                    send(m_socket, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            sent += got;
        }
        if (sign == '+')
            m_told.insert(group);
        else
            m_told.remove(group);
        return true;
    }

    void ended()
    {
        if (m_ready)
            lost();
        else
            failedStart();
    }

    // The watcher has ended: a new one now if it has groups to guard, else at the next group.
    void lost()
    {
        qCWarning(lcApp) << "the process group watcher" << m_pid << "has ended";
        if (m_groups.isEmpty())
            drop();
        else
            replace(nullptr);
    }

    // A new watcher, told of every group listed; false, and *why, when none can be started.
    bool replace(QString *why)
    {
        drop();
        QString trouble;
        if (start(&trouble)) {
            bool allTold = true;
            for (const pid_t group : std::as_const(m_groups))
                allTold = allTold && tell('+', group);
            if (allTold)
                return true;
            // gone before it could be told anything
            failedStart();
            trouble = m_failedStart;
        } else {
            qCWarning(lcApp).noquote() << "no process group watcher:" << trouble;
        }
        if (why)
            *why = trouble;
        return false;
    }

    // The watcher ended before it said it was ready: its shell cannot run it, and another start
    // would only end again.
    void failedStart()
    {
        QString status;
        int code = 0;
        // it has closed its socket on its way out, and can mostly be reaped by now; how it ended
        // is named when it can
        if (waitpid(m_pid, &code, WNOHANG) == m_pid) {
            if (WIFEXITED(code))
                status = QStringLiteral("exit code %1").arg(WEXITSTATUS(code));
            else if (WIFSIGNALED(code))
                status = QStringLiteral("signal %1").arg(WTERMSIG(code));
            m_pid = 0;
        }
        m_failedStart = endedAtOnce(status);
        m_failedShell = m_startedShell;
        drop();
        qCWarning(lcApp).noquote() << "no process group watcher:" << m_failedStart;
        emit ProcessGroupWatch::instance()->signal_failedStart(m_failedStart);
    }

    QString endedAtOnce(const QString &status) const
    {
        const QString shell = QString::fromLocal8Bit(m_startedShell);
        return status.isEmpty()
                ? QStringLiteral("the process watcher %1 ended at once").arg(shell)
                : QStringLiteral("the process watcher %1 ended at once (%2)").arg(shell, status);
    }

    // Lets go of the watcher, whether it runs or has ended: its input ends (a watcher that runs
    // ends the groups it was told of, which are the program's own to end) and it is reaped.
    void drop()
    {
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
        }
        m_notifier = nullptr;
        if (m_socket >= 0)
            close(m_socket);
        m_socket = -1;
        m_ready = false;
        m_told.clear();
        if (m_pid > 0)
            m_gone.append(m_pid);
        m_pid = 0;
        reap();
    }

    // Reaps the watchers let go of, without waiting: one that has not ended yet is tried again
    // from the event loop, less and less often.
    void reap()
    {
        for (auto it = m_gone.begin(); it != m_gone.end();) {
            const pid_t got = waitpid(*it, nullptr, WNOHANG);
            if (got == 0 || (got < 0 && errno == EINTR))
                ++it;
            else
                it = m_gone.erase(it);
        }
        if (m_gone.isEmpty()) {
            m_reapMs = firstReapMs;
            return;
        }
        if (m_reapPending || !QCoreApplication::instance())
            return;
        m_reapPending = true;
        QTimer::singleShot(m_reapMs, QCoreApplication::instance(), [this] {
            m_reapPending = false;
            reap();
        });
        m_reapMs = qMin(2 * m_reapMs, longestReapMs);
    }

    // The watcher writes only that it is ready; then its end of the socket closing is the only
    // thing to read, and it comes when the watcher ends, killed from outside.
    void watchSocket()
    {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application || QThread::currentThread() != application->thread())
            return;
        m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, application);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] {
            char bytes[64];
            const ssize_t got = recv(m_socket, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got > 0)
                m_ready = true;
            if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
                return;
            ended();
        });
    }

    bool start(QString *why)
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            *why = QStringLiteral("no socket for the process watcher: %1").arg(errorText(errno));
            return false;
        }
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&files);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
#endif
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                         POSIX_SPAWN_SETSIGDEF);
        QByteArray shell = m_shell;
        char option[] = "-c";
        char script[sizeof watcherScript];
        memcpy(script, watcherScript, sizeof watcherScript);
        char *arguments[] = {shell.data(), option, script, nullptr};
        char *environment[] = {nullptr};
        pid_t pid = 0;
        const int failed =
                posix_spawn(&pid, shell.constData(), &files, &attributes, arguments, environment);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        close(ends[1]);
        if (failed != 0) {
            close(ends[0]);
            *why = QStringLiteral("the process watcher %1 cannot be started: %2")
                           .arg(QString::fromLocal8Bit(m_shell), errorText(failed));
            return false;
        }
        m_socket = ends[0];
        m_pid = pid;
        m_startedShell = m_shell;
        watchSocket();
        return true;
    }

    // the program's end of the socket; the watcher's input ends with it
    int m_socket = -1;
    pid_t m_pid = 0;
    // the watcher that runs has said it is ready
    bool m_ready = false;
    QByteArray m_shell = defaultShell;
    // the shell the watcher that runs (or ran last) was started with
    QByteArray m_startedShell;
    // Why the last watcher ended before it was ready, and its shell: no other is started with
    // that shell.
    QString m_failedStart;
    QByteArray m_failedShell;
    // made by the watcher that runs, a child of the application object
    QPointer<QSocketNotifier> m_notifier;
    // the groups to end with the program, and those the watcher that runs was told of
    QSet<pid_t> m_groups;
    QSet<pid_t> m_told;
    // watchers let go of and not yet reaped
    QList<pid_t> m_gone;
    int m_reapMs = firstReapMs;
    bool m_reapPending = false;
};

} // namespace

void startInGroupOfItsOwn(QProcess *process)
{
    const pid_t program = getpid();
    // Only calls safe between fork and exec: the child may share the program's memory until its
    // exec.
    process->setChildProcessModifier([program] {
        // a group of its own, led by the child; it stays in the program's session, so the
        // terminal's Ctrl+C reaches only the program, which ends the group itself. A child that
        // could not leave the program's group does not run.
        if (setpgid(0, 0) != 0)
            _exit(127);
        // The kernel's signal comes when the thread that forked ends: the main thread, which ends
        // only with the program. The program may have ended before it was asked for: then
        // nothing would come.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != program)
            _exit(127);
    });
}

bool leadsProcessGroup(qint64 leader)
{
    const pid_t id = pid_t(leader);
    // only a group the child leads, never one the program is in
    return id > 0 && getpgid(id) == id && id != getpgrp();
}

bool watchProcessGroup(qint64 leader, QString *why)
{
    if (!leadsProcessGroup(leader))
        return false;
    return GroupWatcher::instance().add(pid_t(leader), why);
}

void endProcessGroup(qint64 leader)
{
    // The group keeps its leader's id while any of its processes lives, so the id cannot have
    // gone to another group meanwhile; with none left the call finds nothing to end.
    if (leader <= 0 || pid_t(leader) == getpgrp())
        return;
    ::kill(-pid_t(leader), SIGKILL);
    GroupWatcher::instance().remove(pid_t(leader));
}

ProcessGroupWatch *ProcessGroupWatch::instance()
{
    static ProcessGroupWatch *watch = new ProcessGroupWatch;
    return watch;
}

qint64 processGroupWatcher()
{
    return GroupWatcher::instance().pid();
}

bool processGroupWatcherReady()
{
    return GroupWatcher::instance().isReady();
}

QList<qint64> processGroupsTold()
{
    return GroupWatcher::instance().told();
}

void setProcessGroupWatcherShell(const QByteArray &path)
{
    GroupWatcher::instance().setShell(path);
}
