#include "boardoperation.h"

#include "controlboard.h"

BoardOperation::BoardOperation(ControlBoard *board, const QString &running, const QString &name,
                               Kind kind)
    : m_board(board)
{
    if (!board)
        return;
    m_id = board->beginOperation(running, name, kind == OwnCommandsOnly);
    m_refused = m_id == 0;
}

BoardOperation::~BoardOperation()
{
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
