// The BEMF sweep: one procedure for every chip, told by the chip's description below.
#include "characteristic.h"

#include "appletshell.h"
#include "boardoperation.h"
#include "controlboard.h"
#include "logtype.h"
#include "numberconvert.h"
#include "peerapplets.h"
#include "progresspacer.h"
#include "prompter.h"
#include "register.h"
#include "sweepresultfile.h"
#include "toolslog.h"
#include "ui_characteristic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextStream>
#include <QThread>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

// What a sweep reads of one chip, and how it shows it.
struct Characteristic::Chip
{
    // Which graphs a frequency step writes.
    enum class Graphs {
        // X and Y maximum and minimum always, each coil's mean only when it had samples
        MeansWhenSampled,
        All,
        // the chip tells no coil: every sample is X, graphs 3 to 5 are left alone
        XOnly,
    };

    const char *name;
    const char *debugLabel;
    const char *panel;
    // read once after the header; null for none
    const char *startRegister;
    // read for every sample, in this order; the second may be null
    const char *sampleRegisters[2];
    // the part of the chip's answer the register holds
    unsigned int dataMask;
    // columns; a null field writes "x"
    const char *gain;
    const char *speed;
    const char *coil; // null: every sample is coil X
    const char *bemf;
    const char *polarity;
    Graphs graphs;
};

// The settings of one sweep, taken when it starts.
struct Characteristic::Range
{
    double first = 0;
    double last = 0;
    double step = 0;
    qint64 lastStep = 0; // the sweep has lastStep + 1 frequency steps
};

namespace {

Characteristic::Sleeper &installedSleeper()
{
    static Characteristic::Sleeper sleeper;
    return sleeper;
}

void sleepFor(int ms)
{
    // a plain sleep: the waits let no events in
    if (installedSleeper())
        installedSleeper()(ms);
    else
        QThread::msleep(ulong(ms));
}

constexpr double IntMax = double(std::numeric_limits<int>::max());
constexpr double IntMin = double(std::numeric_limits<int>::min());
constexpr int SettleMs = 100;
constexpr int SampleMs = 10;
constexpr double PlotTop = 32;
// Long sweeps of short steps would spend their time drawing; a step of a real chip takes more
// than 300 ms, so it is drawn at every step.
constexpr qint64 ReplotIntervalMs = 50;

bool isFrequency(double hz)
{
    return std::isfinite(hz) && hz >= IntMin && hz <= IntMax;
}

// The graph shows the points 0 .. last of the lists, as if handed them all; only the new ones are
// added, so a long sweep does not copy every point at every step.
void showPoints(QCPGraph *graph, int &shown, const QVector<double> &keys,
                const QVector<double> &values)
{
    if (shown < 0) {
        graph->data()->clear();
        shown = 0;
    }
    for (; shown < keys.size(); ++shown)
        graph->addData(keys.at(shown), values.at(shown));
}

struct Statistics
{
    double max = 0;
    double min = 0;
    double mean = 0;

    static Statistics of(const QVector<double> &samples)
    {
        Statistics result;
        if (samples.isEmpty())
            return result;
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        double sum = 0;
        for (double sample : samples)
            sum += sample;
        result.max = *high;
        result.min = *low;
        result.mean = sum / samples.size();
        return result;
    }
};

} // namespace

void Characteristic::setSleeper(Sleeper sleeper)
{
    installedSleeper() = std::move(sleeper);
}

void Characteristic::sweepK847()
{
    static const Chip chip = {"KDM20847",
                              "847 char ",
                              "SpiK847",
                              "REG03K847",
                              {"REG09K847", "REG0AK847"},
                              0x3FF,
                              "REG03K847[BemfGain]",
                              "REG0AK847[Sp]",
                              "REG09K847[BemfCoil]",
                              "REG09K847[Bemf]",
                              "REG09K847[Bemfs]",
                              Chip::Graphs::MeansWhenSampled};
    sweep(chip);
}

void Characteristic::sweepK844()
{
    static const Chip chip = {"KDM20844",
                              "844 char ",
                              "SpiK844",
                              "REG07K844",
                              {"REG0BK844", "REG0CK844"},
                              0xFF,
                              "REG07K844[BemfGain]",
                              "REG0CK844[Sp]",
                              "REG0BK844[BemfCoil]",
                              "REG0BK844[Bemf]",
                              "REG0BK844[Bemfs]",
                              Chip::Graphs::All};
    sweep(chip);
}

void Characteristic::sweepK841()
{
    static const Chip chip = {"KDM20841",
                              "841 char",
                              "SpiK841",
                              nullptr,
                              {"REG07K841", nullptr},
                              0x3FF,
                              nullptr,
                              nullptr,
                              nullptr,
                              "REG07K841[Bemf]",
                              "REG07K841[Bemfs]",
                              Chip::Graphs::XOnly};
    sweep(chip);
}

