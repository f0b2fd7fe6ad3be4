/*
 * Plays the pulse generator's part in the board's command protocol and remembers what it was told.
 * A line from the emulator reaches handleCommand, which leaves foreign lines alone and passes its
 * own items to take; that checks and applies the item, and its verdict becomes the reply. Settings
 * gather in m_state until a profile start copies them. The mutex guards m_state and m_failing
 * against the test's thread.
 */
#include "pulsegeneratormodel.h"

#include "boardemulator.h"

namespace {

// With count 5, STEPPERPOS3 gives index 2, while STEPPERPOS6 and STEPPERPOS12 are refused: exactly
// one digit may follow the prefix.
bool isIndexed(const QByteArray &name, const QByteArray &prefix, int count, int *index)
{
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 1)
        return false;
    const int n = name.at(prefix.size()) - '0';
    if (n < 1 || n > count)
        return false;
    *index = n - 1;
    return true;
}

} // namespace

PulseGeneratorModel::~PulseGeneratorModel()
{
    // The installed handler captures this, so it must not outlive the model.
    if (m_emulator)
        m_emulator->setCommandHandler(nullptr);
}

void PulseGeneratorModel::attachTo(BoardEmulator &emulator)
{
    m_emulator = &emulator;
    emulator.setCommandHandler([this](const QByteArray &line, QByteArray *reply) {
        return handleCommand(line, reply);
    });
}

bool PulseGeneratorModel::handleCommand(const QByteArray &line, QByteArray *reply)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    // False leaves *reply untouched and hands the line on. A line with two items, such as "set
    // PWM0START PWM0STOP", has three words and is also passed on.
    if (words.size() != 2 || words.first() != "set")
        return false;
    const QByteArray &item = words.at(1);
    const int eq = item.indexOf('=');
    const QByteArray name = eq < 0 ? item : item.left(eq);
    static const QList<QByteArray> bare = {"PWM0START", "PWM0STOP", "PWM0CONF",
                                           "PWMSTEPPERPROFILE0"};
    int index = 0;
    const bool known = bare.contains(name) || name == "PWM0FREQ" || name == "PWM0BURST" ||
            isIndexed(name, "STEPPERPOS", 5, &index) || isIndexed(name, "STEPPERFREQ", 3, &index);
    if (!known)
        return false;
    const bool ok = take(name, eq < 0 ? QByteArray() : item.mid(eq + 1), eq >= 0);
    *reply = name + (ok ? ":ok" : ":err");
    return true;
}

// Locks the mutex itself, so callers must not hold it. All checks come before the first change, so
// a refused item leaves the state as it was.
bool PulseGeneratorModel::take(const QByteArray &name, const QByteArray &value, bool hasValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failing.contains(name))
        return false;
    const bool wantsValue = name != "PWM0START" && name != "PWM0STOP" && name != "PWM0CONF" &&
            name != "PWMSTEPPERPROFILE0";
    // Refuses both PWM0START=1 and a bare PWM0FREQ. "PWM0FREQ=" passes here but fails as a number
    // below.
    if (wantsValue != hasValue)
        return false;
    bool whole = true;
    const int number = hasValue ? value.toInt(&whole, 10) : 0;
    if (!whole)
        return false;
    int index = 0;
    if (name == "PWM0START") {
        m_state.running = true;
    } else if (name == "PWM0STOP") {
        m_state.running = false;
    } else if (name == "PWM0FREQ") {
        m_state.frequency = number;
    } else if (name == "PWMSTEPPERPROFILE0") {
        m_state.running = true;
        ++m_state.profilesStarted;
        // Copies, so positions set after the start show up in positions but not in
        // startedPositions.
        m_state.startedPositions = m_state.positions;
        m_state.startedSpeeds = m_state.speeds;
        m_state.startedFrequency = m_state.frequency;
    } else if (isIndexed(name, "STEPPERPOS", 5, &index)) {
        m_state.positions[index] = number;
    } else if (isIndexed(name, "STEPPERFREQ", 3, &index)) {
        m_state.speeds[index] = number;
    }
    return true;
}

PulseGeneratorModel::State PulseGeneratorModel::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void PulseGeneratorModel::setFailing(const QByteArray &name, bool fail)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fail)
        m_failing.insert(name);
    else
        m_failing.remove(name);
}
