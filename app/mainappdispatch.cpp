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

// The applet a set or get by name reaches, with the item within it. Null for a name that
// addresses no item, and, with failure (its %1 the name) in the log, when that applet is missing
// or no board is connected.
Applet *connectedApplet(MainApp &app, const QString &name, QString *item, const QString &failure)
{
    QString appletName;
    if (!splitName(name, &appletName, item))
        return nullptr;
    Applet *applet = MainApp::findApplet(appletName, MainApp::ByName);
    if (!applet || !app.isConnected()) {
        // the name may come from a pipe client and the log shows HTML
        emit app.signal_log(LogType::Failure, failure.arg(name.toHtmlEscaped()));
        return nullptr;
    }
    return applet;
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
    const QString failure = QStringLiteral("Error SET:%1");
    QString item;
    Applet *applet = connectedApplet(*this, name, &item, failure);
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
            emit signal_log(LogType::Failure, failure.arg(name.toHtmlEscaped()));
        return false;
    }
    if (!refusal.isEmpty())
        emit signal_log(LogType::Failure,
                        QStringLiteral("Error SET:%1 (%2)")
                                .arg(name.toHtmlEscaped(), refusal.toHtmlEscaped()));
    return false;
}

bool MainApp::get(const QString &name, QVariant *result)
{
    QString item;
    Applet *applet = connectedApplet(*this, name, &item, QStringLiteral("Error GET %1"));
    if (!applet)
        return false;
    NonInteractiveScope automation;
    QString refusal;
    const QVariant value = applet->getFromClient(item, &refusal);
    if (!refusal.isEmpty())
        emit signal_log(LogType::Failure,
                        QStringLiteral("Error GET %1 (%2)")
                                .arg(name.toHtmlEscaped(), refusal.toHtmlEscaped()));
    if (result)
        *result = value;
    return value.isValid();
}

bool MainApp::run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
                  const QVariant &p3, const QVariant &p4, const QVariant &p5)
{
    QString appletName;
    QString item;
    if (splitName(name, &appletName, &item)) {
        Applet *applet = findApplet(appletName, ByName);
        // A function that talks to the board is not started without one, as a set or get is not
        // (a request that waited may find the board gone): each of its exchanges would fail with
        // a line of its own. The others, such as one that opens a window, run all the same.
        if (!applet || (!isConnected() && applet->functionReachesBoard(item))) {
            emit signal_log(LogType::Failure,
                            QStringLiteral("Error RUN:%1").arg(name.toHtmlEscaped()));
            return false;
        }
        NonInteractiveScope automation;
        QString refusal;
        if (applet->runFromClient(item, result, p1, p2, p3, p4, p5, &refusal))
            return true;
        // a function refused as a whole has said why in a line of its own
        if (refusal.isEmpty())
            return false;
        emit signal_log(LogType::Failure,
                        QStringLiteral("Error RUN:%1 (%2)")
                                .arg(name.toHtmlEscaped(), refusal.toHtmlEscaped()));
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
