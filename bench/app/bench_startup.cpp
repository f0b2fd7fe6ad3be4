// Start-up and idle cost of the whole program, each beside a baseline measured in the same run:
//  - first paint: from launch to the first paint of the main window reaching the screen, of the
//    program (not connected, fresh working directory) against a Qt Widgets program that shows
//    one empty main window; median of N runs each, interleaved so load on the machine falls on
//    both alike. Both run with the machine's serial ports hidden (a private mount namespace with
//    an empty /sys/class/tty), since the program lists and probes every port before it shows its
//    window and that probe waits for a board's answer; the program is also measured once more per
//    run with the ports in sight, so the probe's share shows on its own line;
//  - resident memory 2 s after that first paint, of both;
//  - the same with a 200 MiB workspace marked for loading at start in the working directory (one
//    no real workspace comes near, refused unread), against the program's own plain start-up;
//  - idle: CPU share of one core and wake-ups (context switches of all threads) per second of
//    the program sitting connected to the board emulator, against the baseline sitting idle.
// The first paint is seen through Qt's own painting diagnostics ("Flushing ... of MainWindow"),
// which both programs then write to standard error; the program also writes them to its log file,
// a cost that falls on the program's side only.
//
// usage: bench_startup [--runs N] [--idle-seconds S (0 skips the idle part)]
//                      [--platform offscreen|xcb (xcb on the display in DISPLAY)]
//                      [--program PATH (another build of the program, for the first paint)]

#include "processprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

using namespace ProcessProbe;

struct Sample
{
    double paintMs = 0;
    double rssMb = 0;
};

QString platform = QStringLiteral("offscreen");

// Whether this machine lets us start a program in a mount namespace of its own (it needs root).
bool canHidePorts()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs none /sys/class/tty")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0;
}

// A marked workspace of 200 MiB, held on disk as a hole.
void addHugeWorkspace(const QString &dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("huge.brixel")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("@autoload\nSpiK847\n{\nNXTFreqVal:5\n}\n");
        file.resize(qint64(200) << 20);
    }
}

