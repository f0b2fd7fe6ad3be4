#include "mainapp.h"

#include "applet.h"
#include "appletshell.h"
#include "controlboard.h"
#include "logtype.h"

namespace {

// "applet.item" cut at every dot, empty parts kept: only exactly two parts address an item.
bool splitName(const QString &name, QString *applet, QString *item)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0 || name.indexOf(QLatin1Char('.'), dot + 1) >= 0)
        return false;
    *applet = name.left(dot);
    *item = name.mid(dot + 1);
    return true;
}

// A request refused, as "Error SET:", "Error GET " or "Error RUN:" and the name, with why: an
// error line, listed and counted whether or not Log is ticked, since the client's author must find
// it. The name may come from a pipe client, and the log shows HTML.
void refused(MainApp &app, const QString &request, const QString &name, const QString &why)
{
    emit app.signal_log(
            LogType::Error,
            QStringLiteral("%1%2 (%3)").arg(request, name.toHtmlEscaped(), why.toHtmlEscaped()));
}

// Why no applet of that name takes a request now, or nothing when one does.
QString appletRefusal(const Applet *applet, const QString &appletName, bool needsBoard,
                      bool connected)
{
    if (!applet)
        return MainApp::tr("no applet is named \"%1\"").arg(appletName);
    if (needsBoard && !connected)
        return MainApp::tr("no board is connected");
    return QString();
}

// The applet a set or get by name reaches, with the item within it. Null for a name that
// addresses no item, and, refused with a line in the log, when that applet is missing or no board
// is connected.
Applet *connectedApplet(MainApp &app, const QString &name, QString *item, const QString &request)
{
    QString appletName;
    if (!splitName(name, &appletName, item))
        return nullptr;
    Applet *applet = MainApp::findApplet(appletName, MainApp::ByName);
    const QString why = appletRefusal(applet, appletName, true, app.isConnected());
    if (why.isEmpty())
        return applet;
    refused(app, request, name, why);
    return nullptr;
}

} // namespace

Applet *MainApp::findApplet(const QVariant &key, int mode)
{
    const QString name = mode == ByName ? key.toString() : QString();
    const uint shortcut = mode == ByShortcut ? key.toUInt() : 0;
    for (int i = 0; i < appletCount; ++i) {
        Applet *applet = applets[i];
        if (!applet)
            continue;
        switch (mode) {
        case ByName:
            if (applet->objectName() == name)
                return applet;
            break;
        case ByShortcut:
            if (uint(applet->shortcutKey()) == shortcut)
                return applet;
            break;
        case First:
            return applet;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

bool MainApp::set(const QString &name, const QVariant &value)
{
    const QString request = QStringLiteral("Error SET:");
    QString item;
    Applet *applet = connectedApplet(*this, name, &item, request);
    if (!applet)
        return false;
    NonInteractiveScope automation;
    // A write may act on the board (the generator's switch); the set fails when a command of its
    // own failed. The link has logged that failure, unless the board went meanwhile.
    const ControlBoard::FailureMark mark = m_board->failureMark();
    QString refusal;
    if (applet->setFromClient(item, value, &refusal)) {
        // a shutdown that the board's wait let in takes the link with it
        if (m_board && !m_board->failedSince(mark))
            return true;
        if (!isConnected())
            emit signal_log(LogType::Failure, request + name.toHtmlEscaped());
        return false;
    }
    if (!refusal.isEmpty())
        refused(*this, request, name, refusal);
    return false;
}

bool MainApp::get(const QString &name, QVariant *result)
{
    const QString request = QStringLiteral("Error GET ");
    QString item;
    Applet *applet = connectedApplet(*this, name, &item, request);
    if (!applet)
        return false;
    NonInteractiveScope automation;
    QString refusal;
    const QVariant value = applet->getFromClient(item, &refusal);
    if (!refusal.isEmpty())
        refused(*this, request, name, refusal);
    if (result)
        *result = value;
    return value.isValid();
}

bool MainApp::run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
                  const QVariant &p3, const QVariant &p4, const QVariant &p5)
{
    const QString request = QStringLiteral("Error RUN:");
    QString appletName;
    QString item;
    if (splitName(name, &appletName, &item)) {
        Applet *applet = findApplet(appletName, ByName);
        // A function that talks to the board is not started without one, as a set or get is not
        // (a request that waited may find the board gone): each of its exchanges would fail with
        // a line of its own. The others, such as one that opens a window, run all the same.
        const QString why = appletRefusal(
                applet, appletName, applet && applet->functionReachesBoard(item), isConnected());
        if (!why.isEmpty()) {
            refused(*this, request, name, why);
            return false;
        }
        NonInteractiveScope automation;
        // the applet may be gone once its function has run
        const bool known = applet->functionHelpMap().contains(item);
        QString refusal;
        if (applet->runFromClient(item, result, p1, p2, p3, p4, p5, &refusal))
            return true;
        // a function refused as a whole has said why in a line of its own
        if (refusal.isEmpty())
            return false;
        // one that ran and failed has had its failure told by what failed
        if (known)
            emit signal_log(LogType::Failure,
                            QStringLiteral("%1%2 (%3)")
                                    .arg(request, name.toHtmlEscaped(), refusal.toHtmlEscaped()));
        else
            refused(*this, request, name, refusal);
        return false;
    }
    if (name == QLatin1String("UpdateUi")) {
        const QString target = p1.toString();
        if (target.isEmpty()) {
            for (int i = 0; i < appletCount; ++i)
                if (applets[i])
                    applets[i]->slot_updateAllControls();
        } else if (Applet *applet = findApplet(target, ByName)) {
            applet->slot_updateAllControls();
        }
        // a refresh is no answer: the pipe client gets "err" either way
        return false;
    }
    return false;
}
