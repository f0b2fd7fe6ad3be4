/*
 * Wraps an operation id that ControlBoard hands out: the constructor asks for it, the steps pass
 * it back and the destructor returns it. The board compares it with the id of the running
 * operation, so a handle whose operation is over cannot end or hold a later one. When the board is
 * busy, finish() moves the handle into a callback that waits there, which keeps the operation
 * alive until its closing work has run.
 */
#include "boardoperation.h"

#include "controlboard.h"

BoardOperation::BoardOperation(ControlBoard *board, const QString &running, const QString &name,
                               Kind kind)
    : m_board(board)
{
    if (!board)
        return;
    m_id = board->beginOperation(running, name, kind == OwnCommandsOnly);
    // beginOperation() returns 0 when another operation runs. Without a board the id is 0 as well,
    // but m_refused stays false.
    m_refused = m_id == 0;
}

BoardOperation::~BoardOperation()
{
    // During a hold endOperation() changes nothing; the end of the hold finishes the operation.
    if (m_board && m_id != 0)
        m_board->endOperation(m_id);
}

bool BoardOperation::transfer(const QByteArray &command, QByteArray *reply, int timeoutMs,
                              int expectedLines)
{
    if (!m_board || m_refused)
        return false;
    return m_board->transferOwn(m_id, command, reply, timeoutMs, expectedLines);
}

bool BoardOperation::holdFor(qint64 ms)
{
    return m_board && !m_refused && m_board->holdOperation(m_id, ms);
}

void BoardOperation::awaitTurn(QObject *context, std::function<void()> ready)
{
    if (m_board && !m_refused)
        m_board->awaitTurn(m_id, context, std::move(ready));
}

void BoardOperation::takeTurn()
{
    if (m_board && !m_refused)
        m_board->takeTurn(m_id);
}

void BoardOperation::runClosing(const QPointer<ControlBoard> &board,
                                const std::function<void()> &closing)
{
    // it reaches a board that is being let go, which nothing else reaches any more
    if (board)
        ++board->m_closingWork;
    closing();
    if (board)
        --board->m_closingWork;
}

void BoardOperation::finish(std::unique_ptr<BoardOperation> operation,
                            std::function<void()> closing, std::function<void()> ended)
{
    ControlBoard *board = operation ? operation->m_board.data() : nullptr;
    if (!board || operation->m_refused || operation->m_id != board->m_operationId ||
        !board->isBusy()) {
        runClosing(board, closing);
        operation.reset();
        if (ended)
            ended();
        return;
    }
    // The operation goes with what waits for the board: once its closing work has run, or when
    // the link drops the wait.
    std::shared_ptr<BoardOperation> held(std::move(operation));
    // Read before the call below, whose lambda moves held away and leaves it null.
    const quint64 id = held->m_id;
    board->awaitTurn(id, board,
                     [held = std::move(held), closing = std::move(closing),
                      ended = std::move(ended)]() mutable {
                         held->takeTurn();
                         runClosing(held->m_board, closing);
                         // Ends the operation first, so that ended() can already start another
                         // one.
                         held.reset();
                         if (ended)
                             ended();
                     });
}
