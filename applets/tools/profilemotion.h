#pragma once

#include "applet.h"
#include "variable.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QSlider;

namespace CustomControls {
class HeldControls;
class LineEdit;
} // namespace CustomControls

namespace Ui {
class ProfileMotion;
}

// The motion-profile panel: a five-segment speed profile of the stepper motor (run at Freq1 for
// pos1 full steps, ramp to Freq2 over pos2, run at Freq2 for pos3, ramp to Freq3 over pos4, run at
// Freq3 for pos5), with the NXT frequencies and the two accelerations that follow, a drawing of
// it, and "sendProfile", which hands it to the board's pulse generator.
//
// Speeds are in full steps per second, from one up, lengths in full steps; the board counts NXT
// pulses, SM of them to a full step. Only the lengths have bound edits: the speeds and SM follow
// the sliders, the speed edits and the step-mode box, and the window shows them as they are in
// use however they were set (by name, from a file), without writing them back.
class ProfileMotion : public Applet
{
    Q_OBJECT

public:
    explicit ProfileMotion(QWidget *parent = nullptr);
    ~ProfileMotion() override;

    // Returns false for every name; "sendProfile" sends the profile (failures go to the log).
    QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                 const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                 const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant()) override;
    bool accessParameter(int direction, const QString &name) override;
    // "sendProfile" talks to the board.
    bool functionReachesBoard(const QString &function) override;
    // The profile's numbers live here until Send takes them to the board: an imported value is
    // applied and has nothing more to send.
    bool writeParameter(const QString &name) override;
    void suspend() override { }
    // Every connection of the board starts from the same profile: 200, 400 and 200 FS/s.
    void resume() override;
    // A file (a workspace, a register-set file) that gives both Freqmax and Freqmin has them
    // judged as the pair it gives, in either order, not each against the other as it stood
    // before: a pair with Freqmin above Freqmax keeps both as they were, with one line naming the
    // file's lines. A file that gives one of them has it judged against the other in use.
    void beginFileValues(const QStringList &names) override;
    QStringList endFileValues(const QList<FileLine> &taken, FileLineReport &report) override;
    bool init() override;

    // The profile's numbers as the board takes them.
    struct Profile
    {
        double freq1 = 0;
        double freq2 = 0;
        double freq3 = 0;
        double pos[5] = {};
        double sm = 0;
    };
    // The twelve commands of a profile, in the order the board wants them: generator stopped, its
    // frequency, the five end positions (sums of the lengths), the three speeds, the frequency
    // again and the start of the profile, every value in NXT pulses truncated toward zero. False,
    // with the reason, when a value is not a finite number or does not fit the board's int, or a
    // speed gives the generator less than the 1 Hz it runs at.
    static bool profileCommands(const Profile &profile, QList<QByteArray> *commands,
                                QString *refusal = nullptr);
    Profile profile() const;

    // Sends the profile: the driver panels' NXT generators are switched off first, then the
    // commands go out one by one. A command the board does not take (NAME:err, "busy", no reply)
    // does not stop the other settings, but the profile is not started on what the board took of
    // it: its start is not sent, and one error line names the command. A profile whose values
    // cannot be sent is refused whole: failure in the log, nothing sent, no panel touched. False,
    // with a line of its own that says why, when anything failed or was refused.
    bool sendProfile();

    // The driver panels whose NXTPulse a profile clears, in the order it clears them.
    static QStringList driverPanels();

    Variable freq1;
    Variable freq2;
    Variable freq3;
    Variable pos1;
    Variable pos2;
    Variable pos3;
    Variable pos4;
    Variable pos5;
    Variable freqMax;
    Variable freqMin;
    Variable sm;

public slots:
    void slot_UpdateLabels() { }

protected:
    void paintEvent(QPaintEvent *event) override;
    void buildForm() override;

private slots:
    void on_hsFreq2_valueChanged(int value);
    void on_hsFreq3_valueChanged(int value);
    void on_hsFreq4_valueChanged(int value);
    void on_hsFreq5_valueChanged(int value);
    void on_hsFreq2_sliderReleased() { }
    void on_hsFreq3_sliderReleased() { }
    void on_hsFreq4_sliderReleased() { }
    void on_hsFreq5_sliderReleased() { }
    void on_leFreq2_editingFinished();
    void on_leFreq3_editingFinished();
    void on_leFreq4_editingFinished();
    void on_leFreq5_editingFinished();
    void on_leFreq2_textChanged(const QString &) { }
    void on_leFreq3_textChanged(const QString &) { }
    void on_leFreq4_textChanged(const QString &) { }
    void on_leFreq5_textChanged(const QString &) { }
    void on_comboBox_6_currentIndexChanged(int index);
    void on_leFS2_editingFinished();
    void on_leFS4_editingFinished();

private:
    // One plateau or end speed: its variable, its two sliders, edits and labels.
    struct Corner
    {
        Variable *speed;
        QSlider *slider;
        QSlider *mirror;
        CustomControls::LineEdit *edit;
        CustomControls::LineEdit *mirrorEdit;
        int firstLabel;
    };
    enum Accelerations { Acc1 = 1, Acc2 = 2 };
    // The three speeds' corners: Freq1 (slider 2, mirrored by 1), Freq2 (3 and 4), Freq3 (5 and 6).
    QList<Corner> corners();

    void sliderMoved(const Corner &corner, int value, int accelerations);
    // The window shows the speeds and the step mode in use: both edits of each speed, its
    // sliders as far as their range goes, the labels, the step-mode box, the accelerations and
    // the drawing. Showing them writes none of them: the slider and box handlers stay out of it,
    // so a speed of 2.5 or 5000 stays what it is.
    void showProfile();
    // One speed (0 to 2 for Freq1 to Freq3) with what follows from it; the step mode with the
    // labels.
    void showSpeed(int index);
    void showStepMode();
    // A speed typed into one of its pair of edits: read as a decimal number, used by its whole
    // part within the limits, and shown in the edits, sliders and labels.
    void speedTyped(const Corner &corner, CustomControls::LineEdit *typed, int accelerations);
    // A refused text of a speed edit was left: the edit shows the speed in use again.
    void speedRefused(CustomControls::LineEdit *typed, Variable *speed, const QString &text,
                      const QString &why);
    // Freqmin keeps to 1 FS/s up to Freqmax, Freqmax to Freqmin and more; Up, Down and the wheel
    // in the speed edits stop at them.
    void tieSpeedLimits();
    void updateAccelerations(int which);
    void updateLabels();
    void setLabels(int first, double speed);
    void resetSliders();
    // "Send profile": it reaches the board, with an operation of many commands
    QList<QWidget *> sendButtons() const;
    // the six edits of the three speeds, the two of a speed side by side
    QList<CustomControls::LineEdit *> speedEdits() const;

    Ui::ProfileMotion *ui = nullptr;
    CustomControls::HeldControls *m_held = nullptr;
    // init() has defined the variables the window shows
    bool m_defined = false;
    // the window is being brought to the values in use: the slider and step-mode handlers,
    // which would write a slider's whole, clamped position back, do nothing
    bool m_showing = false;
    // while a file's Freqmax and Freqmin come in, one after the other, and the two in use before
    bool m_limitsFromFile = false;
    double m_freqMinBefore = 0;
    double m_freqMaxBefore = 0;
};

// The one motion-profile panel, set by the controller; the driver panels open it.
extern ProfileMotion *profileMotionApplet;
