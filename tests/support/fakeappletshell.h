#pragma once

#include "appletshell.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QMainWindow;
class QMdiArea;
class QWidget;

// Stands in for the shell behind the applets: records every log line, answers the "Log" box from
// a flag and keeps a directory list. A main window with an MDI area is made on first demand.
// Installs itself for its lifetime and sets interactiveMode back to true on the way in and out.
class FakeAppletShell : public AppletShell
{
public:
    FakeAppletShell();
    ~FakeAppletShell() override;

    void addLog(int type, const QString &text) override { logs.append({type, text}); }
    bool isLogOn() override { return logOn; }
    QMainWindow *mainWindow() override;
    QMdiArea *mdiArea() override;
    void addStatusWidget(QWidget *widget) override;
    QStringList paths() override { return directories; }
    void addPath(const QString &dir) override;
    ControlBoard *board() override { return boardLink; }

    // The texts logged with one type, in order.
    QStringList logTexts(int type) const;

    QList<QPair<int, QString>> logs;
    bool logOn = true;
    QStringList directories;
    QList<QWidget *> statusWidgets;
    // What board() answers: the link a test connected, or none.
    ControlBoard *boardLink = nullptr;

private:
    std::unique_ptr<QMainWindow> m_mainWindow;
    QMdiArea *m_mdiArea = nullptr;
};
