// The log applet against a bare QPlainTextEdit, offscreen: 100,000 traffic lines appended in
// chunks with the event loop turning between them (as a flood from the board link arrives), time
// per line at the start and at the end of the list, and heap per 1,000 lines. Then the log applet
// past its limit of 100,000 rows: 200,000 lines more, the heap and the time per line once the
// list is full against the same while it filled. Then 5,000 mock-up
// transactions with the log applet showing beside the same with it hidden. Then Copy All of
// 100,000 rows against the plain cut of each row's text between its first tag and its first end
// tag. Ratios are printed at the end.

#include "controlboard.h"
#include "fakeappletshell.h"
#include "loglist.h"
#include "loglistmodel.h"
#include "logs.h"
#include "logtype.h"
#include "scriptedprompter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int FloodLines = 100000;
constexpr int Chunk = 1000;
constexpr int Transactions = 5000;

struct Flood
{
    double linesPerSecond = 0;
    double firstChunkUsPerLine = 0; // rows 1,000 to 2,000
    double lastChunkUsPerLine = 0;  // rows 99,000 to 100,000
    double bytesPer1000 = 0;
};

std::map<std::string, Flood> g_floods;

// The list filled to its limit and then flooded on.
struct PastTheLimit
{
    double heapFullKib = 0;  // heap grown from the start to a full list
    double heapLaterKib = 0; // heap grown from then on while rows drop off the top
    double usPerLineFilling = 0;
    double usPerLineFull = 0;
};
PastTheLimit g_pastTheLimit;
std::map<std::string, double> g_transactionMs;
std::map<std::string, double> g_copyMs;

QString trafficLine(int i)
{
    return QStringLiteral("<font color=blue> TX(12:34:56.%1,to=500):get AIN1 DIO2 NXT%2&lt;cr&gt; "
                          "</font>")
            .arg(i % 1000, 3, 10, QLatin1Char('0'))
            .arg(i);
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Appends FloodLines lines through append, letting pending events run after every chunk; drain
// shows whatever still waits at the end.
Flood flood(const std::function<void(const QString &)> &append, const std::function<void()> &drain)
{
    malloc_trim(0);
    const size_t heapBefore = heapInUse();

    Flood result;
    QElapsedTimer total;
    total.start();
    for (int start = 0; start < FloodLines; start += Chunk) {
        QElapsedTimer chunk;
        chunk.start();
        // each line is made afresh, as the link formats it, so its text counts for both widgets
        for (int i = start; i < start + Chunk; ++i)
            append(trafficLine(i));
        QCoreApplication::processEvents();
        const double usPerLine = double(chunk.nsecsElapsed()) / 1000.0 / Chunk;
        // the first chunk pays for the first paint and the fonts, so "at 1,000 rows" is the second
        if (start == Chunk)
            result.firstChunkUsPerLine = usPerLine;
        if (start + Chunk >= FloodLines)
            result.lastChunkUsPerLine = usPerLine;
    }
    drain();
    result.linesPerSecond = FloodLines / (double(total.nsecsElapsed()) / 1e9);
    result.bytesPer1000 = double(heapInUse() - heapBefore) / (FloodLines / 1000.0);
    return result;
}

// The log applet docked in a main window that is shown, listing every line as with Log ticked.
struct DockedLogs
{
    FakeAppletShell shell;
    Logs logs;

    explicit DockedLogs(bool showing = true)
    {
        shell.logOn = true;
        logs.initialize();
        shell.mainWindow()->addDockWidget(Qt::RightDockWidgetArea,
                                          qobject_cast<QDockWidget *>(logs.container()));
        shell.mainWindow()->show();
        if (showing)
            logs.showWindow();
        else
            logs.hideWindow();
        (void)QTest::qWaitForWindowExposed(shell.mainWindow());
    }
};

void report(benchmark::State &state, const Flood &f)
{
    state.counters["lines/s"] = f.linesPerSecond;
    state.counters["us/line 1-2k"] = f.firstChunkUsPerLine;
    state.counters["us/line 99-100k"] = f.lastChunkUsPerLine;
    state.counters["KiB/1000 lines"] = f.bytesPer1000 / 1024.0;
}

void BM_FloodLogApplet(benchmark::State &state)
{
    for (auto _ : state) {
        DockedLogs docked;
        Logs &logs = docked.logs;
        const Flood f = flood([&logs](const QString &line) { logs.slot_addLog(LogType::Tx, line); },
                              [&logs] {
                                  logs.messageList()->flush();
                                  QCoreApplication::processEvents();
                              });
        g_floods["log applet"] = f;
        report(state, f);
    }
}

// Three times the rows the list keeps, in the same chunks as the flood above.
void BM_FloodPastTheLimit(benchmark::State &state)
{
    for (auto _ : state) {
        DockedLogs docked;
        Logs &logs = docked.logs;
        const int limit = logs.messageList()->logModel()->maxRows();
        malloc_trim(0);
        const size_t heapBefore = heapInUse();
        size_t heapFull = 0;
        QElapsedTimer filling;
        QElapsedTimer full;
        filling.start();
        for (int start = 0; start < 3 * limit; start += Chunk) {
            if (start == limit) {
                logs.messageList()->flush();
                QCoreApplication::processEvents();
                g_pastTheLimit.usPerLineFilling = double(filling.nsecsElapsed()) / 1000.0 / limit;
                malloc_trim(0);
                heapFull = heapInUse();
                full.start();
            }
            for (int i = start; i < start + Chunk; ++i)
                logs.slot_addLog(LogType::Tx, trafficLine(i));
            QCoreApplication::processEvents();
        }
        logs.messageList()->flush();
        QCoreApplication::processEvents();
        g_pastTheLimit.usPerLineFull = double(full.nsecsElapsed()) / 1000.0 / (2 * limit);
        malloc_trim(0);
        g_pastTheLimit.heapFullKib = (double(heapFull) - double(heapBefore)) / 1024.0;
        g_pastTheLimit.heapLaterKib = (double(heapInUse()) - double(heapFull)) / 1024.0;
        state.counters["rows"] = logs.messageList()->rowCount();
        state.counters["KiB to fill"] = g_pastTheLimit.heapFullKib;
        state.counters["KiB after"] = g_pastTheLimit.heapLaterKib;
        state.counters["us/line filling"] = g_pastTheLimit.usPerLineFilling;
        state.counters["us/line full"] = g_pastTheLimit.usPerLineFull;
    }
}

void floodPlainText(benchmark::State &state, bool html)
{
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.resize(535, 367);
        edit.show();
        (void)QTest::qWaitForWindowExposed(&edit);
        const Flood f = flood(
                [&edit, html](const QString &line) {
                    if (html)
                        edit.appendHtml(line);
                    else
                        edit.appendPlainText(line);
                },
                [] { QCoreApplication::processEvents(); });
        g_floods[html ? "QPlainTextEdit appendHtml" : "QPlainTextEdit appendPlainText"] = f;
        report(state, f);
    }
}

