// What takes its turn while pipe clients keep the board busy, under Qt's glib event dispatcher and
// its own (QT_NO_GLIB=1), in one run: the program (offscreen), connected to the board emulator,
// measured once under each dispatcher in a process of its own.
// - The pipe's pace: one client's batch of board commands ("run SpiK847.NXTFreq" and
//   "run SpiK846.NXTFreq" in turn, one board command each), in milliseconds a line, against the
//   same commands sent straight through the board link in the same process; and the two
//   dispatchers' paces against each other (goal: no more than 1.5 apart).
// - The KDM20847 panel's error-pin poll ("get DIO21", every 500 ms) on a board answering at a real
//   serial line's pace while 0, 8 and 16 clients ask "run SpiK847.NXTFreq": reads a second with
//   clients against reads a second without (goal: 0.8 or more).
//
// usage: bench_turns [--rounds N] [--lines N] [--seconds N]
// (the processes it starts take --measure besides)

#include "application.h"
#include "controlboard.h"
#include "emulatedprogram.h"
#include "localserver.h"
#include "logtype.h"
#include "mainapp.h"
#include "pipeclient.h"
#include "processprobe.h"
#include "repeatingclients.h"
#include "spik846.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const QByteArray Request = QByteArrayLiteral("run\tSpiK847.NXTFreq\n");
const QByteArray OtherRequest = QByteArrayLiteral("run\tSpiK846.NXTFreq\n");
const int ClientCounts[] = {0, 8, 16};

using ProcessProbe::median;

int option(const QStringList &args, const char *name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
}

// One batch of lines board commands from one client; milliseconds a line, or -1.
double pipeLineMs(const QString &pipe, int lines)
{
    QByteArray batch;
    for (int i = 0; i < lines; ++i)
        batch += i % 2 ? OtherRequest : Request;
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    PipeClient::runBesideEventLoop(
            [&] { reply = PipeClient::exchangeHalfClosed(pipe, batch, 600000); });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return reply == QByteArray("i0").repeated(lines) ? ms / lines : -1;
}

// The same board commands sent straight through the board link; milliseconds a line.
double directLineMs(int lines)
{
    ControlBoard *board = mainApp->board();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i)
        board->transfer(i % 2 ? "set PWM0FREQ=777" : "set PWM0FREQ=1000");
    return double(clock.nsecsElapsed()) / 1e6 / lines;
}

// Reads of the error pin a second while count clients ask, over seconds.
double errorPinReads(const QString &pipe, int count, int seconds)
{
    int requests = 0;
    const QMetaObject::Connection counted =
            QObject::connect(LocalServer::instance(), &LocalServer::log, [&requests](int type) {
                if (type == LogType::PipeRequest)
                    ++requests;
            });
    RepeatingClients clients(Request);
    clients.start(count, pipe);
    if (!QTest::qWaitFor([&] { return requests >= 4 * count; }, 60000))
        std::fprintf(stderr, "bench_turns: %d clients did not get going\n", count);
    int reads = 0;
    const QMetaObject::Connection watched = QObject::connect(
            mainApp->board(), &ControlBoard::signal_log, [&reads](int type, const QString &text) {
                if (type == LogType::Tx && text.contains(QLatin1String("get DIO21")))
                    ++reads;
            });
    QElapsedTimer clock;
    clock.start();
    // the event loop as the program runs it
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(clock.elapsed()) / 1000;
    QObject::disconnect(watched);
    clients.stop();
    QObject::disconnect(counted);
    return reads / elapsed;
}

