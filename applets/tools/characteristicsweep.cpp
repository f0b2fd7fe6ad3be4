// The BEMF sweep: one procedure for every chip, told by the chip's description below.
#include "characteristic.h"

#include "appletshell.h"
#include "boardoperation.h"
#include "controlboard.h"
#include "lineedit.h"
#include "logtype.h"
#include "numberconvert.h"
#include "numbertext.h"
#include "peerapplets.h"
#include "progresspacer.h"
#include "prompter.h"
#include "register.h"
#include "sweepresultfile.h"
#include "toolslog.h"
#include "ui_characteristic.h"
#include "userturn.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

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

// The whole hertz the board is told at step k, from the first frequency and the step as their
// fields show them: a first frequency that shows as 1500 starts at 1500, not 1499. The range
// checked keeps every step within an int.
qint64 toldHz(double first, double step, qint64 k)
{
    int whole = 0;
    CustomControls::toShownInt(first + double(k) * step, &whole);
    return whole;
}

// The graph shows the points 0 .. last of the lists, as if handed them all; only the new ones are
// added, so a long sweep does not copy every point at every step.
void showPoints(QCPGraph *graph, int &shown, const QVector<double> &keys,
                const QVector<double> &values)
{
    for (; shown < keys.size(); ++shown)
        graph->addData(keys.at(shown), values.at(shown));
}

// The board the sweep started on takes nothing more: the user disconnected it or closed the
// program, or the link lost it. What failed since failed for that, and the link has said so.
bool linkLost()
{
    const ControlBoard *board = AppletShell::instance()->board();
    return !board || !board->isConnected() || board->isDisconnecting() ||
            board->operationLostLink();
}

// The board has gone, or is being let go (a Disconnect came during a command's wait): nothing
// but the generator's stop is tried from here.
bool boardGone()
{
    return linkLost() || AppletShell::instance()->board()->isLettingGo();
}

// The board's generator off through the chip's panel, as the panel's "MCU" switch turns it off.
// A connected board that does not take it leaves the switch and NXTPulse on, and the user must
// know the pulses may go on: one line, from the sweep's window while it is there.
void stopGenerator(const QPointer<Applet> &panel, Variable *pulse, const QPointer<Applet> &sweeper,
                   const QString &name)
{
    if (!panel)
        return;
    *pulse = 0;
    // the command lets events in: the panel may have gone with the program
    if (!panel || pulse->value() == 0)
        return;
    Applet *teller = sweeper ? sweeper.data() : panel.data();
    emit teller->signal_log(LogType::Error,
                            Characteristic::tr("%1: the board did not take \"set PWM0STOP\"; the "
                                               "pulse generator may still run")
                                    .arg(name));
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
    // judged and swept as the fields show them: a last frequency that shows as 1500 is not
    // below a first one of 1500
    const double first = shownNumber(freqTest1.value());
    const double last = shownNumber(freqTest2.value());
    const double step = shownNumber(freqTestStep.value());
    // the user's settings stopped the Launch: an error, so the line is there with Log clear
    auto refuse = [this, &chip](const QString &why) {
        emit signal_log(LogType::Error,
                        tr("%1 sweep not started: %2").arg(QLatin1String(chip.name), why));
        return false;
    };
    // the numbers as the fields show them
    const auto hz = [](double value) { return CustomControls::LineEdit::numberText(value); };
    if (!isFrequency(first) || !isFrequency(last))
        return refuse(tr("the frequencies %1 and %2 Hz must lie within %3 to %4 Hz")
                              .arg(hz(first), hz(last))
                              .arg(qint64(IntMin))
                              .arg(qint64(IntMax)));
    if (std::isnan(step) || std::isinf(step))
        return refuse(tr("the step %1 Hz is no number").arg(hz(step)));
    if (last < first)
        return refuse(tr("the last frequency %1 Hz lies below the first %2 Hz")
                              .arg(hz(last), hz(first)));
    // A step of 0 or less makes one frequency step. The count is taken as shown, as every number
    // the board is told: 1000 to 1033 in steps of 1.1 comes out as 29.999999999999996 steps,
    // shown as 30, and reaches 1033.
    const double steps = step > 0 ? std::trunc(shownNumber((last - first) / step)) + 1 : 1;
    if (steps > double(MaxSteps))
        return refuse(tr("%1 to %2 Hz in steps of %3 Hz makes more than %4 frequency steps")
                              .arg(hz(first), hz(last), hz(step))
                              .arg(MaxSteps));
    range->first = first;
    range->last = last;
    range->step = step > 0 ? step : 0;
    range->lastStep = qint64(steps) - 1;
    return true;
}

