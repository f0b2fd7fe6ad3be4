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
    // an answer that names the item with ":err" is the board refusing it
    QByteArray reply;
    const bool sent =
            within ? within->transfer(command, &reply) : board && board->transfer(command, &reply);
    return sent && !reply.contains(":err");
}

} // namespace DriverBoard
