// A BEMF sweep's pace while pipe clients ask for board commands: the program, connected to the
// board emulator, sweeps the KDM20847 with the real settling and sampling waits while 0, 4 and 16
// clients ask at once, each request on a connection of its own, either "run SpiK847.NXTFreq" (one
// board command) or "run SpiK847.ReadREG05K847" (a register read, two). The sweep's frequency steps
// per second under clients are compared with those of the same run without clients, as ratios;
// the goal is 0.5 or more at 16 clients, every client answered. The counts and request kinds take
// turns in rounds, so load on the machine falls on all alike.
//
// usage: bench_sweepclients [--rounds N] [--steps N]

#include "application.h"
#include "characteristic.h"
#include "emulatedboard.h"
#include "localserver.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "pipeclient.h"
#include "programstart.h"
#include "scriptedprompter.h"
#include "shellfixture.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Kind
{
    const char *name;
    QByteArray request;
};

const Kind Kinds[] = {
        {"run SpiK847.NXTFreq", QByteArrayLiteral("run\tSpiK847.NXTFreq\n")},
        {"run SpiK847.ReadREG05K847", QByteArrayLiteral("run\tSpiK847.ReadREG05K847\n")},
};
const int ClientCounts[] = {0, 4, 16};
// The panels' functions answer false whatever happened; the pipe writes that as an integer.
const QByteArray Reply = QByteArrayLiteral("i0");
// The settling wait, which every frequency step begins with.
constexpr int SettleMs = 100;
// A sweep that has not taken its steps by then counts as starved: its figure is the steps it took.
constexpr int StarvedAfterMs = 120000;

// What one sweep under one client count measured.
struct Figure
{
    double stepsPerSecond = 0;
    qint64 requests = 0;
    qint64 wrongReplies = 0;
    int clientsNeverAnswered = 0;
};

// Clients asking request over and over until stopped; their replies are counted as they come.
class Clients
{
public:
    void start(int count, const QString &pipe, const QByteArray &request)
    {
        m_answered.assign(size_t(count), 0);
        for (int c = 0; c < count; ++c) {
            m_threads.emplace_back([this, pipe, request, c] {
                while (!m_stopping) {
                    const bool good = PipeClient::exchangeHalfClosed(pipe, request, 60000) == Reply;
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++(good ? m_answered[size_t(c)] : m_wrong);
                }
            });
        }
    }
    // The last requests are answered from the event loop, which runs meanwhile.
    void stop(Figure *figure)
    {
        m_stopping = true;
        PipeClient::runBesideEventLoop([this] {
            for (std::thread &thread : m_threads)
                thread.join();
        });
        for (qint64 answered : m_answered) {
            figure->requests += answered;
            figure->clientsNeverAnswered += answered == 0 ? 1 : 0;
        }
        figure->wrongReplies = m_wrong;
    }

private:
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopping {false};
    std::mutex m_mutex;
    std::vector<qint64> m_answered;
    qint64 m_wrong = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One sweep amid clients: the time of steps frequency steps after the first, which the clients'
// start has settled by.
bool measure(const QString &pipe, const QString &file, const Kind &kind, int clientCount,
             int steps, ScriptedPrompter &prompter, Figure *figure)
{
    std::atomic<int> begun {0};
    QElapsedTimer clock;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    Characteristic::setSleeper([&](int ms) {
        if (ms == SettleMs) {
            const int step = ++begun;
            if (step == 2)
                firstMs = clock.elapsed();
            if (step == 2 + steps)
                lastMs = clock.elapsed();
        }
        QThread::msleep(ulong(ms));
    });
    Clients clients;
    clients.start(clientCount, pipe, kind.request);
    clock.start();
    characteristicApplet->freqTest1.setValue(1000);
    characteristicApplet->freqTest2.setValue(1000 + 100.0 * (steps + 10));
    characteristicApplet->freqTestStep.setValue(100);
    prompter.answerFile(file);
    characteristicApplet->sweepK847();
    // a sweep that falls behind for good shows as a low figure, not as a wait without end
    const bool paced = QTest::qWaitFor([&] { return lastMs > 0; }, StarvedAfterMs);
    auto *reset =
            characteristicApplet->findChild<QAbstractButton *>(QStringLiteral("pushButton_reset"));
    if (reset && characteristicApplet->isSweeping())
        reset->click();
    const bool ended = QTest::qWaitFor([] { return !characteristicApplet->isSweeping(); }, 60000);
    clients.stop(figure);
    Characteristic::setSleeper({});
    const qint64 spanMs = paced ? lastMs - firstMs : clock.elapsed() - firstMs;
    const int done = paced ? steps : std::max(0, begun.load() - 2);
    figure->stepsPerSecond = spanMs > 0 ? done * 1000.0 / double(spanMs) : 0;
    return ended;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
    };
    const int rounds = option("--rounds", 3);
    const int steps = option("--steps", 6);

