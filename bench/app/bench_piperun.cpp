// A pipe request that reaches the board, against the least the same work can cost: the program,
// connected to the board emulator, answers "run SpiK847.ReadREG09K847" (two board commands);
// the baseline is a bare pipe round trip to a minimal local server plus the same two board
// commands written straight to a second emulator. Latency (median of each round's requests) and
// CPU per request (the serving process's threads, from their scheduler statistics) are compared
// as ratios; the three are measured in interleaved rounds so load on the machine falls on all
// alike. The emulators run as processes of their own and are not counted.
//
// usage: bench_piperun [--rounds N] [--requests N] [--compare PATH-OF-ANOTHER-CONNECTED_HOST]...

#include "pipeclient.h"
#include "processprobe.h"
#include "rawport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using ProcessProbe::median;

const QByteArray runRequest = QByteArrayLiteral("run\tSpiK847.ReadREG09K847\n");
// The panel's functions answer false whatever happened; the pipe writes that as an integer.
const QByteArray runReply = QByteArrayLiteral("i0");

double threadCpuUs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double cpuUsOf(qint64 pid)
{
    return ProcessProbe::usageOf(pid).cpuNs / 1e3;
}

double elapsedUs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since)
            .count();
}

// The baseline's pipe server: reads one line per connection, answers and closes. Runs as a
// process of its own (this program started with --serve PATH) so its CPU is counted alone.
int serveBaseline(const QString &path)
{
    QLocalServer server;
    QLocalServer::removeServer(path);
    if (!server.listen(path))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (!socket->canReadLine())
                    return;
                socket->readLine();
                socket->write(runReply);
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct Batch
{
    double p50Us = 0;
    double cpuUs = 0; // per request
    bool ok = false;
};

// requests pipe requests to path; CPU counted in the process pid.
Batch pipeBatch(const QString &path, qint64 pid, int requests)
{
    std::vector<double> samples;
    samples.reserve(size_t(requests));
    const double cpu0 = cpuUsOf(pid);
    for (int i = 0; i < requests; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (PipeClient::exchangeExact(path, runRequest, int(runReply.size())) != runReply)
            return {};
        samples.push_back(elapsedUs(start));
    }
    Batch batch;
    batch.cpuUs = (cpuUsOf(pid) - cpu0) / requests;
    batch.p50Us = median(std::move(samples));
    batch.ok = true;
    return batch;
}

// The two board commands of the request, straight to the emulator; CPU counted on this thread.
Batch boardBatch(int fd, const QList<QByteArray> &commands, int requests)
{
    std::vector<double> samples;
    samples.reserve(size_t(requests));
    const double cpu0 = threadCpuUs();
    for (int i = 0; i < requests; ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (const QByteArray &command : commands)
            if (!RawPort::exchange(fd, command.constData(), size_t(command.size())))
                return {};
        samples.push_back(elapsedUs(start));
    }
    Batch batch;
    batch.cpuUs = (threadCpuUs() - cpu0) / requests;
    batch.p50Us = median(std::move(samples));
    batch.ok = true;
    return batch;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--serve"))
        return serveBaseline(args.at(2));
    using namespace ProcessProbe;
    const int rounds = qMax(1, optionValue(args, QStringLiteral("--rounds"), "9").toInt());
    const int requests = qMax(1, optionValue(args, QStringLiteral("--requests"), "300").toInt());
    // another build of bench/app/connected_host, measured in the same rounds
    QStringList compared;
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--compare"))
            compared << args.at(i + 1);

    // The program (and the build it is compared with) each connected to an emulator of its own
    // as a user would connect it; one more emulator for the bare commands.
    struct Program
    {
        QString name;
        QString hostPath;
        QProcess emulator;
        QProcess host;
        QTemporaryDir dir;
        QString pipe;
        std::vector<double> p50, cpu;
    };
    std::vector<std::unique_ptr<Program>> programs;
    for (qsizetype i = 0; i <= compared.size(); ++i) {
        programs.push_back(std::make_unique<Program>());
        programs.back()->name = i == 0 ? QStringLiteral("program") : compared.at(i - 1);
        programs.back()->hostPath = i == 0 ? QString() : compared.at(i - 1);
    }
    for (auto &program : programs) {
        QByteArray device;
        if (!startEmulator(program->emulator, &device)) {
            std::fprintf(stderr, "bench_piperun: the board emulator did not start\n");
            return 1;
        }
        if (!startConnected(program->host, program->dir.path(), device, program->hostPath)) {
            std::fprintf(stderr, "bench_piperun: the program did not connect\n");
            return 1;
        }
        program->pipe = program->dir.filePath(QStringLiteral("Marovik.pipe"));
    }
    QProcess bareEmulator;
    QByteArray bareDevice;
    if (!startEmulator(bareEmulator, &bareDevice)) {
        std::fprintf(stderr, "bench_piperun: the board emulator did not start\n");
        return 1;
    }

    QTemporaryDir serverDir;
    QProcess server;
    const QString baselinePipe = serverDir.filePath(QStringLiteral("Baseline.pipe"));
    server.setProgram(QCoreApplication::applicationFilePath());
    server.setArguments({QStringLiteral("--serve"), baselinePipe});
    server.start();
    QByteArray line;
    if (!server.waitForStarted(10000) || !waitForLine(server, "listening", 10000, &line)) {
        std::fprintf(stderr, "bench_piperun: the baseline server did not start\n");
        return 1;
    }

    // The commands the request sends, as the panel builds them: the read frame, then its
    // answer fetched back. The emulator's chip answers them as the program's would.
    const QList<QByteArray> commands = {"set SPI0CS0DATA=022600\n", "get SPI0CS0DATA\n"};
    const int fd = RawPort::open(QString::fromLocal8Bit(bareDevice));
    if (fd < 0) {
        std::fprintf(stderr, "bench_piperun: cannot open the bare emulator\n");
        return 1;
    }

    // warm every path up once
    bool warm =
            pipeBatch(baselinePipe, server.processId(), 20).ok && boardBatch(fd, commands, 20).ok;
    for (auto &program : programs)
        warm = warm && pipeBatch(program->pipe, program->host.processId(), 20).ok;
    if (!warm) {
        std::fprintf(stderr, "bench_piperun: a warm-up request failed\n");
        return 1;
    }

    std::vector<double> pipeP50, pipeCpu, boardP50, boardCpu;
    const int subjects = int(programs.size()) + 2;
    for (int round = 0; round < rounds; ++round) {
        // each round starts with another one
        for (int k = 0; k < subjects; ++k) {
            const int which = (round + k) % subjects;
            Batch batch;
            if (which == 0) {
                batch = pipeBatch(baselinePipe, server.processId(), requests);
                pipeP50.push_back(batch.p50Us);
                pipeCpu.push_back(batch.cpuUs);
            } else if (which == 1) {
                batch = boardBatch(fd, commands, requests);
                boardP50.push_back(batch.p50Us);
                boardCpu.push_back(batch.cpuUs);
            } else {
                Program &program = *programs.at(size_t(which - 2));
                batch = pipeBatch(program.pipe, program.host.processId(), requests);
                program.p50.push_back(batch.p50Us);
                program.cpu.push_back(batch.cpuUs);
            }
            if (!batch.ok) {
                std::fprintf(stderr, "bench_piperun: a request failed in round %d\n", round);
                return 1;
            }
        }
    }
    ::close(fd);

    const double pipe = median(pipeP50), board = median(boardP50);
    const double pipeC = median(pipeCpu), boardC = median(boardCpu);
    std::printf("pipe run reaching the board, medians of %d rounds of %d requests\n", rounds,
                requests);
    std::printf("  baseline: bare pipe %.1f us + bare board %.1f us = %.1f us latency p50; "
                "CPU per request %.1f us + %.1f us = %.1f us\n",
                pipe, board, pipe + board, pipeC, boardC, pipeC + boardC);
    for (auto &program : programs) {
        const double p50 = median(program->p50), cpu = median(program->cpu);
        // each round's figures against the baseline of the same round, where load on the machine
        // fell alike
        std::vector<double> latencyRatios, cpuRatios;
        for (size_t r = 0; r < program->p50.size(); ++r) {
            latencyRatios.push_back(program->p50[r] / (pipeP50[r] + boardP50[r]));
            cpuRatios.push_back(program->cpu[r] / (pipeCpu[r] + boardCpu[r]));
        }
        std::printf("  %s: latency p50 %.1f us, ratio %.2f (goal <= 1.5); CPU per request %.1f "
                    "us, ratio %.2f (goal <= 3); median of the rounds' own ratios %.2f and %.2f\n",
                    qPrintable(program->name), p50, p50 / (pipe + board), cpu,
                    cpu / (pipeC + boardC), median(latencyRatios), median(cpuRatios));
    }
    std::printf("  %s\n", loadAverage().constData());

    stop(server);
    for (auto &program : programs) {
        stop(program->host);
        program->emulator.closeWriteChannel();
        stop(program->emulator);
    }
    bareEmulator.closeWriteChannel();
    stop(bareEmulator);
    return 0;
}
