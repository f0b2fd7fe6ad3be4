#pragma once

#include "applet.h"
#include "functiontable.h"

// What the four chip panels share: their named functions come from a FunctionTable built on first
// use, every function answers false (failures go to the log), and setting or reading a name from
// outside touches only the panel's own data. A bulk write (an imported register set) takes the
// registers to the chip through the panel's own Write functions.
class DriverPanel : public Applet
{
    Q_OBJECT

public:
    explicit DriverPanel(QWidget *parent = nullptr);

    QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                 const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                 const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant()) override;
    bool accessParameter(int direction, const QString &name) override;
    // A register goes to the chip through its Write function, the way its Write button sends it;
    // a variable is the panel's own setting and has nothing to send.
    bool writeParameter(const QString &name) override;

protected:
    // Fills functions; called by the first run(), when the registers carry their names and "addr".
    virtual void buildFunctions() = 0;

    FunctionTable functions;
};
