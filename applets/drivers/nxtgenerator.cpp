#include "nxtgenerator.h"

#include "applet.h"
#include "boardoperation.h"
#include "controlboard.h"
#include "driverboard.h"
#include "driverslog.h"
#include "heldcontrols.h"
#include "logtype.h"
#include "numberconvert.h"
#include "numbertext.h"
#include "variable.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace SignalPicture {

namespace {
QString picture(const char *name)
{
    return QStringLiteral("image: url(:/board/images/%1.png)").arg(QLatin1String(name));
}
} // namespace

QString low()
{
    return picture("img_signal_low");
}
QString high()
{
    return picture("img_signal_high");
}
QString pwm()
{
    return picture("img_signal_pwm");
}
QString external()
{
    return picture("img_signal_ext");
}
QString burst()
{
    return picture("img_signal_burst");
}
QString level(bool isHigh)
{
    return isHigh ? high() : low();
}

} // namespace SignalPicture

namespace {

// A switch the board did not take shows again the state it had, without acting on it.
void putSwitchBack(QWidget *widget, bool state)
{
    if (auto *box = qobject_cast<QAbstractButton *>(widget)) {
        const QSignalBlocker block(box);
        box->setChecked(state);
    }
}

bool numberCommand(const char *prefix, double value, QByteArray *command)
{
    int whole = 0;
    if (!CustomControls::toShownInt(value, &whole))
        return false;
    *command = QByteArray(prefix) + QByteArray::number(whole);
    return true;
}

} // namespace

NxtGenerator::NxtGenerator(Applet *panel, Variable *nxtPulse, Variable *frequency, Variable *pulses,
                           const Widgets &widgets, std::function<QList<QWidget *>()> boardControls,
                           std::function<QList<QWidget *>()> operationStarters)
    : m_panel(panel), m_nxtPulse(nxtPulse), m_frequency(frequency), m_pulses(pulses),
      m_widgets(widgets), m_boardControls(std::move(boardControls)),
      m_held(new CustomControls::HeldControls(
              panel, [this] { return heldWidgets(); }, std::move(operationStarters)))
{ }

NxtGenerator::~NxtGenerator()
{
    QObject::disconnect(m_burstEnd);
    if (!m_bursting)
        return;
    // the panel goes while its pulses go out (a test, or the end of the program after the
    // disconnection): nothing waits for them any more
    if (ControlBoard *board = DriverBoard::link(); board && board->isHeld())
        board->release();
}

QList<QWidget *> NxtGenerator::heldWidgets() const
{
    QList<QWidget *> widgets = {m_widgets.mcuBox, m_widgets.externalBox};
    widgets << m_widgets.frequencyWidgets << m_widgets.burstWidgets;
    if (m_boardControls)
        widgets << m_boardControls();
    return widgets;
}

void NxtGenerator::setEnabled(const QList<QWidget *> &widgets, bool enabled)
{
    m_held->setEnabled(widgets, enabled);
}

void NxtGenerator::show(const QString &picture)
{
    if (m_widgets.indicator)
        m_widgets.indicator->setStyleSheet(picture);
}

void NxtGenerator::logFailure(const QString &text)
{
    qCDebug(lcDrivers).noquote() << text;
    if (m_panel)
        emit m_panel->signal_log(LogType::Failure, text);
}

void NxtGenerator::logError(const QString &text)
{
    qCDebug(lcDrivers).noquote() << text;
    if (m_panel)
        emit m_panel->signal_log(LogType::Error, text.toHtmlEscaped());
}

void NxtGenerator::setWidgets(const Widgets &widgets)
{
    m_widgets = widgets;
}

bool NxtGenerator::mcuToggled(bool checked)
{
    // a board that goes while the command waits has not taken it either
    const bool connected = DriverBoard::isConnected();
    if (DriverBoard::send(checked ? "set PWM0START" : "set PWM0STOP") || !connected) {
        showMcu(checked);
        return true;
    }
    // The board kept its generator as it was: the switch and NXTPulse go back. The click that
    // toggled the box writes NXTPulse from the box after this, and a write of NXTPulse from
    // elsewhere brought us here, so both are put back; the refresh that follows finds the box as
    // it is and toggles nothing.
    QScopedValueRollback<bool> puttingBack(m_puttingBack, true);
    putSwitchBack(m_widgets.mcuBox, !checked);
    *m_nxtPulse = checked ? 0 : 1;
    return false;
}

