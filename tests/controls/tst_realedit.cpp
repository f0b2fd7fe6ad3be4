// Covers the real-number edit: reading and writing engineering texts, precision, marks and
// activation, Escape, arrow and wheel stepping, read-only behaviour and the Ctrl drag.
#include "activationcounter.h"
#include "keycatcher.h"
#include "realedit.h"
#include "scriptedprompter.h"
#include "snippetcapture.h"
#include "stylechanges.h"
#include "wheel.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using CustomControls::RealEdit;

// Drives a RealEdit through its own calls and through simulated keys, wheel turns and clicks, then
// compares its text, value, modified mark and style sheet. A test with a _data twin runs once per
// row that the twin adds, and init() runs before each of those rows. Blue text means an edit not
// yet handed over, red one that was refused, and an empty sheet a settled field. Receivers hook on
// with connectActivated(), and their counter shows how often an edit was delivered. Tests that
// turn the wheel first show a window and give the field focus, since an unfocused field does not
// step.
class TestRealEdit : public QObject
{
    Q_OBJECT

private slots:
    void precisionDialog_answerOrCancel_setsOrKeeps();
    void init();
    void newEdit_showsZeroWithTwoDecimals();
    void parseText_readsForms_data();
    void parseText_readsForms();
    void setValue_writesPrefixAndDecimals_data();
    void setValue_writesPrefixAndDecimals();
    void setValue_thenValue_roundTrips_data();
    void setValue_thenValue_roundTrips();
    void setPrecision_rewritesAndClamps_data();
    void setPrecision_rewritesAndClamps();
    void initFromText_setsEngineeringOrPrecision_data();
    void initFromText_setsEngineeringOrPrecision();
    void activation_onceAfterTyping();
    void activation_engineeringOff_takesPrecisionFromText();
    void escape_returnsToShownValue();
    void escape_returnsToValueBeforeTheEdit_data();
    void escape_returnsToValueBeforeTheEdit();
    void refresh_leavesNoMark();
    void programText_marksAndActivatesOnce();
    void fieldWidth_refusesWhatTheFieldCannotHold_data();
    void fieldWidth_refusesWhatTheFieldCannotHold();
    void upDown_stepByLastDecimalAsTyped();
    void wheel_stepsByNotch_data();
    void wheel_stepsByNotch();
    void wheel_halfNotches_addUp();
    void userInput_readOnly_changesNothing();
    void upDown_readOnly_takenNotPassedOn_data();
    void upDown_readOnly_takenNotPassedOn();
    void ctrlPress_dragsOnlyWhenBound();
    void setDescription_setsToolTip();
};

void TestRealEdit::init()
{
    // The accumulator is reset on the class, not on one field, so half a notch left by one test
    // would otherwise count towards the first turn of the next.
    RealEdit::resetWheelAccumulator();
}

void TestRealEdit::newEdit_showsZeroWithTwoDecimals()
{
    RealEdit edit;
    QCOMPARE(edit.text(), QString("0.00"));
    QCOMPARE(edit.precision(), 2);
    // The step follows from the precision: two decimals give 10^-2 = 0.01.
    QCOMPARE(edit.step(), 0.01);
    QVERIFY(edit.isEngineering());
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
}

