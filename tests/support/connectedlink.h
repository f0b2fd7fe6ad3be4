#pragma once

#include "boardemulator.h"
#include "controlboard.h"
#include "fakeboardhost.h"

// A board link connected to the board emulator, which answers the names A (1) and B (2), and the
// host the link reaches the shell through. No idle probe of the link wakes the event loop in a
// test's time. The link goes first, then the emulator, then the host.
struct ConnectedLink
{
    bool start()
    {
        if (!emulator.start())
            return false;
        emulator.setValue("A", "1");
        emulator.setValue("B", "2");
        board.setIdleProbeInterval(600000);
        if (!board.connectBoard(emulator.devicePath(), true))
            return false;
        emulator.clearRecord();
        return true;
    }

    FakeBoardHost host;
    BoardEmulator emulator;
    ControlBoard board;
};
