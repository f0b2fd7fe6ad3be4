// The controller's automation pipe, updater launcher, command handler and query.
#include "mainapp.h"

#include "automationhost.h"
#include "controlboard.h"
#include "localserver.h"
#include "prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString projectName = QStringLiteral("Marovik");
const QString versionText = QStringLiteral("Mon Jun 19 11:34:32 2017");
const QString updaterKey = QStringLiteral("updater_path");

// The pipe reaches the controller through this: requests are answered only once start-up has
// finished, since during init the progress dialog lets events (and so requests) in before the
// applets are ready.
class ControllerAutomation : public AutomationHost
{
public:
    bool isAutomationReady() const override { return mainApp && mainApp->isStarted(); }
    // A request served while the board's disconnection is under way would find it connected; one
    // served while the board is promised (a running operation's step, or the error pin's poll,
    // fell due while it was busy) would take it from that; one served while an applet takes the
    // user's stops between two commands would run inside it.
    bool isBusy() const override
    {
        const ControlBoard *board = mainApp ? mainApp->board() : nullptr;
        return board &&
                (board->isBusy() || board->isDisconnecting() || board->isPromised() ||
                 mainApp->isTakingUserStops());
    }
    bool isHeld() const override
    {
        return mainApp && mainApp->board() && mainApp->board()->isHeld();
    }

    bool set(const QString &name, const QVariant &value) override
    {
        return mainApp->set(name, value);
    }

    bool get(const QString &name, QVariant *result) override { return mainApp->get(name, result); }

    bool run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
             const QVariant &p3, const QVariant &p4, const QVariant &p5) override
    {
        return mainApp->run(name, result, p1, p2, p3, p4, p5);
    }
};

ControllerAutomation *automation()
{
    static ControllerAutomation host;
    return &host;
}

} // namespace

bool MainApp::startPipeServer()
{
    LocalServer *server = LocalServer::instance();
    server->setHost(automation());
    connect(server, &LocalServer::log, this, &MainApp::slot_log, Qt::UniqueConnection);
    return server->start(projectName);
}

void MainApp::connectPipeToBoard()
{
    LocalServer *server = LocalServer::instance();
    // The hold's end reaches the server at once, even from inside the disconnection, so a burst's
    // own reply goes out before anything else runs. The board coming free, at the end of every
    // transaction, only has the waiting requests served from the event loop.
    connect(
            m_board, &ControlBoard::signal_holdEnded, server,
            [server](int how) { server->slot_holdEnded(how != ControlBoard::HoldDisconnected); },
            Qt::DirectConnection);
    connect(m_board, &ControlBoard::signal_free, server, &LocalServer::slot_hostFree,
            Qt::DirectConnection);
}

void MainApp::stopPipeServer()
{
    LocalServer::instance()->shutdown();
}

void MainApp::resumePipeServer()
{
    LocalServer::instance()->listen();
}

void MainApp::startUpdater()
{
    QString path = setting(updaterKey).toString();
    while (!QFileInfo(path).isFile()) {
        QString typed;
        if (!Prompter::instance()->getText(QString(), tr("Enter updater path:"),
                                           defaultUpdaterPath(), &typed))
            break;
        path = typed;
    }
    // an argument list, so a working directory with blanks reaches the updater as one argument
    const QStringList arguments {projectName, QDir::currentPath()};
    if (QFileInfo(path).isFile() && QProcess::startDetached(path, arguments)) {
        writeSetting(QStringLiteral("General"), updaterKey, path);
        return;
    }
    Prompter::instance()->warning(projectName,
                                  tr("Error starting updater. \n Updater is not installed!"),
                                  QString(), Prompter::Ok, Prompter::Ok);
}

void MainApp::command(const QString &name, const QVariant &argument, QVariant *result)
{
    const QString command = name.toLower();
    QVariant answer;
    if (command == QLatin1String("shutdown")) {
        shutdown();
        answer = true;
    } else if (command == QLatin1String("close")) {
        disconnectBoard();
        answer = true;
    } else if (command == QLatin1String("open")) {
        answer = connectBoard(argument.toString());
    } else if (command == QLatin1String("set_timeout")) {
        if (m_board)
            m_board->setTimeout(argument.toInt());
        answer = true;
    } else if (command == QLatin1String("write")) {
        if (!isConnected())
            return;
        QByteArray reply;
        m_board->transfer(argument.toByteArray(), &reply);
        answer = reply;
    } else {
        return;
    }
    if (result)
        *result = answer;
}

void MainApp::query(const QString &name, QVariant *result)
{
    if (result && name.toLower() == QLatin1String("version"))
        *result = versionText;
}