void TestRealEdit::parseText_readsForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // The index counts down in thousands around 3, which stands for no prefix: the factor is
    // 1000^(3 - index). So M is 1, k is 2, u is 5 and n is 6; for "4u7" that is 4.7 * 1000^-2 =
    // 0.0000047.
    QTest::addColumn<int>("prefix");
    QTest::newRow("4.70k") << "4.70k" << 4700.0 << 2;
    // The prefix letter may stand in for the decimal point: the 7 after k is the first decimal,
    // giving 4.7 * 1000.
    QTest::newRow("4k7") << "4k7" << 4700.0 << 2;
    QTest::newRow("2M2") << "2M2" << 2200000.0 << 1;
    QTest::newRow("4u7") << "4u7" << 0.0000047 << 5;
    QTest::newRow("10k") << "10k" << 10000.0 << 2;
    QTest::newRow("100n") << "100n" << 1e-7 << 6;
    QTest::newRow("4k75") << "4k75" << 4750.0 << 2;
    QTest::newRow("1.5k") << "1.5k" << 1500.0 << 2;
    QTest::newRow("-1.5k") << "-1.5k" << -1500.0 << 2;
    // The sign counts in the decimal form, "-1.5k", but not where the letter takes the place of
    // the point.
    QTest::newRow("letter form has no sign") << "-4k7" << 4700.0 << 2;
    QTest::newRow("12.5") << "12.5" << 12.5 << 3;
    // Same value as "100n" but index 3 instead of 6: the index comes from the letter in the text,
    // not from the size of the number.
    QTest::newRow("exponent") << "1e-7" << 1e-7 << 3;
    // Text that holds no number reads as 0 without a prefix, while a lone "k" also reads as 0 but
    // still reports the index of its letter.
    QTest::newRow("abc") << "abc" << 0.0 << 3;
    QTest::newRow("letter alone") << "k" << 0.0 << 2;
    QTest::newRow("empty") << "" << 0.0 << 3;
    QTest::newRow("blanks around") << " 12 " << 12.0 << 3;
    QTest::newRow("blanks around prefix") << " 4.7k " << 4700.0 << 2;
}

void TestRealEdit::parseText_readsForms()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, prefix);
    RealEdit edit;
    edit.setText(text);

    // QCOMPARE allows doubles a tiny relative difference, so 4.7 * 1000 need not hit 4700 to the
    // last bit. Around zero that margin vanishes, so the rows expecting 0.0 need an exact zero.
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.prefixIndex(), prefix);
    // The static parser has to agree with the field for the same text, including the texts that
    // read as 0.
    QCOMPARE(RealEdit::parseText(text), value);
}

void TestRealEdit::setValue_writesPrefixAndDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<bool>("engineering");
    QTest::addColumn<QString>("text");
    QTest::newRow("4700") << 4700.0 << 2 << true << "4.70k";
    QTest::newRow("2e9") << 2e9 << 2 << true << "2.00G";
    QTest::newRow("0") << 0.0 << 2 << true << "0.00";
    // A value this small gets no prefix at all and is written as a plain zero.
    QTest::newRow("1e-13") << 1e-13 << 2 << true << "0.00";
    // The prefix is picked from the unrounded value: 999.999 is below 1000 and so gets no k. Two
    // decimals then round it up to 1000.00, and the prefix is not picked again to make 1.00k.
    QTest::newRow("rounds after prefix") << 999.999 << 2 << true << "1000.00";
    // With no decimals the point goes as well, so 5000 / 1000 is written "5k" and not "5.k".
    QTest::newRow("precision 0") << 5000.0 << 0 << true << "5k";
    QTest::newRow("220n") << 220e-9 << 2 << true << "220.00n";
    QTest::newRow("negative") << -4700.0 << 2 << true << "-4.70k";
    QTest::newRow("engineering off") << 4700.0 << 2 << false << "4700.00";
    // Without engineering form a small value is not scaled but rounded where it stands: 0.0047 at
    // three decimals becomes 0.005.
    QTest::newRow("engineering off small") << 0.0047 << 3 << false << "0.005";
}

void TestRealEdit::setValue_writesPrefixAndDecimals()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(bool, engineering);
    QFETCH(QString, text);
    RealEdit edit;
    edit.setEngineering(engineering);
    edit.setPrecision(precision);
    // A text set by the program marks the field as modified, so the checks below show that
    // setValue() takes an existing mark away and not just that none was there.
    edit.setText("typed");

    edit.setValue(value);

    QCOMPARE(edit.text(), text);
    // The static formatter must give what the field shows for the same value, precision and form.
    QCOMPARE(RealEdit::formatValue(value, precision, engineering), text);
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
}

