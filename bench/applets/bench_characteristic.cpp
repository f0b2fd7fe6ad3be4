// The BEMF sweep's own cost over long sweeps: a sweep of N frequency steps (20 samples each, the
// chip answered from memory, the frequency commands sent to the link's mock-up) against the
// baseline of the N frequency commands alone, and the heap it holds at its peak. The point lists
// and graphs grow with the steps measured, so the peak grows with N and the time per step stays
// flat. Figures are printed at the end.

#include "applet.h"
#include "characteristic.h"
#include "controlboard.h"
#include "fakeappletshell.h"
#include "peerapplets.h"
#include "register.h"
#include "scriptedprompter.h"
#include "variable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The KDM20847 panel as far as the sweep uses it, its chip answering from memory.
class MemoryPanel : public Applet
{
public:
    MemoryPanel()
    {
        setObjectName(QStringLiteral("SpiK847"));
        gain.setDefinition(QStringLiteral("@register=REG03K847 @addr=3;StThr[3:0];BemfGain;"
                                          "EnhBemfEn;BemfIntEn;UVtime[8:7];UVACT;"));
        bemf.setDefinition(QStringLiteral("@register=REG09K847 @addr=9;Bemf[4:0];Bemfs;BemfCoil;"
                                          "BemfRes;PAR;UNUSED;"));
        speed.setDefinition(QStringLiteral("@register=REG0AK847 @addr=10;Sp[7:0];PAR;UNUSED;"));
        nxtFreqVal.setDefinition(QStringLiteral("@variable=NXTFreqVal@value=1000"));
        nxtPulse.setDefinition(QStringLiteral("@variable=NXTPulse"));
        // The handler captures the panel by pointer, so the panel has to outlive any sweep that
        // reads through it. It answers every address with true, so no read fails.
        PeerApplets::offerRegisterRead(this, [this](int address, unsigned int *value) {
            // The counter is shared by all addresses and steps before the value is built, so
            // address 9 changes from read to read: read 33 gives 1 | 64 = 65, read 34 gives 2. Any
            // other address gives 37.
            ++reads;
            *value = address == 9 ? (reads % 32) | (reads & 1) << 6 : 37;
            return true;
        });
    }
    // Released in the destructor body, while the registers and variables below still exist.
    ~MemoryPanel() override { releaseAction(); }
    bool init() override
    {
        for (Register *reg : {&gain, &bemf, &speed})
            addRegister(reg, -1);
        return addVariable(&nxtFreqVal) && addVariable(&nxtPulse);
    }

    Register gain, bemf, speed;
    Variable nxtFreqVal, nxtPulse;
    unsigned int reads = 0;
};

// The baseline and the sweep of one step count each fill their own part of one entry; a part whose
// benchmark did not run stays 0.
struct Figures
{
    double sweepMs = 0;
    double baselineMs = 0;
    double peakMiB = 0;
};
std::map<int, Figures> g_figures;

// Borrowed from locals of main, which sets them before the benchmarks run and clears them before
// those objects go.
FakeAppletShell *g_shell = nullptr;
ScriptedPrompter *g_prompter = nullptr;
QTemporaryDir *g_dir = nullptr;

double heapMiB()
{
    // Large blocks that malloc maps directly are counted in hblkhd, not uordblks, so long lists
    // would be missed without the sum.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_Baseline(benchmark::State &state)
{
    const int steps = int(state.range(0));
    ControlBoard *board = g_shell->boardLink;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int k = 0; k < steps; ++k)
            board->transfer("set PWM0FREQ=" + QByteArray::number(1000 + k));
        g_figures[steps].baselineMs = double(timer.nsecsElapsed()) / 1e6;
    }
}

// The sweep covers as many frequencies as the baseline sends, so the two times can be divided.
void BM_Sweep(benchmark::State &state)
{
    const int steps = int(state.range(0));
    for (auto _ : state) {
        // Declared before the applet and therefore destroyed after it.
        MemoryPanel panel;
        panel.initialize();
        Characteristic applet;
        applet.initialize();
        applet.activate();
        applet.freqTest1.setValue(1000);
        // Both ends are measured: 1000 steps run from 1000 to 1999, hence the - 1.
        applet.freqTest2.setValue(1000 + steps - 1);
        applet.freqTestStep.setValue(1);
        // Taken once both applets are set up, so their own memory stays out of the peak.
        const double before = heapMiB();
        double peak = before;
        // The heap is sampled from inside the sweep, at the calls that ask for 100 ms. The lambda
        // refers to locals of this iteration, so it must be replaced before they go out of scope.
        Characteristic::setSleeper([&](int ms) {
            if (ms == 100)
                peak = std::max(peak, heapMiB());
        });
        // The file answer has to be in place before the click that starts the sweep.
        g_prompter->answerFile(g_dir->filePath(QStringLiteral("sweep.csv")));
        QElapsedTimer timer;
        timer.start();
        applet.findChild<QPushButton *>(QStringLiteral("pushButton_launch"))->click();
        // the sweep goes on from the event loop, one step per turn
        while (applet.isSweeping())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        g_figures[steps].sweepMs = double(timer.nsecsElapsed()) / 1e6;
        // One more sample while the applet still holds its lists; as peak began at before, the
        // difference cannot be negative.
        g_figures[steps].peakMiB = std::max(peak, heapMiB()) - before;
        Characteristic::setSleeper({});
        // A sweep that stopped early would look cheap, since the table divides by the steps asked
        // for.
        if (applet.plot()->graph(0)->dataCount() != steps)
            state.SkipWithError("the sweep did not measure every step");
        applet.releaseAction();
    }
}

BENCHMARK(BM_Baseline)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
// The same arguments as the baseline, so each row of the table gets both halves.
BENCHMARK(BM_Sweep)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false\nmarovik.*.info=false"));
    QTemporaryDir dir;
    FakeAppletShell shell;
    ScriptedPrompter prompter;
    ControlBoard board;
    if (!board.connectBoard(QStringLiteral("mockup"), false)) {
        std::fprintf(stderr, "no mock-up link\n");
        return 1;
    }
    shell.boardLink = &board;
    g_shell = &shell;
    g_prompter = &prompter;
    g_dir = &dir;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figure in the heading is computed, not measured: seven million 8-byte doubles are 53.4
    // MiB.
    std::printf("\nsteps    sweep ms  baseline ms  ratio  ms/step  peak heap MiB  (fixed lists: "
                "%.1f MiB)\n",
                7.0 * 1e6 * sizeof(double) / (1024.0 * 1024.0));
    for (const auto &[steps, f] : g_figures) {
        // Without a baseline, as when a filter leaves it out, the ratio prints as 0.0 instead of
        // dividing by zero.
        std::printf("%-8d %9.0f %12.0f %6.1f %8.3f %14.1f\n", steps, f.sweepMs, f.baselineMs,
                    f.baselineMs > 0 ? f.sweepMs / f.baselineMs : 0.0, f.sweepMs / steps,
                    f.peakMiB);
    }
    board.disconnectBoard(ControlBoard::DisconnectByUser);
    g_shell = nullptr;
    g_prompter = nullptr;
    g_dir = nullptr;
    return 0;
}
