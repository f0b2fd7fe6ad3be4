#pragma once

#include "applet.h"
#include "appletshell.h"
#include "checkbox.h"
#include "controlboard.h"
#include "mainapp.h"
#include "register.h"
#include "variable.h"

#include <QStringList>
#include <QVBoxLayout>

// Every state line handed to a test applet's loadState, as "applet:line", in order.
inline QStringList &loadLog()
{
    static QStringList lines;
    return lines;
}

// A small applet for the controller's tests: one register REG01 (MOTEN, IMOT[3:1]), the variables
// NXTFreqVal and NXTPulse, and a check box bound to NXTPulse whose toggle, like a driver panel's,
// starts or stops the board's pulse generator. It records what the controller asked of it.
class ShellTestApplet : public Applet
{
    Q_OBJECT

public:
    explicit ShellTestApplet(const QString &name, bool initResult = true) : m_initResult(initResult)
    {
        setObjectName(name);
        setWindowTitle(name);
        auto *layout = new QVBoxLayout(this);
        pulseBox = new CustomControls::CheckBox(this);
        pulseBox->setObjectName(QStringLiteral("NXTPulse"));
        pulseBox->setAccessibleName(QStringLiteral("NXTPulse"));
        layout->addWidget(pulseBox);
        resize(220, 120);
    }

    bool init() override
    {
        ++initCount;
        reg.setDefinition(QStringLiteral("@register=REG01;MOTEN#motor on;IMOT[3]#current"));
        freq.setDefinition(QStringLiteral("@variable=NXTFreqVal@value=1000"));
        pulse.setDefinition(QStringLiteral("@variable=NXTPulse"));
        addRegister(&reg, -1);
        addVariable(&freq);
        addVariable(&pulse);
        return m_initResult;
    }

    QVariant run(const QString &function, const QVariant &a1, const QVariant &a2,
                 const QVariant &a3, const QVariant &a4, const QVariant &a5) override
    {
        if (function == QLatin1String("__")) {
            functionHelp.insert(
                    QStringLiteral("Echo"),
                    {QStringLiteral("Gives back a1"), QStringLiteral("a1"), QStringLiteral("a1")});
            functionHelp.insert(QStringLiteral("Nested"),
                                {QStringLiteral("Runs the request a1 meanwhile"),
                                 QStringLiteral("a1"), QString()});
            functionHelp.insert(QStringLiteral("Fail"),
                                {QStringLiteral("Fails at its board work"), QString(), QString()});
            functionHelp.insert(QStringLiteral("Board"),
                                {QStringLiteral("Talks to the board"), QString(), QString()});
            return QVariant();
        }
        calls << function;
        modeDuringCall = interactiveMode;
        if (function == QLatin1String("Echo"))
            return QVariantList {a1, a2, a3, a4, a5};
        if (function == QLatin1String("Fail")) {
            reportRunFailure();
            return false;
        }
        if (function == QLatin1String("Nested")) {
            // an automation request that arrives while this one waits for the board
            QVariant inner;
            innerResult = mainApp->run(a1.toString(), &inner);
            modeAfterInner = interactiveMode;
            // a2 names the outcome of this outer function, whatever the inner one did
            if (a2.toString() == QLatin1String("fail"))
                reportRunFailure();
            return inner;
        }
        return QVariant();
    }

    bool functionReachesBoard(const QString &function) override
    {
        return function == QLatin1String("Board");
    }

    bool loadState(const QByteArray &data, const StateSource &source = StateSource()) override
    {
        for (const QByteArray &line : data.split('\n'))
            if (!line.isEmpty())
                loadLog() << objectName() + QLatin1Char(':') + QString::fromLatin1(line);
        return Applet::loadState(data, source);
    }

    void resume() override { ++resumeCount; }
    void suspend() override { ++suspendCount; }

    Register reg;
    Variable freq;
    Variable pulse;
    CustomControls::CheckBox *pulseBox = nullptr;
    int initCount = 0;
    int resumeCount = 0;
    int suspendCount = 0;
    QStringList calls;
    QStringList boardActions;
    bool modeDuringCall = true;
    bool modeAfterInner = true;
    bool innerResult = false;

public slots:
    // a driver panel's generator switch: the box's toggle goes to the board
    void on_NXTPulse_toggled(bool on)
    {
        const QByteArray command = on ? "set PWM0START" : "set PWM0STOP";
        boardActions << QString::fromLatin1(command);
        if (mainApp && mainApp->board())
            mainApp->board()->transfer(command);
    }

private:
    bool m_initResult;
};
