#include "nxtgenerator.h"

#include "applet.h"
#include "controlboard.h"
#include "driverboard.h"
#include "driverslog.h"
#include "logtype.h"
#include "numberconvert.h"
#include "variable.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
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

NxtGenerator::Waiter &installedWaiter()
{
    static NxtGenerator::Waiter waiter;
    return waiter;
}

bool burstRunning = false;

// Keeps the window working and the pipe served while the pulses go out: a burst may last days, and
// the user must be able to disconnect or close the program meanwhile. Nothing goes out once the
// board is gone, so a disconnection (the user's, the link's own, or the one of closing the program)
// ends the wait, and so does the panel's end or the program's quitting. A QTimer counts in int
// milliseconds; a longer burst is waited for piece by piece. False when the wait was cut short.
bool waitForBurst(qint64 ms, ControlBoard *board, QObject *panel)
{
    if (!board || !board->isConnected())
        return false;
    QEventLoop loop;
    bool cut = false;
    const auto cutShort = [&loop, &cut] {
        cut = true;
        loop.quit();
    };
    QObject::connect(board, &ControlBoard::signal_disconnected, &loop, cutShort);
    QObject::connect(board, &QObject::destroyed, &loop, cutShort);
    if (panel)
        QObject::connect(panel, &QObject::destroyed, &loop, cutShort);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!cut) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        timer.start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        loop.exec();
        // the timer still running means the loop was told to end: the program quits
        if (timer.isActive())
            return false;
    }
    return !cut;
}

bool fitsInt(double value)
{
    return std::isfinite(value) && value > double(std::numeric_limits<int>::min()) - 1.0 &&
            value < double(std::numeric_limits<int>::max()) + 1.0;
}

bool numberCommand(const char *prefix, double value, QByteArray *command)
{
    if (!fitsInt(value))
        return false;
    *command = QByteArray(prefix) + QByteArray::number(CustomControls::toInt(value));
    return true;
}

} // namespace

NxtGenerator::NxtGenerator(Applet *panel, Variable *nxtPulse, Variable *frequency, Variable *pulses,
                           const Widgets &widgets)
    : m_panel(panel), m_nxtPulse(nxtPulse), m_frequency(frequency), m_pulses(pulses),
      m_widgets(widgets)
{ }

void NxtGenerator::setEnabled(const QList<QWidget *> &widgets, bool enabled)
{
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        const auto held = std::find_if(m_held.begin(), m_held.end(), [widget](const auto &entry) {
            return entry.first == widget;
        });
        if (held != m_held.end())
            held->second = enabled;
        else
            widget->setEnabled(enabled);
    }
}

void NxtGenerator::hold(const QList<QWidget *> &boardControls)
{
    QList<QWidget *> widgets = {m_widgets.mcuBox, m_widgets.externalBox};
    widgets << m_widgets.frequencyWidgets << m_widgets.burstWidgets << boardControls;
    for (QWidget *widget : std::as_const(widgets)) {
        if (!widget || std::any_of(m_held.cbegin(), m_held.cend(), [widget](const auto &entry) {
                return entry.first == widget;
            }))
            continue;
        // the widget's own state, not the one its group lends it
        m_held.append({widget, !widget->testAttribute(Qt::WA_ForceDisabled)});
        widget->setEnabled(false);
    }
}

