// The test applet in a main window of its own, to look at and try the applet pattern by hand:
// the form bound to its data, the menu action, F1 for the help window. Log lines are printed.
#include "fakeappletshell.h"
#include "testapplet.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include <cstdio>

namespace {

class PrintingShell : public FakeAppletShell
{
public:
    void addLog(int type, const QString &text) override
    {
        FakeAppletShell::addLog(type, text);
        std::printf("log[%d]: %s\n", type, qPrintable(text));
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PrintingShell shell;
    auto *applet = new TestApplet;
    applet->initialize();
    applet->reg01.setValue(0x8013);
    applet->slot_updateAllControls();

    QMainWindow *window = shell.mainWindow();
    window->setWindowTitle(QStringLiteral("Applet preview"));
    auto *sub = qobject_cast<QMdiSubWindow *>(applet->createWindow(0, window));
    shell.mdiArea()->addSubWindow(sub);
    window->menuBar()->addMenu(QStringLiteral("&Project"))->addAction(applet->action());
    applet->activate();
    window->show();
    applet->showWindow();
    if (app.arguments().contains(QStringLiteral("--help-window")))
        QMetaObject::invokeMethod(applet, "slot_showHelp", Qt::QueuedConnection);
    return app.exec();
}
