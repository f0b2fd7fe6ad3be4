#pragma once

#include <QObject>

class ControlBoard;

// Tells every window when the board link is held (a burst goes out) and when the hold ends, so
// that each holds its controls that would reach the board meanwhile. One for the program, on the
// GUI thread.
class BoardHolds : public QObject
{
    Q_OBJECT

public:
    static BoardHolds *instance();

    bool isHeld() const { return m_held != nullptr; }

    // Called by the link as a hold starts and ends.
    void announce(ControlBoard *board, bool held);

signals:
    void signal_held(bool held);

private:
    BoardHolds() = default;

    ControlBoard *m_held = nullptr;
};
