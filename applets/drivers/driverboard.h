#pragma once

#include <QByteArray>

class BoardOperation;
class ControlBoard;

// The driver panels' road to the control board: the link the applet shell hands out.
namespace DriverBoard {

// The board link, or null while there is none.
ControlBoard *link();

// True while the link is connected to a board (or to the mock-up or a script).
bool isConnected();

// Sends one command and waits for its reply line, as a command of within when given (the one way
// past an operation that takes the board for its own commands only). False without a link, when
// the command failed, or when the board did not take it: a set whose reply does not acknowledge
// each of its items with NAME:ok ("busy", "ERROR", another item's NAME:ok), another command whose
// reply holds an error word. The link has logged the failure or the reply then, so callers that
// go on regardless need not.
bool send(const QByteArray &command, BoardOperation *within = nullptr);

} // namespace DriverBoard