// The sweep under way: what it works through, the file, and what it has measured so far.
struct Characteristic::Run
{
    explicit Run(QProgressBar *bar) : progress(bar) { next.setSingleShot(true); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
    // a window that goes mid-sweep leaves its rows in place and the generator off
    ~Run()
    {
        if (!finished) {
            commit();
            close(nullptr, {});
        }
    }

    // Stores the register's part of the answer only when the read succeeded: a failed read has
    // logged itself, and its sample is left out.
    bool readInto(const char *name)
    {
        if (!panel)
            return false;
        const Binding *bound = panel->binding(QLatin1String(name));
        const int address =
                bound && bound->reg ? bound->reg->attribute(QStringLiteral("addr")).toInt() : 0;
        unsigned int answer = 0;
        if (!read(address, &answer) || !panel)
            return false;
        panel->set(QLatin1String(name) + QStringLiteral("[]"), answer & chip->dataMask);
        return true;
    }
    QVariant field(const char *name) const { return panel->get(QLatin1String(name)); }
    QString column(const char *name) const
    {
        return name ? QString::number(field(name).toUInt()) : QStringLiteral("x");
    }

    // No further step; the file in place, once. False when the rows could not be saved.
    bool commit()
    {
        if (finished)
            return written;
        finished = true;
        next.stop();
        written = file && file->commit();
        return written;
    }
    // The sweep's operation ends with the generator off, once the board is free: at once as a
    // sweep ends between its steps. then runs once the operation has ended.
    void close(Applet *sweeper, std::function<void()> then)
    {
        // a sweep stopped before it started the generator leaves it as the user had it
        BoardOperation::finish(
                std::move(operation),
                [panel = generatorOn ? panel : QPointer<Applet>(), pulse = pulse,
                 sweeper = QPointer<Applet>(sweeper), name = name] {
                    stopGenerator(panel, pulse, sweeper, name);
                },
                std::move(then));
    }

    const Chip *chip = nullptr;
    Range range;
    QString name;
    QString fileName;
    QPointer<Applet> panel;
    PeerApplets::ReadRegister read;
    Variable *frequency = nullptr;
    Variable *pulse = nullptr;
    std::unique_ptr<BoardOperation> operation;
    std::unique_ptr<SweepResultFile> file;
    CustomControls::ProgressPacer progress;
    QTimer next;
    qint64 step = 0;
    qint64 perStep = 0;
    qint64 total = 0;
    // samples whose reads were tried, and those of them that failed
    qint64 samplesTried = 0;
    qint64 samplesMissed = 0;
    // the lists grow with the steps measured, not with the most a sweep may have
    QVector<double> keys, xMax, xMin, xMean, yMax, yMin, yMean;
    // how many points of the lists each graph shows
    int shown[6] = {};
    double yFloor = 0;
    QElapsedTimer sinceReplot;
    bool finished = false;
    bool written = false;
    // the sweep has switched the generator on: its end switches it off
    bool generatorOn = false;
};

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
        emit signal_log(LogType::Error,
                        tr("%1 sweep not started: there is no %1 panel to read the chip through")
                                .arg(QLatin1String(chip.name)));
        return;
    }
    // Without a board every read fails: the file would hold the header and the log a flood. The
    // sweep is one operation on the board, refused while another runs (a burst would refuse its
    // reads, or send its commands between them), and while a command waits for the board (it was
    // asked for from an event of that wait, which would refuse every command of the sweep). All
    // are looked at again once the file is chosen: the dialog lets events in.
    const QString name = tr("%1 sweep").arg(QLatin1String(chip.name));
    const auto startable = [this, &chip, &name] {
        ControlBoard *link = AppletShell::instance()->board();
        if (!link || !link->isConnected()) {
            emit signal_log(LogType::Error,
                            tr("%1 sweep not started: no board is connected")
                                    .arg(QLatin1String(chip.name)));
            return false;
        }
        // the board's refusals name what runs, or the command that waits
        return !link->refuseWhileOperation(name) && !link->refuseWhileBusy(name);
    };
    if (!startable())
        return;

    const QString fileName = Prompter::instance()->saveFileName(
            tr("Save results"), QStringLiteral("filename.csv"), tr("CSV files (*.csv)"));
    stopRequested = false;
    // the dialog lets events in: the panel may have gone meanwhile
    if (fileName.isEmpty() || !panel || !startable() || m_run)
        return;
    // Single requests (a register read, a pipe get) still run between the steps; a burst or
    // another operation asked for meanwhile is refused.
    auto operation = std::make_unique<BoardOperation>(AppletShell::instance()->board(),
                                                      tr("a BEMF sweep runs"), name,
                                                      BoardOperation::LetsRequestsThrough);
    if (operation->isRefused())
        return;
    auto file = std::make_unique<SweepResultFile>(fileName);
    if (!file->open()) {
        emit signal_log(LogType::Error,
                        tr("%1 sweep not started: cannot write %2: %3")
                                .arg(QLatin1String(chip.name), fileName, file->errorString()));
        return;
    }
    file->stream() << "BemfGain;NXT Freq;CNT;Sp;BemfCoil;Bemf;Bemfs;\n";
    file->flush();

    // the sweep draws into the plot and shows its progress on the form
    ensureForm();
    const auto run = std::make_shared<Run>(ui->progressBar);
    run->chip = &chip;
    run->range = range;
    run->name = name;
    run->fileName = fileName;
    run->panel = panel;
    run->read = read;
    run->frequency = frequency;
    run->pulse = pulse;
    run->operation = std::move(operation);
    run->file = std::move(file);
    connect(&run->next, &QTimer::timeout, this, &Characteristic::sweepStep);
    m_run = run;

    QPointer<Characteristic> self(this);
    if (chip.startRegister)
        run->readInto(chip.startRegister);
    // the read lets events in: the window or the panel may have gone meanwhile, or the board
    // with the user's Disconnect
    if (!self)
        return;
    if (!panel || stopRequested) {
        endSweep(true);
        return;
    }

    QCustomPlot *plot = ui->plotCH1;
    // the plot's set-up takes the points per frequency chosen last
    setupPlot();
    // the curves of an earlier sweep go, those this one does not draw too (a KDM20841 sweep
    // draws no coil Y)
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->data()->clear();
    run->perStep = samplesPerFrequency - 1;
    run->total = (range.lastStep + 1) * run->perStep;
    plot->yAxis->setRange(0, PlotTop);
    // the axis spans the whole hertz the board is told, first to last (one either side of a
    // single frequency, for an axis has no width of 0)
    const double firstTold = double(toldHz(range.first, range.step, 0));
    const double lastTold = double(toldHz(range.first, range.step, range.lastStep));
    const double widen = lastTold == firstTold ? 1 : 0;
    plot->xAxis->setRange(firstTold - widen, lastTold + widen);
    plot->replot();

    *pulse = 1;
    run->generatorOn = true;
    if (!self)
        return;
    setSweeping(true);
    run->sinceReplot.start();
    run->next.start(0);
}

