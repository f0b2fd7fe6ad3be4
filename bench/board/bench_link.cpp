// The link to the board against the board emulator on a pseudo-terminal: round trip of a get
// against a bare write/poll/read of the same exchange, CPU per transaction, CPU while idle, and the
// time from a board that answers again to the link being connected. Ratios are printed at the end.

#include "boardemulator.h"
#include "controlboard.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The program's real idle probe is 2000 ms: ten seconds of idling see about five probes.
constexpr int IdleSeconds = 10;

// Per-run figures, kept to print the ratios once every benchmark has run.
std::map<std::string, std::vector<double>> g_figures;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.empty() ? 0 : sum / double(values.size());
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The standalone emulator in a process of its own, so the CPU figures count the link alone.
class EmulatorProcess
{
public:
    EmulatorProcess()
    {
        int out[2];
        int in[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            execl(BOARD_EMULATOR_PATH, "board-emulator", "--quiet", static_cast<char *>(nullptr));
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        std::string path;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            path += c;
        ::close(out[0]);
        m_path = QString::fromStdString(path);
    }

    ~EmulatorProcess()
    {
        // Closing its standard input ends it.
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }

    QString devicePath() const { return m_path; }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    QString m_path;
};

EmulatorProcess &emulatorProcess()
{
    static EmulatorProcess process;
    return process;
}

bool waitForSignal(ControlBoard *board, void (ControlBoard::*signal)(), int timeoutMs)
{
    QEventLoop loop;
    bool fired = false;
    const auto connection = QObject::connect(board, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return fired;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The same exchange with nothing but the system calls: the floor the link is measured against.
void BM_RoundTrip_Bare(benchmark::State &state)
{
    const QByteArray path = emulatorProcess().devicePath().toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio {};
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
        state.SkipWithError("cannot open the emulator's pseudo-terminal");
        return;
    }
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    auto exchange = [fd](const char *command, size_t size) {
        if (::write(fd, command, size) != ssize_t(size))
            return false;
        char buffer[256];
        pollfd pfd = {fd, POLLIN, 0};
        for (;;) {
            if (::poll(&pfd, 1, 500) <= 0)
                return false;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            if (buffer[n - 1] == '\n')
                return true;
        }
    };
    exchange("set X=123\n", 10);

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        if (!exchange("get X\n", 6)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    const double cpu = processCpuSeconds() - cpu0;
    const double wallUs = double(wall.nsecsElapsed()) / 1e3 / double(state.iterations());
    const double cpuUs = cpu * 1e6 / double(state.iterations());
    ::close(fd);
    state.counters["wall_us"] = wallUs;
    state.counters["cpu_us"] = cpuUs;
    state.counters["cpu_per_wall"] = cpuUs / wallUs;
    g_figures["bare_us"].push_back(wallUs);
    g_figures["bare_cpu_us"].push_back(cpuUs);
}

void BM_RoundTrip_Transfer(benchmark::State &state)
{
    ControlBoard board;
    if (!board.connectBoard(emulatorProcess().devicePath())) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    board.transfer("set X=123");

    QByteArray reply;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        reply.clear();
        if (!board.transfer("get X", &reply)) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    const double cpu = processCpuSeconds() - cpu0;
    const double wallUs = double(wall.nsecsElapsed()) / 1e3 / double(state.iterations());
    const double cpuUs = cpu * 1e6 / double(state.iterations());
    board.disconnectBoard(ControlBoard::DisconnectByUser);
    state.counters["wall_us"] = wallUs;
    state.counters["cpu_us"] = cpuUs;
    state.counters["cpu_per_wall"] = cpuUs / wallUs;
    g_figures["transfer_us"].push_back(wallUs);
    g_figures["transfer_cpu_us"].push_back(cpuUs);
}

// Process CPU over ten seconds with the link constructed, disconnected (arg 0) or connected and
// idle (arg 1); the worker must block, not spin, in both.
void BM_IdleCpu(benchmark::State &state)
{
    const bool connected = state.range(0) != 0;
    for (auto _ : state) {
        ControlBoard board;
        if (connected && !board.connectBoard(emulatorProcess().devicePath())) {
            state.SkipWithError("cannot connect to the emulator");
            return;
        }
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventsFor(IdleSeconds * 1000);
        const double percent =
                100.0 * (processCpuSeconds() - cpu0) * 1e9 / double(wall.nsecsElapsed());
        const bool stillConnected = board.isConnected();
        if (connected)
            board.disconnectBoard(ControlBoard::DisconnectByUser);
        if (connected && !stillConnected) {
            state.SkipWithError("the link lost the board while idle");
            return;
        }
        state.counters["cpu_percent_of_core"] = percent;
        g_figures[connected ? "idle_connected_pct" : "idle_disconnected_pct"].push_back(percent);
    }
}

// A connection from scratch: open, probe and identification. The reference for the reconnection.
void BM_Connect(benchmark::State &state)
{
    BoardEmulator emulator;
    if (!emulator.start()) {
        state.SkipWithError("cannot start the emulator");
        return;
    }
    ControlBoard board;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = board.connectBoard(emulator.devicePath());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!ok) {
            state.SkipWithError("cannot connect to the emulator");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        g_figures["connect_ms"].push_back(ms);
        state.PauseTiming();
        board.disconnectBoard(ControlBoard::DisconnectByUser);
        state.ResumeTiming();
    }
}

// The board goes quiet until the link has given it up and is reconnecting, then answers again at a
// different moment of the reconnection cycle each time. The time from then to signal_connected
// splits into the wait for the link's next attempt (its first ENQ) and the link's own work from
// that ENQ on, which compares with a connection from scratch.
void BM_Reconnect(benchmark::State &state)
{
    BoardEmulator emulator;
    if (!emulator.start()) {
        state.SkipWithError("cannot start the emulator");
        return;
    }
    ControlBoard board;
    if (!board.connectBoard(emulator.devicePath())) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const int cycleMs = ControlBoard::ReconnectIntervalMs + 450;
    int round = 0;
    for (auto _ : state) {
        emulator.setSilent(true);
        if (!waitForSignal(&board, &ControlBoard::signal_disconnected,
                           ControlBoard::IdleProbeMs * 3)) {
            state.SkipWithError("the link did not notice the silent board");
            return;
        }
        // spread the moment over one attempt cycle, so the figure is an average, not a best case
        runEventsFor(200 + (round++ * 7 * cycleMs / 5) % cycleMs);
        const int enqs = emulator.enqCount();
        QElapsedTimer timer;
        timer.start();
        std::atomic<qint64> firstEnqNs {-1};
        std::thread watcher([&] {
            if (emulator.waitForEnqCount(enqs + 1, cycleMs * ControlBoard::ReconnectAttempts))
                firstEnqNs = timer.nsecsElapsed();
        });
        emulator.setSilent(false);
        const bool ok = waitForSignal(&board, &ControlBoard::signal_connected,
                                      cycleMs * ControlBoard::ReconnectAttempts);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        watcher.join();
        if (!ok || firstEnqNs < 0) {
            state.SkipWithError("the link did not reconnect");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        g_figures["reconnect_ms"].push_back(ms);
        g_figures["reconnect_wait_ms"].push_back(double(firstEnqNs) / 1e6);
        g_figures["reconnect_work_ms"].push_back(ms - double(firstEnqNs) / 1e6);
    }
    board.disconnectBoard(ControlBoard::DisconnectByUser);
}

// Fixed iteration counts: every call is a measured run, so the medians below hold no warm-up.
// Many short repetitions, interleaved at random with the other benchmarks (see main), so a busy
// machine slows the link and its baseline alike.
BENCHMARK(BM_RoundTrip_Bare)->Iterations(2000)->Repetitions(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip_Transfer)->Iterations(2000)->Repetitions(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Connect)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reconnect)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void printSummary()
{
    const double bare = median(g_figures["bare_us"]);
    const double transfer = median(g_figures["transfer_us"]);
    const double transferCpu = median(g_figures["transfer_cpu_us"]);
    std::printf("\nLink figures (medians of the runs above)\n");
    if (bare > 0 && transfer > 0) {
        std::printf("  round trip: transfer %.1f us, bare %.1f us, ratio %.2f (goal <= 1.5)\n",
                    transfer, bare, transfer / bare);
        std::printf("  transfer CPU per transaction: %.1f us of %.1f us wall, ratio %.2f; "
                    "bare %.1f us\n",
                    transferCpu, transfer, transferCpu / transfer,
                    median(g_figures["bare_cpu_us"]));
    }
    if (!g_figures["idle_connected_pct"].empty()) {
        std::printf("  idle CPU over %d s: connected %.3f%% of a core (goal < 1%%), "
                    "disconnected %.3f%%\n",
                    IdleSeconds, median(g_figures["idle_connected_pct"]),
                    median(g_figures["idle_disconnected_pct"]));
    }
    const double connect = median(g_figures["connect_ms"]);
    const std::vector<double> &reconnects = g_figures["reconnect_ms"];
    if (connect > 0 && !reconnects.empty()) {
        const auto [low, high] = std::minmax_element(reconnects.begin(), reconnects.end());
        const double work = median(g_figures["reconnect_work_ms"]);
        std::printf("  board answers again -> signal_connected: mean %.0f ms (%.0f..%.0f) with "
                    "attempts %d ms apart;\n    of that, waiting for the next attempt mean %.0f "
                    "ms, the link's work from its ENQ median %.2f ms\n"
                    "    vs a fresh connectBoard %.2f ms: ratio %.2f\n",
                    mean(reconnects), *low, *high, ControlBoard::ReconnectIntervalMs,
                    mean(g_figures["reconnect_wait_ms"]), work, connect, work / connect);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    // the identification's diagnostics would bury the table
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
    // a flag given on the command line comes later and wins
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