void TestRealEdit::setValue_thenValue_roundTrips_data()
{
    QTest::addColumn<double>("value");
    // These values lose nothing at two decimals once scaled: 2.2e6 is shown as 2.20M and 0.25 as
    // 250.00m. A value like 1234.5 would be shown as 1.23k and read back as 1230, so it could not
    // make the round trip.
    for (double v : {4700.0, 2.2e6, 3.3e-9, 47e-12, -15.0, 1.0, 0.25})
        QTest::newRow(qPrintable(QString::number(v))) << v;
}

void TestRealEdit::setValue_thenValue_roundTrips()
{
    QFETCH(double, value);
    RealEdit edit;
    edit.setValue(value);
    QCOMPARE(edit.value(), value);
}

void TestRealEdit::setPrecision_rewritesAndClamps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("3") << 3 << 3 << 0.001 << "4.700k";
    // 4700 is 4.7 in thousands, which rounds to 5 when no decimals are left.
    QTest::newRow("0") << 0 << 0 << 1.0 << "5k";
    // A count below zero is clamped to 0 and so gives the same step and text as the row before.
    QTest::newRow("negative") << -2 << 0 << 1.0 << "5k";
    // Too large a count is clamped to MaxPrecision, whose step of 1e-17 means 17 decimals. 4.7 has
    // no exact binary form, so its last decimals are not all zeros, and the expected text is
    // therefore computed and not written out.
    QTest::newRow("too many") << 40 << RealEdit::MaxPrecision << 1e-17
                              << QString::number(4.7, 'f', RealEdit::MaxPrecision) + "k";
}

void TestRealEdit::setPrecision_rewritesAndClamps()
{
    QFETCH(int, count);
    QFETCH(int, precision);
    QFETCH(double, step);
    QFETCH(QString, text);
    RealEdit edit;
    // The value goes in before the precision changes, so the text check shows that setPrecision()
    // rewrites what is already on display.
    edit.setValue(4700);

    edit.setPrecision(count);

    QCOMPARE(edit.precision(), precision);
    QCOMPARE(edit.step(), step);
    QCOMPARE(edit.text(), text);
}

void TestRealEdit::initFromText_setsEngineeringOrPrecision_data()
{
    QTest::addColumn<bool>("engineering");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("engineeringAfter");
    QTest::addColumn<int>("precision");
    // Trailing zeros count as decimals: "12.500" asks for three, not one.
    QTest::newRow("decimals set precision") << false << "12.500" << false << 3;
    QTest::newRow("no point gives 0 decimals") << false << "12" << false << 0;
    // A prefix letter switches engineering form on, and the precision then keeps its default of 2
    // although the text has one digit after the letter.
    QTest::newRow("prefix turns engineering on") << false << "4k7" << true << 2;
    // In engineering form the three decimals of the text are not taken over, so the precision
    // stays at 2.
    QTest::newRow("engineering on keeps precision") << true << "12.500" << true << 2;
}

void TestRealEdit::initFromText_setsEngineeringOrPrecision()
{
    QFETCH(bool, engineering);
    QFETCH(QString, text);
    QFETCH(bool, engineeringAfter);
    QFETCH(int, precision);
    RealEdit edit;
    edit.setEngineering(engineering);
    edit.setText(text);

    edit.initFromText();

    QCOMPARE(edit.isEngineering(), engineeringAfter);
    QCOMPARE(edit.precision(), precision);
}

void TestRealEdit::activation_onceAfterTyping()
{
    RealEdit edit;
    ActivationCounter applet;
    QVERIFY(edit.connectActivated(SLOT(slot_ControlTriggered()), &applet));
    edit.setValue(4700);

    // Return on an untouched field delivers nothing: setValue() left no mark, and activation
    // depends on the mark.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 0);

    QTest::keyClick(&edit, Qt::Key_Backspace);
    // One keystroke is enough to mark the field and turn it blue, before anything has been
    // delivered.
    QVERIFY(edit.isModified());
    QCOMPARE(edit.styleSheet(), QString("color:blue;"));
    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, 1);
    // Delivering the edit drops the mark and the colour, which is what keeps the same edit from
    // being delivered twice.
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
}

