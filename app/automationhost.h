#pragma once

#include <QString>
#include <QVariant>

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
    // as well while the board is promised (a running operation's next step, or the error pin's
    // poll, fell due while it was busy): that goes first, and the requests that wait are served
    // after it; and while an applet takes the user's stops between two of its commands.
    virtual bool isBusy() const { return false; }
    // True while the board is held between transactions (a burst's pulses go out); it counts as
    // busy as well. A request that leaves it held is answered when the hold ends, and nothing
    // else runs meanwhile.
    virtual bool isHeld() const { return false; }

    virtual bool set(const QString &name, const QVariant &value) = 0;
    virtual bool get(const QString &name, QVariant *result) = 0;
    virtual bool run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
                     const QVariant &p3, const QVariant &p4, const QVariant &p5) = 0;
};