// Launches program in a fresh working directory and waits for the first paint of its main
// window, then 2 s more for its resident memory.
bool measureStart(const QString &program, bool hidePorts, Sample *sample,
                  bool hugeWorkspace = false)
{
    QTemporaryDir dir;
    if (hugeWorkspace)
        addHugeWorkspace(dir.path());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = environmentFor(dir.path(), platform);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting.info=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
    process.setProcessEnvironment(env);
    if (hidePorts) {
        // the same process goes on as the program: unshare and sh exec it in place
        process.setProgram(QStringLiteral("unshare"));
        process.setArguments({QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mount -t tmpfs none /sys/class/tty && exec \"$0\""),
                              program});
    } else {
        process.setProgram(program);
    }
    process.setStandardOutputFile(QProcess::nullDevice());
    static const QRegularExpression firstPaint(QStringLiteral("^Flushing .* of Q?MainWindow\\("),
                                               QRegularExpression::MultilineOption);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(10000))
        return false;
    QByteArray seen;
    bool painted = false;
    while (!painted && clock.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(5);
        const QByteArray more = process.readAllStandardError();
        if (more.isEmpty())
            continue;
        seen += more;
        painted = firstPaint.match(QString::fromLocal8Bit(seen)).hasMatch();
    }
    sample->paintMs = clock.nsecsElapsed() / 1e6;
    if (painted) {
        // what the program holds once it has settled, its panels built but not yet shown
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 2000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            process.readAllStandardError();
        }
        sample->rssMb = residentMb(process.processId());
    }
    stop(process);
    return painted && sample->rssMb > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 10;
    int idleSeconds = 20;
    QString program = QStringLiteral(MAROVIK_PATH);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--idle-seconds"))
            idleSeconds = qMax(0, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--platform"))
            platform = args.at(++i);
        else if (args.at(i) == QLatin1String("--program"))
            program = args.at(++i);
    }
    std::printf("%s\n", loadAverage().constData());
    const bool hide = canHidePorts();
    if (!hide)
        std::printf("the serial ports cannot be hidden here (no mount namespace): the program's "
                    "figures include listing and probing them\n");

    // first paint and memory, interleaved
    std::vector<double> programMs, programMb, baseMs, baseMb, withPortsMs, hugeMs, hugeMb;
    for (int i = 0; i < runs; ++i) {
        Sample base, started, withPorts, huge;
        if (!measureStart(QStringLiteral(MINIMAL_PATH), hide, &base) ||
            !measureStart(program, hide, &started) ||
            (hide && !measureStart(program, false, &withPorts)) ||
            !measureStart(program, hide, &huge, true)) {
            std::fprintf(stderr, "bench_startup: a start did not paint its main window\n");
            return 1;
        }
        baseMs.push_back(base.paintMs);
        baseMb.push_back(base.rssMb);
        programMs.push_back(started.paintMs);
        programMb.push_back(started.rssMb);
        if (hide)
            withPortsMs.push_back(withPorts.paintMs);
        hugeMs.push_back(huge.paintMs);
        hugeMb.push_back(huge.rssMb);
    }
    const double pMs = median(programMs), bMs = median(baseMs);
    const double pMb = median(programMb), bMb = median(baseMb);
    std::printf("first paint of the main window (%s, ports hidden), median of %d: program %.1f "
                "ms, minimal %.1f ms, ratio %.2f (goal <= 4)\n",
                qPrintable(platform), runs, pMs, bMs, pMs / bMs);
    if (hide) {
        const double wMs = median(withPortsMs);
        std::printf("  with the machine's serial ports listed and probed before the window is "
                    "shown: program %.1f ms, of which the ports %.1f ms\n",
                    wMs, wMs - pMs);
    }
    std::printf("resident memory 2 s after the first paint, median of %d: program %.1f MB, "
                "minimal %.1f MB, ratio %.2f (goal <= 1.6)\n",
                runs, pMb, bMb, pMb / bMb);
    const double hMs = median(hugeMs), hMb = median(hugeMb);
    std::printf("first paint with a 200 MiB workspace marked for loading, median of %d: %.1f ms, "
                "%.1f MB; against the plain start-up: time ratio %.2f, memory ratio %.2f "
                "(goal <= 1.2)\n",
                runs, hMs, hMb, hMs / pMs, hMb / pMb);
    std::fflush(stdout);
    if (idleSeconds <= 0)
        return 0;

    // idle while connected to the board emulator, beside the idle baseline
    QProcess emulator;
    QByteArray device;
    // the KDM20847 panel polls the chip's error pin (DIO21), which is high while all is well
    if (!startEmulator(emulator, &device, {QStringLiteral("--value"), QStringLiteral("DIO21=1")})) {
        std::fprintf(stderr, "bench_startup: the board emulator did not start\n");
        return 1;
    }

    QTemporaryDir dir;
    QProcess host;
    if (!startConnected(host, dir.path(), device, QString(), platform)) {
        std::fprintf(stderr, "bench_startup: the program did not connect\n");
        stop(host);
        stop(emulator);
        return 1;
    }
    QByteArray line;
    QProcess baseline;
    QTemporaryDir baseDir;
    baseline.setWorkingDirectory(baseDir.path());
    baseline.setProcessEnvironment(environmentFor(baseDir.path(), platform));
    baseline.setProgram(QStringLiteral(MINIMAL_PATH));
    baseline.start();
    waitForLine(baseline, "shown", 30000, &line);
    // let the connect's own traffic and the first polls pass
    QThread::sleep(2);

    const qint64 hostPid = host.processId();
    const qint64 basePid = baseline.processId();
    const Usage hostBefore = usageOf(hostPid);
    const Usage baseBefore = usageOf(basePid);
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(idleSeconds);
    const Usage hostAfter = usageOf(hostPid);
    const Usage baseAfter = usageOf(basePid);
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const bool stillConnected = host.state() == QProcess::Running;
    auto cpu = [&](const Usage &a, const Usage &b) {
        return 100.0 * (b.cpuNs - a.cpuNs) / 1e9 / elapsed;
    };
    auto wakeups = [&](const Usage &a, const Usage &b) {
        return double(b.switches - a.switches) / elapsed;
    };
    std::printf("idle connected to the emulator over %.0f s: program %.3f %% of a core, %.1f "
                "wake-ups/s (goal < 0.1 %%, < 20/s); minimal window idle %.3f %%, %.1f "
                "wake-ups/s%s\n",
                elapsed, cpu(hostBefore, hostAfter), wakeups(hostBefore, hostAfter),
                cpu(baseBefore, baseAfter), wakeups(baseBefore, baseAfter),
                stillConnected ? "" : " (the program ended early)");
    stop(baseline);
    stop(host);
    emulator.closeWriteChannel();
    stop(emulator);
    return 0;
}
