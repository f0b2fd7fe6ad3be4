#include "driverboard.h"

#include "appletshell.h"
#include "controlboard.h"

namespace DriverBoard {

ControlBoard *link()
{
    return AppletShell::instance()->board();
}

bool send(const QByteArray &command)
{
    ControlBoard *board = link();
    return board && board->transfer(command);
}

} // namespace DriverBoard