void TestRealEdit::activation_engineeringOff_takesPrecisionFromText()
{
    RealEdit edit;
    edit.setEngineering(false);
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    // The new field shows 0.00; without clearing it the typed digits would be joined to that text.
    edit.clear();
    QTest::keyClicks(&edit, "3.14159");

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, 1);
    // Five decimals were typed, so the precision becomes 5 and the text stays as entered. With the
    // default of two it would be rewritten as 3.14.
    QCOMPARE(edit.precision(), 5);
    QCOMPARE(edit.text(), QString("3.14159"));
}

void TestRealEdit::escape_returnsToShownValue()
{
    RealEdit edit;
    edit.setValue(4700);
    // Puts the cursor behind the last character without selecting, so that the typed digits are
    // appended and do not replace the value.
    edit.end(false);
    QTest::keyClicks(&edit, "99");
    QCOMPARE(edit.text(), QString("4.70k99"));

    QTest::keyClick(&edit, Qt::Key_Escape);

    QCOMPARE(edit.text(), QString("4.70k"));
    QVERIFY(!edit.isModified());
}

void TestRealEdit::escape_returnsToValueBeforeTheEdit_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("restored");
    QTest::newRow("typing") << "value" << "type" << "2.20k5" << "2.20k";
    // Each notch adds 0.01 in the shown unit, 2.20k to 2.22k. Escape must undo both at once: the
    // notches form one edit, and the value to return to is not moved along by the first.
    QTest::newRow("two wheel notches") << "value" << "wheel" << "2.22k" << "2.20k";
    // Wheel and keyboard share one edit: after 2.21k and a typed 9, Escape goes back past the
    // notch to 2.20k and does not stop at 2.21k.
    QTest::newRow("a notch, then typing") << "value" << "wheel and type" << "2.21k9" << "2.20k";
    // a text the program writes is a change of its own: the edit began before it
    QTest::newRow("typing after a text the program wrote") << "text" << "type" << "2.20k5"
                                                           << "1.00";
}

void TestRealEdit::escape_returnsToValueBeforeTheEdit()
{
    QFETCH(QString, start);
    QFETCH(QString, edit);
    QFETCH(QString, during);
    QFETCH(QString, restored);
    QWidget window;
    auto *field = new RealEdit(&window);
    window.show();
    // A widget has focus only while its window is active, so the wheel turns below must wait for
    // the window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    if (start == QLatin1String("value")) {
        field->setValue(2200);
    } else {
        // Escape must come back to this 1, shown as 1.00. The text set next marks the field but
        // does not become the new starting point.
        field->setValue(1);
        field->setText("2.20k");
        QVERIFY(field->isModified());
    }

    // The row's word picks the input: "type" turns no notch, "wheel" turns two, and "wheel and
    // type" turns one here, skips the second and then types.
    if (edit.startsWith(QLatin1String("wheel")))
        turnWheel(field, 120);
    if (edit == QLatin1String("wheel"))
        turnWheel(field, 120);
    if (edit.endsWith(QLatin1String("type"))) {
        field->end(false);
        QTest::keyClicks(field, edit == QLatin1String("type") ? "5" : "9");
    }
    // Checks the text halfway, so that a row cannot pass because its input never reached the
    // field.
    QCOMPARE(field->text(), during);
    QVERIFY(field->isModified());

    QTest::keyClick(field, Qt::Key_Escape);

    QCOMPARE(field->text(), restored);
    QVERIFY(!field->isModified());
}

