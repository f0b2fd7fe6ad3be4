// Covers the integer line edit: reading texts with prefixes and bases, showing values, the mode
// menu, marks, activation, wheel and arrow stepping, focus and the tooltip.
#include "activationcounter.h"
#include "lineedit.h"
#include "snippetcapture.h"
#include "stylechanges.h"
#include "wheel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <limits>

using CustomControls::LineEdit;

namespace {

QAction *modeAction(const LineEdit &edit, const QString &text)
{
    for (QAction *action : edit.modeMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void value_readsTextForms_data();
    void value_readsTextForms();
    void setValue_showsLow32BitsInBase_data();
    void setValue_showsLow32BitsInBase();
    void initFromText_prefixSetsBase();
    void setBase_showsSameNumber();
    void modeMenu_choiceRewritesNumber_data();
    void modeMenu_choiceRewritesNumber();
    void modeMenu_arrayThenNumberForm_leavesArrayMode();
    void contextMenu_checksCurrentMode();
    void activation_onlyAfterChangeAndOnce();
    void activation_readOnly_doesNotActivate();
    void refresh_leavesNoMark_data();
    void refresh_leavesNoMark();
    void programText_marksAndActivatesOnce_data();
    void programText_marksAndActivatesOnce();
    void fieldWidth_refusesWhatTheFieldCannotHold_data();
    void fieldWidth_refusesWhatTheFieldCannotHold();
    void realValued_takesDecimalNumbers_data();
    void realValued_takesDecimalNumbers();
    void realValued_outsideLimits_refusedRed_data();
    void realValued_outsideLimits_refusedRed();
    void realValued_showsTheNumber_data();
    void realValued_showsTheNumber();
    void activation_precedesLaterEditingFinishedSlots_data();
    void activation_precedesLaterEditingFinishedSlots();
    void upDown_stepEvenReadOnlyWithoutMark_data();
    void upDown_stepEvenReadOnlyWithoutMark();
    void wheel_focusedWritable_stepsByNotches();
    void wheel_readOnlyOrUnfocused_changesNothing();
    void wheel_extremeDeltas_keepRemainder();
    void focus_keptOnlyWhenClicked();
    void toolTip_showsNumberForms_data();
    void toolTip_showsNumberForms();
    void ctrlPress_unbound_drags();
};

void TestLineEdit::init()
{
    LineEdit::resetWheelAccumulator();
}

void TestLineEdit::value_readsTextForms_data()
{
    QTest::addColumn<int>("startBase");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("arrayMode");

    const QString blue = "color:blue;";
    const QString red = "color:red";
    QTest::newRow("0x1F") << 10 << "0x1F" << 31.0 << "1F" << 16 << blue << false;
    QTest::newRow("0b101") << 16 << "0b101" << 5.0 << "101" << 2 << blue << false;
    QTest::newRow("0d15") << 16 << "0d15" << 15.0 << "15" << 10 << blue << false;
    QTest::newRow("0xFFFFFFFF") << 10 << "0xFFFFFFFF" << 4294967295.0 << "FFFFFFFF" << 16 << blue
                                << false;
    QTest::newRow("1F in base 10") << 10 << "1F" << 0.0 << "1F" << 10 << red << false;
    QTest::newRow("1F in base 16") << 16 << "1F" << 31.0 << "1F" << 16 << blue << false;
    QTest::newRow("101 in base 2") << 2 << "101" << 5.0 << "101" << 2 << blue << false;
    QTest::newRow("2 in base 2") << 2 << "2" << 0.0 << "2" << 2 << red << false;
    QTest::newRow("largest") << 10 << "4294967295" << 4294967295.0 << "4294967295" << 10 << blue
                             << false;
    QTest::newRow("beyond 32 bits")
            << 10 << "4294967296" << 0.0 << "4294967296" << 10 << red << false;
    QTest::newRow("0x beyond 32 bits")
            << 10 << "0x100000000" << 0.0 << "100000000" << 16 << red << false;
    QTest::newRow("negative") << 10 << "-1" << 0.0 << "-1" << 10 << red << false;
    QTest::newRow("empty") << 10 << "" << 0.0 << "" << 10 << red << false;
    QTest::newRow("upper-case prefix") << 10 << "0X1F" << 0.0 << "0X1F" << 10 << red << false;
    QTest::newRow("array") << 16 << "#1 2 3" << 0.0 << "1 2 3" << 16 << blue << true;
}

void TestLineEdit::value_readsTextForms()
{
    QFETCH(int, startBase);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(int, base);
    QFETCH(QString, style);
    QFETCH(bool, arrayMode);
    LineEdit edit;
    edit.setBase(startBase);
    edit.setValue(0);
    edit.clear();
    QTest::keyClicks(&edit, text);

    QCOMPARE(edit.value(), value);

    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.base(), base);
    QCOMPARE(edit.styleSheet(), style);
    QCOMPARE(edit.isArrayMode(), arrayMode);
}

void TestLineEdit::setValue_showsLow32BitsInBase_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("-1 hex") << 16 << -1.0 << "FFFFFFFF";
    QTest::newRow("2^32 wraps") << 10 << 4294967296.0 << "0";
    QTest::newRow("255 hex") << 16 << 255.0 << "FF";
    QTest::newRow("255 bin") << 2 << 255.0 << "11111111";
    QTest::newRow("truncates") << 10 << 2.9 << "2";
    QTest::newRow("negative truncates") << 10 << -2.9 << "4294967294";
    QTest::newRow("NaN") << 10 << std::numeric_limits<double>::quiet_NaN() << "0";
    QTest::newRow("huge saturates") << 16 << 1e300 << "FFFFFFFF";
    QTest::newRow("infinity") << 16 << std::numeric_limits<double>::infinity() << "FFFFFFFF";
}