    ShellFixture::WorkingDirectory dir;
    EmulatedBoard board;
    ScriptedPrompter prompter;
    if (!dir.isValid() || !board.start() || !startProgram(app, false)) {
        std::fprintf(stderr, "bench_sweepclients: the program did not start\n");
        return 1;
    }
    // the figures are the point here, not the lines of every command
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false\nmarovik.*.info=false"));
    if (!dropScanLeftovers(board.emulator) ||
        !mainApp->connectBoard(board.emulator.devicePath())) {
        std::fprintf(stderr, "bench_sweepclients: the program did not connect\n");
        stopProgram();
        return 1;
    }
    const QString pipe = LocalServer::instance()->pipeName();
    const QString file = dir.filePath(QStringLiteral("sweep.csv"));

    // figures by request kind and client count, one per round
    std::map<std::pair<int, int>, std::vector<Figure>> figures;
    int turn = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < std::size(Kinds); ++k) {
            for (size_t c = 0; c < std::size(ClientCounts); ++c) {
                // each round starts with another count
                const int clients = ClientCounts[(c + size_t(turn)) % std::size(ClientCounts)];
                Figure figure;
                if (!measure(pipe, file, Kinds[k], clients, steps, prompter, &figure)) {
                    std::fprintf(stderr, "bench_sweepclients: a sweep did not end\n");
                    stopProgram();
                    return 1;
                }
                figures[{int(k), clients}].push_back(figure);
            }
            ++turn;
        }
    }

    std::printf("BEMF sweep of the KDM20847 (settling and sampling waits as on a real chip, %d "
                "steps timed) amid pipe clients, %d rounds\n",
                steps, rounds);
    bool allAnswered = true;
    for (size_t k = 0; k < std::size(Kinds); ++k) {
        std::printf("  clients asking \"%s\"\n", Kinds[k].name);
        std::vector<double> alone;
        for (const Figure &figure : figures[{int(k), 0}])
            alone.push_back(figure.stepsPerSecond);
        const double baseline = median(alone);
        for (int clients : ClientCounts) {
            std::vector<double> rates;
            std::vector<double> ratios;
            qint64 requests = 0;
            qint64 wrong = 0;
            int unanswered = 0;
            const std::vector<Figure> &measured = figures[{int(k), clients}];
            for (size_t r = 0; r < measured.size(); ++r) {
                rates.push_back(measured[r].stepsPerSecond);
                ratios.push_back(alone[r] > 0 ? measured[r].stepsPerSecond / alone[r] : 0);
                requests += measured[r].requests;
                wrong += measured[r].wrongReplies;
                unanswered += measured[r].clientsNeverAnswered;
            }
            allAnswered = allAnswered && wrong == 0 && unanswered == 0;
            std::printf("    %2d client(s): %.2f steps/s, ratio %.2f to none (lowest %.2f)%s; "
                        "%lld requests answered, %lld wrong, %d client(s) never answered\n",
                        clients, median(rates), baseline > 0 ? median(rates) / baseline : 0,
                        *std::min_element(ratios.begin(), ratios.end()),
                        clients == 16 ? " (goal >= 0.5)" : "", static_cast<long long>(requests),
                        static_cast<long long>(wrong), unanswered);
        }
    }
    std::printf("  every client answered: %s\n", allAnswered ? "yes" : "NO");

    mainApp->disconnectBoard();
    stopProgram();
    qInstallMessageHandler(previousMessageHandler);
    qunsetenv("MAROVIK_EXTRA_PORTS");
    return 0;
}
