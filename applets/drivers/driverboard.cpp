#include "driverboard.h"

#include "appletshell.h"
#include "boardoperation.h"
#include "controlboard.h"

namespace DriverBoard {

ControlBoard *link()
{
    return AppletShell::instance()->board();
}

bool isConnected()
{
    ControlBoard *board = link();
    return board && board->isConnected();
}

bool send(const QByteArray &command, BoardOperation *within)
{
    ControlBoard *board = link();
    QByteArray reply;
    const bool sent =
            within ? within->transfer(command, &reply) : board && board->transfer(command, &reply);
    if (!sent || !board)
        return false;
    // a set is taken only where the board acknowledges each of its items with NAME:ok
    if (command.startsWith("set "))
        return board->takeSetReply(command, reply);
    return !reply.contains(":err");
}

} // namespace DriverBoard
