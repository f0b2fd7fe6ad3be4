/*
 * Lets one applet reach another by object name, so callers need no pointer to it beforehand. Names
 * resolve through an installed lookup, or else through the application's live widgets, and a
 * failed search gives null. Panels also offer a register read function here, kept in a table keyed
 * by the panel's address; a sweep finds its panel first, then fetches that function and the
 * panel's variables.
 */
#include "peerapplets.h"

#include "applet.h"
#include "logtype.h"
#include "variable.h"

#include <QApplication>
#include <QHash>

namespace PeerApplets {

namespace {

Lookup &installed()
{
    static Lookup lookup;
    return lookup;
}

Applet *searchWidgets(const QString &objectName)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        // A widget that has the name but is no Applet does not end the search.
        if (widget->objectName() != objectName)
            continue;
        if (auto *applet = qobject_cast<Applet *>(widget))
            return applet;
    }
    return nullptr;
}

QHash<const Applet *, ReadRegister> &offeredReads()
{
    static QHash<const Applet *, ReadRegister> reads;
    return reads;
}

} // namespace

void install(Lookup lookup)
{
    installed() = std::move(lookup);
}

Applet *find(const QString &objectName)
{
    // An installed lookup replaces the widget search entirely: its null is final.
    return installed() ? installed()(objectName) : searchWidgets(objectName);
}

Variable *variable(const QString &objectName, const QString &name)
{
    Applet *applet = find(objectName);
    if (!applet)
        return nullptr;
    const Binding *bound = applet->binding(name);
    // A name bound to something other than a variable gives null too, just like a missing applet.
    return bound && bound->kind == Binding::VariableKind ? bound->var : nullptr;
}

bool showMotionProfile(Applet *from)
{
    if (Applet *profile = find(QStringLiteral("ProfileMotion"))) {
        profile->showWindow();
        return true;
    }
    if (from)
        emit from->signal_log(LogType::Failure,
                              QStringLiteral("There is no motion profile window to open"));
    return false;
}

bool openCharacterization(Applet *from, int device)
{
    Applet *sweep = find(QStringLiteral("Characteristic"));
    if (!sweep) {
        if (from)
            emit from->signal_log(
                    LogType::Failure,
                    QStringLiteral("There is no BEMF characterization window to open"));
        return false;
    }
    // set directly, not through the applet's set: its controls follow the variable's signal
    if (Variable *chip = variable(QStringLiteral("Characteristic"), QStringLiteral("Device")))
        chip->setInteger(device);
    sweep->showWindow();
    return true;
}

void offerRegisterRead(Applet *panel, ReadRegister read)
{
    if (!panel)
        return;
    // An empty function withdraws the offer; the later removal on destruction then finds nothing
    // and does no harm.
    if (!read) {
        offeredReads().remove(panel);
        return;
    }
    if (!offeredReads().contains(panel)) {
        // the pointer is only a key here: the entry leaves with the panel
        QObject::connect(panel, &QObject::destroyed, [panel] { offeredReads().remove(panel); });
    }
    offeredReads().insert(panel, std::move(read));
}

ReadRegister registerRead(Applet *panel)
{
    // A null panel, or one without an offer, yields an empty function, so test it before calling.
    return offeredReads().value(panel);
}

} // namespace PeerApplets
