// Covers the applet base: initialisation, the binding table and set/get/run by name.
#include "fakeappletshell.h"
#include "scriptedprompter.h"
#include "testapplet.h"

#include "checkbox.h"
#include "dial.h"
#include "lineedit.h"
#include "pushbutton.h"
#include "realedit.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestAppletBase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialize_runsStepsAndReturnsInitResult_data();
    void initialize_runsStepsAndReturnsInitResult();
    void initialize_connectsLogToShell();

private:
    CustomControls::CheckBox *checkBox(const char *name) const
    {
        return applet->child<CustomControls::CheckBox>(name);
    }
    CustomControls::LineEdit *lineEdit(const char *name) const
    {
        return applet->child<CustomControls::LineEdit>(name);
    }
    CustomControls::RealEdit *realEdit(const char *name) const
    {
        return applet->child<CustomControls::RealEdit>(name);
    }
    CustomControls::PushButton *button(const char *name) const
    {
        return applet->child<CustomControls::PushButton>(name);
    }

    std::unique_ptr<FakeAppletShell> shell;
    std::unique_ptr<TestApplet> applet;
};

void TestAppletBase::init()
{
    shell = std::make_unique<FakeAppletShell>();
    applet = std::make_unique<TestApplet>();
}

void TestAppletBase::cleanup()
{
    applet.reset();
    shell.reset();
}

void TestAppletBase::initialize_runsStepsAndReturnsInitResult_data()
{
    QTest::addColumn<bool>("initResult");
    QTest::newRow("init succeeds") << true;
    QTest::newRow("init fails") << false;
}

void TestAppletBase::initialize_runsStepsAndReturnsInitResult()
{
    QFETCH(bool, initResult);
    applet->initResult = initResult;
    applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 1);

    QCOMPARE(applet->initialize(), initResult);

    QCOMPARE(applet->initCalls, 1);
    // the "__" call filled the help before the buttons were bound
    QCOMPARE(applet->functionHelpMap().keys(), QStringList({"Sum", "WriteREG01"}));
    QVERIFY(applet->runs.isEmpty());
    QCOMPARE(button("pbWrite")->descriptionText(),
             QStringLiteral("Write REG01 to the chip<br>See F1 help"));
    // bound and refreshed from the data whatever init() said
    QVERIFY(checkBox("cbMoten")->isBound());
    QVERIFY(checkBox("cbMoten")->isChecked());
    QCOMPARE(realEdit("reFreq")->value(), 2.5);
    // connected by name
    applet->child<QPushButton>("pbLocal")->click();
    QCOMPARE(applet->localClicks, 1);
    QVERIFY(!applet->isActive());
    QVERIFY(applet->action());
    QVERIFY(!applet->action()->isEnabled());
}

void TestAppletBase::initialize_connectsLogToShell()
{
    applet->initialize();
    emit applet->signal_log(2, QStringLiteral("boom"));
    QCOMPARE(shell->logs.size(), 1);
    QCOMPARE(shell->logs.first().first, 2);
    QCOMPARE(shell->logs.first().second, QStringLiteral("boom"));
}

QTEST_MAIN(TestAppletBase)
#include "tst_applet.moc"
