// Covers real pointer clicks on a running BEMF sweep under X11: an X server (Xvfb), a window
// manager (openbox), Qt's xcb platform with its default glib event dispatcher, and XTEST clicks
// (xdotool). Exits with 77 (skipped) where no X server can start.
#include "bemfchips.h"
#include "characteristic.h"
#include "controlboard.h"
#include "logtype.h"
#include "paritypanels.h"
#include "spipanelbench.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Rig = SpiPanelBench<TurningChip<ParityChipModel>>;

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

// An X server on the first free display of :60 to :69, with openbox managing its windows. Both
// end with this object, which must outlive the application's connection to the server.
class XSession
{
public:
    ~XSession()
    {
        end(m_windowManager);
        end(m_server);
    }

    // False, with why, when no X server could be started here.
    bool start(std::string *why)
    {
        for (const char *program : {"Xvfb", "xdotool"}) {
            if (!onPath(program)) {
                *why = std::string(program) + " is not installed";
                return false;
            }
        }
        for (int display = 60; display <= 69; ++display) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            if (access(socket.c_str(), F_OK) == 0)
                continue;
            const std::string name = ":" + std::to_string(display);
            m_server = spawn({"Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
            if (m_server <= 0) {
                *why = "Xvfb cannot run";
                return false;
            }
            // the server is up once its socket is there; one that lost the display to another
            // server exits at once
            bool up = false;
            for (int tries = 0; tries < 300 && !up && !exited(m_server); ++tries) {
                usleep(100000);
                up = access(socket.c_str(), F_OK) == 0;
            }
            if (!up) {
                end(m_server);
                m_server = 0;
                continue;
            }
            setenv("DISPLAY", name.c_str(), 1);
            m_windowManager = spawn({"openbox", "--sm-disable"});
            // the window manager is there once it tells the desktop it shows
            for (int tries = 0; tries < 300 && m_windowManager > 0; ++tries) {
                if (runs({"xdotool", "get_desktop"}))
                    break;
                usleep(100000);
            }
            return true;
        }
        *why = "no display from :60 to :69 was free";
        return false;
    }

private:
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// What the X11 stack (the server connection, keyboard maps, fonts, the glib main loop) keeps until
// the process ends; LeakSanitizer would report it at exit in the sanitizer build.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libxcb\nleak:libX11\nleak:libxkbcommon\nleak:libfontconfig\nleak:libglib\n"
           "leak:libdbus\nleak:libQt6XcbQpa\n";
}

class TestSweepClicks : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void resetClicked_stopsTheSweepWithinAStep()
    {
        Rig rig(ParityChipModel::Chip::KDM20847);
        QVERIFY(rig.start());
        // a turning motor, so every sample has a value
        rig.bench.chip.answerInTurn(9, {0x0C, 0x47, 0x25, 0x54});
        std::unique_ptr<Applet> panel = makeParityPanel(QStringLiteral("K847"));
        panel->activate();
        Characteristic applet;
        QVERIFY(applet.initialize());
        applet.activate();
        // 21 steps of a third of a second or more: the click comes in the fourth
        applet.freqTest1.setValue(1000);
        applet.freqTest2.setValue(1600);
        applet.freqTestStep.setValue(30);
        const QString path = m_dir.filePath(QStringLiteral("clicked.csv"));
        rig.bench.prompter.answerFile(path);
        applet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&applet, 30000));
        QVERIFY(QTest::qWaitForWindowActive(&applet, 30000));
        auto *reset = applet.findChild<QPushButton *>(QStringLiteral("pushButton_reset"));
        auto *launch = applet.findChild<QPushButton *>(QStringLiteral("pushButton_launch"));
        QVERIFY(reset && launch);

        // when each frequency step began, and the click once step 3 has begun
        QList<qint64> stepStarts;
        QProcess clicker;
        const QPoint target = reset->mapToGlobal(reset->rect().center());
        connect(&rig.bench.board, &ControlBoard::signal_log, this,
                [&](int type, const QString &text) {
                    if (type != LogType::Tx || !text.contains(QLatin1String("PWM0FREQ=")))
                        return;
                    stepStarts << nowMs();
                    if (stepStarts.size() != 4)
                        return;
                    // the time is taken once the server has the click
                    clicker.start(QStringLiteral("sh"),
                                  {QStringLiteral("-c"),
                                   QStringLiteral("xdotool mousemove %1 %2 click 1 && date +%s%3N")
                                           .arg(target.x())
                                           .arg(target.y())});
                });

        bool launched = false;
        QTimer::singleShot(0, launch, [&] {
            launched = true;
            launch->click();
        });
        // waited for in the event loop the program runs in
        QSignalSpy ended(&applet, &Characteristic::signal_sweepEnded);
        QVERIFY(ended.wait(120000));
        QVERIFY(launched && !applet.isSweeping() && !reset->isEnabled());
        // the clicker was started once step 3 began
        QVERIFY2(stepStarts.size() >= 4, qPrintable(QString::number(stepStarts.size())));
        if (clicker.state() != QProcess::NotRunning)
            QVERIFY(clicker.waitForFinished(30000));
        QCOMPARE(clicker.exitCode(), 0);
        const qint64 clickedAt = clicker.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY2(clickedAt > 0, qPrintable(clicker.readAllStandardError()));

        // the step under way when the click came is finished; at most one more may have begun
        // between the server taking the click and the program reading it
        qint64 begunAfter = 0;
        for (qint64 start : std::as_const(stepStarts))
            begunAfter += start > clickedAt ? 1 : 0;
        QVERIFY2(begunAfter <= 1,
                 qPrintable(QStringLiteral("%1 of %2 steps began after the click")
                                    .arg(begunAfter)
                                    .arg(stepStarts.size())));
        QVERIFY2(stepStarts.size() < 21, qPrintable(QString::number(stepStarts.size())));
        // stopped, not finished: the rows of every step begun, the bar back at 0
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 1 + 20 * stepStarts.size());
        QCOMPARE(applet.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 0);
        QVERIFY(launch->isEnabled());
        QCOMPARE(rig.bench.emulator.commands().constLast(), QByteArray("set PWM0STOP"));
        applet.releaseAction();
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    XSession x;
    std::string why;
    if (!x.start(&why)) {
        std::printf("SKIP: no X server could start: %s\n", why.c_str());
        return 77;
    }
    // the platform and event dispatcher a user's desktop gives the program
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_NO_GLIB");
    QApplication app(argc, argv);
    TestSweepClicks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sweepclicks.moc"
