// Covers the bound check box: values, activation only by the user, read-only behaviour under
// mouse, keyboard and mnemonic, the Ctrl drag and the tooltip.
#include "activationcounter.h"
#include "checkbox.h"
#include "snippetcapture.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using CustomControls::CheckBox;

// Puts values into a check box from code and sends it mouse, key and tooltip events, then compares
// its state with what an ActivationCounter or a signal spy has seen. The line it guards is that
// setValue() changes the tick without an activation, while a click or the space key on an editable
// box does both. Read-only boxes must ignore such input but still start a drag, which
// SnippetCapture records. Tests that use the keyboard on a window need that window active first.
class TestCheckBox : public QObject
{
    Q_OBJECT

private slots:
    void setValue_ticksForNonZero_data();
    void setValue_ticksForNonZero();
    void setValue_emitsToggledNotClicked();
    void click_editable_togglesAndActivates();
    void userInput_readOnly_changesNothing_data();
    void userInput_readOnly_changesNothing();
    void ctrlPress_readOnly_stillDrags();
    void doubleClick_emitsDoubleClick();
    void toolTip_showsNameAndDescription_data();
    void toolTip_showsNameAndDescription();
};

void TestCheckBox::setValue_ticksForNonZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("read");
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("1") << 1.0 << 1.0;
    // value() reads back only 0 or 1, so any other number is lost once it is set: 0.5, -1 and
    // 1e300 all read 1.
    QTest::newRow("0.5") << 0.5 << 1.0;
    QTest::newRow("-1") << -1.0 << 1.0;
    // NaN compares unequal to zero and therefore ticks the box.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 1.0;
    QTest::newRow("huge") << 1e300 << 1.0;
}

void TestCheckBox::setValue_ticksForNonZero()
{
    QFETCH(double, value);
    QFETCH(double, read);
    CheckBox box;
    // The box starts in the opposite state, so a setValue() that did nothing would fail in every
    // row.
    box.setChecked(read == 0.0);

    box.setValue(value);

    QCOMPARE(box.isChecked(), read != 0.0);
    QCOMPARE(box.value(), read);
}

void TestCheckBox::setValue_emitsToggledNotClicked()
{
    CheckBox box;
    ActivationCounter applet;
    box.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    QSignalSpy toggled(&box, &CheckBox::toggled);

    box.setValue(1);
    box.setValue(0);

    // Both calls change the tick and emit toggled, yet the applet hears of neither. Otherwise a
    // refresh from code would look like user input.
    QCOMPARE(toggled.size(), 2);
    QCOMPARE(applet.count, 0);
}

void TestCheckBox::click_editable_togglesAndActivates()
{
    CheckBox box;
    box.resize(80, 24);
    ActivationCounter applet;
    box.connectActivated(SLOT(slot_ControlTriggered()), &applet);

    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    QCOMPARE(box.value(), 1.0);
    // The space key takes the tick away again and counts as a second activation, the same as a
    // mouse click.
    QTest::keyClick(&box, Qt::Key_Space);

    QCOMPARE(box.value(), 0.0);
    QCOMPARE(applet.count, 2);
}

void TestCheckBox::userInput_readOnly_changesNothing_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("click") << "click";
    QTest::newRow("double click") << "double click";
    QTest::newRow("space") << "space";
    QTest::newRow("mnemonic") << "mnemonic";
}

void TestCheckBox::userInput_readOnly_changesNothing()
{
    QFETCH(QString, input);
    QWidget window;
    auto *box = new CheckBox(&window);
    // The ampersand makes Alt+M the mnemonic that the last row presses.
    box->setText("&Motor");
    box->resize(80, 24);
    box->setEditable(false);
    ActivationCounter applet;
    box->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    window.show();
    // Focus and mnemonics work only in an active window. Without this wait the key rows could pass
    // just because no key arrived.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();

    if (input == "click")
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    else if (input == "double click")
        QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    else if (input == "space")
        QTest::keyClick(box, Qt::Key_Space);
    else
        QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    // a mnemonic clicks only when its animation timer of 100 ms has run out
    QTest::qWait(input == "mnemonic" ? 200 : 0);

    // The box must still be read-only, unticked and silent after the input; an activation without
    // a change of value would be wrong too.
    QVERIFY(!box->isEditable());
    QCOMPARE(box->value(), 0.0);
    QCOMPARE(applet.count, 0);
}

void TestCheckBox::ctrlPress_readOnly_stillDrags()
{
    QWidget applet;
    applet.setObjectName("SpiRaw");
    auto *box = new CheckBox(&applet);
    // The accessible name is what the drag text uses for the control, and the object name of the
    // applet goes in front of it.
    box->setAccessibleName("SpiIn[0]");
    box->resize(80, 24);
    box->setEditable(false);
    // Declared after the applet, so it is destroyed first and takes its drag hooks away while the
    // widget still exists.
    SnippetCapture capture(&applet);

    QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 12));

    // A press with Ctrl starts the drag and leaves the tick alone.
    QCOMPARE(box->value(), 0.0);
    QCOMPARE(capture.drags.size(), 1);
    QCOMPARE(capture.drags.first().formats.value("ControlAccess"), QByteArray("wrw"));
    QCOMPARE(capture.drags.first().text, QString("SpiRaw.SpiIn[0] #Marovik:get,set"));
}

void TestCheckBox::doubleClick_emitsDoubleClick()
{
    CheckBox box;
    box.resize(80, 24);
    QSignalSpy spy(&box, &CheckBox::doubleClick);

    QTest::mouseDClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));

    // One double click, one signal, although the mouse is pressed and released twice.
    QCOMPARE(spy.size(), 1);
}

void TestCheckBox::toolTip_showsNameAndDescription_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("tip");
    QTest::newRow("with description")
            << "SpiIn[0]"
            << "Bit 0 of the frame"
            << "<font color=blue>SpiIn[0]</><br><font color=grey>Bit 0 of the frame</>";
    // An empty description keeps its line break and its empty grey part; the markup does not get
    // shorter.
    QTest::newRow("no description") << "SpiIn[0]"
                                    << ""
                                    << "<font color=blue>SpiIn[0]</><br><font color=grey></>";
    // Chained arg() calls would fail here: once the name is filled in, its own %2 would be taken
    // for the place of the description, giving "Ax%1".
    QTest::newRow("percent in name stays") << "A%2"
                                           << "x%1"
                                           << "<font color=blue>A%2</><br><font color=grey>x%1</>";
}

void TestCheckBox::toolTip_showsNameAndDescription()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, tip);
    CheckBox box;
    box.setAccessibleName(name);
    box.setDescription(description);

    // The event is sent straight to the box, so the test does not depend on the pointer resting
    // there or on the tooltip delay.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&box, &event);

    QCOMPARE(box.toolTip(), tip);
    QCOMPARE(box.toolTipText(), tip);
}

QTEST_MAIN(TestCheckBox)
#include "tst_checkbox.moc"
