#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// What the automation pipe needs of the controller: set, get and run of an item named
// "applet.item", and whether start-up has finished. The controller implements it; tests put a
// double in its place. Each call is one outside request: no message box may open while it runs.
class AutomationHost
{
public:
    virtual ~AutomationHost() = default;

    // False until every applet is ready; the pipe answers "err\n" to every request until then.
    virtual bool isAutomationReady() const = 0;
    // True while a board transaction waits further up the stack (it lets events in, requests
    // among them), and while the board's disconnection is under way; the board would refuse a
    // request's traffic now, or the request would find a board that has gone, so it waits. True
    // as well while a running operation's next step waits for the board: it goes first, and
    // the requests that wait are served after it.
    virtual bool isBusy() const { return false; }
    // True while the board is held between transactions (a burst's pulses go out); it counts as
    // busy as well. A request that leaves it held is answered when the hold ends, and nothing
    // else runs meanwhile.
    virtual bool isHeld() const { return false; }
    // How often, so far, a board transaction has let the events that came while it waited run
    // with the user's input left out (it comes once the transaction is over).
    virtual quint64 inputLeftOut() const { return 0; }
    // Runs then from the event loop once the user's input has had a round of the event loop since
    // the last such wait (ControlBoard::afterInputRound), while context lives.
    virtual void afterInputRound(QObject *context, std::function<void()> then)
    {
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
    }

    virtual bool set(const QString &name, const QVariant &value) = 0;
    virtual bool get(const QString &name, QVariant *result) = 0;
    virtual bool run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
                     const QVariant &p3, const QVariant &p4, const QVariant &p5) = 0;
};