void TestLineEdit::setValue_showsLow32BitsInBase()
{
    QFETCH(int, base);
    QFETCH(double, value);
    QFETCH(QString, shown);
    LineEdit edit;
    edit.setBase(base);
    edit.setText("garbage");

    edit.setValue(value);

    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.styleSheet(), QString());
    QVERIFY(!edit.isModified());
}

void TestLineEdit::initFromText_prefixSetsBase()
{
    LineEdit edit;
    edit.setText("0x0000");

    edit.initFromText();

    QCOMPARE(edit.base(), 16);
    QCOMPARE(edit.text(), QString("0000"));
}

void TestLineEdit::setBase_showsSameNumber()
{
    LineEdit edit;
    edit.setValue(255);

    edit.setBase(16);
    QCOMPARE(edit.text(), QString("FF"));
    edit.setBase(7);

    QCOMPARE(edit.base(), 16);
    QCOMPARE(edit.text(), QString("FF"));
}

void TestLineEdit::modeMenu_choiceRewritesNumber_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("arrayMode");
    QTest::newRow("BIN") << "BIN"
                         << "1100" << 2 << false;
    QTest::newRow("HEX") << "HEX"
                         << "C" << 16 << false;
    QTest::newRow("ARRAY keeps text and base") << "ARRAY"
                                               << "12" << 10 << true;
}

void TestLineEdit::modeMenu_choiceRewritesNumber()
{
    QFETCH(QString, mode);
    QFETCH(QString, shown);
    QFETCH(int, base);
    QFETCH(bool, arrayMode);
    LineEdit edit;
    QStringList texts;
    for (QAction *action : edit.modeMenu()->actions())
        texts << action->text();
    QCOMPARE(texts, QStringList({"HEX", "BIN", "DEC", "ARRAY"}));
    QVERIFY(modeAction(edit, "DEC")->isChecked());
    edit.setValue(12);

    modeAction(edit, mode)->trigger();

    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.base(), base);
    QCOMPARE(edit.isArrayMode(), arrayMode);
    QVERIFY(!edit.isModified());
}

