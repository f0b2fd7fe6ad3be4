// The SPI frame path against a chip model on the emulator's pseudo-terminal: one frame, a frame
// with its follow-up, and a whole register read through the raw SPI panel, each against a plain
// get of the same link as the baseline. Ratios are printed at the end.

#include "applet.h"
#include "chipbench.h"
#include "fakeappletshell.h"
#include "paritychipmodel.h"
#include "parityregisteraccess.h"
#include "spiframes.h"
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

// Mean wall-clock microseconds per call, keyed by the label passed to measure(). The library may
// run a benchmark function several times while settling its iteration count; each completed run
// overwrites the last, so the final one is printed.
std::map<std::string, double> g_microsPerCall;

// Borrowed pointers to objects owned by main(), which sets them before the benchmarks run.
SpiPanelBench<ParityChipModel> *g_bench = nullptr;
PanelStub *g_panel = nullptr;

// Times the whole loop with one clock and divides by the calls made. A work() that returns false
// ends the run before anything is stored.
template<typename Work>
void measure(benchmark::State &state, const std::string &name, Work work)
{
    QElapsedTimer timer;
    qint64 calls = 0;
    timer.start();
    for (auto _ : state) {
        if (!work()) {
            state.SkipWithError("exchange failed");
            return;
        }
        ++calls;
    }
    // Guards the division when the loop made no calls. For example, 1,000 calls in 250,000,000 ns
    // give 250 us per call.
    if (calls > 0)
        g_microsPerCall[name] = double(timer.nsecsElapsed()) / 1000.0 / double(calls);
}

void BM_PlainGet(benchmark::State &state)
{
    measure(state, "get", [] {
        QByteArray value;
        return g_bench->bench.board.getBytes(QStringLiteral("SPI0CS0SPEED"), &value);
    });
}

void BM_OneFrame(benchmark::State &state)
{
    measure(state, "frame", [] {
        quint16 reply = 0;
        return SpiFrames::exchange(g_bench->bench.board, 0x0400, false, &reply) ==
                SpiFrames::Outcome::Done;
    });
}

// Differs from BM_OneFrame only in the true argument, so the gap between the two figures is the
// price of the follow-up.
void BM_FrameWithFollowUp(benchmark::State &state)
{
    measure(state, "follow-up", [] {
        quint16 reply = 0;
        return SpiFrames::exchange(g_bench->bench.board, 0x0400, true, &reply) ==
                SpiFrames::Outcome::Done;
    });
}

void BM_RegisterReadThroughPanel(benchmark::State &state)
{
    // Built outside the timed lambda, so its construction is not counted in the read.
    ParityRegisterAccess access(g_panel, ParityRegisterAccess::Chip::KDM20847);
    measure(state, "panel read", [&] {
        unsigned int value = 0;
        return access.readRegister(1, &value);
    });
}

// UseRealTime makes elapsed time decide the iteration count, since CPU time would leave out time
// spent blocked on the link.
BENCHMARK(BM_PlainGet)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_OneFrame)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_FrameWithFollowUp)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_RegisterReadThroughPanel)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, because that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
    auto bench = std::make_unique<SpiPanelBench<ParityChipModel>>(ParityChipModel::Chip::KDM20847);
    if (!bench->start()) {
        std::fprintf(stderr, "no emulator\n");
        return 1;
    }
    bench->bench.emulator.setValue("SPI0CS0SPEED", "300000");
    bench->bench.chip.presetRegister(1, 0x155);
    PanelStub panel(
            QStringLiteral("@register=InfoRWK847;SPIERR;TSD;UV;ELDEF;TW;BemfRes;DATA[15:0];"));
    panel.initialize();
    g_bench = bench.get();
    g_panel = &panel;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // If a filter left out BM_PlainGet, operator[] inserts 0 here and the table is skipped.
    // Otherwise "get" itself prints as 1.00.
    const double base = g_microsPerCall["get"];
    if (base > 0) {
        std::printf("\nper call, as a multiple of one plain get (%.1f us):\n", base);
        for (const auto &[name, micros] : g_microsPerCall)
            std::printf("  %-12s %6.2f\n", name.c_str(), micros / base);
    }
    g_bench = nullptr;
    g_panel = nullptr;
    return 0;
}
