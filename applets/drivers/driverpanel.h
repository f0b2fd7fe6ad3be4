#pragma once

#include "applet.h"
#include "functiontable.h"

// What the four chip panels share: their named functions come from a FunctionTable built on first
// use, every function answers false (failures go to the log), and no parameter is reached from
// outside the panel's own data.
class DriverPanel : public Applet
{
    Q_OBJECT

public:
    explicit DriverPanel(QWidget *parent = nullptr);

    QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                 const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                 const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant()) override;
    bool accessParameter(int direction, const QString &name) override;

protected:
    // Fills functions; called by the first run(), when the registers carry their names and "addr".
    virtual void buildFunctions() = 0;

    FunctionTable functions;
};
