// The link to the board against the board emulator on a pseudo-terminal: round trip of a get
// against a bare write/poll/read of the same exchange and against a trivial pty echo, a 64 kB
// command against a bare write loop, CPU per transaction, CPU while idle, the time from a board
// that answers again to the link being connected, and register padding by width. Ratios are
// printed at the end.

#include "boardemulator.h"
#include "controlboard.h"
#include "rawport.h"
#include "register.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <time.h>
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

// A pseudo-terminal that sends back every byte it gets, on a thread of its own: the least any
// peer can do, the floor under the emulator's own work.
class PtyEcho
{
public:
    PtyEcho()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[256];
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
            ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_path = QString::fromLocal8Bit(name);
        termios tio {};
        tcgetattr(m_master, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_master, TCSANOW, &tio);
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] {
            char buffer[4096];
            pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stop, POLLIN, 0}};
            while (::poll(fds, 2, -1) > 0 && !fds[1].revents) {
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0 && ::write(m_master, buffer, size_t(n)) != n)
                    break;
            }
        });
    }

    ~PtyEcho()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_stop >= 0)
            ::close(m_stop);
        if (m_master >= 0)
            ::close(m_master);
    }

    QString devicePath() const { return m_path; }

private:
    int m_master = -1;
    int m_stop = -1;
    QString m_path;
    std::thread m_thread;
};

// Median and 99th percentile of one run's exchanges, in microseconds.
void recordLatencies(const std::string &name, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    g_figures[name + "_p50"].push_back(samples[samples.size() / 2]);
    g_figures[name + "_p99"].push_back(samples[samples.size() * 99 / 100]);
}

double elapsedUs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since)
            .count();
}

// One set command of exactly 64 kB, answered by one short line.
QByteArray bigCommand()
{
    QByteArray command = "set X=";
    command += QByteArray(65536 - int(command.size()) - 1, 'x');
    command += '\n';
    return command;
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
    const int fd = RawPort::open(emulatorProcess().devicePath());
    if (fd < 0) {
        state.SkipWithError("cannot open the emulator's pseudo-terminal");
        return;
    }
    RawPort::exchange(fd, "set X=123\n", 10);

    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RawPort::exchange(fd, "get X\n", 6)) {
            state.SkipWithError("no reply");
            break;
        }
        samples.push_back(elapsedUs(start));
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
    recordLatencies("bare", std::move(samples));
}

// The same bytes to a peer that only echoes them.
void BM_RoundTrip_Echo(benchmark::State &state)
{
    PtyEcho echo;
    const int fd = RawPort::open(echo.devicePath());
    if (fd < 0) {
        state.SkipWithError("cannot open the echo's pseudo-terminal");
        return;
    }
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RawPort::exchange(fd, "get X\n", 6)) {
            state.SkipWithError("no echo");
            break;
        }
        samples.push_back(elapsedUs(start));
    }
    ::close(fd);
    recordLatencies("echo", std::move(samples));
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
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        reply.clear();
        if (!board.transfer("get X", &reply)) {
            state.SkipWithError("transfer failed");
            break;
        }
        samples.push_back(elapsedUs(start));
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
    recordLatencies("transfer", std::move(samples));
}

// A 64 kB command and its one-line answer, written by a plain loop of write() calls.
void BM_BigCommand_Bare(benchmark::State &state)
{
    const int fd = RawPort::open(emulatorProcess().devicePath());
    if (fd < 0) {
        state.SkipWithError("cannot open the emulator's pseudo-terminal");
        return;
    }
    const QByteArray command = bigCommand();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        if (!RawPort::exchange(fd, command.constData(), size_t(command.size()))) {
            state.SkipWithError("no reply");
            break;
        }
    }
    ::close(fd);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double mbPerSecond = double(command.size()) * double(state.iterations()) / seconds / 1e6;
    state.counters["MB_per_s"] = mbPerSecond;
    g_figures["big_bare_mbps"].push_back(mbPerSecond);
}

