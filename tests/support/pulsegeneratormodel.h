#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

#include <mutex>

class BoardEmulator;

// The board's NXT pulse generator and its stepper profile, for the board emulator.
//
// Takes one set item per line: PWM0START, PWM0STOP and PWM0CONF (no value), PWM0FREQ=, PWM0BURST=,
// STEPPERPOS1..5= and STEPPERFREQ1..3= (a whole number each), and PWMSTEPPERPROFILE0, which starts
// the profile loaded so far. Each is answered NAME:ok, or NAME:err for a value that is no whole
// number or an item switched to fail. Other lines go on to the emulator's own handling.
//
// Every accessor is thread-safe: the emulator calls in on its own thread. Destroy the model before
// the emulator it is attached to.
class PulseGeneratorModel
{
public:
    PulseGeneratorModel() = default;
    ~PulseGeneratorModel();
    PulseGeneratorModel(const PulseGeneratorModel &) = delete;
    PulseGeneratorModel &operator=(const PulseGeneratorModel &) = delete;

    // Becomes the emulator's command handler (replacing any other).
    void attachTo(BoardEmulator &emulator);
    // The handler itself, for a test or program that chains it with a chip model.
    bool handleCommand(const QByteArray &line, QByteArray *reply);

    struct State
    {
        bool running = false;
        int frequency = 0;
        QList<int> positions = QList<int>(5, 0);
        QList<int> speeds = QList<int>(3, 0);
        // How many profiles were started, and the last one as it was when it started.
        int profilesStarted = 0;
        QList<int> startedPositions;
        QList<int> startedSpeeds;
        int startedFrequency = 0;
    };
    State state() const;

    // Failure switch: items of that name (PWM0STOP, STEPPERPOS3, ...) answer NAME:err and change
    // nothing.
    void setFailing(const QByteArray &name, bool fail);

private:
    bool take(const QByteArray &name, const QByteArray &value, bool hasValue);

    mutable std::mutex m_mutex;
    State m_state;
    QSet<QByteArray> m_failing;
    BoardEmulator *m_emulator = nullptr;
};
