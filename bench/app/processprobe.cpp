/*
 * Starts and stops the processes a benchmark measures, and reads their CPU time, context switches
 * and memory from Linux's /proc. startEmulator yields the device path that startConnected then
 * hands to the host program, and both hold back until the child has printed the line that shows it
 * is ready. The helpers keep no state between calls: the caller owns each QProcess and ends it
 * with stop, also after a failed start, which may leave the child running.
 */
#include "processprobe.h"

#include "pipeclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ProcessProbe {

// Sums over the threads alive at this moment. One that ends between the listing and the open adds
// nothing, because its files no longer open.
Usage usageOf(qint64 pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        // The first field of schedstat is the time spent on the CPU, in nanoseconds.
        if (stat.open(QIODevice::ReadOnly))
            usage.cpuNs += stat.readAll().split(' ').value(0).toDouble();
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") ||
                    line.startsWith("nonvoluntary_ctxt_switches:"))
                    usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return usage;
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The kernel gives VmRSS in kB, so "VmRSS: 51200 kB" becomes 50. A process that is gone gives
    // 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 4, 1, 3,
// 2 gives 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QProcessEnvironment environmentFor(const QString &dir, const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    // A value inherited from the caller's shell must not reach the child; startConnected sets its
    // own afterwards.
    env.remove(QStringLiteral("MAROVIK_EXTRA_PORTS"));
    return env;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks first, so the process can shut down in order, and kills only after five seconds.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool waitForLine(QProcess &process, const QByteArray &text, int timeoutMs, QByteArray *line)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray seen;
    while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        // Short waits let the loop notice a timeout or an ended process.
        process.waitForReadyRead(100);
        // Output may arrive in pieces, so it is gathered until a whole line is there.
        seen += process.readAllStandardOutput();
        const int end = seen.indexOf('\n');
        if (end >= 0 && seen.contains(text)) {
            *line = seen.left(end).trimmed();
            return true;
        }
    }
    return false;
}

bool waitForPipe(const QString &dir, int timeoutMs)
{
    const QString socket = QDir(dir).filePath(QStringLiteral("Marovik.pipe"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        bool connected = false;
        const QByteArray reply =
                PipeClient::exchange(socket, "run\tSettings.Ready\n", 2000, &connected);
        // A connection alone is not enough: an empty or "err" reply means another try.
        if (connected && !reply.isEmpty() && reply != "err\n")
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool startEmulator(QProcess &emulator, QByteArray *device, const QStringList &extra)
{
    emulator.setProgram(QStringLiteral(EMULATOR_PATH));
    emulator.setArguments(QStringList {QStringLiteral("--chip"), QStringLiteral("KDM20847"),
                                       QStringLiteral("--quiet")}
                          << extra);
    emulator.setStandardErrorFile(QProcess::nullDevice());
    emulator.start();
    return emulator.waitForStarted(10000) && waitForLine(emulator, "/", 10000, device);
}

bool startConnected(QProcess &host, const QString &dir, const QByteArray &device,
                    const QString &hostPath, const QString &platform, const QStringList &options)
{
    host.setWorkingDirectory(dir);
    QProcessEnvironment env = environmentFor(dir, platform);
    // Must follow environmentFor, which removes this variable.
    env.insert(QStringLiteral("MAROVIK_EXTRA_PORTS"), QString::fromLocal8Bit(device));
    host.setProcessEnvironment(env);
    host.setProgram(hostPath.isEmpty() ? QStringLiteral(HOST_PATH) : hostPath);
    // The device goes last, where connected_host looks for its port.
    host.setArguments(QStringList(options) << QString::fromLocal8Bit(device));
    host.setStandardErrorFile(QProcess::nullDevice());
    host.start();
    QByteArray line;
    return host.waitForStarted(10000) && waitForLine(host, "connected", 60000, &line);
}

QString optionValue(const QStringList &args, const QString &option, const QString &fallback)
{
    const qsizetype at = args.indexOf(option);
    // An option without a value after it gives the fallback.
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

QByteArray loadAverage()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "load average unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

} // namespace ProcessProbe
