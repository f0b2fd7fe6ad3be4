#include "xsession.h"

#include <QApplication>
#include <QHash>
#include <QProcess>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Starts a program with its output dropped; 0 when it could not be started.
pid_t spawn(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void end(pid_t pid)
{
    if (pid <= 0 || exited(pid))
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

bool runs(const std::vector<std::string> &arguments)
{
    const pid_t pid = spawn(arguments);
    if (pid <= 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool onPath(const std::string &program)
{
    const char *path = getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string file = folders.substr(start, colon - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

qint64 monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

// What the X11 stack (the server connection, keyboard maps, fonts, the glib main loop) keeps until
// the process ends; LeakSanitizer would report it at exit in the sanitizer build.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libxcb\nleak:libX11\nleak:libxkbcommon\nleak:libfontconfig\nleak:libglib\n"
           "leak:libdbus\nleak:libQt6XcbQpa\n";
}

XSession::~XSession()
{
    end(m_windowManager);
    end(m_server);
}

XSession::Start XSession::start(std::string *why, int timeoutMs)
{
    for (const char *program : {"Xvfb", "openbox", "xdotool"}) {
        if (!onPath(program)) {
            *why = std::string(program) + " is not installed";
            return Start::Missing;
        }
    }
    const qint64 deadline = monotonicMs() + timeoutMs;
    // The server picks a free display itself and writes its number into the pipe once clients
    // can connect.
    int ready[2];
    if (pipe(ready) != 0) {
        *why = "no pipe for the X server's display number";
        return Start::Failed;
    }
    {
        const std::string fd = std::to_string(ready[1]);
        std::vector<char *> argv;
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0",
                                              m_screen, "-nolisten", "tcp"};
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0)
            m_server = pid;
        posix_spawn_file_actions_destroy(&actions);
    }
    close(ready[1]);
    if (m_server <= 0) {
        close(ready[0]);
        *why = "Xvfb cannot be started";
        return Start::Failed;
    }
    std::string display;
    while (display.empty() || display.back() != '\n') {
        const qint64 left = deadline - monotonicMs();
        pollfd wait {ready[0], POLLIN, 0};
        const int polled = left > 0 ? poll(&wait, 1, int(left)) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        char buffer[16];
        const ssize_t got = polled > 0 ? read(ready[0], buffer, sizeof buffer) : 0;
        if (got <= 0)
            break;
        display.append(buffer, size_t(got));
    }
    close(ready[0]);
    if (display.empty() || display.back() != '\n') {
        *why = exited(m_server) ? "Xvfb ended without a display" : "Xvfb gave no display in time";
        return Start::Failed;
    }
    display.pop_back();
    setenv("DISPLAY", (":" + display).c_str(), 1);

    // Now and then the window manager cannot open a display the server has just announced (a
    // server of the same number ending at that moment, it seems) and ends at once: started again,
    // it comes up.
    constexpr int WindowManagerStarts = 3;
    std::vector<std::string> windowManager = {"openbox", "--sm-disable"};
    if (!m_windowManagerConfig.empty())
        windowManager.insert(windowManager.end(), {"--config-file", m_windowManagerConfig});
    for (int started = 1;; ++started) {
        m_windowManager = spawn(windowManager);
        if (m_windowManager <= 0) {
            *why = "openbox cannot be started";
            return Start::Failed;
        }
        // the window manager is there once it tells the desktop it shows
        bool up = false;
        while (!(up = runs({"xdotool", "get_desktop"})) && !exited(m_windowManager)) {
            if (monotonicMs() > deadline) {
                *why = "openbox did not come up in time";
                return Start::Failed;
            }
            usleep(50000);
        }
        if (up)
            break;
        m_windowManager = 0;
        if (exited(m_server))
            m_server = 0;
        if (started == WindowManagerStarts || m_server == 0 || monotonicMs() > deadline) {
            *why = "openbox ended at its start, " + std::to_string(started) + " time(s)";
            return Start::Failed;
        }
    }
    // The first key sent through XTEST switches the keyboard's map to that device's, and the
    // window manager, told of a new map, lets go of its key bindings and takes them again: a
    // combination that reaches the server in between goes to the focused window, and an alt+F4
    // closes nothing. On a loaded machine a test's first keys may meet that moment, so the switch
    // is made here, with no window yet to take the key; the window manager has dealt with it before
    // it manages any test's window.
    if (!runs({"xdotool", "key", "shift"})) {
        *why = "xdotool sends no keys";
        return Start::Failed;
    }
    return Start::Started;
}

bool XSession::xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0;
}

QRect XSession::windowGeometry(const QWidget *window)
{
    if (!window)
        return {};
    QProcess process;
    process.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                   QString::number(window->winId())});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    // X=.., Y=.., WIDTH=.., HEIGHT=.., one a line
    QHash<QString, int> values;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toInt());
    }
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
            values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT"))};
}

bool XSession::clickAt(const QPoint &global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool XSession::click(const QWidget *widget, int button)
{
    if (!widget)
        return false;
    const QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window->winId()), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

bool XSession::keys(const QStringList &names)
{
    if (names.isEmpty())
        return true;
    return xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"),
                                QStringLiteral("20")} +
                   names);
}

bool XSession::type(const QString &text)
{
    // "--": a text such as "-1" is typed, not taken for an option
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                    QStringLiteral("--"), text});
}

bool XSession::closeWindow(const QWidget *window)
{
    if (!window)
        return false;
    const QString id = QString::number(window->window()->winId());
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}) &&
            xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
}

void TimedClick::start(const QPoint &global)
{
    m_process = std::make_unique<QProcess>();
    m_started = true;
    // the time is taken once xdotool is done, so once the server has the click
    m_process->start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("xdotool mousemove %1 %2 click 1 && date +%s%3N")
                              .arg(global.x())
                              .arg(global.y())});
}

qint64 TimedClick::clickedAt(QString *why)
{
    if (!m_process) {
        *why = QStringLiteral("no click was started");
        return 0;
    }
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(30000)) {
        *why = QStringLiteral("xdotool did not finish");
        return 0;
    }
    const qint64 at = m_process->readAllStandardOutput().trimmed().toLongLong();
    if (m_process->exitCode() != 0 || at <= 0) {
        *why = QString::fromLocal8Bit(m_process->readAllStandardError());
        return 0;
    }
    return at;
}

bool startXSessionFor(XSession &session, int *exitCode)
{
    std::string why;
    switch (session.start(&why)) {
    case XSession::Start::Missing:
        std::printf("SKIP: %s\n", why.c_str());
        *exitCode = 77;
        return false;
    case XSession::Start::Failed:
        std::printf("FAIL: no X session: %s\n", why.c_str());
        *exitCode = 1;
        return false;
    case XSession::Start::Started:
        break;
    }
    // the platform a user's desktop gives the program, and its event dispatcher: Qt's glib one
    // unless the test is run under Qt's own on purpose (QT_NO_GLIB=1)
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_NO_GLIB") != "1")
        qunsetenv("QT_NO_GLIB");
    return true;
}

int runOnXSession(int argc, char **argv, QObject *(*makeTest)())
{
    XSession x;
    int code = 0;
    if (!startXSessionFor(x, &code))
        return code;
    int result = 0;
    {
        QApplication app(argc, argv);
        std::unique_ptr<QObject> test(makeTest());
        result = QTest::qExec(test.get(), argc, argv);
    }
    return result;
}
