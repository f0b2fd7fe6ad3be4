/*
 * Makes the window lazily: mdiArea() and addStatusWidget() both go through mainWindow(), so a test
 * that uses none of the three needs no window.
 */
#include "fakeappletshell.h"

#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>

FakeAppletShell::FakeAppletShell() : directories {QDir::currentPath()}
{
    interactiveMode = true;
    AppletShell::install(this);
}

FakeAppletShell::~FakeAppletShell()
{
    AppletShell::install(nullptr);
    interactiveMode = true;
}

QMainWindow *FakeAppletShell::mainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<QMainWindow>();
        // The window owns the area as its child, so this plain pointer is valid only as long as
        // m_mainWindow.
        m_mdiArea = new QMdiArea(m_mainWindow.get());
        m_mainWindow->setCentralWidget(m_mdiArea);
        m_mainWindow->resize(900, 700);
    }
    return m_mainWindow.get();
}

QMdiArea *FakeAppletShell::mdiArea()
{
    // Called for its side effect: m_mdiArea is null until the window is made.
    mainWindow();
    return m_mdiArea;
}

void FakeAppletShell::addStatusWidget(QWidget *widget)
{
    mainWindow()->statusBar()->addWidget(widget, 0);
    statusWidgets.append(widget);
}

void FakeAppletShell::addPath(const QString &dir)
{
    if (!directories.contains(dir))
        directories.append(dir);
}

QStringList FakeAppletShell::logTexts(int type) const
{
    QStringList texts;
    for (const auto &line : logs) {
        if (line.first == type)
            texts.append(line.second);
    }
    return texts;
}
