// Covers the bound radio button: values, editability as the checkable property, read-only
// behaviour under mouse and keyboard, the Ctrl drag and the description.
#include "activationcounter.h"
#include "radiobutton.h"
#include "snippetcapture.h"

#include <QTest>

using CustomControls::RadioButton;

// Checks the radio button's value, its editability and its reaction to input. Editability governs
// the rest: a read-only button drops its check, ignores new values and neither clicks nor
// activates, but still starts a Ctrl drag. Activations are counted by an ActivationCounter bound
// as receiver, and drags are recorded by a SnippetCapture.
class TestRadioButton : public QObject
{
    Q_OBJECT

private slots:
    void setValue_checksForNonZero_data();
    void setValue_checksForNonZero();
    void setEditable_false_unchecksAndIgnoresValues();
    void userInput_readOnly_neitherClicksNorActivates_data();
    void userInput_readOnly_neitherClicksNorActivates();
    void click_editable_checksAndActivates();
    void ctrlPress_readOnly_stillDrags();
    void setDescription_setsToolTip();
};

void TestRadioButton::setValue_checksForNonZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("read");
    QTest::newRow("0") << 0.0 << 0.0;
    // The value only decides between checked and unchecked, so 2.5 reads back as 1, and so does
    // -1.
    QTest::newRow("2.5") << 2.5 << 1.0;
    QTest::newRow("-1") << -1.0 << 1.0;
}

void TestRadioButton::setValue_checksForNonZero()
{
    QFETCH(double, value);
    QFETCH(double, read);
    RadioButton button;

    button.setValue(value);

    QCOMPARE(button.value(), read);
}

void TestRadioButton::setEditable_false_unchecksAndIgnoresValues()
{
    RadioButton button;
    QVERIFY(button.isEditable());
    // The button has to be checked first, otherwise the 0 read after setEditable(false) would
    // prove nothing.
    button.setValue(1);

    button.setEditable(false);
    QCOMPARE(button.value(), 0.0);
    // Qt ignores setting the checked state of a button that is not checkable, so this value has no
    // effect.
    button.setValue(1);

    QVERIFY(!button.isEditable());
    QCOMPARE(button.value(), 0.0);
}

void TestRadioButton::userInput_readOnly_neitherClicksNorActivates_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("click") << "click";
    QTest::newRow("space") << "space";
    QTest::newRow("mnemonic") << "mnemonic";
}

void TestRadioButton::userInput_readOnly_neitherClicksNorActivates()
{
    QFETCH(QString, input);
    QWidget window;
    auto *button = new RadioButton(&window);
    // The ampersand makes Alt+F the button's shortcut, which the mnemonic row presses.
    button->setText("&Fast");
    button->resize(80, 24);
    button->setEditable(false);
    ActivationCounter applet;
    button->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    window.show();
    // Qt delivers shortcuts only in the active window, so without this wait the mnemonic row could
    // pass without testing anything.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();

    if (input == "click")
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    else if (input == "space")
        QTest::keyClick(button, Qt::Key_Space);
    else
        QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    // a mnemonic clicks only when its animation timer of 100 ms has run out
    QTest::qWait(input == "mnemonic" ? 200 : 0);

    // Both checks are needed, since an activation could be sent without the button becoming
    // checked.
    QCOMPARE(applet.count, 0);
    QCOMPARE(button->value(), 0.0);
}

void TestRadioButton::click_editable_checksAndActivates()
{
    RadioButton button;
    button.resize(80, 24);
    ActivationCounter applet;
    button.connectActivated(SLOT(slot_ControlTriggered()), &applet);

    // This is the same click as in the read-only case, at half the height of 24, so editability
    // makes the difference.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));

    QCOMPARE(button.value(), 1.0);
    QCOMPARE(applet.count, 1);
}

void TestRadioButton::ctrlPress_readOnly_stillDrags()
{
    QWidget applet;
    applet.setObjectName("SpiRaw");
    auto *button = new RadioButton(&applet);
    // The path in the drag joins the parent's object name and this name with a dot, giving
    // SpiRaw.SpiIn[1].
    button->setAccessibleName("SpiIn[1]");
    button->resize(80, 24);
    // Being read-only blocks changes by the user, not the drag, which only hands out the control's
    // path.
    button->setEditable(false);
    SnippetCapture capture(&applet);

    QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 12));

    QCOMPARE(capture.drags.size(), 1);
    QCOMPARE(capture.drags.first().formats.value("ControlPath"), QByteArray("SpiRaw.SpiIn[1]"));
}

void TestRadioButton::setDescription_setsToolTip()
{
    RadioButton button;
    button.setDescription("Fast decay");
    // The caption is set after the description to show that it leaves the tooltip alone.
    button.setCaption("Fast");

    QCOMPARE(button.toolTip(), QString("Fast decay"));
    QCOMPARE(button.description(), QString("Fast decay"));
    QCOMPARE(button.caption(), QString("Fast"));
}

QTEST_MAIN(TestRadioButton)
#include "tst_radiobutton.moc"
