// Memory and throughput under several pipe clients at once: the program, connected to the board
// emulator, answers "run SpiK847.NXTFreq" (one board command) to 1, 2, 4 and 8 clients asking at
// the same time. Each client writes each request on a connection of its own, in one of two styles:
// it closes its sending side and reads the reply, as "printf ... | socat" does, or it closes the
// whole connection at once without reading, as a script that only sets things may (its request
// still runs; its reply is dropped). Each style runs with the "Log" box clear and ticked; ticked,
// the log lists four rows a request, so the warm-up first fills the log's list to its limit and
// the rounds measure a full list that drops its oldest rows.
//
// Every client count of a run has a program and an emulator of its own; the counts take turns in
// rounds so load on the machine falls on all alike. After the warm-up, the growth of the
// program's resident memory (VmRSS) is judged in bytes per request, against a fixed goal, so a
// leak at every client count shows; and per 10,000 requests, and the requests per second, as
// ratios to one client's. The emulators are processes of their own and are not counted.
//
// usage: bench_pipeclients [--rounds N] [--requests N] [--run NAME-PART]
//                          [--compare PATH-OF-ANOTHER-HOST]...
// --run keeps the runs whose name holds the text (such as "ticked" or "without reading"); a
// build given with --compare that does not know "--log" runs with the Log box clear.

#include "loglistmodel.h"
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

#include <unistd.h>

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
// What a request may leave behind for good: a tenth of what a log that kept every row cost (about
// 600 bytes a request), far less than a connection never given back. What stays is the
// allocator's slack, and about a megabyte once, the most connections and waiting requests that
// clients closing without reading pile up at a time: some 25 bytes a request over the default
// rounds.
constexpr double bytesPerRequestGoal = 64;
// Time for what the last requests left to be deleted from the event loop before VmRSS is read.
constexpr int settleMs = 300;
// The log lists at least three rows for each request (the request, the board command and its
// reply; the connection's reply line besides): this many requests fill its list.
constexpr int fillingRequests = LogListModel::MaxRows / 3;

enum class Style {
    HalfClosed,    // closes its sending side, reads the reply
    ClosedUnread,  // closes the connection right after writing
};

struct Run
{
    const char *name;
    Style style;
    bool logOn;
};

const Run runs[] = {
        {"reading replies, Log clear", Style::HalfClosed, false},
        {"reading replies, Log ticked", Style::HalfClosed, true},
        {"closing without reading, Log clear", Style::ClosedUnread, false},
        {"closing without reading, Log ticked", Style::ClosedUnread, true},
};

// One request on a connection of its own that is closed at once; false when no connection was
// made or the request could not be written.
bool sendAndClose(const QString &pipe)
{
    const int fd = PipeClient::connectTo(pipe);
    if (fd < 0)
        return false;
    const bool written = PipeClient::writeAll(fd, runRequest);
    ::close(fd);
    return written;
}

// requests requests from clients threads at once, each request on a connection of its own; false
// when one got another reply (or, unread, could not be sent). A client that does not read ends
// with one request it reads: the server serves waiting requests in the order they came, so its
// reply comes once the client's earlier requests have run, and the time counts their work.
bool ask(const QString &pipe, Style style, int clients, int requests)
{
    std::atomic<int> left {requests};
    std::atomic<bool> ok {true};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            while (ok && left.fetch_sub(1) > 0) {
                const bool answered = style == Style::HalfClosed
                        ? PipeClient::exchangeHalfClosed(pipe, runRequest) == runReply
                        : sendAndClose(pipe);
                if (!answered)
                    ok = false;
            }
            if (style == Style::ClosedUnread &&
                PipeClient::exchangeHalfClosed(pipe, runRequest, 60000) != runReply)
                ok = false;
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
    double growthBytesPerRequest() const
    {
        return requests > 0 ? (rssEndMb - rssStartMb) * 1024.0 * 1024.0 / double(requests) : 0;
    }
};

double rssAfterSettling(qint64 pid)
{
    QThread::msleep(settleMs);
    return ProcessProbe::residentMb(pid);
}

