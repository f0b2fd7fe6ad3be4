// MainApp::set/get/run by "applet.item" beside Applet::set/get/run on the same applet (the cost of
// the name, the table walk, the interactive-mode guard and the checks of a request from outside;
// the function run is one the applet knows, since an unknown one is refused with a line in the
// log), with the mock-up connected; and WorkspaceFile::read of a 100,000-line workspace beside
// QByteArray::split of the same bytes; and the options written into a 4 MB and a 20 MB
// options.ini of the user's own keys and sections (IniFile::update) beside QByteArray::split of
// the same bytes: equal ratios at both sizes mean the save grows with the file, no faster; and
// the options' part of the start (MainApp::setDefaultOptions and MainApp::loadOptions) with a
// large options.ini beside the same with the program's own small file: a sound options file, then
// the user's lines "keyNNNNNNN=value N, with text" up to 4 or 16 MB (below the 16 MiB cap), and
// at the end a line that cannot be read (a stored value of an unknown type), so that the whole
// file is looked over for damage; a sound file of 16 MB shows what the reading alone costs, and
// a ratio of about 4 between the damaged files of 16 and 4 MB means the load grows with the file.
// Ratios (of CPU time: the machine is shared) are printed at the end.

#include "controlboard.h"
#include "inifile.h"
#include "mainapp.h"
#include "scriptedprompter.h"
#include "shellfixture.h"
#include "workspacefile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>

#include <cstdio>
#include <map>
#include <string>

namespace {

std::map<std::string, double> g_ns;
ShellTestApplet *g_panel = nullptr;
QByteArray g_workspace;
std::map<int, QByteArray> g_options;

// An options.ini of about megabytes MB: the options, then the user's notes in sections of 50 keys.
QByteArray optionsText(int megabytes)
{
    QByteArray text("[General]\ncomm_timeout=70\nextra_key=42\nignore_version=false\n");
    for (int n = 0; text.size() < megabytes * 1024 * 1024; ++n) {
        if (n % 50 == 0)
            text += "\n[rig" + QByteArray::number(n / 50) + "]\n";
        text += "note_" + QByteArray::number(n) + "=a line the user keeps about rig " +
                QByteArray::number(n % 97) + '\n';
    }
    return text;
}

const QByteArray &optionsOf(int megabytes)
{
    QByteArray &text = g_options[megabytes];
    if (text.isEmpty())
        text = optionsText(megabytes);
    return text;
}

const QByteArray smallOptions = "[General]\ncomm_timeout=70\nflash_end_word=\n"
                                "ignore_version=false\npython_path=python3\nscript_path=\n"
                                "spec_path=\nupdater_path=/opt/marovik/marovik-updater\n";

// The program's own options, then the user's keys up to megabytes MB (of 1,000,000 bytes).
QByteArray largeOptions(int megabytes, bool damaged)
{
    QByteArray text = smallOptions;
    const qsizetype size = qsizetype(megabytes) * 1000 * 1000;
    for (int n = 0; text.size() < size; ++n)
        text += "key" + QByteArray::number(n).rightJustified(7, '0') + "=value " +
                QByteArray::number(n) + ", with text\n";
    if (damaged)
        text += "old_word=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5junk)\n";
    return text;
}

std::string sized(const char *name, int megabytes)
{
    return name + std::to_string(megabytes);
}

void record(benchmark::State &state, const char *name)
{
    state.counters["ns"] = benchmark::Counter(
            double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_ns[name] = 0; // filled from the reporter below
}

void BM_AppletGet(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_panel->get(QStringLiteral("REG01[IMOT]")));
    record(state, "AppletGet");
}

void BM_MainAppGet(benchmark::State &state)
{
    QVariant value;
    for (auto _ : state)
        benchmark::DoNotOptimize(mainApp->get(QStringLiteral("SpiRaw.REG01[IMOT]"), &value));
    record(state, "MainAppGet");
}

void BM_AppletSet(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_panel->set(QStringLiteral("REG01[IMOT]"), (++i) & 7));
    record(state, "AppletSet");
}

void BM_MainAppSet(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(mainApp->set(QStringLiteral("SpiRaw.REG01[IMOT]"), (++i) & 7));
    record(state, "MainAppSet");
}

void BM_AppletRun(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_panel->run(QStringLiteral("Echo"), 1, 2, 3, 4, 5));
    record(state, "AppletRun");
}

void BM_MainAppRun(benchmark::State &state)
{
    QVariant value;
    for (auto _ : state)
        benchmark::DoNotOptimize(
                mainApp->run(QStringLiteral("SpiRaw.Echo"), &value, 1, 2, 3, 4, 5));
    record(state, "MainAppRun");
}

void BM_SplitWorkspace(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_workspace.split('\n'));
    record(state, "SplitWorkspace");
}

void BM_ReadWorkspace(benchmark::State &state)
{
    for (auto _ : state) {
        QBuffer buffer(&g_workspace);
        buffer.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(WorkspaceFile::read(buffer));
    }
    record(state, "ReadWorkspace");
}

