#include "mainapp.h"

#include "applet.h"
#include "applog.h"
#include "filelimit.h"
#include "filewriter.h"
#include "mainwindow.h"
#include "logtype.h"
#include "prompter.h"
#include "workspacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

const QString stateFileName = QStringLiteral("Marovik.state");
const QString workspaceFilter = QStringLiteral("Files (*.brixel)");

} // namespace

QStringList MainApp::boardActionNames()
{
    return Applet::boardActionNames();
}

void MainApp::saveWorkspace()
{
    QWidget *active = m_mainWindow ? m_mainWindow->activeSubWindowWidget() : nullptr;
    QStringList items;
    for (int i = 0; i < appletCount; ++i) {
        Applet *applet = applets[i];
        if (!applet || applet->objectName().isEmpty())
            continue;
        if (applet == active)
            items.prepend(applet->objectName() + QStringLiteral("=1"));
        else
            items.append(applet->objectName());
    }
    QStringList chosen;
    if (!Prompter::instance()->chooseItems(QStringLiteral("Select windows save..."), items, 0,
                                           &chosen) ||
        chosen.isEmpty())
        return;

    const QString typed = Prompter::instance()->saveFileName(QStringLiteral("Save workspace"),
                                                             QDir::currentPath(), workspaceFilter);
    if (typed.isEmpty())
        return;
    // a file without the extension is one the Config menu and the Load dialog never list; the
    // dialog asked about replacing the name as typed, so a file of the full name is asked about
    const QString path = WorkspaceFile::withSuffix(typed);
    if (path != typed && QFileInfo::exists(path) &&
        Prompter::instance()->question(QStringLiteral("Save workspace"),
                                       tr("%1 already exists.\nDo you want to replace it?")
                                               .arg(QDir::toNativeSeparators(path)),
                                       Prompter::Yes | Prompter::No, Prompter::No) != Prompter::Yes)
        return;
    addPath(QFileInfo(path).absolutePath());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        emit signal_log(LogType::Warning,
                        tr("Workspace not saved: %1").arg(file.errorString().toHtmlEscaped()));
        return;
    }
    for (int i = 0; i < appletCount; ++i) {
        Applet *applet = applets[i];
        if (applet && chosen.contains(applet->objectName()))
            file.write(WorkspaceFile::formatBlock(applet->objectName(), applet->saveState()));
    }
    if (!file.commit())
        emit signal_log(LogType::Warning,
                        tr("Workspace not saved: %1").arg(file.errorString().toHtmlEscaped()));
}

void MainApp::loadWorkspace(const QString &path)
{
    QString name = path;
    if (name.isEmpty())
        name = Prompter::instance()->openFileName(QStringLiteral("Load workspace"),
                                                  QDir::currentPath(), workspaceFilter);
    if (name.isEmpty())
        return;
    // What of the file is not loaded is listed as errors are, also with Log clear: the user must
    // know the fields do not (all) hold what the file says.
    QFile file(name);
    QByteArray bytes;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        emit signal_log(LogType::Error,
                        tr("Workspace %1 cannot be read: %2")
                                .arg(name.toHtmlEscaped(), file.errorString().toHtmlEscaped()));
        return;
    }
    if (!FileLimit::readAll(file, &bytes, &error)) {
        emit signal_log(
                LogType::Error,
                tr("Workspace %1 not loaded: %2").arg(name.toHtmlEscaped(), error.toHtmlEscaped()));
        return;
    }
    const WorkspaceFile::Contents contents = WorkspaceFile::read(bytes);
    const QString fileName = QFileInfo(name).fileName();
    for (const WorkspaceFile::Block &block : contents.blocks) {
        Applet *applet = findApplet(block.applet, ByName);
        if (!applet) {
            emit signal_log(LogType::Error,
                            tr("Workspace %1: no applet named \"%2\", block skipped")
                                    .arg(name.toHtmlEscaped(), block.applet.toHtmlEscaped()));
            continue;
        }
        // a workspace sets values and starts nothing on the board (the generator's switch)
        applet->loadState(block.state,
                          {QStringLiteral("%1, %2").arg(fileName, block.applet), block.firstLine,
                           boardActionNames()});
    }
    // a file that ends inside a block says so below; one with nothing at all would load in silence
    if (contents.blocks.isEmpty() && !contents.truncated)
        emit signal_log(LogType::Error,
                        tr("Workspace %1 holds no workspace block; nothing was loaded")
                                .arg(name.toHtmlEscaped()));
    if (contents.truncated)
        emit signal_log(
                LogType::Error,
                tr("Workspace %1 ends inside the block of \"%2\"; that block was not loaded")
                        .arg(name.toHtmlEscaped(), contents.unfinished.toHtmlEscaped()));
}