// Starts, warms up, measures and stops one run; false when something failed.
bool measure(const Run &run, const QStringList &builds, int rounds, int requests)
{
    using namespace ProcessProbe;
    std::vector<std::unique_ptr<Subject>> subjects;
    const auto stopAll = [&subjects] {
        for (auto &subject : subjects) {
            stop(subject->host);
            subject->emulator.closeWriteChannel();
            stop(subject->emulator);
        }
    };
    const QStringList options =
            run.logOn ? QStringList {QStringLiteral("--log")} : QStringList();
    for (const QString &build : builds) {
        for (int clients : clientCounts) {
            auto subject = std::make_unique<Subject>();
            subject->build = build.isEmpty() ? QStringLiteral("program") : build;
            subject->clients = clients;
            QByteArray device;
            if (!startEmulator(subject->emulator, &device)) {
                std::fprintf(stderr, "bench_pipeclients: the board emulator did not start\n");
                stopAll();
                return false;
            }
            const bool connected = startConnected(subject->host, subject->dir.path(), device,
                                                  build, QStringLiteral("offscreen"), options);
            subject->pipe = subject->dir.filePath(QStringLiteral("Marovik.pipe"));
            subjects.push_back(std::move(subject));
            if (!connected) {
                std::fprintf(stderr, "bench_pipeclients: the program did not connect\n");
                stopAll();
                return false;
            }
        }
    }

    // the warm-up fills what the program keeps anyway (caches, the log's list up to its limit,
    // as many connections and waiting requests at once as clients that do not read pile up) at
    // every count
    const int warmUp = run.logOn ? fillingRequests + requests : requests;
    for (auto &subject : subjects) {
        if (!ask(subject->pipe, run.style, subject->clients, warmUp)) {
            std::fprintf(stderr, "bench_pipeclients: a warm-up request failed\n");
            stopAll();
            return false;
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
            if (!ask(subject.pipe, run.style, subject.clients, requests)) {
                std::fprintf(stderr, "bench_pipeclients: a request failed in round %d\n", round);
                stopAll();
                return false;
            }
            subject.perSecond.push_back(requests * 1000.0 / qMax<qint64>(1, clock.elapsed()));
            subject.requests += requests;
        }
    }
    for (auto &subject : subjects)
        subject->rssEndMb = rssAfterSettling(subject->host.processId());

    std::printf("%s: %d rounds of %d requests per client count after a warm-up of %d\n", run.name,
                rounds, requests, warmUp);
    for (size_t first = 0; first < subjects.size(); first += std::size(clientCounts)) {
        const Subject &one = *subjects.at(first);
        const double oneGrowth = qMax(one.growthKibPer10k(), growthFloorKib);
        const double oneRate = median(one.perSecond);
        std::printf("  %s (one client's growth counted as at least %.0f KiB per 10,000)\n",
                    qPrintable(one.build), growthFloorKib);
        for (size_t i = first; i < first + std::size(clientCounts); ++i) {
            const Subject &subject = *subjects.at(i);
            const double rate = median(subject.perSecond);
            const double perRequest = subject.growthBytesPerRequest();
            std::printf("    %d client(s): RSS %.1f -> %.1f MiB, %.1f bytes per request (goal <= "
                        "%.0f)%s, growth ratio %.2f (goal <= 1.5); %.0f requests/s, ratio %.2f\n",
                        subject.clients, subject.rssStartMb, subject.rssEndMb, perRequest,
                        bytesPerRequestGoal, perRequest > bytesPerRequestGoal ? " MISSED" : "",
                        subject.growthKibPer10k() / oneGrowth, rate,
                        oneRate > 0 ? rate / oneRate : 0);
        }
    }
    std::printf("  %s\n", ProcessProbe::loadAverage().constData());
    std::fflush(stdout);
    stopAll();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    using namespace ProcessProbe;
    const int rounds = qMax(1, optionValue(args, QStringLiteral("--rounds"), "5").toInt());
    const int requests = qMax(1, optionValue(args, QStringLiteral("--requests"), "8000").toInt());
    const QString only = optionValue(args, QStringLiteral("--run"), QString());
    // another build of bench/app/connected_host, measured in the same rounds
    QStringList builds {QString()};
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--compare"))
            builds << args.at(i + 1);

    std::printf("pipe clients at once asking \"run SpiK847.NXTFreq\"; the log keeps %d rows\n",
                LogListModel::MaxRows);
    for (const Run &run : runs) {
        if (!only.isEmpty() && !QString::fromLatin1(run.name).contains(only))
            continue;
        if (!measure(run, builds, rounds, requests))
            return 1;
    }
    return 0;
}
