#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>

class QAbstractEventDispatcher;
class QTimer;

// The user's turn between the commands the program sends on its own. A command's wait for the
// board's reply lets the events that came meanwhile run, with the user's input left out; the
// event loop then keeps that input out for the rest of its round (Qt's glib dispatcher), and the
// window system's event source sets it aside until the event loop is woken (the xcb platform).
// Were the next command to begin before a round has taken that input, and so on, the user's clicks
// and keys would wait for as long as commands keep coming. So whatever sends commands round after
// round goes on through afterInputRound (the pipe's requests, a sweep's steps), or, from inside a
// loop of its own, through runPendingEvents (a flash between its blocks). The board tells it of
// its waits and of nothing else. One for the program, on the GUI thread.
class UserTurn : public QObject
{
    Q_OBJECT

public:
    static UserTurn *instance();

    // then runs from the event loop once a round of it has run whole, with no wait in it, since
    // the last wait that left the input out: that round took what the user did. At once (from
    // the event loop) when the input is owed nothing; after MaxInputTurnMs should no such round
    // come. Not while context is gone. With no event loop to tell its rounds, nothing is held
    // back.
    void afterInputRound(QObject *context, std::function<void()> then);
    static constexpr int MaxInputTurnMs = 1000;
    // Runs the events that wait, the user's input among them, once: for a loop that sends
    // commands from inside itself and lets events run between them. When no wait came among
    // those events, that was the input's round: what waits for it runs here too.
    void runPendingEvents();

    // The board's side. A wait for the board begins (a command waits for its reply, or a script
    // for its answer) and ends: no round of the event loop within it is the input's, a box's
    // included. Within it, runWaitEvents runs the events that came meanwhile, the user's input
    // left out, which is then owed a round.
    void waitBegins();
    void runWaitEvents();
    void waitEnds();

private:
    UserTurn();
    // Follows the event dispatcher of this thread: a round begins with its wait for events, and
    // it tells when it is awake again.
    void followDispatcher();
    void roundBegins();
    void roundEnds();
    void handOut();

    QPointer<QAbstractEventDispatcher> m_dispatcher;
    // how many waits for the board are under way (one at most: the board refuses a second)
    int m_inWait = 0;
    // How many times a wait has run events with the input left out, and that count as the round
    // under way began; whether a round has begun since the dispatcher was followed.
    quint64 m_waits = 0;
    quint64 m_roundFrom = 0;
    bool m_roundKnown = false;
    // a wait has left the input out since the last round that took it
    bool m_owed = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_waiting;
    QTimer *m_fallback = nullptr;
};
