// Covers the bound switch: caption parsing, value and editability through the binding interface,
// its activation, properties and tooltip.
#include "activationcounter.h"
#include "switch.h"

#include <QSignalSpy>
#include <QTest>

using CustomControls::Switch;

// Each test builds a fresh Switch, drives it through its caption, setters, properties or mouse
// clicks, and reads the outcome back from the same object, so no test depends on another. The
// caption test is table-driven: the _data slot fills the rows and the slot of the same base name
// runs once per row. Activation is observed through an ActivationCounter connected by slot name,
// which lets a test tell a user's click from a value set by the program.
class TestSwitch : public QObject
{
    Q_OBJECT

private slots:
    void initFromText_appliesCaption_data();
    void initFromText_appliesCaption();
    void setValue_truncatesToState();
    void setEditable_false_ignoresClicksButTakesValues();
    void connectActivated_clickActivatesProgramDoesNot();
    void properties_reachSwitch();
    void toolTip_showsValueAndDescription();
    void newSwitch_hasTypeAndIsUnbound();
};

void TestSwitch::initFromText_appliesCaption_data()
{
    QTest::addColumn<QString>("caption");
    // The two preset columns are set before parsing, so a row can show whether the caption cleared
    // a mirror or left it alone. "[RED]" starts with both on and ends with only Y on: the bracket
    // form resets X but does not touch Y.
    QTest::addColumn<bool>("presetMirrorX");
    QTest::addColumn<bool>("presetMirrorY");
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("mirroredX");
    QTest::addColumn<bool>("mirroredY");
    // the preset angle is 30 in every row, so rows that keep it show 30
    QTest::newRow("[RED]") << "[RED]" << true << true << 10 << 0.0 << false << true;
    QTest::newRow("[GREEN]") << "[GREEN]" << false << false << 11 << 0.0 << false << false;
    // Both colour captions, "[GREEN]" and "[RED-GREEN]", lead to model 11, so the caption cannot
    // be recovered from the model.
    QTest::newRow("[RED-GREEN] is GREEN")
            << "[RED-GREEN]" << false << false << 11 << 0.0 << false << false;
    // In the bracket form the parts after the type are read by position: 90 is the angle and 1
    // turns on the X mirror.
    QTest::newRow("bracket angle mirror")
            << "[/-2],90,1" << false << false << 1 << 90.0 << true << false;
    // Text that is no number counts as zero rather than as absent: "abc" turns the preset angle 30
    // into 0 and "x" turns the preset X mirror off.
    QTest::newRow("bracket non-numbers")
            << "[/-3],abc,x" << true << false << 2 << 0.0 << false << false;
    QTest::newRow("[/--]") << "[/--]" << false << false << 0 << 0.0 << false << false;
    QTest::newRow("[/-4]") << "[/-4]" << false << false << 3 << 0.0 << false << false;
    QTest::newRow("[x]") << "[x]" << false << false << 4 << 0.0 << false << false;
    QTest::newRow("[on-off]") << "[on-off]" << false << false << 5 << 0.0 << false << false;
    QTest::newRow("[off-on]") << "[off-on]" << false << false << 6 << 0.0 << false << false;
    QTest::newRow("[<>]") << "[<>]" << false << false << 7 << 0.0 << false << false;
    QTest::newRow("[*]") << "[*]" << false << false << 8 << 0.0 << false << false;
    QTest::newRow("[R]") << "[R]" << false << false << 9 << 0.0 << false << false;
    // The type is matched with its case, so "[red]" gives model -1. The angle and X mirror are
    // still reset as for a known bracket type.
    QTest::newRow("unknown bracket type") << "[red]" << true << true << -1 << 0.0 << false << true;
    // an absent key keeps the switch's own setting
    QTest::newRow("keys, mirrorX absent")
            << "type=[/-4],angle=180,mirrorY=1" << false << false << 3 << 180.0 << false << true;
    QTest::newRow("keys, mirrorX absent kept on")
            << "type=[/-4],angle=180,mirrorY=1" << true << false << 3 << 180.0 << true << true;
    QTest::newRow("only angle") << "angle=45" << false << false << -1 << 45.0 << false << false;
    // Blanks after the commas are accepted, "true" works as well as 1, and an explicit 0 switches
    // off the Y mirror that was preset on.
    QTest::newRow("all keys") << "type=[GREEN], angle=270, mirrorX=true, mirrorY=0" << false << true
                              << 11 << 270.0 << true << false;
    // An empty caption changes nothing: the angle stays at 30, the X mirror stays on and the model
    // stays unset.
    QTest::newRow("empty caption") << "" << true << false << -1 << 30.0 << true << false;
}

