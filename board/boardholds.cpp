#include "boardholds.h"

BoardHolds *BoardHolds::instance()
{
    // lives for the whole run: windows reach it whenever they are built
    static BoardHolds *holds = new BoardHolds;
    return holds;
}

void BoardHolds::announce(ControlBoard *board, State state)
{
    if (state == Free && m_board != board)
        return;
    m_board = state == Free ? nullptr : board;
    if (state == m_state)
        return;
    m_state = state;
    emit signal_changed(state);
}