void TestRealEdit::refresh_leavesNoMark()
{
    RealEdit edit;
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    // Counts style sheet changes from here on. The field is already built, so whatever its
    // construction set is not included.
    StyleChanges changes(&edit);

    // a panel refreshing its fields from their data, over and over
    for (int i = 0; i < 50; ++i)
        edit.setValue(i * 1000.0);

    // The last round writes 49 * 1000, which is 49.00k.
    QCOMPARE(edit.text(), QString("49.00k"));
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
    // Fifty writes must not touch the style sheet even to set the same empty text, since setting a
    // sheet makes Qt restyle the widget.
    QCOMPARE(changes.count, 0);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 0);

    // the user's typing still marks, and once applied the mark goes
    QTest::keyClicks(&edit, "0");
    QCOMPARE(edit.styleSheet(), QString("color:blue;"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 1);
    QCOMPARE(edit.styleSheet(), QString());
    // One change to blue with the typed digit and one back to empty on Return.
    QCOMPARE(changes.count, 2);
}

void TestRealEdit::programText_marksAndActivatesOnce()
{
    RealEdit edit;
    ActivationCounter applet;
    // Starts at a value the test never sets, so a receiver that did not run cannot look like one
    // that read 1500. The lambda reads the field inside the slot, so the field must already hold
    // the new value when it calls its receivers.
    double seen = -1;
    applet.onTrigger = [&] { seen = edit.value(); };
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setValue(4700);

    // a panel correcting what the user entered
    edit.setText("1k5");

    QVERIFY(edit.isModified());
    QCOMPARE(edit.styleSheet(), QString("color:blue;"));
    // A line edit sends this signal when it loses focus, too; sending it by hand tests that path
    // without a second widget.
    emit edit.editingFinished();
    QCOMPARE(applet.count, 1);
    QCOMPARE(seen, 1500.0);
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
    // The first delivery removed the mark, so Return finds nothing left to deliver and the count
    // stays at 1.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 1);
}

void TestRealEdit::fieldWidth_refusesWhatTheFieldCannotHold_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("activates");
    // The limit applies to the whole number: 255.9 still counts as 255, the largest value of 8
    // bits, while 256 would need a ninth.
    QTest::newRow("8 bits, 255.9") << 8 << "255.9" << true;
    QTest::newRow("8 bits, 256") << 8 << "256" << false;
    // The prefix is applied before the width is checked, so this is 1000 and not 1.
    QTest::newRow("8 bits, 1k") << 8 << "1k" << false;
    QTest::newRow("8 bits, -1") << 8 << "-1" << false;
    // The fraction is dropped first, so -0.5 becomes 0 and fits, whereas -1 stays negative and is
    // refused.
    QTest::newRow("8 bits, -0.5 is 0") << 8 << "-0.5" << true;
    // A width of 0 means that no field limits the value, and negative numbers pass as well.
    QTest::newRow("no field, -1") << 0 << "-1" << true;
}

void TestRealEdit::fieldWidth_refusesWhatTheFieldCannotHold()
{
    QFETCH(int, width);
    QFETCH(QString, typed);
    QFETCH(bool, activates);
    RealEdit edit;
    ActivationCounter applet;
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setFieldWidth(width);
    edit.clear();
    QTest::keyClicks(&edit, typed);

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(applet.count, activates ? 1 : 0);
    if (!activates) {
        // A refused text stays as typed so that the user can correct it, and red replaces the blue
        // of an ordinary edit.
        QCOMPARE(edit.text(), typed);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        // Leaving the field after the refusal must not hand the value over either.
        emit edit.editingFinished();
        QCOMPARE(applet.count, 0);
        // the data's value put back clears the red
        edit.setValue(5);
        QCOMPARE(edit.styleSheet(), QString());
    }
}