void Characteristic::sweepStep()
{
    // held by this step: a window closed from an event of its reads leaves the run to end here
    const std::shared_ptr<Run> run = m_run;
    if (!run)
        return;
    ControlBoard *board = AppletShell::instance()->board();
    // A timer event that came inside another command's wait for the board (a click's, a pipe
    // request's): the step's commands, or the generator's stop at the end, would be refused. It
    // goes once that wait is over, ahead of the pipe requests that wait, and from the event loop
    // as the next step does (posted, then timed).
    if (board && board->isBusy()) {
        run->operation->awaitTurn(this, nextStepOf(run));
        return;
    }
    run->operation->takeTurn();
    if (!run->panel || stopRequested) {
        endSweep(true);
        return;
    }
    QPointer<Characteristic> self(this);
    const Chip &chip = *run->chip;
    const qint64 k = run->step;

    // the board takes whole hertz: the panel, the file and the plot show what it was told
    const qint64 told = toldHz(run->range.first, run->range.step, k);
    *run->frequency = double(told);
    const QByteArray command = "set PWM0FREQ=" + QByteArray::number(told);
    bool taken = false;
    // what the board answered in place of PWM0FREQ:ok, for the one line that tells the stop
    QString answered;
    if (board) {
        const ControlBoard::FailureMark mark = board->failureMark();
        QByteArray reply;
        taken = board->transfer(command, &reply) &&
                board->takeSetReply(command, reply, &answered) && !board->failedSince(mark);
    }
    qCDebug(lcTools).noquote() << "Sets NXT pulse frequency to"
                               << '"' + QString::fromLatin1(command) + '"';
    if (!self)
        return;
    // a board the user disconnected (or the program closed) stops the sweep quietly, without a
    // further command
    if (!run->panel || boardGone()) {
        endSweep(true);
        return;
    }
    if (!taken) {
        // nothing is recorded at a frequency the board was not seen to take
        QString line = tr("%1 stopped at %2 Hz: the board did not take \"%3\"")
                               .arg(run->name)
                               .arg(told)
                               .arg(QString::fromLatin1(command));
        if (!answered.isEmpty())
            line += tr(": it answered %1").arg(answered.toHtmlEscaped());
        emit signal_log(LogType::Error, line);
        endSweep(true);
        return;
    }
    sleepFor(SettleMs);

    QTextStream &out = run->file->stream();
    const double frequency = double(told);
    QVector<double> xSamples, ySamples;
    qint64 samplesRead = 0;
    bool gone = false;
    for (qint64 n = 1; n <= run->perStep; ++n) {
        // the last read let the user's Disconnect in: the board is let go once the generator is off
        if (boardGone()) {
            gone = true;
            break;
        }
        sleepFor(SampleMs);
        bool complete = run->readInto(chip.sampleRegisters[0]);
        if (complete && chip.sampleRegisters[1])
            complete = run->readInto(chip.sampleRegisters[1]);
        // the reads let events in: the panel may have gone with the program, or the board with
        // the user's Disconnect; no sample is tried from there on
        if (!self)
            return;
        gone = !run->panel || (!complete && boardGone());
        if (gone)
            break;
        ++run->samplesTried;
        if (complete) {
            ++samplesRead;
            out << run->column(chip.gain) << ';' << frequency << ';' << n << ';'
                << run->column(chip.speed) << ';' << run->column(chip.coil) << ';'
                << run->column(chip.bemf) << ';' << run->column(chip.polarity) << ";\n";
            const int coil = chip.coil ? int(run->field(chip.coil).toUInt()) : 0;
            const bool reversed = run->field(chip.polarity).toUInt() != 0;
            const double value = run->field(chip.bemf).toDouble();
            (coil != 0 ? ySamples : xSamples).append(reversed ? -value : value);
        } else {
            ++run->samplesMissed;
        }
        run->progress.setValue(int(100 * (n + run->perStep * k) / run->total));
    }
    // a sweep that dies from here on keeps this step's rows
    run->file->flush();
    if (gone) {
        endSweep(true);
        return;
    }
    if (samplesRead == 0 && run->perStep > 0) {
        emit signal_log(LogType::Error,
                        tr("%1 stopped at %2 Hz: no sample could be read from the chip")
                                .arg(run->name)
                                .arg(told));
        endSweep(true);
        return;
    }

    const Statistics x = Statistics::of(xSamples);
    const Statistics y = Statistics::of(ySamples);
    run->keys.append(frequency);
    run->xMax.append(x.max);
    run->xMin.append(x.min);
    run->xMean.append(x.mean);
    run->yMax.append(y.max);
    run->yMin.append(y.min);
    run->yMean.append(y.mean);
    run->yFloor = std::min({run->yFloor, x.min, y.min});
    QCustomPlot *plot = ui->plotCH1;
    plot->yAxis->setRange(run->yFloor, PlotTop);

    const bool all = chip.graphs == Chip::Graphs::All;
    int *shown = run->shown;
    showPoints(plot->graph(0), shown[0], run->keys, run->xMax);
    showPoints(plot->graph(1), shown[1], run->keys, run->xMin);
    if (all || chip.graphs == Chip::Graphs::XOnly || !xSamples.isEmpty())
        showPoints(plot->graph(2), shown[2], run->keys, run->xMean);
    if (chip.graphs != Chip::Graphs::XOnly) {
        showPoints(plot->graph(3), shown[3], run->keys, run->yMax);
        showPoints(plot->graph(4), shown[4], run->keys, run->yMin);
        if (all || !ySamples.isEmpty())
            showPoints(plot->graph(5), shown[5], run->keys, run->yMean);
    }
    if (run->sinceReplot.elapsed() >= ReplotIntervalMs) {
        plot->replot();
        run->sinceReplot.restart();
    }

    if (stopRequested) {
        endSweep(true);
        return;
    }
    if (k == run->range.lastStep) {
        endSweep(false);
        return;
    }
    ++run->step;
    // The step's waits for the board left the user's input out: the next step is timed once a
    // round of the event loop has taken the clicks and keys that came during this one. A step
    // begun at once would hold them back again, and so would the next.
    UserTurn::instance()->afterInputRound(this, nextStepOf(run));
}