void TestLineEdit::modeMenu_arrayThenNumberForm_leavesArrayMode()
{
    LineEdit edit;
    edit.setValue(12);
    modeAction(edit, "ARRAY")->trigger();
    edit.setValue(99);
    QCOMPARE(edit.text(), QString("12"));

    modeAction(edit, "HEX")->trigger();

    QVERIFY(!edit.isArrayMode());
    QCOMPARE(edit.text(), QString("C"));
    edit.setValue(255);
    QCOMPARE(edit.text(), QString("FF"));
}

void TestLineEdit::contextMenu_checksCurrentMode()
{
    LineEdit edit;
    edit.setText("0x1F");
    QCOMPARE(edit.value(), 31.0);
    QCOMPARE(edit.text(), QString("1F"));

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(&edit, &event);

    QVERIFY(modeAction(edit, "HEX")->isChecked());
    QVERIFY(!modeAction(edit, "DEC")->isChecked());
    // the check mirrors the mode and leaves the text alone
    QCOMPARE(edit.text(), QString("1F"));
    edit.modeMenu()->hide();
}

void TestLineEdit::activation_onlyAfterChangeAndOnce()
{
    LineEdit edit;
    ActivationCounter applet;
    double seen = -1;
    applet.onTrigger = [&] { seen = edit.value(); };
    QVERIFY(edit.connectActivated(SLOT(slot_ControlTriggered()), &applet));
    edit.setValue(3);

    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 0);

    edit.clear();
    QTest::keyClicks(&edit, "0x1F");
    QCOMPARE(edit.styleSheet(), QString("color:blue;"));
    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, 1);
    QCOMPARE(seen, 31.0);
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
}

void TestLineEdit::activation_readOnly_doesNotActivate()
{
    LineEdit edit;
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setEditable(false);
    QVERIFY(edit.isReadOnly());
    edit.setText("5");

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, 0);
    QVERIFY(!edit.isModified());
}

void TestLineEdit::refresh_leavesNoMark_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("refresh of a clean edit") << "";
    QTest::newRow("refresh after typing") << "typed";
    QTest::newRow("refresh after a text the program wrote") << "written";
}

void TestLineEdit::refresh_leavesNoMark()
{
    QFETCH(QString, before);
    LineEdit edit;
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setBase(16);
    if (before == QLatin1String("typed"))
        QTest::keyClicks(&edit, "7");
    else if (before == QLatin1String("written"))
        edit.setText("7");
    StyleChanges changes(&edit);

    // a panel refreshing its fields from their data, over and over
    for (int i = 0; i < 50; ++i)
        edit.setValue(i);

    QCOMPARE(edit.text(), QString("31"));
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
    // only the mark there was, once, is taken away
    QCOMPARE(changes.count, before.isEmpty() ? 0 : 1);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 0);
}

void TestLineEdit::programText_marksAndActivatesOnce_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("write");
    QTest::addColumn<double>("activated");
    QTest::newRow("setText over a shown value") << "" << "setText" << 12.0;
    QTest::newRow("setText over a typed change") << "typed" << "setText" << 12.0;
    QTest::newRow("setText over a red text") << "red" << "setText" << 12.0;
    QTest::newRow("insert after a shown value") << "" << "insert" << 34.0;
    QTest::newRow("clear: empty reads as 0") << "" << "clear" << 0.0;
}

void TestLineEdit::programText_marksAndActivatesOnce()
{
    QFETCH(QString, before);
    QFETCH(QString, write);
    QFETCH(double, activated);
    LineEdit edit;
    ActivationCounter applet;
    double seen = -1;
    applet.onTrigger = [&] { seen = edit.value(); };
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setValue(3);
    if (before == QLatin1String("typed")) {
        QTest::keyClicks(&edit, "7");
    } else if (before == QLatin1String("red")) {
        edit.setText("zz");
        edit.value();
        QCOMPARE(edit.styleSheet(), QString("color:red"));
    }

    // a panel correcting what the user entered
    if (write == QLatin1String("setText")) {
        edit.setText("12");
    } else if (write == QLatin1String("insert")) {
        edit.end(false);
        edit.insert("4");
    } else {
        edit.clear();
    }

    QVERIFY(edit.isModified());
    QCOMPARE(edit.styleSheet(), QString("color:blue;"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 1);
    QCOMPARE(seen, activated);
    QVERIFY(!edit.isModified());
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 1);
}

