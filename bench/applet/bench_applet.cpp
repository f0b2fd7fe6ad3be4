// Applet::set then Applet::get by name, of a register field and of a variable, on an applet with 20
// registers and 30 variables, beside Register::setFieldValue/fieldValue and
// Variable::setValue/value on the same objects in the same run. The name dispatch should cost no
// more than twice the access it wraps; the ratios are printed at the end.

#include "applet.h"
#include "register.h"
#include "variable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLoggingCategory>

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

WideApplet *g_applet = nullptr;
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

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const RatioReporter &reporter, const char *dispatch, const char *baseline)
{
    const auto d = reporter.times.find(dispatch);
    const auto b = reporter.times.find(baseline);
    if (d == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
        return;
    std::printf("%-26s / %-24s = %.2f\n", dispatch, baseline, d->second / b->second);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
    WideApplet applet;
    applet.initialize();
    g_applet = &applet;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nName dispatch against the access it wraps:\n");
    printRatio(reporter, "BM_AppletSetGetRegister", "BM_RegisterFieldAccess");
    printRatio(reporter, "BM_AppletSetGetVariable", "BM_VariableAccess");
    return 0;
}