void BM_FloodPlainTextHtml(benchmark::State &state)
{
    floodPlainText(state, true);
}

void BM_FloodPlainText(benchmark::State &state)
{
    floodPlainText(state, false);
}

// Transactions in mock-up mode with their traffic logged, the event loop turning after each as it
// does between a user's clicks or pipe requests. Returns the milliseconds of the run.
double transactionRun(bool showing)
{
    ScriptedPrompter prompter;
    DockedLogs docked(showing);
    Logs &logs = docked.logs;
    ControlBoard board;
    QObject::connect(&board, &ControlBoard::signal_log, &logs, &Logs::slot_addLog);
    board.connectBoard(QStringLiteral("mockup"), true);
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Transactions; ++i) {
        board.transfer("get AIN1 DIO2\n");
        QCoreApplication::processEvents();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    board.disconnectBoard(ControlBoard::DisconnectByUser);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Both ways, alternating, five times each: a loaded machine moves single runs by tens of percent.
void BM_TransactionsShowingVsHidden(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> hidden;
        std::vector<double> showing;
        for (int round = 0; round < 5; ++round) {
            hidden.push_back(transactionRun(false));
            showing.push_back(transactionRun(true));
        }
        g_transactionMs["hidden"] = median(hidden);
        g_transactionMs["showing"] = median(showing);
        state.counters["us/transaction hidden"] = median(hidden) * 1000.0 / Transactions;
        state.counters["us/transaction showing"] = median(showing) * 1000.0 / Transactions;
    }
}

// The rows of a working day's log: mostly traffic, some error lines with quoted board text, some
// bold commands.
QString copyRow(int i)
{
    if (i % 10 == 0)
        return QStringLiteral("Board reply to get DIO21 holds no value of DIO21: &quot;&quot;");
    if (i % 50 == 1)
        return QStringLiteral("<b>set PWM0START&lt;cr&gt;</b>");
    return trafficLine(i);
}

