#pragma once

#include <QObject>

class ControlBoard;

// Tells every window when an operation of many commands runs on the board and when the board is
// reserved for one (a burst or a firmware flash: nothing but its own commands reaches the board),
// and when that ends, so that each window holds the controls that would start another operation, or
// reach the board at all, meanwhile. One for the program, on the GUI thread.
class BoardHolds : public QObject
{
    Q_OBJECT

public:
    enum State {
        Free = 0,
        // an operation runs that lets single requests through between its steps
        OperationRuns = 1,
        // the board takes only the running operation's own commands
        Reserved = 2,
    };

    static BoardHolds *instance();

    State state() const { return m_state; }
    bool isReserved() const { return m_state == Reserved; }

    // Called by the link as an operation starts and ends. A link that announced nothing is not
    // heard on Free: the state stays that of the link that did.
    void announce(ControlBoard *board, State state);

signals:
    void signal_changed(int state);

private:
    BoardHolds() = default;

    ControlBoard *m_board = nullptr;
    State m_state = Free;
};
