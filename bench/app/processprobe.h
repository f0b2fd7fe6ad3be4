#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QString>

#include <vector>

// What the benchmarks that run the whole program as a process of its own share: starting it and
// the board emulator, waiting for their lines, and reading what a process costs from /proc.
namespace ProcessProbe {

struct Usage
{
    double cpuNs = 0;    // time on a CPU of every thread
    qint64 switches = 0; // voluntary + involuntary context switches of every thread
};

// From the scheduler's own counts, in nanoseconds: the 10 ms ticks of /proc/PID/stat are too
// coarse for a program that idles at a fraction of a per cent.
Usage usageOf(qint64 pid);

// The resident memory (VmRSS) of pid in MiB; 0 when it cannot be read.
double residentMb(qint64 pid);

double median(std::vector<double> values);

// The Qt platform plugin (offscreen by default), the pipe in dir, no extra ports.
QProcessEnvironment environmentFor(const QString &dir,
                                   const QString &platform = QStringLiteral("offscreen"));
void stop(QProcess &process);
bool waitForLine(QProcess &process, const QByteArray &text, int timeoutMs, QByteArray *line);
// Waits until the program's pipe in dir answers; false when it does not within timeoutMs.
bool waitForPipe(const QString &dir, int timeoutMs);

// A board emulator with the KDM20847 on its SPI bus; *device gets its pseudo-terminal. extra
// arguments go to the emulator after the chip's (such as "--value" "DIO21=1").
bool startEmulator(QProcess &emulator, QByteArray *device, const QStringList &extra = {});
// The program connected to device as a user connects it (bench/app/connected_host, or another
// build of it given as hostPath, to set two builds side by side); options go to it before the
// port (such as "--log").
bool startConnected(QProcess &host, const QString &dir, const QByteArray &device,
                    const QString &hostPath = QString(),
                    const QString &platform = QStringLiteral("offscreen"),
                    const QStringList &options = {});
// The path after option in args, or fallback.
QString optionValue(const QStringList &args, const QString &option, const QString &fallback);

// "load average a b c"
QByteArray loadAverage();

} // namespace ProcessProbe