// The cut of a row's text that copying made before it decoded every entity.
QString cutOnly(const QString &row)
{
    const qsizetype open = row.indexOf(QLatin1Char('>'));
    const qsizetype begin = open < 0 ? 0 : open + 1;
    const qsizetype close = row.indexOf(QLatin1String("</"), begin);
    QString text = row.mid(begin, close < 0 ? -1 : close - begin);
    text.replace(QLatin1String("&lt;cr&gt;"), QLatin1String("<cr>"));
    return text;
}

void BM_CopyAll(benchmark::State &state)
{
    for (auto _ : state) {
        FakeAppletShell shell;
        shell.logOn = true;
        Logs logs;
        logs.initialize();
        for (int i = 0; i < FloodLines; ++i)
            logs.slot_addLog(LogType::Tx, copyRow(i));
        logs.messageList()->flush();
        QCoreApplication::processEvents();

        std::vector<double> copy;
        std::vector<double> cut;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            QMetaObject::invokeMethod(&logs, "slot_ActionCopyAll");
            copy.push_back(double(timer.nsecsElapsed()) / 1e6);

            timer.restart();
            QString text;
            for (int row = 0; row < logs.messageList()->rowCount(); ++row)
                text += cutOnly(logs.messageList()->rowText(row)) + QLatin1Char('\n');
            QGuiApplication::clipboard()->setText(text);
            cut.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        g_copyMs["copy all"] = median(copy);
        g_copyMs["cut only"] = median(cut);
        state.counters["ms copy all"] = median(copy);
        state.counters["ms cut only"] = median(cut);
    }
}

BENCHMARK(BM_FloodLogApplet)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodPastTheLimit)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodPlainTextHtml)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodPlainText)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionsShowingVsHidden)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAll)->Iterations(1)->Unit(benchmark::kMillisecond);

void printRatios()
{
    const Flood logs = g_floods.count("log applet") ? g_floods.at("log applet") : Flood();
    if (!g_floods.empty())
        std::printf("\n%-32s %12s %14s %14s %14s\n", "flood of 100,000 lines", "lines/s",
                    "us/line 1-2k", "us/line 99-100k", "KiB/1000 lines");
    for (const auto &[name, f] : g_floods)
        std::printf("%-32s %12.0f %14.2f %14.2f %14.1f\n", name.c_str(), f.linesPerSecond,
                    f.firstChunkUsPerLine, f.lastChunkUsPerLine, f.bytesPer1000 / 1024.0);
    for (const char *baseline : {"QPlainTextEdit appendHtml", "QPlainTextEdit appendPlainText"}) {
        const Flood bare = g_floods.count(baseline) ? g_floods.at(baseline) : Flood();
        if (bare.linesPerSecond <= 0 || logs.linesPerSecond <= 0)
            continue;
        std::printf("log applet vs %s: time per line x%.2f, memory x%.2f (goal: at most 2)\n",
                    baseline, bare.linesPerSecond / logs.linesPerSecond,
                    logs.bytesPer1000 / bare.bytesPer1000);
    }
    if (logs.firstChunkUsPerLine > 0)
        std::printf("log applet cost per line at 100,000 rows vs at 1,000: x%.2f (goal: flat)\n",
                    logs.lastChunkUsPerLine / logs.firstChunkUsPerLine);
    if (g_pastTheLimit.usPerLineFilling > 0)
        std::printf("log applet past its limit: heap %.0f KiB to fill the list, %.0f KiB over the "
                    "two lists' worth of lines after it (goal: flat, a few per cent of the "
                    "first); time per line full vs filling: x%.2f (goal: at most 1.5)\n",
                    g_pastTheLimit.heapFullKib, g_pastTheLimit.heapLaterKib,
                    g_pastTheLimit.usPerLineFull / g_pastTheLimit.usPerLineFilling);
    const double hidden = g_transactionMs.count("hidden") ? g_transactionMs.at("hidden") : 0;
    const double showing = g_transactionMs.count("showing") ? g_transactionMs.at("showing") : 0;
    if (hidden > 0)
        std::printf("5,000 mock-up transactions (median of 5): hidden %.1f ms, showing %.1f ms, "
                    "x%.2f (goal: at "
                    "most 1.5)\n",
                    hidden, showing, showing / hidden);
    const double copy = g_copyMs.count("copy all") ? g_copyMs.at("copy all") : 0;
    const double cut = g_copyMs.count("cut only") ? g_copyMs.at("cut only") : 0;
    if (cut > 0)
        std::printf("Copy All of 100,000 rows (median of 5): %.1f ms, the cut alone %.1f ms, "
                    "x%.2f\n",
                    copy, cut, copy / cut);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
