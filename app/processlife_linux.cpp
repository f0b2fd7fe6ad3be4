#include "processlife.h"

#include <QByteArray>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
// (killed outright included): a shell started once, at the first group, that reads "+ID" and "-ID"
// lines and, at the end of its input, which comes when the program's end of the socket closes,
// kills every group still listed. It is a process of its own, started by exec: it holds no copy of
// the program, and none of its files but the socket's end. In a group of its own, the terminal's
// Ctrl+C (which reaches the program) does not end it before it has done its work.
const char watcherScript[] = "trap '' INT HUP\n"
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

class GroupWatcher
{
public:
    static GroupWatcher &instance()
    {
        static GroupWatcher watcher;
        return watcher;
    }

    void add(pid_t group)
    {
        m_groups.insert(group);
        if (!tell('+', group)) {
            // a watcher that is gone (killed from outside) is replaced, and told all that lives
            restart();
            for (const pid_t listed : m_groups)
                tell('+', listed);
        }
    }

    void remove(pid_t group)
    {
        if (m_groups.remove(group))
            tell('-', group);
    }

private:
    GroupWatcher() = default;

    bool tell(char sign, pid_t group)
    {
        if (m_socket < 0 && !start())
            return false;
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
        return true;
    }

    void restart()
    {
        if (m_socket >= 0)
            close(m_socket);
        m_socket = -1;
        if (m_pid > 0) {
            while (waitpid(m_pid, nullptr, WNOHANG) < 0 && errno == EINTR) { }
            m_pid = 0;
        }
        start();
    }

    bool start()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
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
        char shell[] = "/bin/sh";
        char option[] = "-c";
        char script[sizeof watcherScript];
        memcpy(script, watcherScript, sizeof watcherScript);
        char *arguments[] = {shell, option, script, nullptr};
        char *environment[] = {nullptr};
        pid_t pid = 0;
        const int failed =
                posix_spawn(&pid, shell, &files, &attributes, arguments, environment);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        close(ends[1]);
        if (failed != 0) {
            close(ends[0]);
            return false;
        }
        m_socket = ends[0];
        m_pid = pid;
        return true;
    }

    // the program's end of the socket; the watcher's input ends with it
    int m_socket = -1;
    pid_t m_pid = 0;
    QSet<pid_t> m_groups;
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

bool watchProcessGroup(qint64 leader)
{
    const pid_t id = pid_t(leader);
    // only a group the child leads, never one the program is in
    if (id <= 0 || getpgid(id) != id || id == getpgrp())
        return false;
    GroupWatcher::instance().add(id);
    return true;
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
