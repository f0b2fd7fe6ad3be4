#pragma once

#include "applet.h"
#include "variable.h"

#include <QVector>

#include <functional>
#include <memory>

class QCustomPlot;

namespace CustomControls {
class HeldControls;
}

namespace Ui {
class Characteristic;
}

// The BEMF characterisation window: steps the board's NXT pulse frequency over a range, samples
// the chosen chip's BEMF status registers at every frequency through the chip's register panel,
// writes every sample to a CSV file and plots per frequency the maximum, minimum and mean of the
// signed BEMF values of each coil.
//
// The controller creates it once (characteristicApplet). The chip panels' "OpenChar" selects the
// chip through the variable Device and shows the window. A sweep runs from the event loop, one
// frequency step per timer event, so every click and request is taken between two steps; Reset,
// or the board going away (suspend), ends it before the next step.
class Characteristic : public Applet
{
    Q_OBJECT

public:
    explicit Characteristic(QWidget *parent = nullptr);
    ~Characteristic() override;

    // No functions: every name answers false.
    QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                 const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                 const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant()) override;
    // The settings never reach the board.
    bool accessParameter(int direction, const QString &name) override;
    // The sweep settings live here: an imported value is applied and has nothing to send.
    bool writeParameter(const QString &name) override;
    // Stops a running sweep at its next stop point.
    void suspend() override;
    // The board is about to be let go (Disconnect, the program's end, a power suspend): a sweep
    // under way ends now, its generator switched off while the board still takes commands; a link
    // already lost is sent nothing. False when a command waits for the board (this was asked for
    // from an event of its wait): the board is then being let go (ControlBoard::beginLettingGo),
    // the sweep ends as soon as that command is done, and the caller lets go of the board once
    // it is free.
    bool endSweepBeforeLettingGo();
    void resume() override;
    bool init() override;

    // The six graphs, their names, pens and legend (once the form is built), and the sample count
    // from PointsNum.
    void setupPlot();

    // Each starts a sweep, which then goes on from the event loop until isSweeping() turns false.
    void sweepK847();
    void sweepK844();
    void sweepK841();

    // The sweep's step count is refused beyond this many frequency steps.
    static constexpr qint64 MaxSteps = 1000000;

    bool isSweeping() const { return sweeping; }
    int samplesPerFrequencyCount() const { return samplesPerFrequency; }
    // Null until the form is built.
    QCustomPlot *plot() const;

    // The settling and sampling waits (100 ms and 10 ms). Tests and benchmarks put their own in;
    // an empty one returns to the thread sleep, which lets no events in.
    using Sleeper = std::function<void(int ms)>;
    static void setSleeper(Sleeper sleeper);

    Variable freqTest1;
    Variable freqTest2;
    Variable freqTestStep;
    Variable pointsNum;
    Variable device;

signals:
    // The sweep has ended, run through or stopped.
    void signal_sweepEnded();

private slots:
    void on_pushButton_reset_clicked();
    void on_lineEdit_NXTfreq_3_editingFinished();
    void on_lineEdit_NXTfreq_2_editingFinished();
    void on_comboBox_6_currentIndexChanged(int index);
    void on_pushButton_launch_clicked();
    void on_comboBox_device_currentIndexChanged(int index);

private:
    struct Chip;
    struct Range;
    struct Run;
    void sweep(const Chip &chip);
    // One frequency step of the running sweep; the next is asked for from the event loop.
    void sweepStep();
    // Times the run's next step, when it runs from the event loop: unless the run has ended (or
    // another has begun) meanwhile.
    std::function<void()> nextStepOf(const std::shared_ptr<Run> &run);
    // Ends the running sweep: the rows in place, the generator off, the form as before it.
    void endSweep(bool stopped);
    // The form once the sweep's operation has ended, and what the user is told of it.
    void sweepEnded(Run &run, bool stopped, bool written);
    bool checkRange(const Chip &chip, Range *range);
    void setSweeping(bool on);
    // The start or end field was left: an end below the start takes the other field's number.
    void rangeEdited(bool endEdited);
    // Writes a field's corrected number into its variable and shows it in the field.
    void correctField(Variable &variable, double value);
    // Applies, with their checks, the fields whose typed text has not been applied yet, and has
    // the fields that hold a refused text show the value in use again.
    void applyFieldsBeingEdited();

    int samplesPerFrequency = 21;
    bool stopRequested = false;
    bool sweeping = false;
    // the sweep under way; a step holds it too, so that a window closed from an event of the
    // step's reads leaves the step something to finish
    std::shared_ptr<Run> m_run;
    void buildForm() override;
    // The plot set up as a board connection set it up, on a form built after that.
    void formReady() override;
    void setupGraphs();

    // "Launch": it reaches the board, with an operation of many commands
    QList<QWidget *> launchButton() const;

    Ui::Characteristic *ui = nullptr;
    CustomControls::HeldControls *m_held = nullptr;
    // a connection set the plot up: a form built later shows it so
    bool plotSetUp = false;
};

// The one characterisation applet, set by the controller.
extern Characteristic *characteristicApplet;
