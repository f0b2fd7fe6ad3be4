/*
 * Keeps two process-wide states: whether message boxes may wait for a person, and which shell
 * serves the applets. instance() looks the shell up afresh, so install() takes effect at the next
 * call.
 */
#include "appletshell.h"

#include "appletlog.h"

#include <QDir>

bool interactiveMode = true;

NonInteractiveScope::NonInteractiveScope() : m_previous(interactiveMode)
{
    interactiveMode = false;
}

NonInteractiveScope::~NonInteractiveScope()
{
    // For nested scopes the inner one puts back false, and only the outermost restores true.
    interactiveMode = m_previous;
}

namespace {

class StandInShell : public AppletShell
{
public:
    void addLog(int type, const QString &text) override
    {
        // nothing shows log lines yet, so keep them in the log file rather than lose them
        qCInfo(lcApplet).noquote() << QStringLiteral("log[%1]: %2").arg(type).arg(text);
    }
    bool isLogOn() override { return false; }
    QMainWindow *mainWindow() override { return nullptr; }
    QMdiArea *mdiArea() override { return nullptr; }
    void addStatusWidget(QWidget *) override { }
    QStringList paths() override { return {QDir::currentPath()}; }
    void addPath(const QString &) override { }
};

StandInShell standInShell;
AppletShell *installedShell = nullptr;

} // namespace

AppletShell *AppletShell::instance()
{
    return installedShell ? installedShell : &standInShell;
}

void AppletShell::install(AppletShell *shell)
{
    // Only the pointer is kept, so a shell must be uninstalled before it is destroyed.
    installedShell = shell;
}