// The arrows step by the last decimal as typing would: the stepped value is marked and handed
// over by Return, and Escape goes back to the value before the first step.
void TestRealEdit::upDown_stepByLastDecimalAsTyped()
{
    RealEdit edit;
    ActivationCounter applet;
    double seen = -1;
    applet.onTrigger = [&] { seen = edit.value(); };
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit.setValue(1500);

    // The step here is 0.01 on the full value: 1500.01 still reads 1.50k at two decimals, so
    // neither the text nor the value read back changes.
    QTest::keyClick(&edit, Qt::Key_Up);
    QCOMPARE(edit.value(), 1500.0);
    QCOMPARE(edit.text(), QString("1.50k"));
    // Three decimals and a value without prefix make the step visible: 1.5 - 0.001 = 1.499.
    // Setting the value also gives Escape its starting point.
    edit.setPrecision(3);
    edit.setValue(1.5);
    QTest::keyClick(&edit, Qt::Key_Down);

    QCOMPARE(edit.text(), QString("1.499"));
    QVERIFY(edit.isModified());
    QCOMPARE(edit.styleSheet(), QString("color:blue;"));
    // Stepping alone delivers nothing; as with typing, the receiver has to wait for Return.
    QCOMPARE(applet.count, 0);
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Up);
    // One step down and two up end one step above the start: 1.499 + 2 * 0.001 = 1.501.
    QCOMPARE(edit.text(), QString("1.501"));
    QTest::keyClick(&edit, Qt::Key_Escape);
    // Three steps have been made, yet Escape returns to the value before the first of them.
    QCOMPARE(edit.text(), QString("1.500"));
    QVERIFY(!edit.isModified());

    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(applet.count, 1);
    QCOMPARE(seen, 1.501);
    QVERIFY(!edit.isModified());
}

void TestRealEdit::wheel_stepsByNotch_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // Unlike the arrows, the wheel steps the last shown decimal: one notch of 120 adds 0.01k, or
    // 10, to 1500.
    QTest::newRow("notch up") << 1500.0 << 120 << int(Qt::NoModifier) << "1.51k";
    // With Shift a notch moves one whole shown unit, here 1k, a hundred times the plain notch at
    // two decimals.
    QTest::newRow("shift notch up") << 1500.0 << 120 << int(Qt::ShiftModifier) << "2.50k";
    // Going down from exactly 1.00k uses the step of the next smaller unit: 1000 - 0.01 = 999.99.
    // A step of 0.01k would jump to 990.00.
    QTest::newRow("down from 1.00k") << 1000.0 << -120 << int(Qt::NoModifier) << "999.99";
    // The same edge one prefix lower: the step is 0.01m, so 1 becomes 0.99999, shown as 999.99m.
    QTest::newRow("down from 1.00") << 1.0 << -120 << int(Qt::NoModifier) << "999.99m";
    // One event may carry several notches: 360 / 120 = 3 steps of 0.01.
    QTest::newRow("three notches") << 2.0 << 360 << int(Qt::NoModifier) << "2.03";
}

void TestRealEdit::wheel_stepsByNotch()
{
    QFETCH(double, start);
    QFETCH(int, delta);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QWidget window;
    auto *edit = new RealEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    // Without focus the wheel would do nothing; checking it here makes such a failure show up as a
    // focus problem and not as a wrong number.
    QVERIFY(edit->hasFocus());
    edit->setValue(start);

    turnWheel(edit, delta, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(edit->text(), text);
    QVERIFY(edit->isModified());
}

void TestRealEdit::wheel_halfNotches_addUp()
{
    QWidget window;
    auto *edit = new RealEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->setValue(2);

    // Half a notch, as fine-grained wheels send it: it is stored and the text does not move. The
    // second half completes 120 and makes one step, provided that the stored amount was zero at
    // the start.
    turnWheel(edit, 60);
    QCOMPARE(edit->text(), QString("2.00"));
    turnWheel(edit, 60);
    QCOMPARE(edit->text(), QString("2.01"));
}

void TestRealEdit::userInput_readOnly_changesNothing()
{
    QWidget window;
    auto *edit = new RealEdit(&window);
    auto *other = new RealEdit(&window);
    ActivationCounter applet;
    edit->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->setValue(1500);
    other->setValue(7);
    edit->setEditable(false);

    QTest::keyClick(edit, Qt::Key_Up);
    turnWheel(edit, 120);
    // This field is editable but has no focus, so the wheel passes over it without changing its
    // 7.00.
    turnWheel(other, 120);
    // Read-only stops the user, not the program: the text is written, but it leaves no mark, so
    // the Return that follows delivers nothing.
    edit->setText("program text");
    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(other->text(), QString("7.00"));
    QCOMPARE(edit->text(), QString("program text"));
    QCOMPARE(applet.count, 0);
    QVERIFY(!edit->isModified());
}

void TestRealEdit::upDown_readOnly_takenNotPassedOn_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Up") << int(Qt::Key_Up);
    QTest::newRow("Down") << int(Qt::Key_Down);
}

