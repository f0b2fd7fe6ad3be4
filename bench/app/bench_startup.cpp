// Start-up and idle cost of the whole program, each beside a baseline measured in the same run:
//  - start-up: from launch to the first shown main window with its event loop running, and the
//    resident memory then, of the program (offscreen, not connected, fresh working directory)
//    against a Qt Widgets program that shows one empty main window; median of N runs each,
//    interleaved so load on the machine falls on both alike;
//  - start-up with a 200 MiB workspace marked for loading at start in the working directory (one
//    no real workspace comes near, refused unread), against the program's own plain start-up;
//  - idle: CPU share of one core and wake-ups (context switches of all threads) per second of
//    the program sitting connected to the board emulator, against the baseline sitting idle.
// The program is "ready" when its automation pipe answers a request, which it does only after its
// start-up has shown the main window; the baseline prints a line at the same point.
//
// usage: bench_startup [--runs N] [--idle-seconds S]

#include "pipeclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

struct Sample
{
    double startMs = 0;
    double rssMb = 0;
    // when the program began to list and probe the serial ports (its own clock), or -1
    double probeStartMs = -1;
};

struct Usage
{
    qint64 ticks = 0;    // user + system time of every thread
    qint64 switches = 0; // voluntary + involuntary context switches of every thread
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

Usage usageOf(qint64 pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            // the fields after the command name, which may hold blanks, start past its ')'
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                usage.ticks += fields.at(11).toLongLong() + fields.at(12).toLongLong();
        }
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") ||
                    line.startsWith("nonvoluntary_ctxt_switches:"))
                    usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return usage;
}

QProcessEnvironment environmentFor(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // the program's diagnostic lines also reach standard error, stamped with the process time
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time process} %{message}"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.remove(QStringLiteral("MAROVIK_EXTRA_PORTS"));
    return env;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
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

// Launches program in a fresh working directory and waits until it reports a shown window.
bool measureStart(const QString &program, bool viaPipe, Sample *sample, bool hugeWorkspace = false)
{
    QTemporaryDir dir;
    if (hugeWorkspace)
        addHugeWorkspace(dir.path());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setProcessEnvironment(environmentFor(dir.path()));
    process.setProgram(program);
    const QString socket = dir.filePath(QStringLiteral("Marovik.pipe"));
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(10000))
        return false;
    bool ready = false;
    while (!ready && clock.elapsed() < 60000 && process.state() == QProcess::Running) {
        if (viaPipe) {
            bool connected = false;
            const QByteArray reply =
                    PipeClient::exchange(socket, "run\tSettings.Ready\n", 2000, &connected);
            ready = connected && !reply.isEmpty() && reply != "err\n";
            if (!ready)
                QThread::usleep(500);
        } else {
            process.waitForReadyRead(50);
            ready = process.readAllStandardOutput().contains("shown");
        }
    }
    sample->startMs = clock.nsecsElapsed() / 1e6;
    sample->rssMb = residentMb(process.processId());
    stop(process);
    for (const QByteArray &line : process.readAllStandardError().split('\n'))
        if (line.endsWith("Initialize Connection..."))
            sample->probeStartMs = line.trimmed().split(' ').first().toDouble() * 1000.0;
    return ready;
}

bool waitForLine(QProcess &process, const QByteArray &text, int timeoutMs, QByteArray *line)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray seen;
    while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
        const int end = seen.indexOf('\n');
        if (end >= 0 && seen.contains(text)) {
            *line = seen.left(end).trimmed();
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 10;
    int idleSeconds = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--idle-seconds"))
            idleSeconds = qMax(1, args.at(++i).toInt());
    }

    // start-up, interleaved
    std::vector<double> programMs, programMb, baseMs, baseMb, probeMs, hugeMs, hugeMb;
    for (int i = 0; i < runs; ++i) {
        Sample base, program, huge;
        if (!measureStart(QStringLiteral(MINIMAL_PATH), false, &base) ||
            !measureStart(QStringLiteral(MAROVIK_PATH), true, &program) ||
            !measureStart(QStringLiteral(MAROVIK_PATH), true, &huge, true)) {
            std::fprintf(stderr, "bench_startup: a start did not reach its window\n");
            return 1;
        }
        baseMs.push_back(base.startMs);
        baseMb.push_back(base.rssMb);
        programMs.push_back(program.startMs);
        programMb.push_back(program.rssMb);
        hugeMs.push_back(huge.startMs);
        hugeMb.push_back(huge.rssMb);
        if (program.probeStartMs >= 0)
            probeMs.push_back(program.startMs - program.probeStartMs);
    }
    const double pMs = median(programMs), bMs = median(baseMs);
    const double pMb = median(programMb), bMb = median(baseMb);
    std::printf("start-up to shown window, median of %d: program %.1f ms, minimal %.1f ms, "
                "ratio %.2f (goal <= 1.5)\n",
                runs, pMs, bMs, pMs / bMs);
    const double portsMs = median(probeMs);
    std::printf("  of which listing and probing the serial ports and showing the window: %.1f ms; "
                "without it: program %.1f ms, ratio %.2f\n",
                portsMs, pMs - portsMs, (pMs - portsMs) / bMs);
    std::printf("resident memory after start, median of %d: program %.1f MB, minimal %.1f MB, "
                "ratio %.2f (goal <= 1.5)\n",
                runs, pMb, bMb, pMb / bMb);
    const double hMs = median(hugeMs), hMb = median(hugeMb);
    std::printf("start-up with a 200 MiB workspace marked for loading, median of %d: %.1f ms, "
                "%.1f MB; against the plain start-up: time ratio %.2f, memory ratio %.2f "
                "(goal <= 1.2)\n",
                runs, hMs, hMb, hMs / pMs, hMb / pMb);
    std::fflush(stdout);

    // idle while connected to the board emulator, beside the idle baseline
    QProcess emulator;
    emulator.setProgram(QStringLiteral(EMULATOR_PATH));
    // the KDM20847 panel polls the chip's error pin (DIO21), which is high while all is well
    emulator.setArguments({QStringLiteral("--chip"), QStringLiteral("KDM20847"),
                           QStringLiteral("--value"), QStringLiteral("DIO21=1")});
    emulator.setProcessChannelMode(QProcess::SeparateChannels);
    emulator.setStandardErrorFile(QProcess::nullDevice());
    emulator.start();
    QByteArray device;
    if (!emulator.waitForStarted(10000) || !waitForLine(emulator, "/", 10000, &device)) {
        std::fprintf(stderr, "bench_startup: the board emulator did not start\n");
        return 1;
    }

    QTemporaryDir dir;
    QProcess host;
    host.setWorkingDirectory(dir.path());
    QProcessEnvironment env = environmentFor(dir.path());
    env.insert(QStringLiteral("MAROVIK_EXTRA_PORTS"), QString::fromLocal8Bit(device));
    host.setProcessEnvironment(env);
    host.setProgram(QStringLiteral(HOST_PATH));
    host.setArguments({QString::fromLocal8Bit(device)});
    host.start();
    QByteArray line;
    if (!host.waitForStarted(10000) || !waitForLine(host, "connected", 60000, &line)) {
        std::fprintf(stderr, "bench_startup: the program did not connect: %s\n",
                     host.readAllStandardError().constData());
        stop(host);
        stop(emulator);
        return 1;
    }
    QProcess baseline;
    QTemporaryDir baseDir;
    baseline.setWorkingDirectory(baseDir.path());
    baseline.setProcessEnvironment(environmentFor(baseDir.path()));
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
        return 100.0 * double(b.ticks - a.ticks) / double(sysconf(_SC_CLK_TCK)) / elapsed;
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
