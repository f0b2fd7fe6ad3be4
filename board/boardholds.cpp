#include "boardholds.h"

BoardHolds *BoardHolds::instance()
{
    // lives for the whole run: windows reach it whenever they are built
    static BoardHolds *holds = new BoardHolds;
    return holds;
}

void BoardHolds::announce(ControlBoard *board, bool held)
{
    if (held) {
        m_held = board;
    } else if (m_held == board) {
        m_held = nullptr;
    } else {
        return;
    }
    emit signal_held(held);
}
