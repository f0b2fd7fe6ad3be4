// The KDM20841 panel: making and initialising it against the KDM20846 panel as the baseline (the
// cost of its form, pictures and definitions), and its ReadAll (eleven reads of three board
// transactions each) against one plain get of the same link. Ratios are printed at the end.

#include "fakeappletshell.h"
#include "nibblechipmodel.h"
#include "spik841.h"
#include "spik846.h"
#include "spipanelbench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Keeps wall-clock microseconds per call under each label, whatever unit the benchmark is
// registered with; ratio() looks the figures up by the same labels, so both places must agree.
std::map<std::string, double> g_microsPerCall;
SpiPanelBench<NibbleChipModel> *g_bench = nullptr;
SpiK841 *g_panel = nullptr;

template<typename Work>
void measure(benchmark::State &state, const std::string &name, Work work)
{
    QElapsedTimer timer;
    qint64 calls = 0;
    timer.start();
    for (auto _ : state) {
        work();
        ++calls;
    }
    if (calls > 0)
        g_microsPerCall[name] = double(timer.nsecsElapsed()) / 1000.0 / double(calls);
}

// The panel lives inside the timed lambda, so each call pays for its constructor, initialize() and
// destructor. BM_MakeK841 has the same shape, which keeps the two comparable.
void BM_MakeK846(benchmark::State &state)
{
    measure(state, "make 846", [] {
        SpiK846 panel;
        benchmark::DoNotOptimize(panel.initialize());
    });
}

void BM_MakeK841(benchmark::State &state)
{
    measure(state, "make 841", [] {
        SpiK841 panel;
        benchmark::DoNotOptimize(panel.initialize());
    });
}

void BM_PlainGet(benchmark::State &state)
{
    measure(state, "get", [] {
        QByteArray value;
        g_bench->bench.board.getBytes(QStringLiteral("SPI0CS0SPEED"), &value);
    });
}

void BM_ReadAll(benchmark::State &state)
{
    // Runs on the one panel main() has already initialised, so no set-up cost enters this figure.
    measure(state, "ReadAll", [] { g_panel->run(QStringLiteral("ReadAll")); });
}

// Without UseRealTime the library picks iteration counts by CPU time, while the printed ratios
// still come from the wall clock in measure().
BENCHMARK(BM_MakeK846)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeK841)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    SpiPanelBench<NibbleChipModel> bench(NibbleChipModel::Chip::KDM20841);
    if (!bench.start()) {
        std::fprintf(stderr, "the emulator or the link did not start\n");
        return 1;
    }
    g_bench = &bench;
    // Declared after bench, so it is destroyed before the link and emulator it was used with.
    SpiK841 panel;
    panel.initialize();
    g_panel = &panel;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The count() checks come first so that operator[] never inserts an empty entry, and a pair
    // with a filtered-out benchmark prints nothing. With 6,000 us against a base of 1,500 us it
    // prints 4.00.
    const auto ratio = [](const char *what, const char *base) {
        if (g_microsPerCall.count(what) && g_microsPerCall.count(base) && g_microsPerCall[base] > 0)
            std::printf("%-10s / %-9s = %.2f\n", what, base,
                        g_microsPerCall[what] / g_microsPerCall[base]);
    };
    ratio("make 841", "make 846");
    ratio("ReadAll", "get");
    return 0;
}
