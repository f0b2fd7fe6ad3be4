#pragma once

#include <QString>
#include <QStringList>

class ControlBoard;
class QMainWindow;
class QMdiArea;
class QWidget;

// Set while a person drives the program. Around every automation request it is clear, so that no
// box waits for an answer nobody will give: the applets' messages and the log applet's error box
// go to the log instead. True at start.
extern bool interactiveMode;

// Clears interactiveMode for its lifetime and then puts back the value it found, so nested
// automation requests end the way they began.
class NonInteractiveScope
{
public:
    NonInteractiveScope();
    ~NonInteractiveScope();
    NonInteractiveScope(const NonInteractiveScope &) = delete;
    NonInteractiveScope &operator=(const NonInteractiveScope &) = delete;

private:
    bool m_previous;
};

// What the applets need of the application around them: the log applet as the sink of their log
// lines, the main window with its MDI area, docks and status bar, and the directory list. The shell
// installs its own implementation at start and tests install theirs; with none installed, log lines
// go to the log file, there is no main window and the directory list is the working directory.
class AppletShell
{
public:
    virtual ~AppletShell() = default;

    // Every applet's signal_log ends here (the log applet's slot_addLog).
    virtual void addLog(int type, const QString &text) = 0;
    // Whether the main window's "Log" box is ticked, read afresh on every call.
    virtual bool isLogOn() = 0;
    // The main window and its MDI area; null while there is none.
    virtual QMainWindow *mainWindow() = 0;
    virtual QMdiArea *mdiArea() = 0;
    // Puts widget at the end of the status bar, which becomes its parent.
    virtual void addStatusWidget(QWidget *widget) = 0;
    // The working directory first, then the directories the user has used.
    virtual QStringList paths() = 0;
    // Adds dir to paths() unless it is there already.
    virtual void addPath(const QString &dir) = 0;
    // The board link the applets send their commands through; null while there is none.
    virtual ControlBoard *board() { return nullptr; }
    // Called between two of the commands an applet sends one after another without returning to
    // the event loop (the motion profile): the user's Disconnect and closing the main window,
    // asked for while the last one waited for the board, act now, as during a script's wait;
    // other input waits until the board is free. Nothing to take without a main window.
    virtual void takeUserStops() { }

    // Never null: the installed shell, or the stand-in described above.
    static AppletShell *instance();
    // Installs shell (not owned); nullptr returns to the stand-in.
    static void install(AppletShell *shell);
};
