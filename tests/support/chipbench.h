#pragma once

#include "boardemulator.h"
#include "controlboard.h"
#include "scriptedprompter.h"

// A board emulator with a chip model behind its SPI0CS0DATA and the program's board link
// connected to it over the pseudo-terminal. Members go down in the safe order: the link, then the
// model, then the emulator.
template<class Model>
class ChipBench
{
public:
    explicit ChipBench(typename Model::Chip kind) : chip(kind) { }
    ~ChipBench()
    {
        if (board.isConnected())
            board.disconnectBoard(ControlBoard::DisconnectByUser);
    }

    // Starts the emulator, plugs the model in and connects; the records start empty.
    bool start()
    {
        if (!emulator.start())
            return false;
        chip.attachTo(emulator);
        if (!board.connectBoard(emulator.devicePath()))
            return false;
        emulator.clearRecord();
        chip.clearFrames();
        return true;
    }

    BoardEmulator emulator;
    ScriptedPrompter prompter;
    Model chip;
    ControlBoard board;
};
