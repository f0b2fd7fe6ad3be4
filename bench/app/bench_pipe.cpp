// The automation pipe against a minimal local server that reads one line per connection, answers
// and closes: round trip and requests per second of a variable get, one connection per request as
// the protocol has it, both servers on an event-loop thread of their own and driven by the same
// client. The ratio is printed at the end.

#include "fakeautomationhost.h"
#include "localserver.h"
#include "pipeclient.h"
#include "pipepath.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const QByteArray request = QByteArrayLiteral("get\tSpiRaw.SPIFreq\n");
// The reply to a get of the 1000.0 that Servers stores in the fake host. The baseline sends these
// same bytes, so both servers pass one check, and the length of 5 tells the client how much to
// expect.
const QByteArray expectedReply = QByteArrayLiteral("f1000");

// Microseconds per request, one value for each finished repetition, keyed by the name given to
// roundTrips; main looks up the same keys.
std::map<std::string, std::vector<double>> g_roundTripUs;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With nine samples this is index 4, the fifth smallest. An even count gives the upper of the
    // two middle values.
    return values[values.size() / 2];
}

// Both servers, living on one thread with its own event loop, as the GUI thread would serve them.
class Servers
{
public:
    Servers()
    {
        m_thread.start();
        QObject context;
        context.moveToThread(&m_thread);
        // The context object lives on m_thread, so the lambda runs there and the baseline server
        // belongs to that event loop. The blocking call returns once both paths are set, before
        // any benchmark reads them.
        QMetaObject::invokeMethod(
                &context,
                [this] {
                    m_host.items.insert(QStringLiteral("SpiRaw.SPIFreq"), 1000.0);
                    LocalServer *pipe = LocalServer::instance();
                    pipe->setHost(&m_host);
                    // After a failed start the path stays empty, which roundTrips reports as an
                    // error.
                    if (pipe->start(QStringLiteral("Bench")))
                        pipePath = pipe->pipeName();
                    startBaseline();
                },
                Qt::BlockingQueuedConnection);
    }

    ~Servers()
    {
        QObject context;
        context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
                &context,
                [this] {
                    // Runs on the serving thread while its event loop still turns. The host
                    // pointer is cleared because m_host ends with this object.
                    LocalServer::instance()->shutdown();
                    LocalServer::instance()->setHost(nullptr);
                    delete m_baseline;
                },
                Qt::BlockingQueuedConnection);
        m_thread.quit();
        // quit() only asks the loop to end; a QThread must not be destroyed while it still runs.
        m_thread.wait();
    }

    QString pipePath;
    QString baselinePath;

private:
    void startBaseline()
    {
        m_baseline = new QLocalServer;
        const QString path = PipePath::socketPath(QStringLiteral("Baseline"));
        if (!m_baseline->listen(path))
            return;
        baselinePath = path;
        QObject::connect(m_baseline, &QLocalServer::newConnection, m_baseline, [this] {
            // One signal may stand for several waiting connections, so take them until none is
            // left.
            while (QLocalSocket *socket = m_baseline->nextPendingConnection()) {
                // Without this, the sockets of 2000 requests in each of nine repetitions would
                // stay until the server is deleted.
                QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                 &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    // A request may arrive in pieces; wait for its newline.
                    if (!socket->canReadLine())
                        return;
                    socket->readLine();
                    socket->write(expectedReply);
                    socket->flush();
                    socket->disconnectFromServer();
                });
            }
        });
    }

    QThread m_thread;
    FakeAutomationHost m_host;
    QLocalServer *m_baseline = nullptr;
};

Servers *g_servers = nullptr;

void roundTrips(benchmark::State &state, const QString &path, const char *name)
{
    if (path.isEmpty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    // Wall time includes waiting for the server's thread, which this thread's CPU time leaves out.
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        if (PipeClient::exchangeExact(path, request, int(expectedReply.size())) != expectedReply) {
            state.SkipWithError("wrong reply");
            return;
        }
    }
    // For example, 2000 requests in 100 ms are 100,000 us, so 50 us each. A repetition that failed
    // returned earlier and adds no sample.
    const double us = double(wall.nsecsElapsed()) / 1e3 / double(state.iterations());
    g_roundTripUs[name].push_back(us);
    state.SetItemsProcessed(state.iterations());
    state.counters["round_trip_us"] = us;
}

void BM_Get_Pipe(benchmark::State &state)
{
    roundTrips(state, g_servers->pipePath, "pipe");
}

void BM_Get_Baseline(benchmark::State &state)
{
    roundTrips(state, g_servers->baselinePath, "baseline");
}

BENCHMARK(BM_Get_Baseline)->Iterations(2000)->Repetitions(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Get_Pipe)->Iterations(2000)->Repetitions(9)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));

    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Mixes the repetitions of both benchmarks, so a passing load does not fall on one alone.
    // Placed first, it lets a later flag from the command line override it.
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    {
        Servers servers;
        g_servers = &servers;
        benchmark::RunSpecifiedBenchmarks();
        // Servers ends with this block, after the last benchmark has used the pointer.
        g_servers = nullptr;
    }
    benchmark::Shutdown();

    const double pipe = median(g_roundTripUs["pipe"]);
    const double baseline = median(g_roundTripUs["baseline"]);
    // A benchmark that was filtered out or failed throughout has a median of 0; skipping the
    // figures avoids dividing by it.
    if (pipe > 0 && baseline > 0) {
        std::printf("\nPipe figures (medians of the runs above)\n");
        std::printf("  get round trip: pipe %.1f us (%.0f requests/s), baseline %.1f us (%.0f "
                    "requests/s), ratio %.2f (goal <= 2)\n",
                    pipe, 1e6 / pipe, baseline, 1e6 / baseline, pipe / baseline);
    }
    return 0;
}
