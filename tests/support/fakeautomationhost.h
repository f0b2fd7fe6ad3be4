#pragma once

#include "appletshell.h"
#include "automationhost.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Stands in for the controller behind the pipe: items in a table by "applet.item" name, a set of
// known applets, a fixed run result, and a record of every call. onCall runs inside each call, so
// a test can let events run there (as a board transaction does) or shut the pipe down. A run can
// leave the board held, as a burst does, until the test ends the hold.
class FakeAutomationHost : public AutomationHost
{
public:
    struct Call
    {
        QString kind; // "set", "get", "run"
        QString name;
        QVariantList values; // the value of a set, the five arguments of a run
    };

    bool ready = true;
    // a board transaction waiting further up the stack
    mutable bool busy = false;
    // the board held between transactions, as while a burst's pulses go out; busy meanwhile
    mutable bool held = false;
    // while set, the transaction or hold in place ends, unannounced, as soon as this turns false
    // (a burst's time can run out between two looks of the server)
    mutable std::function<bool()> lastsWhile;
    // runs of these names leave the board held, as a burst does
    QStringList holdingRuns;
    // how the end of a hold is told, as the board link tells it: whole is false when the
    // connection ended first; the board is free then
    std::function<void(bool whole)> onHoldEnded;
    std::function<void()> onFree;
    QStringList applets {QStringLiteral("SpiK847"), QStringLiteral("SpiRaw")};
    QHash<QString, QVariant> items;
    QVariant runResult;
    QList<Call> calls;
    // interactiveMode as each call saw it
    QList<bool> interactive;
    std::function<void(const Call &)> onCall;

    bool isAutomationReady() const override { return ready; }
    bool isBusy() const override
    {
        settle();
        return busy || held;
    }
    bool isHeld() const override
    {
        settle();
        return held;
    }

    void endHold(bool whole)
    {
        held = false;
        lastsWhile = nullptr;
        if (onHoldEnded)
            onHoldEnded(whole);
        if (onFree)
            onFree();
    }

    bool set(const QString &name, const QVariant &value) override
    {
        record({QStringLiteral("set"), name, {value}});
        if (!knowsApplet(name))
            return false;
        items.insert(name, value);
        return true;
    }

    bool get(const QString &name, QVariant *result) override
    {
        record({QStringLiteral("get"), name, {}});
        if (!items.contains(name))
            return false;
        *result = items.value(name);
        return true;
    }

    bool run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
             const QVariant &p3, const QVariant &p4, const QVariant &p5) override
    {
        record({QStringLiteral("run"), name, {p1, p2, p3, p4, p5}});
        if (!knowsApplet(name))
            return false;
        if (holdingRuns.contains(name)) {
            held = true;
            lastsWhile = nullptr;
        }
        *result = runResult;
        return true;
    }

private:
    void settle() const
    {
        if (lastsWhile && !lastsWhile()) {
            busy = false;
            held = false;
            lastsWhile = nullptr;
        }
    }

    bool knowsApplet(const QString &name) const
    {
        return applets.contains(name.section(QLatin1Char('.'), 0, 0));
    }

    void record(const Call &call)
    {
        calls.append(call);
        interactive.append(interactiveMode);
        if (onCall)
            onCall(call);
    }
};
