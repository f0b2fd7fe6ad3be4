// What the program costs while it sits idle, against a Qt Widgets program that shows one empty
// main window, all measured over the same seconds so load on the machine falls on each alike:
//  - without a board: nothing should wake it (the traffic LEDs' dimming timer sleeps);
//  - connected to the board emulator, with the KDM20847 panel polling the chip's error pin every
//    500 ms.
// CPU share of one core and wake-ups (context switches of all threads) per second, median of
// several periods.
//
// usage: bench_idle [--periods N] [--seconds S] [--compare-program PATH] [--compare-host PATH]

#include "processprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Subject
{
    QString name;
    QProcess process;
    QTemporaryDir dir;
    std::vector<double> cpu;
    std::vector<double> wakeups;
};

bool startIdle(Subject &subject, const QString &program)
{
    subject.process.setWorkingDirectory(subject.dir.path());
    subject.process.setProcessEnvironment(ProcessProbe::environmentFor(subject.dir.path()));
    subject.process.setProgram(program);
    subject.process.setStandardErrorFile(QProcess::nullDevice());
    subject.process.start();
    return subject.process.waitForStarted(10000) &&
            ProcessProbe::waitForPipe(subject.dir.path(), 60000);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace ProcessProbe;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int periods = qMax(1, optionValue(args, QStringLiteral("--periods"), "5").toInt());
    const int seconds = qMax(1, optionValue(args, QStringLiteral("--seconds"), "6").toInt());
    // another build of the program and of bench/app/connected_host, measured beside this one
    const QString compareProgram = optionValue(args, QStringLiteral("--compare-program"), {});
    const QString compareHost = optionValue(args, QStringLiteral("--compare-host"), {});

    std::vector<std::unique_ptr<Subject>> subjects;
    auto add = [&](const QString &name) {
        subjects.push_back(std::make_unique<Subject>());
        subjects.back()->name = name;
        return subjects.back().get();
    };
    std::vector<std::unique_ptr<QProcess>> emulators;
    auto connectTo = [&](Subject *subject, const QString &host) {
        emulators.push_back(std::make_unique<QProcess>());
        QByteArray device;
        return startEmulator(*emulators.back(), &device) &&
                startConnected(subject->process, subject->dir.path(), device, host);
    };

    auto report = [](bool ok, const char *what) {
        if (!ok)
            std::fprintf(stderr, "bench_idle: %s did not start or connect\n", what);
        return ok;
    };
    bool started = report(startIdle(*add(QStringLiteral("program without a board (goal: no LED "
                                                        "wake-ups)")),
                                    QStringLiteral(MAROVIK_PATH)),
                          "the program") &&
            report(connectTo(add(QStringLiteral("program connected, error-pin poll running "
                                                "(goal < 0.1 %, < 20/s)")),
                             QString()),
                   "the connected program");
    if (!compareProgram.isEmpty())
        started = started &&
                report(startIdle(*add(QStringLiteral("compared build without a board")),
                                 compareProgram),
                       "the compared program");
    if (!compareHost.isEmpty())
        started = started &&
                report(connectTo(add(QStringLiteral("compared build connected")), compareHost),
                       "the compared connected program");
    Subject *minimal = add(QStringLiteral("minimal window"));
    minimal->process.setWorkingDirectory(minimal->dir.path());
    minimal->process.setProcessEnvironment(environmentFor(minimal->dir.path()));
    minimal->process.setProgram(QStringLiteral(MINIMAL_PATH));
    minimal->process.start();
    QByteArray line;
    if (!started ||
        !report(minimal->process.waitForStarted(10000) &&
                        waitForLine(minimal->process, "shown", 30000, &line),
                "the minimal window"))
        return 1;
    // let the starts' and the connections' own work pass
    QThread::sleep(2);

    for (int period = 0; period < periods; ++period) {
        std::vector<Usage> before;
        for (auto &subject : subjects)
            before.push_back(usageOf(subject->process.processId()));
        QElapsedTimer clock;
        clock.start();
        QThread::sleep(seconds);
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        for (size_t i = 0; i < subjects.size(); ++i) {
            const Usage after = usageOf(subjects[i]->process.processId());
            subjects[i]->cpu.push_back(100.0 * (after.cpuNs - before[i].cpuNs) / 1e9 / elapsed);
            subjects[i]->wakeups.push_back(double(after.switches - before[i].switches) / elapsed);
        }
    }
    for (auto &subject : subjects) {
        if (subject->process.state() != QProcess::Running) {
            std::fprintf(stderr, "bench_idle: %s ended while idle\n", qPrintable(subject->name));
            return 1;
        }
    }

    std::printf("idle, medians of %d periods of %d s\n", periods, seconds);
    for (auto &subject : subjects)
        std::printf("  %-66s %.3f %% of a core, %.1f wake-ups/s\n", qPrintable(subject->name),
                    median(subject->cpu), median(subject->wakeups));
    std::printf("  %s\n", loadAverage().constData());

    for (auto &subject : subjects)
        stop(subject->process);
    for (auto &emulator : emulators) {
        emulator->closeWriteChannel();
        stop(*emulator);
    }
    return 0;
}
