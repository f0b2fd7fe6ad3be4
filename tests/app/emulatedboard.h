#pragma once

#include "boardemulator.h"
#include "paritychipmodel.h"
#include "pulsegeneratormodel.h"

#include <QTest>
#include <QtGlobal>

// The board of the tests that run the whole program: starts the emulator with the chip attached,
// the error pin the KDM20847 panel polls high as while all is well, and lists the emulator's
// pseudo-terminal beside the serial ports, as a user would name it. With a generator, the board's
// pulse generator answers its commands as in the emulator program; the chip must then go before
// the generator.
inline bool startEmulatedBoard(BoardEmulator &emulator, ParityChipModel &chip,
                               PulseGeneratorModel *generator = nullptr)
{
    if (!emulator.start())
        return false;
    chip.attachTo(emulator);
    if (generator)
        emulator.setCommandHandler([&chip, generator](const QByteArray &line, QByteArray *reply) {
            return chip.handleCommand(line, reply) || generator->handleCommand(line, reply);
        });
    emulator.setValue("DIO21", "1");
    qputenv("MAROVIK_EXTRA_PORTS", emulator.devicePath().toLocal8Bit());
    return true;
}

// That board as the whole-program tests keep it: its members go down in the safe order, the chip
// before the generator, both before the emulator.
struct EmulatedBoard
{
    bool start() { return startEmulatedBoard(emulator, chip, &generator); }

    BoardEmulator emulator;
    PulseGeneratorModel generator;
    ParityChipModel chip {ParityChipModel::Chip::KDM20847};
};

// The program's port scan at start probes the board. On a slow machine the board may answer the
// probe's first ENQ only after the second has gone out; the ACK of the second then waits in the
// pseudo-terminal, where a closed port would have dropped it, and the link's next connection
// takes it for input already waiting and refuses the board. Waits until the board has dealt with
// every ENQ and drops what is left, as the closed port would have; false when the board never did.
inline bool dropScanLeftovers(BoardEmulator &emulator)
{
    const bool done = QTest::qWaitFor(
            [&emulator] { return emulator.enqDoneCount() >= emulator.enqCount(); }, 10000);
    emulator.discardPending();
    return done;
}
