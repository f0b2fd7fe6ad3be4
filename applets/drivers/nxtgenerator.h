#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class Applet;
class QLabel;
class QWidget;
class Variable;

// The style sheets of the signal pictures beside a panel's NXT, DIR and ERRB lines.
namespace SignalPicture {
QString low();
QString high();
QString pwm();
QString external();
QString burst();
// high() or low().
QString level(bool high);
} // namespace SignalPicture

// The board's NXT pulse generator as a driver panel drives it: the "MCU" and "External generator"
// switches with the widgets they grey out, the frequency edit's limits, the frequency command and
// the burst. One per panel; the widgets belong to the panel's form.
//
// A frequency below 1 Hz is never sent: the board takes whole hertz from 1 up. A burst is refused,
// with a failure in the log and nothing sent, when its frequency is below 1 Hz or no int holds it,
// or its pulse count is not a finite number of at least one that an int holds. Every burst within
// the panel's edits goes out and is waited for whole, however long (10000000 pulses at 1 Hz take
// 115 days). While it runs the window takes clicks and keys, so the user can disconnect or close
// the program, either of which ends the wait. Nothing else reaches the board in the middle of the
// pulses: the board is held, so other windows' commands are refused and pipe requests wait for the
// end, and the panel's generator widgets and its other controls that reach the board are off. A
// second burst meanwhile, from any panel, is refused.
class NxtGenerator
{
public:
    struct Widgets
    {
        QWidget *mcuBox = nullptr;      // "MCU", bound to NXTPulse
        QWidget *externalBox = nullptr; // "External generator"
        QLabel *indicator = nullptr;    // the picture on the NXT line
        // The frequency edit, "Set Freq" and "[Hz]": off while the external generator drives.
        QList<QWidget *> frequencyWidgets;
        // The burst edit, "Send burst" and "pulses": off while either generator drives.
        QList<QWidget *> burstWidgets;
    };

    // The frequency edit's limits; the board takes no frequency below the lower one.
    static constexpr int MinFrequencyHz = 1;
    static constexpr int MaxFrequencyHz = 32000;

    // nxtPulse, frequency and pulses: the panel's NXTPulse, NXTFreqVal and BurstVal.
    NxtGenerator(Applet *panel, Variable *nxtPulse, Variable *frequency, Variable *pulses,
                 const Widgets &widgets);

    // The form's widgets, once the panel has built its form.
    void setWidgets(const Widgets &widgets);
    // Turns widgets of the panel on or off. A widget that a burst holds off takes the state when
    // the burst ends.
    void setEnabled(const QList<QWidget *> &widgets, bool enabled);
    // The "MCU" switch: starts or stops the board's generator.
    void mcuToggled(bool checked);
    // What the "MCU" switch shows on the form, without a word to the board.
    void showMcu(bool checked);
    // The "External generator" switch: hands the NXT line to a generator outside the board.
    void externalToggled(bool checked);
    // After an edit of the frequency: NXTFreqVal below 1 becomes 1, above 32000 becomes 32000.
    void clampFrequency();
    // "set PWM0FREQ=" with NXTFreqVal; false when refused or not sent.
    bool setFrequency();
    // The frequency and burst commands, then the wait while the pulses go out (also when a
    // command failed); false when refused, when a command failed or when a disconnection cut the
    // wait short. Meanwhile the generator's widgets and boardControls (the panel's other controls
    // that reach the board) are off and the NXT line shows the burst.
    bool sendBurst(const QList<QWidget *> &boardControls = {});
    // True while a burst of this generator goes out.
    bool isBursting() const { return m_bursting; }
    // For a form built while a burst goes out: its widgets held off, its NXT line showing the
    // burst.
    void showBurstOnForm(const QList<QWidget *> &boardControls);

    // "set PWM0FREQ=" and the frequency truncated toward zero. False for a value that is not
    // finite or does not fit an int.
    static bool frequencyCommand(double hz, QByteArray *command);
    // "set PWM0BURST=" and the count truncated toward zero; the same refusals.
    static bool burstCommand(double pulses, QByteArray *command);
    // The burst's length in ms, (1 / hz) * pulses * 1000 in single precision truncated toward
    // zero; -1 and the reason when the burst is refused.
    static qint64 burstWaitMs(double hz, double pulses, QString *refusal = nullptr);
    // False, and the reason, for a frequency the board cannot take.
    static bool isSendableFrequency(double hz, QString *refusal = nullptr);

    // Waits ms milliseconds while the burst goes out. Tests install one that returns at once;
    // an empty waiter restores the default, a local event loop that ends early when the board
    // disconnects (or was not connected), the panel goes or the program quits.
    using Waiter = std::function<void(qint64 ms)>;
    static void setWaiter(Waiter waiter);
    static bool isBurstRunning();

private:
    void show(const QString &picture);
    void logFailure(const QString &text);
    // Turns the generator's widgets and boardControls off, keeping the state each is to take after.
    void hold(const QList<QWidget *> &boardControls);
    // Gives every held widget the state it is to have now.
    void release();

    QPointer<Applet> m_panel;
    Variable *m_nxtPulse;
    Variable *m_frequency;
    Variable *m_pulses;
    Widgets m_widgets;
    bool m_bursting = false;
    // the widgets a burst holds off, each with the enabled state it takes when the burst ends
    QList<QPair<QPointer<QWidget>, bool>> m_held;
};

// A board pin that a panel switches by hand (DIR), with its picture.
namespace DriverPin {
// "set DIO<pin>=1" or "=0", and the indicator shows the level whatever the board answered.
bool drive(int pin, bool high, QLabel *indicator);
} // namespace DriverPin
