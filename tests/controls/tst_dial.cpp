// Covers the bound dial: range clamping, setValue against what the dial shows, and activation on
// user changes only.
#include "activationcounter.h"
#include "dial.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using CustomControls::Dial;

class TestDial : public QObject
{
    Q_OBJECT

private slots:
    void setRange_clampsLimits_data();
    void setRange_clampsLimits();
    void setValue_afterUserTurn_isNotRefused();
    void setValue_belowRange_showsMinimumRecordsRequest();
    void programChanges_doNotActivate();
    void userTurn_activatesWithNewValue();
    void editability_isFixed();
};

// Limits are cut to whole numbers and kept within 0 to 60000. A maximum below 1 counts as not
// given and becomes 60000, so 10.9 and 0.5 yield 10 to 60000. A minimum too large for an int
// becomes 0, and NaN gives the full range.
void TestDial::setRange_clampsLimits_data()
{
    const double huge = std::numeric_limits<double>::max();
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("negative and too high") << -5.0 << 100000.0 << 0 << 60000;
    QTest::newRow("fractions, max below 1") << 10.9 << 0.5 << 10 << 60000;
    QTest::newRow("plain") << 2.0 << 250.0 << 2 << 250;
    QTest::newRow("widest variable") << -huge << huge << 0 << 60000;
    QTest::newRow("min beyond int") << 5e9 << 100.0 << 0 << 100;
    QTest::newRow("not a number") << std::nan("") << std::nan("") << 0 << 60000;
    QTest::newRow("upper bound kept") << 0.0 << 60000.0 << 0 << 60000;
}

void TestDial::setRange_clampsLimits()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    Dial dial;
    dial.setRange(min, max);
    QCOMPARE(dial.minimum(), minimum);
    QCOMPARE(dial.maximum(), maximum);
}

// The last value set and the value shown can differ once the user has turned the dial. 42.2 is cut
// to 42, the same number as before, yet it must be applied because the dial no longer shows 42.
void TestDial::setValue_afterUserTurn_isNotRefused()
{
    Dial dial;
    dial.setValue(42.7);
    QCOMPARE(dial.value(), 42.0);

    // the user turns the dial away from the data
    QTest::keyClick(&dial, Qt::Key_PageUp);
    QVERIFY(dial.value() != 42.0);

    dial.setValue(42.2);
    QCOMPARE(dial.value(), 42.0);
    QCOMPARE(dial.lastValue(), 42);
}

// The dial shows the nearest value it can, 10, while lastValue() keeps the 5 that was asked for.
void TestDial::setValue_belowRange_showsMinimumRecordsRequest()
{
    Dial dial;
    dial.setRange(10, 100);
    dial.setValue(5);
    QCOMPARE(dial.value(), 10.0);
    QCOMPARE(dial.lastValue(), 5);
}

void TestDial::programChanges_doNotActivate()
{
    Dial dial;
    ActivationCounter applet;
    QVERIFY(dial.connectActivated(SLOT(slot_ControlTriggered()), &applet));
    QSignalSpy changed(&dial, &QDial::valueChanged);

    dial.setValue(50);
    // the new range pulls the value up, which is not the user's doing either
    dial.setRange(60, 200);

    // Both changes are real ones for Qt, first to 50 and then to 60, but neither may reach the
    // receiver.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(dial.value(), 60.0);
    QCOMPARE(applet.count, 0);
}

void TestDial::userTurn_activatesWithNewValue()
{
    Dial dial;
    dial.setValue(20);
    ActivationCounter applet;
    // A dial never reads below 0, so -1 left over would mean that the callback did not run.
    double seen = -1;
    applet.onTrigger = [&] { seen = dial.value(); };
    QVERIFY(dial.connectActivated(SLOT(slot_ControlTriggered()), &applet));

    QTest::keyClick(&dial, Qt::Key_Up);

    QCOMPARE(applet.count, 1);
    // The callback already reads 21, so activation comes after the dial has taken the new value.
    QCOMPARE(seen, 21.0);
}

// setEditable(false) has no effect on a dial: it goes on reporting itself as editable. The
// description is used unchanged as the tooltip.
void TestDial::editability_isFixed()
{
    Dial dial;
    dial.setEditable(false);
    QVERIFY(dial.isEditable());
    QCOMPARE(dial.type(), int(CustomControls::ControlType::Dial));
    QVERIFY(dial.notchesVisible());
    dial.setDescription("speed");
    QCOMPARE(dial.toolTip(), QString("speed"));
}

QTEST_MAIN(TestDial)
#include "tst_dial.moc"