bool Characteristic::checkRange(const Chip &chip, Range *range)
{
    const double first = freqTest1.value();
    const double last = freqTest2.value();
    const double step = freqTestStep.value();
    // the user's settings stopped the Launch: an error, so the line is there with Log clear
    auto refuse = [this, &chip](const QString &why) {
        emit signal_log(LogType::Error,
                        tr("%1 sweep not started: %2").arg(QLatin1String(chip.name), why));
        return false;
    };
    if (!isFrequency(first) || !isFrequency(last))
        return refuse(tr("the frequencies %1 and %2 Hz must lie within %3 to %4 Hz")
                              .arg(first)
                              .arg(last)
                              .arg(qint64(IntMin))
                              .arg(qint64(IntMax)));
    if (std::isnan(step) || std::isinf(step))
        return refuse(tr("the step %1 Hz is no number").arg(step));
    if (last < first)
        return refuse(
                tr("the last frequency %1 Hz lies below the first %2 Hz").arg(last).arg(first));
    // a step of 0 or less makes one frequency step
    const double steps = step > 0 ? std::trunc((last - first) / step) + 1 : 1;
    if (steps > double(MaxSteps))
        return refuse(tr("%1 to %2 Hz in steps of %3 Hz makes more than %4 frequency steps")
                              .arg(first)
                              .arg(last)
                              .arg(step)
                              .arg(MaxSteps));
    range->first = first;
    range->last = last;
    range->step = step > 0 ? step : 0;
    range->lastStep = qint64(steps) - 1;
    return true;
}

