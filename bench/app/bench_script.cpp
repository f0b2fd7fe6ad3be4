// A script-mode exchange (ScriptRunner::run: the script in a process group of its own, watched so
// that nothing it starts outlives the program) against the least the same exchange can cost: the
// same interpreter and script started by a bare QProcess and waited for in an event loop, with no
// group. Both answer "get X" with a shell script; the two are measured in interleaved rounds so
// load on the machine falls on both alike, first as the program starts, then with 400 MB resident
// in it (a program that forks a copy of itself pays for its size). Figures: the median exchange,
// the longest the calling thread is held in the start (the GUI thread, in the program), and their
// ratios. The thread's longest hold is the longest gap between the ticks of a 1 ms timer during the
// exchange.
//
// usage: bench_script [--rounds N] [--exchanges N] [--resident-mb N]

#include "scriptrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Figures
{
    std::vector<double> exchangeMs;
    double longestHoldMs = 0;
};

// Ticks every millisecond while it lives and keeps the longest time between two ticks (the
// first counted from its start), into the figures at its end.
class HoldWatch
{
public:
    explicit HoldWatch(Figures *figures) : m_figures(figures)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_last.start();
        m_timer.start(1);
    }
    ~HoldWatch()
    {
        tick();
        m_figures->longestHoldMs = std::max(m_figures->longestHoldMs, m_longestMs);
    }

private:
    void tick()
    {
        m_longestMs = std::max(m_longestMs, m_last.nsecsElapsed() / 1e6);
        m_last.restart();
    }

    Figures *m_figures;
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longestMs = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One exchange as the runner has it, without the group: start, close the input, wait in an event
// loop for the end, read the answer.
bool bareExchange(const QString &script, Figures *figures)
{
    QElapsedTimer whole;
    whole.start();
    HoldWatch hold(figures);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("/bin/sh"), {script, QStringLiteral("get X")},
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(30000))
        return false;
    process.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool answered = !process.readAllStandardOutput().trimmed().isEmpty();
    figures->exchangeMs.push_back(whole.nsecsElapsed() / 1e6);
    return answered;
}

bool runnerExchange(ScriptRunner &runner, const QString &script, Figures *figures)
{
    QElapsedTimer whole;
    whole.start();
    HoldWatch hold(figures);
    QByteArray answer;
    const bool answered = runner.run(script, "get X", &answer) && !answer.isEmpty();
    figures->exchangeMs.push_back(whole.nsecsElapsed() / 1e6);
    return answered;
}

void measure(const QString &script, int rounds, int exchanges, Figures *bare, Figures *grouped)
{
    ScriptRunner runner;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < exchanges; ++i) {
            if (!bareExchange(script, bare) || !runnerExchange(runner, script, grouped)) {
                std::fprintf(stderr, "an exchange failed\n");
                std::exit(1);
            }
        }
    }
}

void report(const char *what, const Figures &bare, const Figures &grouped)
{
    const double bareMs = median(bare.exchangeMs);
    const double groupedMs = median(grouped.exchangeMs);
    std::printf("%s: exchange %.2f ms in its own group, %.2f ms bare: ratio %.2f (goal <= 1.2)\n",
                what, groupedMs, bareMs, bareMs > 0 ? groupedMs / bareMs : 0);
    std::printf("%s: longest hold of the thread %.2f ms in its own group, %.2f ms bare\n", what,
                grouped.longestHoldMs, bare.longestHoldMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 10;
    int exchanges = 20;
    int residentMb = 400;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--exchanges"))
            exchanges = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--resident-mb"))
            residentMb = args.at(i + 1).toInt();
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    // the runner reads its interpreter from the settings file in the working directory
    QSettings(QStringLiteral("marovik.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("General/python_path"), QStringLiteral("/bin/sh"));
    const QString script = dir.filePath(QStringLiteral("answer.sh"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write("echo X:ok\n") < 0)
        return 1;
    file.close();

    Figures bare;
    Figures grouped;
    measure(script, rounds, exchanges, &bare, &grouped);
    report("as started", bare, grouped);

    // memory the program holds and has touched, as a long session with plots and logs does
    const size_t bytes = size_t(residentMb) << 20;
    std::unique_ptr<char[]> resident(new char[bytes]);
    std::memset(resident.get(), 1, bytes);
    Figures bareLarge;
    Figures groupedLarge;
    measure(script, rounds, exchanges, &bareLarge, &groupedLarge);
    char label[64];
    std::snprintf(label, sizeof label, "%d MB resident", residentMb);
    report(label, bareLarge, groupedLarge);
    return resident[bytes / 2] == 1 ? 0 : 1;
}
