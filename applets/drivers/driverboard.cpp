#include "driverboard.h"

#include "appletshell.h"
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

bool send(const QByteArray &command)
{
    ControlBoard *board = link();
    // an answer that names the item with ":err" is the board refusing it
    QByteArray reply;
    return board && board->transfer(command, &reply) && !reply.contains(":err");
}

} // namespace DriverBoard