void Characteristic::sweep(const Chip &chip)
{
    qCDebug(lcTools).noquote() << QLatin1String(chip.debugLabel);
    Range range;
    if (!checkRange(chip, &range))
        return;

    QPointer<Applet> panel = PeerApplets::find(QLatin1String(chip.panel));
    const PeerApplets::ReadRegister read = PeerApplets::registerRead(panel);
    Variable *frequency =
            PeerApplets::variable(QLatin1String(chip.panel), QStringLiteral("NXTFreqVal"));
    Variable *pulse = PeerApplets::variable(QLatin1String(chip.panel), QStringLiteral("NXTPulse"));
    if (!panel || !read || !frequency || !pulse) {
        emit signal_log(LogType::Failure,
                        tr("%1 sweep not started: there is no %1 panel to read the chip through")
                                .arg(QLatin1String(chip.name)));
        return;
    }
    // Without a board every read fails: the file would hold the header and the log a flood. The
    // sweep is one operation on the board, refused while another runs (a burst would refuse its
    // reads, or send its commands between them). Both are looked at again once the file is
    // chosen: the dialog lets events in.
    const QString name = tr("%1 sweep").arg(QLatin1String(chip.name));
    const auto connected = [this, &chip] {
        ControlBoard *link = AppletShell::instance()->board();
        if (link && link->isConnected())
            return true;
        emit signal_log(
                LogType::Failure,
                tr("%1 sweep not started: no board is connected").arg(QLatin1String(chip.name)));
        return false;
    };
    if (!connected() || AppletShell::instance()->board()->refuseWhileOperation(name))
        return;
    auto address = [&panel](const char *name) {
        const Binding *bound = panel->binding(QLatin1String(name));
        return bound && bound->reg ? bound->reg->attribute(QStringLiteral("addr")).toInt() : 0;
    };
    // Stores the register's part of the answer only when the read succeeded: a failed read has
    // logged itself, and its sample is left out.
    auto readInto = [&](const char *name) {
        unsigned int answer = 0;
        if (!read(address(name), &answer))
            return false;
        panel->set(QLatin1String(name) + QStringLiteral("[]"), answer & chip.dataMask);
        return true;
    };
    auto field = [&panel](const char *name) { return panel->get(QLatin1String(name)); };
    auto column = [&field](const char *name) {
        return name ? QString::number(field(name).toUInt()) : QStringLiteral("x");
    };

    const QString fileName = Prompter::instance()->saveFileName(
            tr("Save results"), QStringLiteral("filename.csv"), tr("CSV files (*.csv)"));
    stopRequested = false;
    if (fileName.isEmpty() || !connected())
        return;
    // Single requests (a register read, a pipe get) still run between the steps; a burst or
    // another operation asked for meanwhile is refused.
    const BoardOperation operation(AppletShell::instance()->board(), tr("a BEMF sweep runs"), name,
                                   BoardOperation::LetsRequestsThrough);
    if (operation.isRefused())
        return;
    SweepResultFile file(fileName);
    if (!file.open()) {
        emit signal_log(LogType::Failure,
                        tr("%1 sweep not started: cannot write %2: %3")
                                .arg(QLatin1String(chip.name), fileName, file.errorString()));
        return;
    }
    QTextStream &out = file.stream();
    out << "BemfGain;NXT Freq;CNT;Sp;BemfCoil;Bemf;Bemfs;\n";
    file.flush();

    if (chip.startRegister)
        readInto(chip.startRegister);

    // the sweep draws into the plot and shows its progress on the form
    ensureForm();
    QCustomPlot *plot = ui->plotCH1;
    setupPlot();
    plot->yAxis->setRange(0, PlotTop);
    plot->xAxis->setRange(range.first, range.last);
    plot->replot();

    QPointer<Characteristic> self(this);
    *pulse = 1;
    setSweeping(true);
    CustomControls::ProgressPacer progress(ui->progressBar);

    const int samples = samplesPerFrequency;
    const qint64 perStep = samples - 1;
    const qint64 total = (range.lastStep + 1) * perStep;
    // the lists grow with the steps measured, not with the most a sweep may have
    QVector<double> keys, xMax, xMin, xMean, yMax, yMin, yMean;
    QVector<double> xSamples, ySamples;
    int shown[6] = {-1, -1, -1, -1, -1, -1};
    double yFloor = 0;
    QElapsedTimer sinceReplot;
    sinceReplot.start();
    bool stopped = false;

    for (qint64 k = 0;; ++k) {
        QCoreApplication::processEvents();
        if (!self || !panel || stopRequested) {
            stopped = true;
            break;
        }
        *frequency = range.first + double(k) * range.step;
        const QByteArray command =
                "set PWM0FREQ=" + QByteArray::number(CustomControls::toInt64(frequency->value()));
        if (ControlBoard *board = AppletShell::instance()->board())
            board->transfer(command);
        qCDebug(lcTools).noquote()
                << "Sets NXT pulse frequency to" << '"' + QString::fromLatin1(command) + '"';
        if (!self || !panel) {
            stopped = true;
            break;
        }
        sleepFor(SettleMs);

        for (qint64 n = 1; n <= perStep; ++n) {
            sleepFor(SampleMs);
            bool complete = readInto(chip.sampleRegisters[0]);
            if (complete && chip.sampleRegisters[1])
                complete = readInto(chip.sampleRegisters[1]);
            // the reads let events in: the panel may have gone with the program
            if (!self || !panel)
                break;
            if (complete) {
                out << column(chip.gain) << ';' << frequency->value() << ';' << n << ';'
                    << column(chip.speed) << ';' << column(chip.coil) << ';' << column(chip.bemf)
                    << ';' << column(chip.polarity) << ";\n";
                const int coil = chip.coil ? int(field(chip.coil).toUInt()) : 0;
                const bool reversed = field(chip.polarity).toUInt() != 0;
                const double value = field(chip.bemf).toDouble();
                (coil != 0 ? ySamples : xSamples).append(reversed ? -value : value);
            }
            progress.setValue(int(100 * (n + perStep * k) / total));
        }
        // a sweep that dies from here on keeps this step's rows
        file.flush();
        if (!self || !panel) {
            stopped = true;
            break;
        }

        const Statistics x = Statistics::of(xSamples);
        const Statistics y = Statistics::of(ySamples);
        keys.append(frequency->value());
        xMax.append(x.max);
        xMin.append(x.min);
        xMean.append(x.mean);
        yMax.append(y.max);
        yMin.append(y.min);
        yMean.append(y.mean);
        yFloor = std::min({yFloor, x.min, y.min});
        plot->yAxis->setRange(yFloor, PlotTop);

        const bool all = chip.graphs == Chip::Graphs::All;
        showPoints(plot->graph(0), shown[0], keys, xMax);
        showPoints(plot->graph(1), shown[1], keys, xMin);
        if (all || chip.graphs == Chip::Graphs::XOnly || !xSamples.isEmpty())
            showPoints(plot->graph(2), shown[2], keys, xMean);
        if (chip.graphs != Chip::Graphs::XOnly) {
            showPoints(plot->graph(3), shown[3], keys, yMax);
            showPoints(plot->graph(4), shown[4], keys, yMin);
            if (all || !ySamples.isEmpty())
                showPoints(plot->graph(5), shown[5], keys, yMean);
        }
        if (sinceReplot.elapsed() >= ReplotIntervalMs) {
            plot->replot();
            sinceReplot.restart();
        }
        xSamples.clear();
        ySamples.clear();

        QCoreApplication::processEvents();
        if (!self || !panel || stopRequested) {
            stopped = true;
            break;
        }
        if (k == range.lastStep)
            break;
    }

    if (panel)
        *pulse = 0;
    // the rows taken go into place also when the program closes mid-sweep
    const bool written = file.commit();
    if (!self)
        return;
    plot->replot();
    if (stopped)
        progress.show(0);
    else
        progress.finish();
    setSweeping(false);
    if (!written) {
        const QString kept = QFile::exists(file.partName())
                ? tr("; the rows taken are in %1").arg(file.partName())
                : QString();
        emit signal_log(LogType::Failure,
                        tr("%1 sweep results not saved to %2: %3%4")
                                .arg(QLatin1String(chip.name), fileName, file.errorString(), kept));
    }
}