void BM_SplitOptions(benchmark::State &state)
{
    const QByteArray &text = optionsOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.split('\n'));
    record(state, "SplitOptions");
}

void BM_UpdateOptions(benchmark::State &state)
{
    const QByteArray &text = optionsOf(int(state.range(0)));
    const QList<IniFile::Entry> entries {
            {"comm_timeout", 50},           {"flash_end_word", QString()},
            {"ignore_version", true},       {"python_path", QStringLiteral("python3")},
            {"script_path", QString()},     {"spec_path", QString()},
            {"updater_path", QStringLiteral("/opt/marovik/marovik-updater")}};
    for (auto _ : state) {
        QByteArray copy = text;
        IniFile::update(&copy, entries, nullptr);
        benchmark::DoNotOptimize(copy);
    }
    record(state, "UpdateOptions");
}

// Loads the options from an options.ini of text, in the working directory.
void loadOptions(benchmark::State &state, const QByteArray &text, const char *name)
{
    QFile file(QStringLiteral("options.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        state.SkipWithError("options.ini not written");
        return;
    }
    file.close();
    for (auto _ : state) {
        mainApp->setDefaultOptions();
        mainApp->loadOptions();
    }
    if (mainApp->option(QStringLiteral("comm_timeout")).toInt() != 70)
        state.SkipWithError("the options were not read");
    QFile::remove(QStringLiteral("options.ini"));
    record(state, name);
}

void BM_LoadSmallOptions(benchmark::State &state)
{
    loadOptions(state, smallOptions, "LoadSmallOptions");
}

void BM_LoadSoundOptions(benchmark::State &state)
{
    loadOptions(state, largeOptions(int(state.range(0)), false), "LoadSoundOptions");
}

void BM_LoadDamagedOptions(benchmark::State &state)
{
    loadOptions(state, largeOptions(int(state.range(0)), true), "LoadDamagedOptions");
}

BENCHMARK(BM_AppletGet);
BENCHMARK(BM_MainAppGet);
BENCHMARK(BM_AppletSet);
BENCHMARK(BM_MainAppSet);
BENCHMARK(BM_AppletRun);
BENCHMARK(BM_MainAppRun);
BENCHMARK(BM_SplitWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOptions)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOptions)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSmallOptions)->Unit(benchmark::kMillisecond);
// a few seconds each with the old reading: three loads are enough
BENCHMARK(BM_LoadDamagedOptions)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadSoundOptions)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            std::string name = run.benchmark_name();
            if (name.rfind("BM_", 0) == 0)
                name = name.substr(3);
            name = name.substr(0, name.find("/iterations:"));
            g_ns[name] = run.GetAdjustedCPUTime() *
                    (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ShellFixture::WorkingDirectory dir;
    ScriptedPrompter prompter;
    mainApp = MainApp::instance();
    mainApp->setAppletSlots(ShellFixture::testTable());
    if (!mainApp->init())
        return 1;
    mainApp->start();
    mainApp->connectBoard(QStringLiteral("mockup"));
    g_panel = ShellFixture::testApplet(QStringLiteral("SpiRaw"));

    // 100 applet blocks of 999 state lines each
    for (int block = 0; block < 100; ++block) {
        g_workspace += "SpiK847\n{\n";
        for (int line = 0; line < 999; ++line)
            g_workspace += "NXTFreqVal:" + QByteArray::number(line) + ".000000\n";
        g_workspace += "}\n";
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmainApp->get / applet->get: %.2f\n", g_ns["MainAppGet"] / g_ns["AppletGet"]);
    std::printf("mainApp->set / applet->set: %.2f\n", g_ns["MainAppSet"] / g_ns["AppletSet"]);
    std::printf("mainApp->run / applet->run: %.2f\n", g_ns["MainAppRun"] / g_ns["AppletRun"]);
    std::printf("WorkspaceFile::read / split: %.2f\n",
                g_ns["ReadWorkspace"] / g_ns["SplitWorkspace"]);
    for (int megabytes : {4, 20})
        std::printf("IniFile::update / split, %d MB options.ini: %.2f\n", megabytes,
                    g_ns[sized("UpdateOptions/", megabytes)] /
                            g_ns[sized("SplitOptions/", megabytes)]);
    const double small = g_ns["LoadSmallOptions"];
    std::printf("options loaded from options.ini / from the small file: sound 16 MB %.0f, "
                "damaged 4 MB %.0f, damaged 16 MB %.0f; damaged 16 MB / damaged 4 MB: %.2f\n",
                g_ns["LoadSoundOptions/16"] / small, g_ns["LoadDamagedOptions/4"] / small,
                g_ns["LoadDamagedOptions/16"] / small,
                g_ns["LoadDamagedOptions/16"] / g_ns["LoadDamagedOptions/4"]);
    mainApp->shutdown();
    return 0;
}