// A reading takes the arrow keys and does nothing with them: the widget behind it does not move.
void TestRealEdit::upDown_readOnly_takenNotPassedOn()
{
    QFETCH(int, key);
    // Qt hands a key press that a widget ignores on to its parent, so the parent would record an
    // arrow key that the field let through.
    KeyCatcher behind;
    auto *edit = new RealEdit(&behind);
    edit->setValue(1500);
    edit->setEditable(false);

    QTest::keyClick(edit, Qt::Key(key));

    QCOMPARE(behind.keys, QList<int>());
    QCOMPARE(edit->text(), QString("1.50k"));
    QVERIFY(!edit->isModified());
}

void TestRealEdit::ctrlPress_dragsOnlyWhenBound()
{
    QWidget applet;
    // The window's object name and the field's accessible name are joined with a dot to form the
    // path the drag carries.
    applet.setObjectName("Characteristic");
    auto *edit = new RealEdit(&applet);
    edit->setAccessibleName("StartFreq");
    SnippetCapture capture(&applet);

    QTest::mouseClick(edit, Qt::LeftButton, Qt::ControlModifier);
    // Both names are set, but with no receiver connected the field counts as unbound and
    // Ctrl+click starts nothing.
    QVERIFY(capture.drags.isEmpty());

    ActivationCounter receiver;
    edit->connectActivated(SLOT(slot_ControlTriggered()), &receiver);
    // The same click now starts one drag, without the mouse having to move; the connection is the
    // one thing that changed.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::ControlModifier);

    QCOMPARE(capture.drags.size(), 1);
    QCOMPARE(capture.drags.first().formats.value("ControlPath"),
             QByteArray("Characteristic.StartFreq"));
}

void TestRealEdit::setDescription_setsToolTip()
{
    RealEdit edit;
    edit.setDescription("Start frequency");
    QCOMPARE(edit.toolTip(), QString("Start frequency"));
    QCOMPARE(edit.description(), QString("Start frequency"));
}

void TestRealEdit::precisionDialog_answerOrCancel_setsOrKeeps()
{
    ScriptedPrompter prompter;
    RealEdit edit;
    edit.setValue(4700);
    // The answer has to be ready before the slot runs, since the slot asks its question and goes
    // on with the reply within the same call.
    prompter.answerText("3");
    // The slot is called by name, so a renamed slot would not fail to compile; invokeMethod()
    // would return false and the check would catch it.
    QVERIFY(QMetaObject::invokeMethod(&edit, "slot_CustomPrecision"));
    QCOMPARE(prompter.asked.last().kind, QString("number"));
    QCOMPARE(prompter.asked.last().title, QString("Precision"));
    QCOMPARE(edit.precision(), 3);
    QCOMPARE(edit.text(), QString("4.700k"));

    prompter.answerText(QString()); // cancel
    QVERIFY(QMetaObject::invokeMethod(&edit, "slot_CustomPrecision"));
    // Cancelling keeps the precision chosen before; it neither falls back to the default of 2 nor
    // reads the missing answer as 0.
    QCOMPARE(edit.precision(), 3);
    QCOMPARE(edit.text(), QString("4.700k"));
}

QTEST_MAIN(TestRealEdit)
#include "tst_realedit.moc"
