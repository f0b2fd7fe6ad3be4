#pragma once

#include "emulatedboard.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "programstart.h"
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
        board = std::make_unique<EmulatedBoard>();
        emulator = &board->emulator;
        prompter = std::make_unique<ScriptedPrompter>();
        return dir->isValid() && board->start() && startProgram(app, false) &&
                dropScanLeftovers(*emulator) && mainApp->connectBoard(emulator->devicePath());
    }

    void stop()
    {
        stopProgram();
        qInstallMessageHandler(previousMessageHandler);
        qunsetenv("MAROVIK_EXTRA_PORTS");
        prompter.reset();
        emulator = nullptr;
        board.reset();
        dir.reset();
    }

    std::unique_ptr<ShellFixture::WorkingDirectory> dir;
    std::unique_ptr<EmulatedBoard> board;
    // the board's emulator, while the program runs
    BoardEmulator *emulator = nullptr;
    std::unique_ptr<ScriptedPrompter> prompter;
};
