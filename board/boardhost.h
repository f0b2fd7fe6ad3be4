#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// What the board link needs of the application around it: the options, the firmware window, the
// Python runner of script mode and the log applet's error counter. The shell installs its own
// implementation at start and tests install theirs; with none installed the link still works on its
// own (options read as invalid, no firmware window, scripts fail).
class BoardHost
{
public:
    virtual ~BoardHost() = default;

    virtual QVariant option(const QString &key) = 0;
    // Stores an option (the firmware window's "ignore_version" box). A host without options of its
    // own drops it.
    virtual void setOption(const QString &key, const QVariant &value)
    {
        Q_UNUSED(key);
        Q_UNUSED(value);
    }
    virtual void showBootloader() = 0;
    virtual bool runScript(const QString &script, const QByteArray &command,
                           QByteArray *output) = 0;
    // Whether runScript can start a script at all: false, and *why (a line for the user), when
    // what runs the scripts is not there (the interpreter is missing).
    virtual bool canRunScripts(QString *why)
    {
        Q_UNUSED(why);
        return true;
    }
    // Ends a script that runScript is waiting for (the link disconnects meanwhile); that
    // runScript then returns false.
    virtual void cancelScript() { }
    // Raises the log applet's error count; called on the GUI thread only.
    virtual void addErrors(int count) = 0;

    // Never null: the installed host, or a stand-in that does nothing.
    static BoardHost *instance();
    // Installs host (not owned); nullptr returns to the stand-in.
    static void install(BoardHost *host);
};
