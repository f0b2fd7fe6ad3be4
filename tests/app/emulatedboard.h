#pragma once

#include "boardemulator.h"
#include "paritychipmodel.h"
#include "pulsegeneratormodel.h"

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
