#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>

class Applet;
class QAbstractButton;
class QLabel;
class QWidget;
class Variable;

namespace CustomControls {
class HeldControls;
}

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
// or its pulse count is not a whole number of at least one that an int holds. Every burst within
// the panel's edits goes out whole, however long (10000000 pulses at 1 Hz take 115 days): its
// commands are sent, and once the board took both it is held for the burst's computed length,
// so nothing else reaches the board in the middle of the pulses: other windows' commands are
// refused, every window holds its controls that reach the board, and pipe requests wait for the
// end. The window goes on taking clicks and keys meanwhile, so the user can disconnect or close
// the program, either of which ends the hold. A second burst meanwhile, from any panel, is refused.
//
// A switch shows what the board took: on a connected board, a switch whose command was refused or
// failed goes back to the state it had, with its picture and the widgets it turns on or off. With
// no board connected it shows the new state, as the panel shows it without a board.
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
    // boardControls lists the panel's other controls that reach the board; with the generator's
    // own widgets they are held while the board is held. operationStarters lists the panel's
    // controls that start an operation of many commands, held while any runs.
    NxtGenerator(Applet *panel, Variable *nxtPulse, Variable *frequency, Variable *pulses,
                 const Widgets &widgets, std::function<QList<QWidget *>()> boardControls,
                 std::function<QList<QWidget *>()> operationStarters = {});
    ~NxtGenerator();
    NxtGenerator(const NxtGenerator &) = delete;
    NxtGenerator &operator=(const NxtGenerator &) = delete;

    // The form's widgets, once the panel has built its form.
    void setWidgets(const Widgets &widgets);
    // The form is built: while the board is held its controls are held too, and a burst under
    // way shows on its NXT line.
    void formReady();
    // Turns widgets of the panel on or off. A widget that a hold of the board holds off takes the
    // state when the hold ends.
    void setEnabled(const QList<QWidget *> &widgets, bool enabled);
    // The "MCU" switch: starts or stops the board's generator. False when the board did not take
    // it and the switch went back.
    bool mcuToggled(bool checked);
    // What the "MCU" switch shows on the form, without a word to the board.
    void showMcu(bool checked);
    // True while the "MCU" switch and NXTPulse go back to what the board has.
    bool isPuttingBack() const { return m_puttingBack; }
    // The "External generator" switch: hands the NXT line to a generator outside the board. False
    // when the board did not take it and the switch went back; whatever the board took of it
    // went back too, and so did NXTPulse.
    bool externalToggled(bool checked);
    // After an edit of the frequency: NXTFreqVal below 1 becomes 1, above 32000 becomes 32000,
    // judged as the edit shows it. A fraction stays, as a client's set keeps it; the commands
    // send its whole hertz.
    void clampFrequency();
    // "set PWM0FREQ=" with NXTFreqVal; false when refused or not sent.
    bool setFrequency();
    // The frequency and burst commands, then the board held while the pulses go out; returns at
    // once. The burst is one operation on the board from its first command to the end of its
    // pulses, refused while another runs. One the board did not take (either command refused or
    // failed; the burst is not sent after a refused frequency) holds nothing: the operation ends
    // at once with an error line in the log. False when refused, when a command failed or when
    // the board could not be held. Meanwhile the NXT line shows the burst; the hold's end brings
    // the low picture back, and a disconnection that cuts it short puts a failure in the log.
    bool sendBurst();
    // True while a burst of this generator goes out.
    bool isBursting() const { return m_bursting; }

    // "set PWM0FREQ=" and the frequency as shown, truncated toward zero
    // (CustomControls::toShownInt: 1499.9999999999998 shows, and goes, as 1500). False for a
    // value that is not finite or does not fit an int.
    static bool frequencyCommand(double hz, QByteArray *command);
    // "set PWM0BURST=" and the count as shown, truncated toward zero; the same refusals.
    static bool burstCommand(double pulses, QByteArray *command);
    // The burst's length in ms, (1 / hz) * pulses * 1000 in single precision rounded up, with
    // both as shown; -1 and the reason when the burst is refused.
    static qint64 burstWaitMs(double hz, double pulses, QString *refusal = nullptr);
    // False, and the reason, for a frequency the board cannot take, judged as shown: one that
    // shows as 1 is taken.
    static bool isSendableFrequency(double hz, QString *refusal = nullptr);

private:
    void show(const QString &picture);
    void logFailure(const QString &text);
    // A line the user must see, kept and listed as errors are.
    void logError(const QString &text);
    // The hold of the board ended (how: a ControlBoard::HoldEnd).
    void burstEnded(int how);
    void endBurst();
    QList<QWidget *> heldWidgets() const;

    QPointer<Applet> m_panel;
    Variable *m_nxtPulse;
    Variable *m_frequency;
    Variable *m_pulses;
    Widgets m_widgets;
    std::function<QList<QWidget *>()> m_boardControls;
    // the generator's widgets and the panel's board controls, held while the board is
    CustomControls::HeldControls *m_held = nullptr;
    bool m_bursting = false;
    bool m_puttingBack = false;
    QMetaObject::Connection m_burstEnd;
};

// A board pin that a panel switches by hand (DIR, RHB, STEP0, STEP1), with its picture.
namespace DriverPin {
// "set DIO<pin>=1" or "=0"; the indicator shows the level. On a board connected when it was sent
// that did not take it (also one that went meanwhile), box (the pin's switch) goes back and the
// indicator stays as it was; with no board connected both show the new level. False when the
// board did not take it.
bool drive(int pin, bool high, QLabel *indicator, QAbstractButton *box);
} // namespace DriverPin