void TestLineEdit::fieldWidth_refusesWhatTheFieldCannotHold_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("activates");
    QTest::newRow("8 bits, 255") << 8 << "255" << true;
    QTest::newRow("8 bits, 300") << 8 << "300" << false;
    QTest::newRow("8 bits, -1") << 8 << "-1" << false;
    QTest::newRow("8 bits, 0x100") << 8 << "0x100" << false;
    QTest::newRow("8 bits, 0xFF") << 8 << "0xFF" << true;
    QTest::newRow("8 bits, 0b111111111") << 8 << "0b111111111" << false;
    QTest::newRow("8 bits, beyond 64 bits") << 8 << "99999999999999999999999" << false;
    QTest::newRow("6 bits, 300") << 6 << "300" << false;
    QTest::newRow("6 bits, 64") << 6 << "64" << false;
    QTest::newRow("6 bits, 63") << 6 << "63" << true;
    QTest::newRow("1 bit, 2") << 1 << "2" << false;
    QTest::newRow("32 bits, 4294967295") << 32 << "4294967295" << true;
    QTest::newRow("32 bits, 4294967296") << 32 << "4294967296" << false;
    QTest::newRow("32 bits, -1") << 32 << "-1" << false;
    // an unreadable text goes on as before: it reads as 0
    QTest::newRow("8 bits, letters") << 8 << "zz" << true;
    // a variable's edit has no field to fit
    QTest::newRow("no field, 300") << 0 << "300" << true;
}

void TestLineEdit::fieldWidth_refusesWhatTheFieldCannotHold()
{
    QFETCH(int, width);
    QFETCH(QString, typed);
    QFETCH(bool, activates);
    LineEdit edit;
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setFieldWidth(width);
    edit.setValue(5);
    edit.clear();
    QTest::keyClicks(&edit, typed);

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, activates ? 1 : 0);
    if (!activates) {
        // the text stays for the user to mend, red, and leaving the edit writes nothing either
        QCOMPARE(edit.text(), typed);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        emit edit.editingFinished();
        QCOMPARE(applet.count, 0);
        // typing again marks the change and tries again
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.styleSheet(), QString("color:blue;"));
        // the data's value put back clears the red
        edit.setText(typed);
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        edit.setValue(5);
        QCOMPARE(edit.styleSheet(), QString());
        QCOMPARE(edit.text(), QString("5"));
    }
}

void TestLineEdit::realValued_takesDecimalNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("activates");
    QTest::addColumn<double>("value");
    QTest::newRow("fraction") << "1500.5" << true << 1500.5;
    QTest::newRow("negative") << "-20" << true << -20.0;
    QTest::newRow("exponent") << "1.5e3" << true << 1500.0;
    QTest::newRow("decimal prefix") << "0d2.5" << true << 2.5;
    QTest::newRow("hex") << "0x1F" << true << 31.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("number and letters") << "12abc" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("beyond a double") << "1e400" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("hex fraction") << "0x1F.8" << false << 0.0;
    QTest::newRow("hex beyond 32 bits") << "0x100000000" << false << 0.0;
}

void TestLineEdit::realValued_takesDecimalNumbers()
{
    QFETCH(QString, typed);
    QFETCH(bool, activates);
    QFETCH(double, value);
    LineEdit edit;
    ActivationCounter applet;
    double written = -1;
    applet.onTrigger = [&] { written = edit.value(); };
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setRealValued(true);
    edit.setValue(5);
    edit.clear();
    QTest::keyClicks(&edit, typed);

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, activates ? 1 : 0);
    if (activates) {
        QCOMPARE(written, value);
        QCOMPARE(edit.styleSheet(), QString());
    } else {
        // a variable has no 0 to fall back on: the text stays red and leaving writes nothing
        QCOMPARE(edit.text(), typed);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        emit edit.editingFinished();
        QCOMPARE(applet.count, 0);
    }
}

