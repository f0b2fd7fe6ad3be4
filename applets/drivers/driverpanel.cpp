#include "driverpanel.h"

DriverPanel::DriverPanel(QWidget *parent) : Applet(parent) { }

QVariant DriverPanel::run(const QString &function, const QVariant &, const QVariant &,
                          const QVariant &, const QVariant &, const QVariant &)
{
    // built on first use: names and addresses come from the registers init() defined
    if (functions.isEmpty())
        buildFunctions();
    functions.dispatch(function, functionHelp);
    return QVariant(false);
}

bool DriverPanel::accessParameter(int, const QString &)
{
    return false;
}

bool DriverPanel::writeParameter(const QString &name)
{
    const Binding *record = binding(name);
    if (!record)
        return false;
    if (!record->reg)
        return true;
    if (functions.isEmpty())
        buildFunctions();
    bool found = false;
    const bool written = functions.runRegisterWrite(record->reg, &found);
    // status registers and the decoded answer have no Write: nothing of theirs goes to the chip
    return written || !found;
}
