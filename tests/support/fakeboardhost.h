#pragma once

#include "boardhost.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QThread>

#include <functional>

// Stands in for the shell behind the link: options from a table, a count of firmware-window
// requests, scripts answered (and their interpreter checked) by a function or a fixed text, and
// the errors the link raises.
// Installs itself for its lifetime.
class FakeBoardHost : public BoardHost
{
public:
    FakeBoardHost() { BoardHost::install(this); }
    ~FakeBoardHost() override { BoardHost::install(nullptr); }

    QVariant option(const QString &key) override { return options.value(key); }
    void setOption(const QString &key, const QVariant &value) override
    {
        options.insert(key, value);
    }
    void showBootloader() override
    {
        ++bootloaderShown;
        if (onBootloader)
            onBootloader();
    }
    bool runScript(const QString &script, const QByteArray &command, QByteArray *output) override
    {
        scripts << script;
        commands << command;
        if (scriptRunner)
            return scriptRunner(script, command, output);
        if (output)
            *output = scriptOutput;
        return scriptSucceeds;
    }
    bool canRunScripts(QString *why) override
    {
        return !scriptChecker || scriptChecker(why);
    }
    void cancelScript() override
    {
        ++scriptsCancelled;
        if (scriptCanceller)
            scriptCanceller();
    }
    // The link raises the count on the GUI thread only; offGuiThread tells if it ever did not.
    void addErrors(int count) override
    {
        errors += count;
        offGuiThread = offGuiThread || QThread::currentThread() != qApp->thread();
    }

    QHash<QString, QVariant> options;
    int bootloaderShown = 0;
    std::function<void()> onBootloader;

    QStringList scripts;
    QList<QByteArray> commands;
    QByteArray scriptOutput;
    bool scriptSucceeds = true;
    std::function<bool(const QString &, const QByteArray &, QByteArray *)> scriptRunner;
    // Whether scripts can run at all; without it they can.
    std::function<bool(QString *)> scriptChecker;
    int scriptsCancelled = 0;
    std::function<void()> scriptCanceller;

    int errors = 0;
    bool offGuiThread = false;
};
