#pragma once

#include "boardemulator.h"
#include "controlboard.h"
#include "pulsegeneratormodel.h"
#include "scriptedprompter.h"

// A board emulator with a chip model behind its SPI0CS0DATA and the board's pulse generator behind
// its PWM0 and stepper items, and the program's board link connected to it over the
// pseudo-terminal. Members go down in the safe order: the link, then the chip model (which lets go
// of the emulator's handler), then the generator, then the emulator.
template<class Model>
class ChipBench
{
public:
    explicit ChipBench(typename Model::Chip kind) : chip(kind) { }
    ~ChipBench()
    {
        if (board.isConnected())
            board.disconnectBoard(ControlBoard::DisconnectByUser);
        // The disconnection's own line may still be with the emulator's thread, which hands it to
        // the model: that thread ends before the model goes.
        emulator.stop();
    }

    // Starts the emulator, plugs the model in and connects; the records start empty.
    bool start()
    {
        if (!emulator.start())
            return false;
        chip.attachTo(emulator);
        emulator.setCommandHandler([this](const QByteArray &line, QByteArray *reply) {
            return chip.handleCommand(line, reply) || generator.handleCommand(line, reply);
        });
        // The chip answers every frame: a transaction that gave up early on a loaded machine
        // would leave its reply, and its line in the record, for the next one. Tests of a silent
        // board set their own wait.
        board.setTimeout(AnsweredTimeoutMs);
        if (!board.connectBoard(emulator.devicePath()))
            return false;
        emulator.clearRecord();
        chip.clearFrames();
        return true;
    }

    static constexpr int AnsweredTimeoutMs = 10000;

    BoardEmulator emulator;
    ScriptedPrompter prompter;
    PulseGeneratorModel generator;
    Model chip;
    ControlBoard board;
};
