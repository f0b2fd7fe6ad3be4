// Applet::set then Applet::get by name, of a register field and of a variable, on an applet with 20
// registers and 30 variables, beside Register::setFieldValue/fieldValue and
// Variable::setValue/value on the same objects in the same run. The name dispatch should cost no
// more than twice the access it wraps.
//
// Then a set by name on an active applet whose browser and help window was opened with F1 and
// closed again, beside the same set on one that never had that window, with a shell whose
// directory list reads a settings file as the program's does: the hidden window should add at
// most a fifth. The ratios are printed at the end.

#include "applet.h"
#include "appletshell.h"
#include "register.h"
#include "variable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int RegisterCount = 20;
constexpr int VariableCount = 30;

// A panel the size of a chip's: 16-bit registers of five fields and real-valued variables.
class WideApplet : public Applet
{
public:
    WideApplet()
    {
        setObjectName(QStringLiteral("Wide"));
        for (int i = 0; i < RegisterCount; ++i) {
            const QString name = QStringLiteral("REG%1K847").arg(i, 2, 16, QLatin1Char('0'));
            registers.push_back(std::make_unique<Register>(
                    QStringLiteral("@register=%1;MOTEN#Enable;MODE[4]#Mode;IMOT[5]#Current;"
                                   "DIR#Direction;SPARE[5]#Spare")
                            .arg(name),
                    QString()));
        }
        for (int i = 0; i < VariableCount; ++i)
            variables.push_back(std::make_unique<Variable>(1.0, QStringLiteral("Var%1").arg(i),
                                                           QString(), -1e9, 1e9));
    }
    bool init() override
    {
        bool ok = true;
        for (auto &reg : registers)
            ok = addRegister(reg.get(), 16) && ok;
        for (auto &var : variables)
            ok = addVariable(var.get()) && ok;
        return ok;
    }

    std::vector<std::unique_ptr<Register>> registers;
    std::vector<std::unique_ptr<Variable>> variables;
};

// The directory list from a settings file read afresh on every call, as the program's shell does;
// two saved directories.
class SettingsFileShell : public AppletShell
{
public:
    explicit SettingsFileShell(const QString &dir)
        : m_settingsPath(QDir(dir).filePath(QStringLiteral("marovik.ini")))
    {
        QSettings settings(m_settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("General/python_path"), QStringLiteral("python3"));
        settings.setValue(QStringLiteral("General/_Path0"), dir);
        settings.setValue(QStringLiteral("General/_Path1"), QDir::tempPath());
        settings.setValue(QStringLiteral("General/_Path2"), QVariant());
        settings.sync();
    }
    void addLog(int, const QString &) override { }
    bool isLogOn() override { return false; }
    QMainWindow *mainWindow() override { return nullptr; }
    QMdiArea *mdiArea() override { return nullptr; }
    void addStatusWidget(QWidget *) override { }
    QStringList paths() override
    {
        QStringList list {QDir::currentPath()};
        for (int i = 0;; ++i) {
            QSettings settings(m_settingsPath, QSettings::IniFormat);
            const QVariant value = settings.value(QStringLiteral("General/_Path%1").arg(i));
            if (!value.isValid() || value.toString().isEmpty())
                break;
            list.append(value.toString());
        }
        return list;
    }
    void addPath(const QString &) override { }

private:
    QString m_settingsPath;
};

WideApplet *g_applet = nullptr;
WideApplet *g_plainApplet = nullptr;
WideApplet *g_helpedApplet = nullptr;
const QString fieldSpec = QStringLiteral("REG0dK847[IMOT]");
const QString variableName = QStringLiteral("Var17");

void BM_RegisterFieldAccess(benchmark::State &state)
{
    Register *reg = g_applet->registers.at(13).get();
    quint32 v = 0;
    for (auto _ : state) {
        reg->setFieldValue(fieldSpec, v & 31);
        benchmark::DoNotOptimize(reg->fieldValue(fieldSpec));
        ++v;
    }
}
BENCHMARK(BM_RegisterFieldAccess);

void BM_AppletSetGetRegister(benchmark::State &state)
{
    quint32 v = 0;
    for (auto _ : state) {
        g_applet->set(fieldSpec, QVariant(v & 31));
        benchmark::DoNotOptimize(g_applet->get(fieldSpec));
        ++v;
    }
}
BENCHMARK(BM_AppletSetGetRegister);

void BM_VariableAccess(benchmark::State &state)
{
    Variable *var = g_applet->variables.at(17).get();
    double x = 0;
    for (auto _ : state) {
        var->setValue(x);
        benchmark::DoNotOptimize(var->value());
        x += 1;
    }
}
BENCHMARK(BM_VariableAccess);

void BM_AppletSetGetVariable(benchmark::State &state)
{
    double x = 0;
    for (auto _ : state) {
        g_applet->set(variableName, QVariant(x));
        benchmark::DoNotOptimize(g_applet->get(variableName));
        x += 1;
    }
}
BENCHMARK(BM_AppletSetGetVariable);

void setByName(benchmark::State &state, WideApplet *applet)
{
    double x = 0;
    for (auto _ : state) {
        applet->set(variableName, QVariant(x));
        x = x < 1000 ? x + 1 : 0;
    }
}

void BM_SetNeverHadHelpWindow(benchmark::State &state)
{
    setByName(state, g_plainApplet);
}
BENCHMARK(BM_SetNeverHadHelpWindow);

void BM_SetHelpWindowHidden(benchmark::State &state)
{
    setByName(state, g_helpedApplet);
}
BENCHMARK(BM_SetHelpWindowHidden);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // with repetitions, the mean ("<name>_mean") is what the ratio takes
        for (const Run &run : runs) {
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean"))
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const RatioReporter &reporter, const char *dispatch, const char *baseline)
{
    auto find = [&reporter](const std::string &name) {
        const auto mean = reporter.times.find(name + "_mean");
        return mean != reporter.times.end() ? mean : reporter.times.find(name);
    };
    const auto d = find(dispatch);
    const auto b = find(baseline);
    if (d == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
        return;
    std::printf("%-26s / %-24s = %.2f\n", dispatch, baseline, d->second / b->second);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
    WideApplet applet;
    applet.initialize();
    g_applet = &applet;

    QTemporaryDir settingsDir;
    SettingsFileShell shell(settingsDir.path());
    AppletShell::install(&shell);
    // both as while the board is connected, so that every set is announced
    WideApplet plain;
    plain.initialize();
    plain.activate();
    g_plainApplet = &plain;
    WideApplet helped;
    helped.initialize();
    helped.activate();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&helped, &f1);
    if (!helped.helpWidget()) {
        std::fprintf(stderr, "F1 made no help window\n");
        return 1;
    }
    helped.helpWidget()->hide();
    QApplication::processEvents();
    g_helpedApplet = &helped;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nName dispatch against the access it wraps:\n");
    printRatio(reporter, "BM_AppletSetGetRegister", "BM_RegisterFieldAccess");
    printRatio(reporter, "BM_AppletSetGetVariable", "BM_VariableAccess");
    std::printf("\nA hidden help window against none (at most 1.2):\n");
    printRatio(reporter, "BM_SetHelpWindowHidden", "BM_SetNeverHadHelpWindow");
    AppletShell::install(nullptr);
    return 0;
}