void NxtGenerator::release()
{
    const QList<QPair<QPointer<QWidget>, bool>> held = std::exchange(m_held, {});
    for (const auto &[widget, enabled] : held) {
        if (widget)
            widget->setEnabled(enabled);
    }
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

void NxtGenerator::setWidgets(const Widgets &widgets)
{
    m_widgets = widgets;
}

void NxtGenerator::mcuToggled(bool checked)
{
    DriverBoard::send(checked ? "set PWM0START" : "set PWM0STOP");
    showMcu(checked);
}

void NxtGenerator::showMcu(bool checked)
{
    setEnabled({m_widgets.externalBox}, !checked);
    show(checked ? SignalPicture::pwm() : SignalPicture::low());
    setEnabled(m_widgets.burstWidgets, !checked);
}

void NxtGenerator::externalToggled(bool checked)
{
    if (checked) {
        *m_nxtPulse = 0;
        DriverBoard::send("set PWM0STOP");
        DriverBoard::send("set DIO14CONF=10");
        DriverBoard::send("set DIO14DIR=1");
    } else {
        DriverBoard::send("set PWM0CONF");
        DriverBoard::send("set DIO14CONF=00");
        DriverBoard::send("set DIO14DIR=0");
    }
    setEnabled({m_widgets.mcuBox}, !checked);
    setEnabled(m_widgets.frequencyWidgets, !checked);
    setEnabled(m_widgets.burstWidgets, !checked);
    show(checked ? SignalPicture::external() : SignalPicture::low());
}

void NxtGenerator::clampFrequency()
{
    const double hz = m_frequency->value();
    // NaN compares false both ways; it counts as too low
    if (hz < MinFrequencyHz || std::isnan(hz))
        *m_frequency = MinFrequencyHz;
    if (m_frequency->value() > MaxFrequencyHz)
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
    // NaN compares false both ways; it is no frequency at all
    if (hz >= MinFrequencyHz)
        return true;
    if (refusal)
        *refusal = QStringLiteral("the pulse frequency %1 Hz is below the %2 Hz the board takes "
                                  "at least")
                           .arg(hz)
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
    if (!std::isfinite(pulses) || pulses < 1)
        return refuse(QStringLiteral("the pulse count %1 is below one").arg(pulses));
    if (!fitsInt(hz) || !fitsInt(pulses))
        return refuse(QStringLiteral("the pulse frequency or count is too large to send"));
    // single precision, as the board's own firmware times a burst; at 1 Hz or more and an int's
    // pulses at the most the length fits a qint64 with room to spare
    return CustomControls::toInt64(double((1.0f / float(hz)) * float(pulses) * 1000.0f));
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
                           .arg(hz));
        return false;
    }
    const bool sent = DriverBoard::send(command);
    qCDebug(lcDrivers).noquote() << "Sets NXT pulse frequency to "
                                 << '"' + QString::fromLatin1(command) + '"';
    return sent;
}

void NxtGenerator::showBurstOnForm(const QList<QWidget *> &boardControls)
{
    if (!m_bursting)
        return;
    hold(boardControls);
    show(SignalPicture::burst());
}

bool NxtGenerator::sendBurst(const QList<QWidget *> &boardControls)
{
    const double hz = m_frequency->value();
    const double pulses = m_pulses->value();
    QString why;
    const qint64 waitMs = burstWaitMs(hz, pulses, &why);
    if (waitMs < 0) {
        logFailure(QStringLiteral("Burst not sent: %1").arg(why));
        return false;
    }
    if (burstRunning) {
        logFailure(QStringLiteral("Burst not sent: another burst is still going out"));
        return false;
    }
    burstRunning = true;
    m_bursting = true;
    QByteArray frequency;
    QByteArray burst;
    frequencyCommand(hz, &frequency);
    burstCommand(pulses, &burst);

    // the sends below already let clicks in
    hold(boardControls);
    show(SignalPicture::burst());
    const bool frequencySent = DriverBoard::send(frequency);
    qCDebug(lcDrivers).noquote() << "Sets NXT pulse frequency to "
                                 << '"' + QString::fromLatin1(frequency) + '"';
    const bool burstSent = DriverBoard::send(burst);
    qCDebug(lcDrivers).noquote() << "Send burst pulses " << '"' + QString::fromLatin1(burst) + '"';
    // the panel, and this generator with it, may go away while the event loop runs (a shutdown
    // through the pipe): nothing but locals is used after the wait unless the panel is still there
    const QPointer<Applet> panel = m_panel;
    const bool hasPanel = !panel.isNull();
    // Nothing else reaches the board while the pulses go out: not the panel's other controls,
    // other windows nor pipe clients, whose requests wait for the burst's end.
    const QPointer<ControlBoard> board = DriverBoard::link();
    const bool held = board && board->hold(QStringLiteral("a burst goes out"));
    bool waited = true;
    if (installedWaiter())
        installedWaiter()(waitMs);
    else
        waited = waitForBurst(waitMs, board, panel.data());
    // a disconnection ends the hold: the burst was cut short
    waited = waited && held && board && board->isHeld();
    if (held && board)
        board->release();
    burstRunning = false;
    const bool whole = frequencySent && burstSent && waited;
    if (hasPanel && !panel)
        return whole;
    m_bursting = false;
    // the form may have been built during the wait: its own indicator and widgets
    show(SignalPicture::low());
    release();
    if (held && !waited)
        logFailure(QStringLiteral("Burst wait ended early: the board was disconnected"));
    return whole;
}

void NxtGenerator::setWaiter(Waiter waiter)
{
    installedWaiter() = std::move(waiter);
}

bool NxtGenerator::isBurstRunning()
{
    return burstRunning;
}

namespace DriverPin {

bool drive(int pin, bool high, QLabel *indicator)
{
    const bool sent =
            DriverBoard::send("set DIO" + QByteArray::number(pin) + '=' + (high ? '1' : '0'));
    if (indicator)
        indicator->setStyleSheet(SignalPicture::level(high));
    return sent;
}

} // namespace DriverPin