void TestSwitch::initFromText_appliesCaption()
{
    QFETCH(QString, caption);
    QFETCH(bool, presetMirrorX);
    QFETCH(bool, presetMirrorY);
    QFETCH(int, model);
    QFETCH(double, angle);
    QFETCH(bool, mirroredX);
    QFETCH(bool, mirroredY);
    Switch sw;
    // The presets must come before initFromText, because the rows check what parsing does to
    // settings that already exist.
    sw.setAngle(30);
    sw.setMirroredX(presetMirrorX);
    sw.setMirroredY(presetMirrorY);
    sw.setText(caption);

    sw.initFromText();

    QCOMPARE(sw.model(), model);
    // Model -1 has no entry in switchModels(), and at(-1) would be out of range, so the expected
    // state count is then 0.
    QCOMPARE(sw.stateCount(),
             model < 0 ? 0 : CustomControls::switchModels().at(model).images.size());
    QCOMPARE(sw.angle(), angle);
    QCOMPARE(sw.mirroredX(), mirroredX);
    QCOMPARE(sw.mirroredY(), mirroredY);
}

void TestSwitch::setValue_truncatesToState()
{
    Switch sw;
    sw.setModel(Switch::LedGreenRed);

    // The fraction is cut, not rounded: 1.9 selects state 1, where rounding would give 2.
    sw.setValue(1.9);
    QCOMPARE(sw.value(), 1.0);
    sw.setValue(2);
    QCOMPARE(sw.value(), 2.0);
    // 1e12 does not fit a 32-bit int, so converting it without a range check would be undefined.
    // The switch must still show state 2 afterwards.
    sw.setValue(1e12);
    QCOMPARE(sw.value(), 2.0);
}

void TestSwitch::setEditable_false_ignoresClicksButTakesValues()
{
    Switch sw;
    sw.setModel(Switch::Toggle);
    sw.resize(32, 24);
    QVERIFY(sw.isEditable());

    sw.setEditable(false);
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

    QVERIFY(!sw.isEditable());
    QCOMPARE(sw.value(), 0.0);
    // Read-only blocks the user alone; the program can still move the switch to show a new value.
    sw.setValue(1);
    QCOMPARE(sw.value(), 1.0);
}

void TestSwitch::connectActivated_clickActivatesProgramDoesNot()
{
    Switch sw;
    sw.setModel(Switch::Selector2);
    sw.resize(32, 32);
    ActivationCounter applet;
    // No state is -1, so a later 0 proves that the callback ran and that the switch had already
    // taken its new state when it did.
    double seen = -1;
    applet.onTrigger = [&] { seen = sw.value(); };

    QVERIFY(sw.connectActivated(SLOT(slot_ControlTriggered()), &applet));
    QVERIFY(sw.isBound());
    // Besides showing that a program change stays silent, this leaves state 1, so the click at the
    // lower left has a real change to make, from 1 to 0.
    sw.setValue(1);
    QCOMPARE(applet.count, 0);

    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 25));
    QCOMPARE(applet.count, 1);
    QCOMPARE(seen, 0.0);
    // a click on the current state still activates
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 25));
    QCOMPARE(applet.count, 2);

    // Disconnecting stops the notifications only; the switch still counts as bound.
    sw.disconnectActivated();
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(applet.count, 2);
    QVERIFY(sw.isBound());
}

void TestSwitch::properties_reachSwitch()
{
    Switch sw;
    // setProperty returns true only for a declared property that accepts the value; a misspelt
    // name would become a dynamic property and return false. The model goes first because state 1
    // exists only once a model is set.
    QVERIFY(sw.setProperty("model", QVariant::fromValue(Switch::LedRed)));
    QVERIFY(sw.setProperty("currentState", 1));
    QVERIFY(sw.setProperty("angle", 90.0));
    QVERIFY(sw.setProperty("mirroredX", true));
    QVERIFY(sw.setProperty("mirroredY", true));

    QCOMPARE(sw.model(), 10);
    QCOMPARE(sw.currentState(), 1);
    QCOMPARE(sw.property("model").value<Switch::Model>(), Switch::LedRed);
    QCOMPARE(sw.property("angle").toDouble(), 90.0);
    QVERIFY(sw.mirroredX());
    QVERIFY(sw.mirroredY());
}

void TestSwitch::toolTip_showsValueAndDescription()
{
    Switch sw;
    sw.setModel(Switch::LedGreenRed);
    sw.setAccessibleName("REG01[LED]");
    sw.setDescription("error lamp");
    sw.setValue(2);

    // The state appears as a whole number, "=2", although value() is a double.
    QCOMPARE(sw.toolTipText(),
             QString("<font color=blue>REG01[LED]</><font color=magenta>=2</><br>"
                     "<font color=grey>error lamp</>"));
}

void TestSwitch::newSwitch_hasTypeAndIsUnbound()
{
    Switch sw;
    QCOMPARE(sw.type(), int(CustomControls::ControlType::Switch));
    QVERIFY(!sw.isBound());
    QCOMPARE(sw.cursor().shape(), Qt::PointingHandCursor);
}

QTEST_MAIN(TestSwitch)
#include "tst_switch.moc"
