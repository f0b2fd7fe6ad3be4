#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ControlBoard;
class QObject;

// One operation of many commands on the board (a burst, a BEMF sweep, a firmware flash, a motion
// profile, a panel's Read All or Update All, a register set written): the board runs one at a
// time. Constructing it starts it, unless another runs: then it is refused with one line in the
// board's log that names what runs and what was not started ("Not started while a BEMF sweep runs:
// SendBurst"). It ends when it goes out of scope, or, handed to a hold, when the hold ends.
//
// Meanwhile every window holds its controls that would start another operation (BoardHolds). An
// operation that takes the board for its own commands only (a burst, a flash) reserves it: every
// other command is refused and every window's controls that reach the board held as well; one that
// lets single requests through between its steps (a sweep) lets a register read or a pipe get run.
// GUI thread.
class BoardOperation
{
public:
    enum Kind { LetsRequestsThrough, OwnCommandsOnly };

    // running: what runs, as another refusal names it ("a BEMF sweep runs"); name: what this is,
    // as its own refusal names it ("KDM20847 sweep"). With no board there is nothing to guard:
    // the operation counts as started.
    BoardOperation(ControlBoard *board, const QString &running, const QString &name, Kind kind);
    ~BoardOperation();
    BoardOperation(const BoardOperation &) = delete;
    BoardOperation &operator=(const BoardOperation &) = delete;

    // True when another operation ran and this one was not started.
    bool isRefused() const { return m_refused; }
    // One command of this operation (ControlBoard::transfer): the one way past an operation that
    // takes the board for its own commands only.
    bool transfer(const QByteArray &command, QByteArray *reply = nullptr, int timeoutMs = -1,
                  int expectedLines = -1);
    // The operation goes on past this scope with the board held for ms milliseconds (ms < 0: until
    // ControlBoard::release), as the pulses of a burst go out; its end comes from the event loop.
    // False when the board cannot be held (not connected, busy, its connection ending): the
    // operation then ends with the scope.
    bool holdFor(qint64 ms);

    // The operation's next step found the board busy (another's command waits for its reply):
    // ready runs from the event loop once the board is free, while context lives. Until the step
    // takes its turn, or the operation ends, the board is promised to it: the pipe holds new
    // batches back, so they cannot take the board from it again and again, while a single
    // request asked for some other way (a click on Read) still runs. A later call replaces an
    // earlier one.
    void awaitTurn(QObject *context, std::function<void()> ready);
    // The step begins: the board is no longer promised to it.
    void takeTurn();
    // Ends the operation with its closing work (a sweep's generator switched off), which must
    // reach the board: at once when the board is free, else once it is, ahead of the pipe's
    // waiting batches. The operation lasts until the closing work has run, so nothing else can
    // start in between; ended runs once it has ended. Neither runs when the link itself goes
    // first (at the program's end). The closing work reaches a board that is being let go
    // (ControlBoard::beginLettingGo), which nothing else does.
    static void finish(std::unique_ptr<BoardOperation> operation, std::function<void()> closing,
                       std::function<void()> ended = {});

private:
    static void runClosing(const QPointer<ControlBoard> &board,
                           const std::function<void()> &closing);

    QPointer<ControlBoard> m_board;
    quint64 m_id = 0;
    bool m_refused = false;
};