void NxtGenerator::showMcu(bool checked)
{
    setEnabled({m_widgets.externalBox}, !checked);
    show(checked ? SignalPicture::pwm() : SignalPicture::low());
    setEnabled(m_widgets.burstWidgets, !checked);
}

bool NxtGenerator::externalToggled(bool checked)
{
    // Handing the NXT line over and taking it back: each command of one undoes the other's at
    // the same place.
    static const QByteArray toExternal[] = {"set PWM0STOP", "set DIO14CONF=10", "set DIO14DIR=1"};
    static const QByteArray toBoard[] = {"set PWM0CONF", "set DIO14CONF=00", "set DIO14DIR=0"};
    const QByteArray *commands = checked ? toExternal : toBoard;
    const QByteArray *undo = checked ? toBoard : toExternal;
    constexpr int count = int(std::size(toExternal));
    const double pulse = m_nxtPulse->value();
    const bool connected = DriverBoard::isConnected();
    if (checked)
        *m_nxtPulse = 0;
    int taken = 0;
    while (taken < count && DriverBoard::send(commands[taken]))
        ++taken;
    if (taken < count && connected) {
        // The board took the switch only in part: what went through goes back, the last first,
        // and so does NXTPulse, so that the switch and the board agree on where the line is.
        while (taken > 0)
            DriverBoard::send(undo[--taken]);
        putSwitchBack(m_widgets.externalBox, !checked);
        if (m_nxtPulse->value() != pulse)
            m_nxtPulse->setValue(pulse);
        return false;
    }
    setEnabled({m_widgets.mcuBox}, !checked);
    setEnabled(m_widgets.frequencyWidgets, !checked);
    setEnabled(m_widgets.burstWidgets, !checked);
    show(checked ? SignalPicture::external() : SignalPicture::low());
    return true;
}

void NxtGenerator::clampFrequency()
{
    // judged as the edit shows it: 0.99999999999999994 shows as 1 and stays
    const double hz = shownNumber(m_frequency->value());
    // NaN compares false both ways; it counts as too low
    if (hz < MinFrequencyHz || std::isnan(hz))
        *m_frequency = MinFrequencyHz;
    if (shownNumber(m_frequency->value()) > MaxFrequencyHz)
        *m_frequency = MaxFrequencyHz;
}

bool NxtGenerator::frequencyCommand(double hz, QByteArray *command)
{
    return numberCommand("set PWM0FREQ=", hz, command);
}

bool NxtGenerator::burstCommand(double pulses, QByteArray *command)
{
    return numberCommand("set PWM0BURST=", pulses, command);
}

bool NxtGenerator::isSendableFrequency(double hz, QString *refusal)
{
    // judged as shown, as it is sent; NaN compares false both ways: it is no frequency at all
    if (shownNumber(hz) >= MinFrequencyHz)
        return true;
    if (refusal)
        *refusal = QStringLiteral("the pulse frequency %1 Hz is below the %2 Hz the board takes "
                                  "at least")
                           .arg(exactNumberText(hz))
                           .arg(MinFrequencyHz);
    return false;
}

qint64 NxtGenerator::burstWaitMs(double hz, double pulses, QString *refusal)
{
    const auto refuse = [refusal](const QString &why) {
        if (refusal)
            *refusal = why;
        return qint64(-1);
    };
    QString why;
    if (!isSendableFrequency(hz, &why))
        return refuse(why);
    // the burst as it is shown and sent: 2.9999999999999996 pulses show, and go, as 3
    const double shownHz = shownNumber(hz);
    const double shownPulses = shownNumber(pulses);
    if (!std::isfinite(shownPulses) || shownPulses < 1)
        return refuse(
                QStringLiteral("the pulse count %1 is below one").arg(exactNumberText(pulses)));
    if (shownPulses != std::trunc(shownPulses))
        return refuse(QStringLiteral("the pulse count %1 is no whole number")
                              .arg(exactNumberText(pulses)));
    int whole = 0;
    if (!CustomControls::toShownInt(hz, &whole) || !CustomControls::toShownInt(pulses, &whole))
        return refuse(QStringLiteral("the pulse frequency or count is too large to send"));
    // Single precision, as the board's own firmware times a burst; at 1 Hz or more and an int's
    // pulses at the most the length fits a qint64 with room to spare. Rounded up: the board is
    // held until the last pulse is out, also for a burst shorter than a millisecond.
    return CustomControls::toInt64(
            double(std::ceil((1.0f / float(shownHz)) * float(shownPulses) * 1000.0f)));
}

