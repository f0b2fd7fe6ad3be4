#include "userturn.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <utility>

UserTurn *UserTurn::instance()
{
    // lives for the whole run: the board and whatever sends commands reach it at any time
    static UserTurn *turn = new UserTurn;
    return turn;
}

UserTurn::UserTurn() : m_fallback(new QTimer(this))
{
    m_fallback->setSingleShot(true);
    m_fallback->setInterval(MaxInputTurnMs);
    connect(m_fallback, &QTimer::timeout, this, &UserTurn::handOut);
    followDispatcher();
}

void UserTurn::followDispatcher()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher == m_dispatcher)
        return;
    if (m_dispatcher)
        disconnect(m_dispatcher, nullptr, this, nullptr);
    m_dispatcher = dispatcher;
    m_roundKnown = false;
    if (!dispatcher)
        return;
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &UserTurn::roundBegins);
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &UserTurn::roundEnds);
}

void UserTurn::afterInputRound(QObject *context, std::function<void()> then)
{
    followDispatcher();
    if (!m_owed || !m_dispatcher) {
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    m_waiting.append({context, std::move(then)});
    if (!m_fallback->isActive())
        m_fallback->start();
    // The round that takes the input must come though nothing else happens: Qt's own dispatcher
    // would otherwise sleep right after the round this was asked from.
    m_dispatcher->wakeUp();
}

void UserTurn::runPendingEvents()
{
    const quint64 from = m_waits;
    QCoreApplication::processEvents();
    // a wait among them left the input out again; and inside a wait no round is the input's
    if (m_waits != from || m_inWait > 0 || !m_owed)
        return;
    handOut();
    // What waited goes now, while nothing waits for the board: from the next run of events it
    // would find the loop's next command waiting.
    QCoreApplication::sendPostedEvents();
}

void UserTurn::waitBegins()
{
    followDispatcher();
    ++m_inWait;
}

void UserTurn::runWaitEvents()
{
    ++m_waits;
    m_owed = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void UserTurn::waitEnds()
{
    if (m_inWait > 0)
        --m_inWait;
    // The window system's event source sets aside the clicks, keys and window closes that came
    // during the wait, and looks at them again only once the event loop is woken: wake it, so the
    // round after the wait takes them even when nothing else comes.
    if (m_inWait == 0 && m_owed && m_dispatcher)
        m_dispatcher->wakeUp();
}

void UserTurn::roundBegins()
{
    if (m_inWait > 0)
        return;
    m_roundFrom = m_waits;
    m_roundKnown = true;
}

void UserTurn::roundEnds()
{
    // Qt's glib dispatcher is awake at the end of a round, its own at the beginning of the next;
    // either way no wait came between the round's beginning and now when the count is the same.
    // A round inside a wait (a box opened from one of its events) is no round of the event loop
    // the input was left out of.
    if (m_inWait > 0)
        return;
    const bool clean = m_roundKnown && m_waits == m_roundFrom;
    m_roundFrom = m_waits;
    m_roundKnown = true;
    if (!m_owed)
        return;
    if (clean)
        handOut();
    else if (!m_waiting.isEmpty() && m_dispatcher)
        // the next round comes at once, not once something else wakes the event loop
        m_dispatcher->wakeUp();
}

void UserTurn::handOut()
{
    m_owed = false;
    m_fallback->stop();
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &[context, then] : waiting) {
        if (context)
            QMetaObject::invokeMethod(context, then, Qt::QueuedConnection);
    }
}