bool Characteristic::endSweepBeforeLettingGo()
{
    if (!m_run)
        return true;
    stopRequested = true;
    // a lost link takes nothing: the sweep ends at its next step, as after any lost link
    ControlBoard *board = AppletShell::instance()->board();
    if (linkLost())
        return true;
    if (board->isBusy()) {
        board->beginLettingGo();
        return false;
    }
    endSweep(true);
    return true;
}

std::function<void()> Characteristic::nextStepOf(const std::shared_ptr<Run> &run)
{
    return [this, posted = std::weak_ptr<Run>(run)] {
        const std::shared_ptr<Run> same = posted.lock();
        if (same && same == m_run)
            same->next.start(0);
    };
}

void Characteristic::endSweep(bool stopped)
{
    const std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    if (!run)
        return;
    // the rows taken go into place also when the program closes meanwhile
    const bool written = run->commit();
    // The generator goes off, then the form shows the sweep ended: at once, as a sweep ends
    // between its steps, with the board free. Its operation has ended by then, so an operation
    // started from signal_sweepEnded is not refused.
    QPointer<Characteristic> self(this);
    run->close(this, [self, run, stopped, written] {
        if (self)
            self->sweepEnded(*run, stopped, written);
    });
}

void Characteristic::sweepEnded(Run &run, bool stopped, bool written)
{
    ui->plotCH1->replot();
    if (stopped)
        run.progress.show(0);
    else
        run.progress.finish();
    setSweeping(false);
    if (run.samplesMissed > 0)
        emit signal_log(LogType::Warning,
                        tr("%1: %2 of %3 samples could not be read")
                                .arg(run.name)
                                .arg(run.samplesMissed)
                                .arg(run.samplesTried));
    if (!written) {
        const QString kept = QFile::exists(run.file->partName())
                ? tr("; the rows taken are in %1").arg(run.file->partName())
                : QString();
        emit signal_log(LogType::Error,
                        tr("%1 results not saved to %2: %3%4")
                                .arg(run.name, run.fileName, run.file->errorString(), kept));
    }
    emit signal_sweepEnded();
}