// The measuring process: prints "pace <pipe ms> <direct ms>" and "pin <clients> <reads/s>" lines.
int measure(Application &app)
{
    const QStringList args = app.arguments();
    const int rounds = option(args, "--rounds", 3);
    const int lines = option(args, "--lines", 1000);
    const int seconds = option(args, "--seconds", 10);

    // the figures are the point here, not the lines of every command
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false\nmarovik.*.info=false"));
    EmulatedProgram program;
    if (!program.start(app)) {
        std::fprintf(stderr, "bench_turns: the program did not start\n");
        return 1;
    }
    BoardEmulator &emulator = *program.emulator;
    spiK846Applet->set(QStringLiteral("NXTFreqVal"), 777);
    const QString pipe = LocalServer::instance()->pipeName();
    for (int round = 0; round < rounds; ++round) {
        emulator.setWirePaced(false);
        const double direct = directLineMs(lines);
        const double piped = pipeLineMs(pipe, lines);
        std::printf("pace %.4f %.4f\n", piped, direct);
        emulator.setWirePaced(true);
        for (size_t c = 0; c < std::size(ClientCounts); ++c) {
            const int count = ClientCounts[(c + size_t(round)) % std::size(ClientCounts)];
            std::printf("pin %d %.3f\n", count, errorPinReads(pipe, count, seconds));
        }
        std::fflush(stdout);
    }
    program.stop();
    return 0;
}

struct Figures
{
    std::vector<double> pipeMs;
    std::vector<double> directMs;
    std::map<int, std::vector<double>> pinReads;
};

// Runs the measuring process under one dispatcher and collects what it printed.
bool run(const QString &self, const QStringList &args, bool ownDispatcher, Figures *figures)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (ownDispatcher)
        environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("QT_NO_GLIB"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, QStringList {QStringLiteral("--measure")} + args);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return false;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "pace") {
            figures->pipeMs.push_back(words[1].toDouble());
            figures->directMs.push_back(words[2].toDouble());
        } else if (words.size() == 3 && words[0] == "pin") {
            figures->pinReads[words[1].toInt()].push_back(words[2].toDouble());
        }
    }
    return !figures->pipeMs.empty();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    QStringList args = app.arguments();
    if (args.contains(QLatin1String("--measure")))
        return measure(app);

    const QString self = args.takeFirst();
    Figures glib;
    Figures own;
    if (!run(self, args, false, &glib) || !run(self, args, true, &own)) {
        std::fprintf(stderr, "bench_turns: a measuring run failed\n");
        return 1;
    }
    std::printf("The pipe's pace: a batch of %d board commands from one client (medians)\n",
                option(args, "--lines", 1000));
    std::printf("%22s %12s %12s %12s\n", "dispatcher", "pipe ms/line", "direct ms", "ratio");
    const auto paceRow = [](const char *name, const Figures &figures) {
        const double pipe = median(figures.pipeMs);
        const double direct = median(figures.directMs);
        std::printf("%22s %12.3f %12.3f %12.2f\n", name, pipe, direct,
                    direct > 0 ? pipe / direct : 0.0);
        return pipe;
    };
    const double glibPace = paceRow("glib (default)", glib);
    const double ownPace = paceRow("Qt's own (QT_NO_GLIB)", own);
    const double apart = std::max(glibPace, ownPace) / std::max(1e-9, std::min(glibPace, ownPace));
    std::printf("the two dispatchers' paces %.2f apart (goal <= 1.5)\n\n", apart);

    std::printf("The error pin's reads a second while clients ask, on a board paced by its wire\n");
    std::printf("%22s %8s %12s %12s\n", "dispatcher", "clients", "reads/s", "ratio");
    const auto pinRows = [](const char *name, const Figures &figures) {
        const auto reads = [&figures](int count) {
            const auto found = figures.pinReads.find(count);
            return found == figures.pinReads.end() ? 0.0 : median(found->second);
        };
        for (int count : ClientCounts) {
            std::printf("%22s %8d %12.2f %12.2f\n", name, count, reads(count),
                        reads(0) > 0 ? reads(count) / reads(0) : 0.0);
        }
    };
    pinRows("glib (default)", glib);
    pinRows("Qt's own (QT_NO_GLIB)", own);
    std::printf("(ratio: reads a second against those without clients; goal >= 0.8)\n");
    return 0;
}