void MainApp::autoloadWorkspaces()
{
    QSet<QString> seen;
    for (const QString &path : paths()) {
        const QDir dir(path);
        // a directory listed twice under two spellings loads once
        const QString canonical = dir.canonicalPath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        const QStringList names = WorkspaceFile::fileNames(dir);
        for (const QString &entry : names) {
            QFile file(dir.filePath(entry));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // a file too large to load still says so when it is marked, so its first line is read
            // no further than any workspace goes
            const bool marked =
                    WorkspaceFile::hasAutoloadMarker(file.readLine(FileLimit::MaxBytes));
            file.close();
            if (marked)
                loadWorkspace(dir.filePath(entry));
        }
    }
}

void MainApp::saveState()
{
    QByteArray bytes = (m_mainWindow ? m_mainWindow->saveGeometry() : QByteArray()).toHex() + '\n';
    for (int i = 0; i < appletCount; ++i) {
        Applet *applet = applets[i];
        if (!applet)
            continue;
        const QWidget *container = applet->container();
        bytes += WorkspaceFile::formatPlace({applet->objectName(),
                                             container ? container->geometry() : QRect(),
                                             applet->isWindowVisible()});
    }
    // Syncing a file to a disk that a busy machine keeps busy can take a second; the Disconnect
    // that saves it, and every pipe client waiting behind it, must not wait that long.
    m_stateWriter->write(QDir::current().filePath(stateFileName), bytes);
}

void MainApp::restoreState()
{
    if (!isConnected()) {
        Prompter::instance()->warning(QStringLiteral("Warning"),
                                      QStringLiteral("Board is not connected"), QString(),
                                      Prompter::Ok, Prompter::Ok);
        return;
    }
    const QString path = QDir::current().filePath(stateFileName);
    QByteArray bytes;
    // a state file still on its way to the disk is read as it will be
    if (!m_stateWriter->pendingBytes(path, &bytes)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // a few lines as the program writes it: one far larger is damaged, and reading it whole
        // would hold the window for long
        QString error;
        if (!FileLimit::readAll(file, &bytes, &error)) {
            emit signal_log(LogType::Error,
                            tr("%1 not restored: %2").arg(stateFileName, error.toHtmlEscaped()));
            return;
        }
    }
    // taken line by line where they lie: a file within the limit may still hold millions of
    // lines, too many to hold as a list
    qsizetype from = 0;
    for (qsizetype index = 0; from <= bytes.size(); ++index) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(from, end - from);
        from = end + 1;
        if (index == 0) {
            QByteArray geometry;
            if (m_mainWindow &&
                !(WorkspaceFile::parseGeometry(line, m_mainWindow->saveGeometry(), &geometry) &&
                  m_mainWindow->restoreGeometry(geometry)))
                emit signal_log(LogType::Warning,
                                tr("%1 line 1: the window geometry is damaged and was passed over")
                                        .arg(stateFileName));
            continue;
        }
        WorkspaceFile::WindowPlace place;
        QString damage;
        const bool parsed = WorkspaceFile::parsePlace(line, &place, &damage);
        if (!parsed && damage.isEmpty())
            continue;
        Applet *applet = findApplet(place.applet, ByName);
        if (!applet)
            continue;
        if (!parsed) {
            emit signal_log(LogType::Warning,
                            tr("%1 line %2: no window's place (%3); %4 keeps its window as it is")
                                    .arg(stateFileName)
                                    .arg(index + 1)
                                    .arg(damage, place.applet)
                                    .toHtmlEscaped());
            continue;
        }
        if (QWidget *container = applet->container())
            container->setGeometry(place.geometry);
        if (place.visible)
            applet->showWindow();
        else
            applet->hideWindow();
    }
}
