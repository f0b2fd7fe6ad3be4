#pragma once

#include "boardoperation.h"
#include "controlboard.h"

#include <QString>

// Holds the board as a burst's pulses do: an operation that takes the board for its own commands
// only (what names it in refusals), held for ms milliseconds, or until ControlBoard::release when
// ms < 0. False when it cannot be: another operation runs, or the board is not connected or busy.
inline bool holdBoard(ControlBoard &board, const QString &what, qint64 ms = -1)
{
    // the hold outlives the operation's scope, as a burst's does
    BoardOperation operation(&board, what, what, BoardOperation::OwnCommandsOnly);
    return !operation.isRefused() && operation.holdFor(ms);
}
