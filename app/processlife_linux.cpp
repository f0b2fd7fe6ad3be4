#include "processlife.h"

#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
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



void endChildGroupWithProgram(QProcess *process)
{
    const pid_t program = getpid();
    // Only the program holds the write end of this pipe (the children drop theirs at their exec,
    // the watcher below at once): its read end sees the end of the pipe when the program ends,
    // however it ends.
    static int programLives[2] = {-1, -1};
    if (programLives[0] < 0 && pipe2(programLives, O_CLOEXEC) != 0)
        programLives[0] = programLives[1] = -1;
    const int lives = programLives[0];
    const int livesWrite = programLives[1];
    process->setChildProcessModifier([program, lives, livesWrite] {
        // a group of its own, led by the child; it stays in the program's session, so the
        // terminal's Ctrl+C reaches only the program, which ends the group itself
        setpgid(0, 0);
        // The kernel's signal comes when the thread that forked ends: the main thread, which ends
        // only with the program. The program may have ended before it was asked for: then
        // nothing would come.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != program)
            _exit(127);
        if (lives < 0)
            return;
        // What the child starts is not ended by the kernel with the program, as the child is: a
        // watcher in the group ends the whole group once the program has ended. It is no child
        // of the script's (a script that waits for its children must not wait for it), and keeps
        // nothing of the child's open but the pipe (an output it held would never end).
        const pid_t between = fork();
        if (between == 0) {
            if (fork() == 0) {
                const bool closed = close_range(unsigned(lives) + 1, ~0u, 0) == 0 &&
                        (lives == 0 || close_range(0, unsigned(lives) - 1, 0) == 0);
                if (!closed) {
                    for (int fd = 0; fd < 65536; ++fd)
                        if (fd != lives)
                            close(fd);
                }
                char byte;
                while (read(lives, &byte, 1) != 0 && errno == EINTR) { }
                kill(0, SIGKILL);
            }
            _exit(0);
        }
        if (between > 0) {
            while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) { }
        }
        close(livesWrite);
    });
}

void endProcessGroup(qint64 leader)
{
    // The group keeps its leader's id while any of its processes lives, so the id cannot have
    // gone to another group meanwhile; with none left the call finds nothing to end.
    if (leader > 0)
        ::kill(-pid_t(leader), SIGKILL);
}
