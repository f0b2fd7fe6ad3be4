// How soon a click reaches the board while pipe clients keep it busy: the program, connected to the
// board emulator answering as a board on a 115200-baud line would (each reply after its bytes'
// time on the wire), on a real X server with real clicks (xdotool) on the KDM20847 panel's DIR box,
// while 0, 4 and 16 clients ask "run SpiK847.NXTFreq" (one board command), each request on a
// connection of its own. A click counts from the start of the xdotool that sends it (the pointer
// already on the box) to the moment its command ("set DIO23=...") reaches the emulator; the time
// xdotool takes to start is in every figure alike, and shown on its own. The figure is the median at 16 clients against
// the goal of twice the median without clients plus one request's time (a request's round trip
// without clients): 1.0 or less meets it. The counts take turns in rounds, so load on the machine
// falls on all alike.
//
// usage: bench_clientclicks [--rounds N] [--clicks N]
// Needs Xvfb, openbox and xdotool; exits with 77 without them.

#include "applet.h"
#include "clickfigures.h"
#include "emulatedprogram.h"
#include "localserver.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "pipeclient.h"
#include "repeatingclients.h"
#include "xsession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using ClickFigures::Clock;
using ClickFigures::ms;
using ClickFigures::percentile;

const QByteArray Request = QByteArrayLiteral("run\tSpiK847.NXTFreq\n");
const int ClientCounts[] = {0, 4, 16};

// Runs xdotool with the arguments and waits for it to end.
bool xdotool(std::vector<std::string> arguments)
{
    std::vector<char *> argv;
    static char name[] = "xdotool";
    argv.push_back(name);
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // what it prints (a location) is not ours to show
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xdotool", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// When the board last had a command of the DIR pin, as the emulator's thread saw it.
struct PinWatch
{
    std::mutex mutex;
    Clock::time_point last;
    int count = 0;
};

} // namespace

int main(int argc, char **argv)
{
    XSession x;
    int code = 0;
    if (!startXSessionFor(x, &code))
        return code;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = ClickFigures::option(args, "--rounds", 3);
    const int clicks = ClickFigures::option(args, "--clicks", 10);

    EmulatedProgram program;
    if (!program.start(app)) {
        std::fprintf(stderr, "bench_clientclicks: the program did not start\n");
        return 1;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false\nmarovik.*.info=false"));
    BoardEmulator &emulator = *program.emulator;
    emulator.setWirePaced(true);
    PinWatch pin;
    EmulatedBoard &board = *program.board;
    emulator.setCommandHandler([&board, &pin](const QByteArray &line, QByteArray *reply) {
        if (line.startsWith("set DIO23=")) {
            std::lock_guard<std::mutex> lock(pin.mutex);
            pin.last = Clock::now();
            ++pin.count;
        }
        return board.chip.handleCommand(line, reply) || board.generator.handleCommand(line, reply);
    });

    MainWindow *main = mainApp->mainWindow();
    main->setGeometry(0, 0, 1280, 1000);
    // the panel's form is made when it first shows
    Applet *panel = MainApp::findApplet(QStringLiteral("SpiK847"), MainApp::ByName);
    QAbstractButton *dir = nullptr;
    if (panel) {
        panel->showWindow();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(panel->container())) {
            sub->move(0, 0);
            main->mdiArea()->setActiveSubWindow(sub);
        }
        dir = panel->findChild<QAbstractButton *>(QStringLiteral("DIRPulse"));
    }
    if (!dir || !QTest::qWaitForWindowActive(main, 30000) ||
        !QTest::qWaitFor([dir] { return dir->isVisible() && dir->isEnabled(); }, 30000)) {
        std::fprintf(stderr, "bench_clientclicks: the panel did not show\n");
        program.stop();
        return 1;
    }
    const QString pipe = LocalServer::instance()->pipeName();

    // one request's round trip without clients
    const double requestTime = ClickFigures::medianRequestMs(pipe, Request);
    // what xdotool takes to start and send, with nothing to click
    std::vector<double> startMs;
    PipeClient::runBesideEventLoop([&] {
        for (int i = 0; i < 20; ++i) {
            const Clock::time_point start = Clock::now();
            xdotool({"getmouselocation"});
            startMs.push_back(ms(Clock::now() - start));
        }
    });

    std::map<int, std::vector<double>> clickMs;
    std::map<int, int> notTaken;
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < std::size(ClientCounts); ++c) {
            const int count = ClientCounts[(c + size_t(round)) % std::size(ClientCounts)];
            RepeatingClients clients(Request);
            clients.start(count, pipe);
            QTest::qWait(300);
            for (int i = 0; i < clicks; ++i) {
                int before = 0;
                {
                    std::lock_guard<std::mutex> lock(pin.mutex);
                    before = pin.count;
                }
                const QPoint at = dir->mapToGlobal(dir->rect().center());
                Clock::time_point clicked;
                bool sent = false;
                PipeClient::runBesideEventLoop([&] {
                    sent = xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
                    clicked = Clock::now();
                    sent = sent && xdotool({"click", "1"});
                });
                const bool taken = sent && QTest::qWaitFor(
                                                   [&] {
                                                       std::lock_guard<std::mutex> lock(pin.mutex);
                                                       return pin.count > before;
                                                   },
                                                   20000);
                if (!taken) {
                    ++notTaken[count];
                    continue;
                }
                std::lock_guard<std::mutex> lock(pin.mutex);
                clickMs[count].push_back(std::max(0.0, ms(pin.last - clicked)));
                // a person's clicks are further apart than a double click
                QTest::qWait(QApplication::doubleClickInterval() + 50 + 37 * (i % 5));
            }
            clients.stop();
        }
    }

    std::printf("one request's round trip without clients: median %.2f ms\n", requestTime);
    std::printf("xdotool's own run, in every click's figure: median %.2f ms\n",
                percentile(startMs, 0.5));
    std::printf("%8s %10s %10s %10s %10s %10s\n", "clients", "clicks", "median ms", "p90 ms",
                "max ms", "not taken");
    for (int count : ClientCounts) {
        const std::vector<double> &values = clickMs[count];
        std::printf("%8d %10zu %10.2f %10.2f %10.2f %10d\n", count, values.size(),
                    percentile(values, 0.5), percentile(values, 0.9), percentile(values, 1.0),
                    notTaken[count]);
    }
    const double none = percentile(clickMs[0], 0.5);
    const double most = percentile(clickMs[16], 0.5);
    const double goal = 2 * none + requestTime;
    std::printf("16 clients against the goal (2 x %.2f + %.2f = %.2f ms): %.2f (goal <= 1.0)%s\n",
                none, requestTime, goal, goal > 0 ? most / goal : 0.0,
                notTaken[16] > 0 ? ", some clicks never taken" : "");
    program.stop();
    return 0;
}
