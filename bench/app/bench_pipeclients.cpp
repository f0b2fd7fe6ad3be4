// Memory and throughput under several pipe clients at once: the program, connected to the board
// emulator, answers "run SpiK847.NXTFreq" (one board command) to 1, 2, 4 and 8 clients asking at
// the same time. Each client writes each request on a connection of its own and closes its sending
// side, as "printf ... | socat" does, so the program ends the connection with the reply. Every
// client count has a program and an emulator of its own; the counts take turns in rounds so load on
// the machine falls on all alike. After a warm-up, the growth of the program's resident memory
// (VmRSS) per 10,000 requests and its requests per second are compared with one client's as
// ratios. The emulators are processes of their own and are not counted.
//
// usage: bench_pipeclients [--rounds N] [--requests N] [--compare PATH-OF-ANOTHER-HOST]...

#include "pipeclient.h"
#include "processprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ProcessProbe::median;

const QByteArray runRequest = QByteArrayLiteral("run\tSpiK847.NXTFreq\n");
// The panel's functions answer false whatever happened; the pipe writes that as an integer.
const QByteArray runReply = QByteArrayLiteral("i0");
const int clientCounts[] = {1, 2, 4, 8};
// Growth per 10,000 requests below this (about 100 bytes a request) is what the allocator takes
// and gives back between two readings of VmRSS: one client's growth is counted as at least this
// much, so a flat baseline does not turn every ratio into noise.
constexpr double growthFloorKib = 1024;
// Time for what the last requests left to be deleted from the event loop before VmRSS is read.
constexpr int settleMs = 300;

// requests requests from clients threads at once, each request on a connection of its own; false
// when one got another reply.
bool ask(const QString &pipe, int clients, int requests)
{
    std::atomic<int> left {requests};
    std::atomic<bool> ok {true};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            while (ok && left.fetch_sub(1) > 0) {
                if (PipeClient::exchangeHalfClosed(pipe, runRequest) != runReply)
                    ok = false;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return ok;
}

// One program under one client count.
struct Subject
{
    QString build;
    int clients = 1;
    QProcess emulator;
    QProcess host;
    QTemporaryDir dir;
    QString pipe;
    double rssStartMb = 0;
    double rssEndMb = 0;
    qint64 requests = 0;
    std::vector<double> perSecond;

    double growthKibPer10k() const
    {
        return requests > 0 ? (rssEndMb - rssStartMb) * 1024.0 * 10000.0 / double(requests) : 0;
    }
};

double rssAfterSettling(qint64 pid)
{
    QThread::msleep(settleMs);
    return ProcessProbe::residentMb(pid);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    using namespace ProcessProbe;
    const int rounds = qMax(1, optionValue(args, QStringLiteral("--rounds"), "5").toInt());
    const int requests = qMax(1, optionValue(args, QStringLiteral("--requests"), "4000").toInt());
    // another build of bench/app/connected_host, measured in the same rounds
    QStringList builds {QString()};
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--compare"))
            builds << args.at(i + 1);

    std::vector<std::unique_ptr<Subject>> subjects;
    for (const QString &build : builds) {
        for (int clients : clientCounts) {
            auto subject = std::make_unique<Subject>();
            subject->build = build.isEmpty() ? QStringLiteral("program") : build;
            subject->clients = clients;
            QByteArray device;
            if (!startEmulator(subject->emulator, &device)) {
                std::fprintf(stderr, "bench_pipeclients: the board emulator did not start\n");
                return 1;
            }
            if (!startConnected(subject->host, subject->dir.path(), device, build)) {
                std::fprintf(stderr, "bench_pipeclients: the program did not connect\n");
                return 1;
            }
            subject->pipe = subject->dir.filePath(QStringLiteral("Marovik.pipe"));
            subjects.push_back(std::move(subject));
        }
    }

    // the warm-up fills what the program keeps anyway (caches, the log's lines) at every count
    for (auto &subject : subjects) {
        if (!ask(subject->pipe, subject->clients, requests / 4)) {
            std::fprintf(stderr, "bench_pipeclients: a warm-up request failed\n");
            return 1;
        }
        subject->rssStartMb = rssAfterSettling(subject->host.processId());
    }

    const int count = int(subjects.size());
    for (int round = 0; round < rounds; ++round) {
        // each round starts with another one
        for (int k = 0; k < count; ++k) {
            Subject &subject = *subjects.at(size_t((round + k) % count));
            QElapsedTimer clock;
            clock.start();
            if (!ask(subject.pipe, subject.clients, requests)) {
                std::fprintf(stderr, "bench_pipeclients: a request failed in round %d\n", round);
                return 1;
            }
            subject.perSecond.push_back(requests * 1000.0 / qMax<qint64>(1, clock.elapsed()));
            subject.requests += requests;
        }
    }
    for (auto &subject : subjects)
        subject->rssEndMb = rssAfterSettling(subject->host.processId());

    std::printf("pipe clients at once asking \"run SpiK847.NXTFreq\", %d rounds of %d requests per "
                "client count after a warm-up of %d\n",
                rounds, requests, requests / 4);
    for (size_t first = 0; first < subjects.size(); first += std::size(clientCounts)) {
        const Subject &one = *subjects.at(first);
        const double oneGrowth = qMax(one.growthKibPer10k(), growthFloorKib);
        const double oneRate = median(one.perSecond);
        std::printf("  %s (one client's growth counted as at least %.0f KiB)\n",
                    qPrintable(one.build), growthFloorKib);
        for (size_t i = first; i < first + std::size(clientCounts); ++i) {
            const Subject &subject = *subjects.at(i);
            const double rate = median(subject.perSecond);
            std::printf("    %d client(s): RSS %.1f -> %.1f MiB, growth %.0f KiB per 10,000 "
                        "requests, ratio %.2f (goal <= 1.5); %.0f requests/s, ratio %.2f\n",
                        subject.clients, subject.rssStartMb, subject.rssEndMb,
                        subject.growthKibPer10k(), subject.growthKibPer10k() / oneGrowth, rate,
                        oneRate > 0 ? rate / oneRate : 0);
        }
    }
    std::printf("  %s\n", loadAverage().constData());

    for (auto &subject : subjects) {
        stop(subject->host);
        subject->emulator.closeWriteChannel();
        stop(subject->emulator);
    }
    return 0;
}
