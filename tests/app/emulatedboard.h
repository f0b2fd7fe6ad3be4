#pragma once

#include "boardemulator.h"
#include "paritychipmodel.h"

#include <QtGlobal>

// The board of the tests that run the whole program: starts the emulator with the chip attached,
// the error pin the KDM20847 panel polls high as while all is well, and lists the emulator's
// pseudo-terminal beside the serial ports, as a user would name it.
inline bool startEmulatedBoard(BoardEmulator &emulator, ParityChipModel &chip)
{
    if (!emulator.start())
        return false;
    chip.attachTo(emulator);
    emulator.setValue("DIO21", "1");
    qputenv("MAROVIK_EXTRA_PORTS", emulator.devicePath().toLocal8Bit());
    return true;
}