void TestLineEdit::realValued_outsideLimits_refusedRed_data()
{
    QTest::addColumn<bool>("real");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("activates");
    QTest::newRow("0") << true << "0" << false;
    QTest::newRow("-5") << true << "-5" << false;
    QTest::newRow("0.5") << true << "0.5" << false;
    QTest::newRow("hex 0") << true << "0x0" << false;
    QTest::newRow("the minimum") << true << "1" << true;
    QTest::newRow("the maximum") << true << "10000000" << true;
    QTest::newRow("above the maximum") << true << "10000001" << false;
    // an edit of whole numbers leaves its limits to what it writes
    QTest::newRow("whole numbers, 0") << false << "0" << true;
}

// A number the variable would refuse stays red for the user to mend, as an unreadable one does,
// rather than being put back unseen.
void TestLineEdit::realValued_outsideLimits_refusedRed()
{
    QFETCH(bool, real);
    QFETCH(QString, typed);
    QFETCH(bool, activates);
    LineEdit edit;
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setRealValued(real);
    edit.setRange(1, 1e7);
    edit.setValue(5);
    edit.clear();
    QTest::keyClicks(&edit, typed);

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, activates ? 1 : 0);
    if (!activates) {
        QCOMPARE(edit.text(), typed);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        emit edit.editingFinished();
        QCOMPARE(applet.count, 0);
    }
}

void TestLineEdit::realValued_showsTheNumber_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("readBack");
    QTest::newRow("fraction") << 10 << 1500.5 << "1500.5" << 1500.5;
    QTest::newRow("whole") << 10 << 32000.0 << "32000" << 32000.0;
    QTest::newRow("negative") << 10 << -0.25 << "-0.25" << -0.25;
    QTest::newRow("hex truncates") << 16 << 1500.5 << "5DC" << 1500.0;
    QTest::newRow("NaN") << 10 << std::numeric_limits<double>::quiet_NaN() << "0" << 0.0;
}

void TestLineEdit::realValued_showsTheNumber()
{
    QFETCH(int, base);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(double, readBack);
    LineEdit edit;
    edit.setRealValued(true);
    edit.setBase(base);

    edit.setValue(value);

    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.styleSheet(), QString());
    QCOMPARE(edit.value(), readBack);
}

void TestLineEdit::activation_precedesLaterEditingFinishedSlots_data()
{
    QTest::addColumn<bool>("byReturn");
    QTest::newRow("return") << true;
    QTest::newRow("leaving the edit") << false;
}

void TestLineEdit::activation_precedesLaterEditingFinishedSlots()
{
    QFETCH(bool, byReturn);
    QWidget window;
    auto *edit = new LineEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    ActivationCounter applet;
    QStringList order;
    applet.onTrigger = [&] { order << QString("stored %1").arg(edit->value()); };
    QVERIFY(edit->connectActivated(SLOT(slot_ControlTriggered()), &applet));
    // a form slot connected by name after the edit was built
    connect(edit, &QLineEdit::editingFinished, &applet,
            [&] { order << QString("form slot, modified %1").arg(edit->isModified()); });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setValue(3);

    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "4");
    if (byReturn)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        other->setFocus(Qt::TabFocusReason);

    QCOMPARE(order.value(0), QString("stored 34"));
    QCOMPARE(order.value(1), QString("form slot, modified 0"));
}

void TestLineEdit::upDown_stepEvenReadOnlyWithoutMark_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("up read-only") << true << 7.0 << int(Qt::Key_Up) << "8";
    QTest::newRow("down writable") << false << 7.0 << int(Qt::Key_Down) << "6";
    QTest::newRow("down from 0 wraps") << false << 0.0 << int(Qt::Key_Down) << "4294967295";
    QTest::newRow("up from top wraps") << false << 4294967295.0 << int(Qt::Key_Up) << "0";
}