void BM_BigCommand_Transfer(benchmark::State &state)
{
    ControlBoard board;
    if (!board.connectBoard(emulatorProcess().devicePath())) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const QByteArray command = bigCommand();
    QByteArray reply;
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        reply.clear();
        if (!board.transfer(command, &reply, 5000)) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    board.disconnectBoard(ControlBoard::DisconnectByUser);
    const double mbPerSecond = double(command.size()) * double(state.iterations()) / seconds / 1e6;
    state.counters["MB_per_s"] = mbPerSecond;
    g_figures["big_transfer_mbps"].push_back(mbPerSecond);
}

// CPU time of this thread: a busy machine stretches the wall time of a long run more than that
// of a short one, which would read as a cost that grows faster than it does.
double threadCpuUs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Hexadecimal digits into an empty register, which pads it to four bits per digit first.
void BM_FromHex(benchmark::State &state)
{
    const int digits = int(state.range(0));
    const QString hex(digits, QLatin1Char('a'));
    const double cpu0 = threadCpuUs();
    for (auto _ : state) {
        Register target;
        target.fromHex(hex);
        benchmark::DoNotOptimize(target.width());
    }
    const double us = (threadCpuUs() - cpu0) / double(state.iterations());
    state.counters["cpu_us"] = us;
    g_figures["fromhex_" + std::to_string(digits) + "_us"].push_back(us);
}

// A copy of a register as wide as the widest field a definition takes.
void BM_CopyRegister(benchmark::State &state)
{
    const Register source(10001, QStringLiteral("WIDE"));
    const double cpu0 = threadCpuUs();
    for (auto _ : state) {
        Register copy(source);
        benchmark::DoNotOptimize(copy.width());
    }
    const double us = (threadCpuUs() - cpu0) / double(state.iterations());
    state.counters["cpu_us"] = us;
    g_figures["copy_10001_us"].push_back(us);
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
BENCHMARK(BM_RoundTrip_Echo)->Iterations(2000)->Repetitions(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BigCommand_Bare)->Iterations(50)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigCommand_Transfer)->Iterations(50)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromHex)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Iterations(20)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRegister)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMillisecond);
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
    const double bareP50 = median(g_figures["bare_p50"]);
    const double echoP50 = median(g_figures["echo_p50"]);
    const double transferP50 = median(g_figures["transfer_p50"]);
    if (bareP50 > 0 && transferP50 > 0) {
        std::printf("  per exchange, median of runs: transfer p50 %.1f us p99 %.1f us; bare p50 "
                    "%.1f us p99 %.1f us; echo p50 %.1f us p99 %.1f us\n",
                    transferP50, median(g_figures["transfer_p99"]), bareP50,
                    median(g_figures["bare_p99"]), echoP50, median(g_figures["echo_p99"]));
        std::printf("    transfer/bare p50 %.2f (goal <= 1.5), p99 %.2f; transfer/echo p50 %.2f\n",
                    transferP50 / bareP50,
                    median(g_figures["transfer_p99"]) / median(g_figures["bare_p99"]),
                    echoP50 > 0 ? transferP50 / echoP50 : 0.0);
    }
    const double bigBare = median(g_figures["big_bare_mbps"]);
    const double bigTransfer = median(g_figures["big_transfer_mbps"]);
    if (bigBare > 0 && bigTransfer > 0) {
        std::printf("  64 kB command: transfer %.1f MB/s, bare write loop %.1f MB/s, ratio %.2f "
                    "(goal >= 0.8)\n",
                    bigTransfer, bigBare, bigTransfer / bigBare);
    }
    const double hex1000 = median(g_figures["fromhex_1000_us"]);
    const double hex10000 = median(g_figures["fromhex_10000_us"]);
    const double hex100000 = median(g_figures["fromhex_100000_us"]);
    if (hex1000 > 0 && hex10000 > 0) {
        std::printf("  fromHex into an empty register (thread CPU): 1,000 digits %.0f us, "
                    "10,000 %.0f us (x%.1f), 100,000 %.0f us (x%.1f; linear ~10 each);\n"
                    "    copy of a 10,001-bit register %.0f us\n",
                    hex1000, hex10000, hex10000 / hex1000, hex100000,
                    hex10000 > 0 ? hex100000 / hex10000 : 0.0, median(g_figures["copy_10001_us"]));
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
