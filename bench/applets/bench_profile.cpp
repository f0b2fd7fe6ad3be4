// The motion profile against the pulse generator on the emulator's pseudo-terminal: the panel's
// "sendProfile" (building and checking the twelve commands, finding the driver panels among the
// program's widgets, clearing their generators, sending) against the same twelve commands written
// straight to the link as the baseline. The ratio is printed at the end.

#include "boardemulator.h"
#include "controlboard.h"
#include "fakeappletshell.h"
#include "paritypanels.h"
#include "profilemotion.h"
#include "pulsegeneratormodel.h"
#include "scriptedprompter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

std::map<std::string, double> g_microsPerCall;

ControlBoard *g_board = nullptr;
ProfileMotion *g_profile = nullptr;

template<typename Work>
void measure(benchmark::State &state, const std::string &name, Work work)
{
    QElapsedTimer timer;
    qint64 calls = 0;
    timer.start();
    for (auto _ : state) {
        if (!work()) {
            state.SkipWithError("profile failed");
            return;
        }
        ++calls;
    }
    if (calls > 0)
        g_microsPerCall[name] = double(timer.nsecsElapsed()) / 1000.0 / double(calls);
}

void BM_TwelvePlainCommands(benchmark::State &state)
{
    QList<QByteArray> commands;
    ProfileMotion::profileCommands(g_profile->profile(), &commands);
    measure(state, "12 commands", [&] {
        bool sent = true;
        for (const QByteArray &command : commands)
            sent = g_board->transfer(command) && sent;
        return sent;
    });
}

void BM_SendProfile(benchmark::State &state)
{
    measure(state, "sendProfile", [] { return g_profile->sendProfile(); });
}

BENCHMARK(BM_TwelvePlainCommands)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SendProfile)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));

    BoardEmulator emulator;
    PulseGeneratorModel generator;
    ScriptedPrompter prompter;
    ControlBoard board;
    if (!emulator.start()) {
        std::fprintf(stderr, "no emulator\n");
        return 1;
    }
    emulator.setRecordLimit(0);
    generator.attachTo(emulator);
    if (!board.connectBoard(emulator.devicePath())) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    FakeAppletShell shell;
    shell.boardLink = &board;
    // two real driver panels, so the lookup searches as many widgets as in the program
    std::unique_ptr<Applet> k847 = makeParityPanel(QStringLiteral("K847"));
    std::unique_ptr<Applet> k846 = makeParityPanel(QStringLiteral("K846"));
    auto profile = std::make_unique<ProfileMotion>();
    profile->initialize();
    g_board = &board;
    g_profile = profile.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double base = g_microsPerCall["12 commands"];
    if (base > 0) {
        std::printf("\nper profile, as a multiple of the twelve commands sent plainly (%.1f us):\n",
                    base);
        for (const auto &[name, micros] : g_microsPerCall)
            std::printf("  %-12s %6.2f\n", name.c_str(), micros / base);
    }
    g_board = nullptr;
    g_profile = nullptr;
    profile->releaseAction();
    k847->releaseAction();
    k846->releaseAction();
    board.disconnectBoard(ControlBoard::DisconnectByUser);
    return 0;
}