void TestLineEdit::upDown_stepEvenReadOnlyWithoutMark()
{
    QFETCH(bool, readOnly);
    QFETCH(double, start);
    QFETCH(int, key);
    QFETCH(QString, shown);
    LineEdit edit;
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setEditable(!readOnly);
    edit.setValue(start);

    QTest::keyClick(&edit, Qt::Key(key));
    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.styleSheet(), QString());
    QCOMPARE(applet.count, 0);
}

void TestLineEdit::wheel_focusedWritable_stepsByNotches()
{
    QWidget window;
    auto *edit = new LineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    edit->setValue(5);

    for (int i = 0; i < 3; ++i)
        turnWheel(edit, 120);
    QCOMPARE(edit->text(), QString("8"));
    QCOMPARE(edit->styleSheet(), QString("color:blue;"));

    turnWheel(edit, 60);
    QCOMPARE(edit->text(), QString("8"));
    turnWheel(edit, 60);
    QCOMPARE(edit->text(), QString("9"));

    turnWheel(edit, -300);
    QCOMPARE(edit->text(), QString("7"));
    // the remainder of -60 is waiting
    turnWheel(edit, -60);
    QCOMPARE(edit->text(), QString("6"));
}

void TestLineEdit::wheel_readOnlyOrUnfocused_changesNothing()
{
    QWidget window;
    auto *focused = new LineEdit(&window);
    auto *other = new LineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(focused, Qt::LeftButton);
    focused->setValue(5);
    other->setValue(5);

    turnWheel(other, 120);
    focused->setEditable(false);
    turnWheel(focused, 120);

    QCOMPARE(other->text(), QString("5"));
    QCOMPARE(focused->text(), QString("5"));
    QVERIFY(!focused->isModified());
}

void TestLineEdit::wheel_extremeDeltas_keepRemainder()
{
    QWidget window;
    auto *edit = new LineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setValue(0);

    turnWheel(edit, 119);
    turnWheel(edit, std::numeric_limits<int>::max());

    // 119 + (2^31 - 1) is 17895698 notches with 6 left over
    QCOMPARE(edit->text(), QString("17895698"));
    turnWheel(edit, 114);
    QCOMPARE(edit->text(), QString("17895699"));
}

void TestLineEdit::focus_keptOnlyWhenClicked()
{
    QWidget window;
    auto *edit = new LineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    edit->setFocus(Qt::TabFocusReason);
    QVERIFY(!edit->hasFocus());
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
}

void TestLineEdit::toolTip_showsNumberForms_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("tip");
    const QString head = "<font color=blue>SpiIn[15:0]</><font color=magenta>=";
    const QString tail = "</><br><font color=grey>Frame bits</>";
    QTest::newRow("5") << 5.0 << head + "5<br>0x5<br>0b101" + tail;
    QTest::newRow("2^31") << 2147483648.0
                          << head + "2147483648<br>0x80000000<br>0b1" + QString(31, '0') + tail;
    QTest::newRow("all ones") << 4294967295.0
                              << head + "4294967295<br>0xFFFFFFFF<br>0b" + QString(32, '1') + tail;
}

void TestLineEdit::toolTip_showsNumberForms()
{
    QFETCH(double, value);
    QFETCH(QString, tip);
    LineEdit edit;
    edit.setAccessibleName("SpiIn[15:0]");
    edit.setDescription("Frame bits");
    edit.setBase(16);
    edit.setValue(value);

    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&edit, &event);

    QCOMPARE(edit.toolTip(), tip);
    QCOMPARE(edit.description(), tip);
}

void TestLineEdit::ctrlPress_unbound_drags()
{
    QWidget applet;
    applet.setObjectName("SpiRaw");
    auto *edit = new LineEdit(&applet);
    edit->setAccessibleName("SpiIn[15:0]");
    SnippetCapture capture(&applet);

    QTest::mouseClick(edit, Qt::LeftButton, Qt::ControlModifier);

    QVERIFY(!edit->isBound());
    QCOMPARE(capture.drags.size(), 1);
    QCOMPARE(capture.drags.first().formats.value("ControlPath"), QByteArray("SpiRaw.SpiIn[15:0]"));
}

QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"
