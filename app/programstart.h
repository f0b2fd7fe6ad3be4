#pragma once

class QApplication;

// The program's life around its event loop, shared by main, the end-to-end test and the
// benchmarks, so each of them starts the program exactly as a user does.

// Before the loop: the application's name and quit policy, the style sheet, the log file, SIGTERM
// and SIGINT turned into a close of the main window from the event loop, and the controller
// created, initialised and started (the main window is shown). messageBoxes installs real boxes
// and file dialogs for the controller's questions; tests install their own prompter instead.
// False when the start-up failed; what it made is torn down again.
bool startProgram(QApplication &app, bool messageBoxes);

// After the loop: the controller's shutdown (disconnect, options written, applets deleted); the
// signals' handling ends with it.
void stopProgram();