bool NxtGenerator::setFrequency()
{
    const double hz = m_frequency->value();
    QString why;
    QByteArray command;
    if (!isSendableFrequency(hz, &why)) {
        logFailure(QStringLiteral("NXT frequency not sent: %1").arg(why));
        return false;
    }
    if (!frequencyCommand(hz, &command)) {
        logFailure(QStringLiteral("NXT frequency %1 Hz not sent: it is no whole number of Hz "
                                  "the board can take")
                           .arg(exactNumberText(hz)));
        return false;
    }
    const bool sent = DriverBoard::send(command);
    qCDebug(lcDrivers).noquote() << "Sets NXT pulse frequency to "
                                 << '"' + QString::fromLatin1(command) + '"';
    return sent;
}

void NxtGenerator::formReady()
{
    m_held->refresh();
    if (m_bursting)
        show(SignalPicture::burst());
}

bool NxtGenerator::sendBurst()
{
    const double hz = m_frequency->value();
    const double pulses = m_pulses->value();
    QString why;
    const qint64 waitMs = burstWaitMs(hz, pulses, &why);
    if (waitMs < 0) {
        logFailure(QStringLiteral("Burst not sent: %1").arg(why));
        return false;
    }
    // From its first command to the end of its pulses the burst is the one operation on the
    // board, and nothing but its own commands reaches the board: every window holds its controls
    // that would, other windows' commands are refused, and pipe requests wait for the end.
    // Started from an event while a command waits for the board's reply: neither its commands
    // nor the hold could be had. A refusal the user caused, as the sweep's and the profile's;
    // looked at before the operation begins, so a refused burst holds no window's controls, not
    // even for a moment. While another operation runs, that one's refusal says so.
    ControlBoard *board = DriverBoard::link();
    if (board && board->refuseWhileBusy(QStringLiteral("SendBurst")))
        return false;
    BoardOperation operation(board, QStringLiteral("a burst goes out"), QStringLiteral("SendBurst"),
                             BoardOperation::OwnCommandsOnly);
    if (operation.isRefused())
        return false;
    m_bursting = true;
    QByteArray frequency;
    QByteArray burst;
    frequencyCommand(hz, &frequency);
    burstCommand(pulses, &burst);

    show(SignalPicture::burst());
    const bool frequencySent = DriverBoard::send(frequency, &operation);
    qCDebug(lcDrivers).noquote() << "Sets NXT pulse frequency to "
                                 << '"' + QString::fromLatin1(frequency) + '"';
    // pulses at a frequency the board did not take would not last the time the hold is told
    const bool burstSent = frequencySent && DriverBoard::send(burst, &operation);
    if (frequencySent)
        qCDebug(lcDrivers).noquote()
                << "Send burst pulses " << '"' + QString::fromLatin1(burst) + '"';
    if (!burstSent) {
        // no pulse goes out: nothing to hold the board for, and the operation ends with the scope
        endBurst();
        logError(QStringLiteral("Burst not sent: the board did not take \"%1\"")
                         .arg(QString::fromLatin1(frequencySent ? burst : frequency)));
        return false;
    }
    // The board stays held while the pulses go out. The hold ends on its own when the burst's
    // time is over, whatever else is open then, or when the connection ends.
    if (!operation.holdFor(waitMs)) {
        // the board went while the commands went out, or was never there: nothing to wait for
        endBurst();
        return false;
    }
    m_burstEnd = QObject::connect(board, &ControlBoard::signal_holdEnded, m_held,
                                  [this](int how) { burstEnded(how); });
    return true;
}

void NxtGenerator::burstEnded(int how)
{
    QObject::disconnect(m_burstEnd);
    endBurst();
    if (how == ControlBoard::HoldDisconnected)
        logFailure(QStringLiteral("Burst wait ended early: the board was disconnected"));
}

void NxtGenerator::endBurst()
{
    m_bursting = false;
    // the form may have been built during the burst: its own indicator
    show(SignalPicture::low());
}

namespace DriverPin {

bool drive(int pin, bool high, QLabel *indicator, QAbstractButton *box)
{
    // a board that goes while the command waits (a Disconnect then) has not taken it either
    const bool connected = DriverBoard::isConnected();
    const bool sent =
            DriverBoard::send("set DIO" + QByteArray::number(pin) + '=' + (high ? '1' : '0'));
    if (!sent && box && connected) {
        // the line keeps its level: the switch goes back and the picture stays
        putSwitchBack(box, !high);
        return false;
    }
    if (indicator)
        indicator->setStyleSheet(SignalPicture::level(high));
    return sent;
}

} // namespace DriverPin
