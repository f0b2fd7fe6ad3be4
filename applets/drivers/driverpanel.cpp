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
