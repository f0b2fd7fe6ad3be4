// The flash sequence of the firmware window against the board emulator's flash memory: a whole
// image through the window against the same commands sent in a bare transfer loop (the window's own
// cost: checksums, command text, log, progress and event processing), the window on screen against
// the same window hidden (what drawing the progress costs), and the table-driven block checksum
// against the bitwise form. Ratios are printed at the end.

#include "boardemulator.h"
#include "boardemulatorflash.h"
#include "bootloader.h"
#include "controlboard.h"
#include "flashblock.h"
#include "prompter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ImageBytes = 64 * 1024;

std::map<std::string, std::vector<double>> g_figures;

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray testImage(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 16);
    }
    return bytes;
}

QByteArray hexText(const QByteArray &bytes)
{
    QByteArray text;
    auto record = [&text](int type, int address, const QByteArray &data) {
        QByteArray raw;
        raw.append(char(data.size()));
        raw.append(char(address >> 8));
        raw.append(char(address));
        raw.append(char(type));
        raw.append(data);
        quint8 sum = 0;
        for (char c : raw)
            sum += quint8(c);
        raw.append(char(quint8(-sum)));
        text += ':' + raw.toHex().toUpper() + "\r\n";
    };
    for (int offset = 0; offset < bytes.size(); offset += 16) {
        if (offset % 0x10000 == 0)
            record(4, 0, QByteArray::fromHex(QByteArray::number(0x8005 + offset / 0x10000, 16)));
        record(0, offset % 0x10000, bytes.mid(offset, 16));
    }
    text += ":00000001FF\r\n";
    return text;
}

// One emulator with its flash memory and a connected link for all benchmarks.
struct Bench
{
    Bench()
    {
        emulator.start();
        flash = std::make_unique<BoardEmulatorFlash>(emulator);
        connected = board.connectBoard(emulator.devicePath());
    }
    BoardEmulator emulator;
    std::unique_ptr<BoardEmulatorFlash> flash;
    ControlBoard board;
    bool connected = false;
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

// The floor: the image's commands, built beforehand, through transfer() one after the other.
void BM_Flash_TransferLoop(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.connected) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const QByteArray image = testImage(ImageBytes);
    std::vector<QByteArray> commands;
    for (int offset = 0; offset < image.size(); offset += FlashBlock::BlockBytes)
        commands.push_back(FlashBlock::command(
                FlashBlock::ApplicationStart + quint32(offset), image.constData() + offset,
                qMin(FlashBlock::BlockBytes, int(image.size()) - offset)));
    commands.push_back(FlashBlock::endCommand(FlashBlock::DefaultEndOfImageWord));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray &command : commands) {
            QByteArray reply;
            if (!b.board.transfer(command, &reply, 500, -1) || !reply.contains("flash:ok")) {
                state.SkipWithError("a block failed");
                return;
            }
        }
        g_figures["loop_ms"].push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.SetBytesProcessed(state.iterations() * ImageBytes);
}

// A firmware window with the test image loaded, written to a file of its own.
struct LoadedWindow
{
    explicit LoadedWindow(ControlBoard *board) : window(board)
    {
        const QString path = dir.filePath(QStringLiteral("image.hex"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(hexText(testImage(ImageBytes))) >= 0) {
            file.close();
            window.loadHex(path);
        }
    }
    bool loaded() const { return window.imageSize() == ImageBytes; }

    // One whole flash; its time in ms, or a negative number when it did not finish. cpuMs gets
    // the GUI thread's own time, which a loaded machine disturbs less than the time on the clock.
    double flash(const Bench &b, double *cpuMs = nullptr)
    {
        auto *button = window.findChild<QPushButton *>(QStringLiteral("pbFlash"));
        const int before = b.flash->acceptedCount();
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        button->click();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (cpuMs)
            *cpuMs = threadCpuMs() - cpuBefore;
        return b.flash->acceptedCount() - before == ImageBytes / FlashBlock::BlockBytes + 1 ? ms
                                                                                            : -1;
    }

    QTemporaryDir dir;
    Bootloader window;
};

void BM_Flash_Window(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.connected) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    LoadedWindow loaded(&b.board);
    if (!loaded.loaded()) {
        state.SkipWithError("the image did not load");
        return;
    }
    for (auto _ : state) {
        const double ms = loaded.flash(b);
        if (ms < 0) {
            state.SkipWithError("the flash did not finish");
            return;
        }
        g_figures["window_ms"].push_back(ms);
    }
    state.SetBytesProcessed(state.iterations() * ImageBytes);
}

