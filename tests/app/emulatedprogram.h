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
                dropScanLeftovers(*emulator) && mainApp->connectBoard(emulator->devicePath()) &&
                settle();
    }

    // The emulator reads on a thread of its own: a line the program wrote without waiting for a
    // reply (the speed change after connecting) may be recorded only after a test has cleared
    // the record. The emulator answers in order, so once a request has its reply every line
    // before it is recorded. The error pin's read is one the KDM20847 panel makes anyway.
    bool settle() { return mainApp->board()->transfer("get DIO21"); }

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
