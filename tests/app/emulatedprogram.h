#pragma once

#include "emulatedboard.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "programstart.h"
#include "pulsegeneratormodel.h"
#include "scriptedprompter.h"
#include "shellfixture.h"

#include <QApplication>

#include <memory>

// The whole program as a user starts it, in a working directory of its own, connected to the
// emulated board with a KDM20847 and the board's pulse generator; the tests answer its questions.
// For a test's initTestCase and cleanupTestCase.
class EmulatedProgram
{
public:
    bool start(QApplication &app)
    {
        dir = std::make_unique<ShellFixture::WorkingDirectory>();
        emulator = std::make_unique<BoardEmulator>();
        chip = std::make_unique<ParityChipModel>(ParityChipModel::Chip::KDM20847);
        generator = std::make_unique<PulseGeneratorModel>();
        prompter = std::make_unique<ScriptedPrompter>();
        return dir->isValid() && startEmulatedBoard(*emulator, *chip, generator.get()) &&
                startProgram(app, false) && dropScanLeftovers(*emulator) &&
                mainApp->connectBoard(emulator->devicePath());
    }

    void stop()
    {
        stopProgram();
        qInstallMessageHandler(previousMessageHandler);
        qunsetenv("MAROVIK_EXTRA_PORTS");
        prompter.reset();
        chip.reset();
        generator.reset();
        emulator.reset();
        dir.reset();
    }

    std::unique_ptr<ShellFixture::WorkingDirectory> dir;
    std::unique_ptr<BoardEmulator> emulator;
    std::unique_ptr<ParityChipModel> chip;
    std::unique_ptr<PulseGeneratorModel> generator;
    std::unique_ptr<ScriptedPrompter> prompter;
};