// The same flash with the window on screen and with a twin that never shows, taken in turns so
// that both see the same load.
void BM_Flash_ShownVsHidden(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.connected) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    LoadedWindow shown(&b.board);
    LoadedWindow hidden(&b.board);
    if (!shown.loaded() || !hidden.loaded()) {
        state.SkipWithError("the image did not load");
        return;
    }
    shown.window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    int turn = 0;
    for (auto _ : state) {
        LoadedWindow *order[2] = {&shown, &hidden};
        if (turn++ % 2)
            std::swap(order[0], order[1]);
        for (LoadedWindow *loaded : order) {
            double cpu = 0;
            const double ms = loaded->flash(b, &cpu);
            if (ms < 0) {
                state.SkipWithError("the flash did not finish");
                return;
            }
            const bool onScreen = loaded == &shown;
            g_figures[onScreen ? "shown_ms" : "hidden_ms"].push_back(ms);
            g_figures[onScreen ? "shown_cpu_ms" : "hidden_cpu_ms"].push_back(cpu);
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * ImageBytes);
}

void BM_Checksum_Table(benchmark::State &state)
{
    const QByteArray block = testImage(FlashBlock::BlockBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(FlashBlock::checksum(block));
    state.SetBytesProcessed(state.iterations() * block.size());
}

void BM_Checksum_Bitwise(benchmark::State &state)
{
    const QByteArray block = testImage(FlashBlock::BlockBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(BoardEmulatorFlash::checksum(block));
    state.SetBytesProcessed(state.iterations() * block.size());
}

BENCHMARK(BM_Flash_TransferLoop)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_Flash_Window)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_Flash_ShownVsHidden)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_Checksum_Table);
BENCHMARK(BM_Checksum_Bitwise);

void printSummary()
{
    const double loop = median(g_figures["loop_ms"]);
    const double window = median(g_figures["window_ms"]);
    if (loop > 0 && window > 0) {
        std::printf("\nFlash figures (medians, %d KiB image, %d blocks + end-of-image word)\n",
                    ImageBytes / 1024, ImageBytes / FlashBlock::BlockBytes);
        std::printf("  window %.1f ms (%.0f KiB/s), bare transfer loop %.1f ms: ratio %.2f\n",
                    window, ImageBytes / 1024.0 / (window / 1000.0), loop, window / loop);
        std::printf("  per block: window %.3f ms, loop %.3f ms\n",
                    window / (ImageBytes / FlashBlock::BlockBytes + 1),
                    loop / (ImageBytes / FlashBlock::BlockBytes + 1));
    }
    const double shown = median(g_figures["shown_ms"]);
    const double hidden = median(g_figures["hidden_ms"]);
    const double shownCpu = median(g_figures["shown_cpu_ms"]);
    const double hiddenCpu = median(g_figures["hidden_cpu_ms"]);
    if (shown > 0 && hidden > 0 && shownCpu > 0 && hiddenCpu > 0) {
        std::printf("  window on screen %.1f ms, same window hidden %.1f ms: ratio %.2f (%s)\n",
                    shown, hidden, shown / hidden, qPrintable(QGuiApplication::platformName()));
        std::printf("  GUI thread's CPU: on screen %.1f ms, hidden %.1f ms: ratio %.2f\n", shownCpu,
                    hiddenCpu, shownCpu / hiddenCpu);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // offscreen unless told otherwise: under Xvfb the window is drawn as a user's would be
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
