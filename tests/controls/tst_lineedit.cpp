// Covers the integer line edit: reading texts with prefixes and bases, showing values, the mode
// menu, marks, activation, refused texts and how they are given up, wheel and arrow stepping,
// focus and the tooltip.
#include "activationcounter.h"
#include "fieldedits.h"
#include "keycatcher.h"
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

// An edit joined to a stand-in applet as an applet joins it: counts its activations, keeps the
// value each one hands over and every refusal it gives up.
struct BoundEdit
{
    BoundEdit()
    {
        applet.onTrigger = [this] { seen = edit.value(); };
        edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
        QObject::connect(&edit, &LineEdit::signal_refused, &applet,
                         [this](const QString &text, const QString &why) {
                             refused << QStringList {text, why};
                         });
    }

    // Shows value as the applet's refresh does, then types text over it.
    void retype(double value, const QString &text)
    {
        edit.setValue(value);
        edit.clear();
        QTest::keyClicks(&edit, text);
    }

    LineEdit edit;
    ActivationCounter applet;
    // what the last activation handed over
    double seen = -1;
    // each refusal given up: the text and why
    QList<QStringList> refused;
};

// A window with the edit and a second widget to leave it for.
struct EditWindow
{
    EditWindow()
    {
        edit = new LineEdit(&window);
        other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
    }

    QWidget window;
    LineEdit *edit;
    QLineEdit *other;
};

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
    void modeMenu_editThatStandsForANumber_greysArray_data();
    void modeMenu_editThatStandsForANumber_greysArray();
    void modeMenu_pendingTextFirst_thenValueInUse_data();
    void modeMenu_pendingTextFirst_thenValueInUse();
    void modeMenu_realValue_keepsItsFraction();
    void contextMenu_checksCurrentMode();
    void realValue_fractionShownInDecimal_baseChosenStays();
    void realValue_decimalInAnotherBase_everyWayReadsItAsShown_data();
    void realValue_decimalInAnotherBase_everyWayReadsItAsShown();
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
    void editingFinished_onlyWithATextPending_data();
    void editingFinished_onlyWithATextPending();
    void stepping_standsAsTypedWithinWhatTheEditTakes_data();
    void stepping_standsAsTypedWithinWhatTheEditTakes();
    void upDown_readOnly_takenNotPassedOn_data();
    void upDown_readOnly_takenNotPassedOn();
    void wheel_focusedWritable_stepsByNotches();
    void wheel_readOnlyOrUnfocused_changesNothing();
    void wheel_extremeDeltas_keepRemainder();
    void focus_keptHoweverReached_data();
    void focus_keptHoweverReached();
    void leaving_refusedText_showsTheValueInUseAgain_data();
    void leaving_refusedText_showsTheValueInUseAgain();
    void refresh_refusedTextBeingMended_staysUntilLeft();
    void finishEditing_appliesOrGivesUpWithoutLeaving();
    void setValue_narrowEdit_showsTheLeadingDigits();
    void toolTip_showsNumberForms_data();
    void toolTip_showsNumberForms();
    void ctrlPress_unbound_dragsOnlyAnItemItNames_data();
    void ctrlPress_unbound_dragsOnlyAnItemItNames();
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
    // read as the help window reads it: a whole number with an exponent is one
    QTest::newRow("1e1 in base 10") << 10 << "1e1" << 10.0 << "1e1" << 10 << blue << false;
    QTest::newRow("1e1 in base 16") << 16 << "1e1" << 481.0 << "1e1" << 16 << blue << false;
    QTest::newRow("fraction") << 10 << "1.5" << 0.0 << "1.5" << 10 << red << false;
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

void TestLineEdit::modeMenu_editThatStandsForANumber_greysArray_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("array");
    QTest::newRow("unbound") << "unbound" << true;
    QTest::newRow("bound to a field") << "field" << false;
    QTest::newRow("bound to a variable") << "variable" << false;
    QTest::newRow("standing for a real number") << "real" << false;
    QTest::newRow("numbers only") << "numbers only" << false;
}

// An edit that stands for a number shows what the program uses, which no array text is: ARRAY is
// greyed, "#" starts no array text, and a value shown always shows.
void TestLineEdit::modeMenu_editThatStandsForANumber_greysArray()
{
    QFETCH(QString, kind);
    QFETCH(bool, array);
    LineEdit edit;
    ActivationCounter applet;
    if (kind == QLatin1String("field")) {
        edit.setFieldWidth(6);
        edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    } else if (kind == QLatin1String("variable")) {
        edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    } else if (kind == QLatin1String("real")) {
        edit.setRealValued(true);
    } else if (kind == QLatin1String("numbers only")) {
        edit.setNumbersOnly(true);
    }
    edit.setValue(12);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(&edit, &event);
    QCOMPARE(modeAction(edit, "ARRAY")->isEnabled(), array);
    edit.modeMenu()->hide();

    // chosen all the same (a greyed entry cannot be), or typed
    modeAction(edit, "ARRAY")->setChecked(true);
    edit.setValue(7);
    QCOMPARE(edit.text(), array ? QString("12") : QString("7"));
    QCOMPARE(edit.isArrayMode(), array);
    modeAction(edit, "DEC")->setChecked(true);
    edit.setText("#5");
    QCOMPARE(edit.value(), 0.0);
    QCOMPARE(edit.isArrayMode(), array);
    QCOMPARE(edit.text(), array ? QString("5") : QString("#5"));
    edit.setValue(9);
    QCOMPARE(edit.text(), array ? QString("5") : QString("9"));
}

void TestLineEdit::modeMenu_pendingTextFirst_thenValueInUse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("returnFirst");
    QTest::addColumn<double>("taken");
    QTest::addColumn<QString>("refusedWhy");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing typed") << "" << false << -1.0 << ""
                                   << "7D0";
    QTest::newRow("a number still pending is taken") << "1234" << false << 1234.0 << ""
                                                     << "4D2";
    QTest::newRow("letters still pending are refused")
            << "abc" << false << -1.0 << "is not a number"
            << "7D0";
    QTest::newRow("letters refused by Return") << "abc" << true << -1.0 << "is not a number"
                                               << "7D0";
    QTest::newRow("a number below the limits") << "0" << false << -1.0 << "is below 1"
                                               << "7D0";
}

// Choosing a number form takes or refuses a pending text first, as leaving the edit does; the
// new form then shows the value in use.
void TestLineEdit::modeMenu_pendingTextFirst_thenValueInUse()
{
    QFETCH(QString, typed);
    QFETCH(bool, returnFirst);
    QFETCH(double, taken);
    QFETCH(QString, refusedWhy);
    QFETCH(QString, shown);
    LineEdit edit;
    edit.setRange(1, 100000);
    // the applet: keeps what an activation hands over and shows it, or shows what it keeps
    double inUse = 2000;
    ActivationCounter applet;
    applet.onTrigger = [&] {
        inUse = edit.value();
        edit.setValue(inUse);
    };
    edit.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    QStringList refused;
    connect(&edit, &LineEdit::signal_refused, &applet, [&](const QString &, const QString &why) {
        refused << why;
        edit.setValue(inUse);
    });
    edit.setValue(inUse);
    if (!typed.isEmpty()) {
        edit.clear();
        QTest::keyClicks(&edit, typed);
    }
    if (returnFirst)
        QTest::keyClick(&edit, Qt::Key_Return);

    modeAction(edit, "HEX")->trigger();

    QCOMPARE(applet.count, taken < 0 ? 0 : 1);
    QCOMPARE(inUse, taken < 0 ? 2000.0 : taken);
    QCOMPARE(refused, refusedWhy.isEmpty() ? QStringList() : QStringList {refusedWhy});
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.base(), 16);
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
}

void TestLineEdit::modeMenu_realValue_keepsItsFraction()
{
    LineEdit edit;
    edit.setRealValued(true);
    edit.setValue(1500);
    modeAction(edit, "HEX")->trigger();
    QCOMPARE(edit.text(), QString("5DC"));

    // hex has no digits for the fraction: the number is shown in decimal, as it is and saying
    // so, and the edit stays in HEX
    edit.setValue(1500.5);
    QCOMPARE(edit.text(), QString("0d1500.5"));
    QCOMPARE(edit.base(), 16);
    modeAction(edit, "HEX")->trigger();
    QCOMPARE(edit.text(), QString("0d1500.5"));
    modeAction(edit, "DEC")->trigger();

    QCOMPARE(edit.text(), QString("1500.5"));
}

// A HEX field given a fraction shows it in decimal, HEX having no digits for it, and stays HEX:
// the next whole value is shown, and a text without a prefix read, in HEX again.
void TestLineEdit::realValue_fractionShownInDecimal_baseChosenStays()
{
    EditWindow w;
    LineEdit *edit = w.edit;
    ActivationCounter applet;
    double seen = -1;
    applet.onTrigger = [&] { seen = edit->value(); };
    edit->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit->setRealValued(true);
    edit->setValue(1000);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::mouseClick(edit, Qt::LeftButton);
    // typed over what the edit shows, and taken
    const auto enter = [edit](const QString &typed) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    enter(QStringLiteral("0x3E8"));
    QCOMPARE(seen, 1000.0);
    edit->setValue(seen);
    QCOMPARE(edit->text(), QString("3E8"));

    // a client's fraction
    edit->setValue(1000.5);
    QCOMPARE(edit->text(), QString("0d1000.5"));
    QCOMPARE(edit->base(), 16);
    // the tooltip reads the number shown, without marking it or taking its "0d" for a choice
    QVERIFY(edit->toolTipText().contains(QLatin1String("=1000<br>0x3E8")));
    QCOMPARE(edit->text(), QString("0d1000.5"));
    QCOMPARE(edit->styleSheet(), QString());
    QCOMPARE(edit->base(), 16);

    // the client's next whole value
    edit->setValue(2000);
    QCOMPARE(edit->text(), QString("7D0"));
    // and what the user types is read in HEX
    enter(QStringLiteral("400"));
    QCOMPARE(seen, 1024.0);
    edit->setValue(seen);
    QCOMPARE(edit->text(), QString("400"));
    // the menu tells the base as it is
    edit->setValue(0.25);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), edit->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(edit, &menu);
    QVERIFY(modeAction(*edit, "HEX")->isChecked());
    edit->modeMenu()->hide();
}

void TestLineEdit::realValue_decimalInAnotherBase_everyWayReadsItAsShown_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // what Return then hands over; -1 when it hands over nothing
    QTest::addColumn<double>("taken");
    QTest::addColumn<int>("baseAfter");
    struct Case
    {
        const char *name;
        int base;
        const char *way;
        const char *typed;
        const char *shown;
        double taken;
        int baseAfter;
    };
    const Case cases[] = {
            {"left as shown", 16, "", "", "0d1000.5", -1, 16},
            {"tooltip", 16, "tooltip", "", "0d1000.5", -1, 16},
            // edited where it stands, the text is read as it shows, and its "0d" chooses DEC
            // as a typed one does
            {"fraction cut off", 16, "cut", "", "0d1000", 1000, 10},
            {"digits added", 2, "append", "25", "0d1000.525", 1000.525, 10},
            // a text without a prefix is in the base chosen
            {"typed over", 16, "type over", "10", "10", 16, 16},
            {"typed over in BIN", 2, "type over", "10", "10", 2, 2},
            {"typed over with its own prefix", 16, "type over", "0d10", "0d10", 10, 10},
            {"copied and pasted back", 16, "paste", "", "0d1000.5", 1000.5, 10},
            // a step stands as the next number typed would
            {"Up", 16, "Up", "", "1001.5", 1001.5, 10},
            {"Down", 2, "Down", "", "999.5", 999.5, 10},
            {"a wheel notch up", 16, "wheel", "", "1001.5", 1001.5, 10},
            {"menu HEX", 16, "HEX", "", "0d1000.5", -1, 16},
            {"menu BIN", 16, "BIN", "", "0d1000.5", -1, 2},
            {"menu DEC", 16, "DEC", "", "1000.5", -1, 10},
    };
    for (const Case &c : cases)
        QTest::newRow(c.name) << c.base << QString::fromLatin1(c.way)
                              << QString::fromLatin1(c.typed) << QString::fromLatin1(c.shown)
                              << c.taken << c.baseAfter;
}

// A fraction in a HEX or BIN edit is shown as "0d1000.5": the text says how it is read, and
// every way of changing it reads it so, as typed digits in the edit's base never are mistaken for
// the decimal ones on screen.
void TestLineEdit::realValue_decimalInAnotherBase_everyWayReadsItAsShown()
{
    QFETCH(int, base);
    QFETCH(QString, way);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, taken);
    QFETCH(int, baseAfter);
    EditWindow w;
    LineEdit *edit = w.edit;
    ActivationCounter applet;
    double seen = -1;
    applet.onTrigger = [&] { seen = edit->value(); };
    edit->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    edit->setRealValued(true);
    edit->setBase(base);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    edit->setValue(1000.5);
    QCOMPARE(edit->text(), QString("0d1000.5"));

    if (way == QLatin1String("tooltip")) {
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), edit->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(edit, &help);
        QVERIFY(edit->toolTip().contains(QLatin1String("=1000<br>")));
    } else if (way == QLatin1String("Up")) {
        QTest::keyClick(edit, Qt::Key_Up);
    } else if (way == QLatin1String("Down")) {
        QTest::keyClick(edit, Qt::Key_Down);
    } else if (way == QLatin1String("wheel")) {
        turnWheel(edit, 120);
    } else if (QAction *form = modeAction(*edit, way)) {
        // the menu opens with the edit's own form checked
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1),
                               edit->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(edit, &menu);
        form->trigger();
        edit->modeMenu()->hide();
    } else if (!way.isEmpty()) {
        QVERIFY(editByKeys(edit, way, typed));
    }
    QCOMPARE(edit->text(), shown);
    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(applet.count, taken < 0 ? 0 : 1);
    if (taken >= 0)
        QCOMPARE(seen, taken);
    QCOMPARE(edit->base(), baseAfter);
    QCOMPARE(edit->styleSheet(), QString());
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
    BoundEdit bound;
    LineEdit &edit = bound.edit;
    edit.setValue(3);

    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(bound.applet.count, 0);

    bound.retype(3, "0x1F");
    QCOMPARE(edit.styleSheet(), QString("color:blue;"));
    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(bound.applet.count, 1);
    QCOMPARE(bound.seen, 31.0);
    QVERIFY(!edit.isModified());
    QCOMPARE(edit.styleSheet(), QString());
}

void TestLineEdit::activation_readOnly_doesNotActivate()
{
    BoundEdit bound;
    LineEdit &edit = bound.edit;
    edit.setEditable(false);
    QVERIFY(edit.isReadOnly());
    edit.setText("5");

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(bound.applet.count, 0);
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
    BoundEdit bound;
    LineEdit &edit = bound.edit;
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
    QCOMPARE(bound.applet.count, 0);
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
    BoundEdit bound;
    LineEdit &edit = bound.edit;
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
    QCOMPARE(bound.applet.count, 1);
    QCOMPARE(bound.seen, activated);
    QVERIFY(!edit.isModified());
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(bound.applet.count, 1);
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
    // a text that is no whole number has no 0 to fall back on: a slip would put 0 into a motor
    // register
    QTest::newRow("8 bits, letters") << 8 << "zz" << false;
    QTest::newRow("8 bits, number and letters") << 8 << "3x" << false;
    QTest::newRow("8 bits, fraction") << 8 << "1.5" << false;
    QTest::newRow("8 bits, empty") << 8 << "" << false;
    QTest::newRow("8 bits, an array text") << 8 << "#5" << false;
    // read as the help window reads it
    QTest::newRow("8 bits, exponent") << 8 << "1e1" << true;
    // a variable's edit has no field to fit
    QTest::newRow("no field, 300") << 0 << "300" << true;
}

void TestLineEdit::fieldWidth_refusesWhatTheFieldCannotHold()
{
    QFETCH(int, width);
    QFETCH(QString, typed);
    QFETCH(bool, activates);
    BoundEdit bound;
    LineEdit &edit = bound.edit;
    edit.setFieldWidth(width);
    bound.retype(5, typed);

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(bound.applet.count, activates ? 1 : 0);
    if (!activates) {
        // the text stays for the user to mend, red, and leaving the edit writes nothing either
        QCOMPARE(edit.text(), typed);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        QVERIFY(edit.holdsRefusedText());
        emit edit.editingFinished();
        QCOMPARE(bound.applet.count, 0);
        // typing again marks the change and tries again
        QTest::keyClicks(&edit, "0");
        QCOMPARE(edit.styleSheet(), QString("color:blue;"));
        QVERIFY(!edit.holdsRefusedText());
        // the data's value put back clears the red
        edit.setText(typed);
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        edit.setValue(5);
        QCOMPARE(edit.styleSheet(), QString());
        QCOMPARE(edit.text(), QString("5"));
        QVERIFY(!edit.holdsRefusedText());
    }
    // nothing was left, so nothing was given up
    QVERIFY(bound.refused.isEmpty());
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
    BoundEdit bound;
    LineEdit &edit = bound.edit;
    edit.setRealValued(true);
    bound.retype(5, typed);

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(bound.applet.count, activates ? 1 : 0);
    if (activates) {
        QCOMPARE(bound.seen, value);
        QCOMPARE(edit.styleSheet(), QString());
    } else {
        // a variable has no 0 to fall back on: the text stays red and leaving writes nothing
        QCOMPARE(edit.text(), typed);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        emit edit.editingFinished();
        QCOMPARE(bound.applet.count, 0);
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
    // an edit of whole numbers keeps to the limits as well
    QTest::newRow("whole numbers, 0") << false << "0" << false;
    QTest::newRow("whole numbers, above") << false << "10000001" << false;
    QTest::newRow("whole numbers, more than 64 bits") << false << "99999999999999999999" << false;
    QTest::newRow("whole numbers, within") << false << "5" << true;
    // no number: it would write the 0 the limits leave out
    QTest::newRow("whole numbers, letters") << false << "abc" << false;
}

// A number the variable would refuse stays red for the user to mend, as an unreadable one does,
// rather than being put back unseen.
void TestLineEdit::realValued_outsideLimits_refusedRed()
{
    QFETCH(bool, real);
    QFETCH(QString, typed);
    QFETCH(bool, activates);
    BoundEdit bound;
    LineEdit &edit = bound.edit;
    edit.setRealValued(real);
    edit.setRange(1, 1e7);
    bound.retype(5, typed);

    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(bound.applet.count, activates ? 1 : 0);
    if (!activates) {
        QCOMPARE(edit.text(), typed);
        QCOMPARE(edit.styleSheet(), QString("color:red"));
        emit edit.editingFinished();
        QCOMPARE(bound.applet.count, 0);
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
    QTest::newRow("hex, whole") << 16 << 1500.0 << "5DC" << 1500.0;
    // what hex has no digits for is shown in decimal, saying so, never as another number
    QTest::newRow("hex, fraction") << 16 << 1500.5 << "0d1500.5" << 1500.5;
    QTest::newRow("hex, negative") << 16 << -5.0 << "0d-5" << -5.0;
    QTest::newRow("binary, beyond 32 bits") << 2 << 1e300 << "0d1e+300" << 1e300;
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
    EditWindow w;
    LineEdit *edit = w.edit;
    ActivationCounter applet;
    QStringList order;
    applet.onTrigger = [&] { order << QString("stored %1").arg(edit->value()); };
    QVERIFY(edit->connectActivated(SLOT(slot_ControlTriggered()), &applet));
    // a form slot connected by name after the edit was built
    connect(edit, &QLineEdit::editingFinished, &applet,
            [&] { order << QString("form slot, modified %1").arg(edit->isModified()); });
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    edit->setValue(3);

    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "4");
    if (byReturn)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        w.other->setFocus(Qt::TabFocusReason);

    QCOMPARE(order.value(0), QString("stored 34"));
    QCOMPARE(order.value(1), QString("form slot, modified 0"));
}

void TestLineEdit::editingFinished_onlyWithATextPending_data()
{
    // what the user did before: typed a text (none: the value shown is left as it is), then
    // Return or not
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("returnFirst");
    // how the user is done with the edit: Return, or leaving it for another widget
    QTest::addColumn<bool>("byReturn");
    // editingFinished then, and activations in all
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("activations");
    // the keyboard only passes through: the form's checks of a field left have nothing to check
    QTest::newRow("nothing typed, Return") << "" << false << true << 0 << 0;
    QTest::newRow("nothing typed, left") << "" << false << false << 0 << 0;
    QTest::newRow("typed, Return") << "7" << false << true << 1 << 1;
    QTest::newRow("typed, left") << "7" << false << false << 1 << 1;
    QTest::newRow("typed and taken by Return, left") << "7" << true << false << 0 << 1;
    // a refused text still standing is the user's edit
    QTest::newRow("refused by Return, Return again") << "1.5" << true << true << 1 << 0;
}

// A value a client set shows in the edit; the keyboard comes in and goes. Only a text the user
// changed or that was refused makes Return or leaving the end of an edit.
void TestLineEdit::editingFinished_onlyWithATextPending()
{
    QFETCH(QString, typed);
    QFETCH(bool, returnFirst);
    QFETCH(bool, byReturn);
    QFETCH(int, finished);
    QFETCH(int, activations);
    EditWindow w;
    LineEdit *edit = w.edit;
    ActivationCounter applet;
    QVERIFY(edit->connectActivated(SLOT(slot_ControlTriggered()), &applet));
    edit->setFieldWidth(8);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.other->setFocus();
    edit->setValue(40);
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    if (!typed.isEmpty()) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }
    if (returnFirst)
        QTest::keyClick(edit, Qt::Key_Return);
    QSignalSpy spy(edit, &QLineEdit::editingFinished);

    if (byReturn)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        w.other->setFocus(Qt::TabFocusReason);

    QCOMPARE(spy.count(), finished);
    QCOMPARE(applet.count, activations);
    if (typed.isEmpty())
        QCOMPARE(edit->text(), QString("40"));
}

void TestLineEdit::stepping_standsAsTypedWithinWhatTheEditTakes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("start");
    // typed over the start when not empty, as a text still pending
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("shown");
    // what Return then hands over; -1 when it hands over nothing
    QTest::addColumn<double>("taken");
    struct Case
    {
        const char *name;
        const char *kind;
        double start;
        const char *typed;
        const char *way;
        const char *shown;
        double taken;
    };
    const Case cases[] = {
            {"Up", "plain", 7, "", "Up", "8", 8},
            {"Down", "plain", 7, "", "Down", "6", 6},
            {"a wheel notch up", "plain", 7, "", "wheel up", "8", 8},
            {"Up on a text still pending", "plain", 7, "41", "Up", "42", 42},
            {"Up on a typed hex text", "plain", 7, "0x1F", "Up", "20", 32},
            {"Up in hex", "hex", 31, "", "Up", "20", 32},
            {"Up on a fraction", "real", 1500.5, "", "Up", "1501.5", 1501.5},
            // where whole numbers are taken, a fraction typed steps to the next whole one
            {"Up on a fraction of whole numbers", "whole", 1, "2.5", "Up", "3", 3},
            {"Down on a fraction of whole numbers", "whole", 1, "2.5", "Down", "2", 2},
            // a reading: nothing to step
            {"Up on a read-only edit", "read-only", 7, "", "Up", "7", -1},
            {"Down on a read-only edit", "read-only", 7, "", "Down", "7", -1},
            {"the wheel on a read-only edit", "read-only", 7, "", "wheel up", "7", -1},
            // the step stops where the edit's numbers end, and never wraps round
            {"Down at 0 of a 32-bit field", "32-bit field", 0, "", "Down", "0", -1},
            {"the wheel down at 0", "32-bit field", 0, "", "wheel down", "0", -1},
            {"Up at the top of an 8-bit field", "8-bit field", 255, "", "Up", "255", -1},
            {"Up at the top of the edit", "plain", 4294967295.0, "", "Up", "4294967295", -1},
            {"Down from beyond the field", "8-bit field", 5, "300", "Down", "255", 255},
            {"Up at the maximum", "limits", 10, "", "Up", "10", -1},
            {"Down to the minimum", "limits", 2, "", "Down", "1", 1},
            {"Down at the minimum", "limits", 1, "", "Down", "1", -1},
            // no number to step from: the text stays, and Return refuses it
            {"Up on letters", "8-bit field", 5, "abc", "Up", "abc", -1},
    };
    for (const Case &c : cases)
        QTest::newRow(c.name) << QString::fromLatin1(c.kind) << c.start
                              << QString::fromLatin1(c.typed) << QString::fromLatin1(c.way)
                              << QString::fromLatin1(c.shown) << c.taken;
}

// Up, Down and the wheel on a writable edit step its number as typing the next one would: marked,
// handed over only by Return or leaving the edit. A read-only edit ignores them.
void TestLineEdit::stepping_standsAsTypedWithinWhatTheEditTakes()
{
    QFETCH(QString, kind);
    QFETCH(double, start);
    QFETCH(QString, typed);
    QFETCH(QString, way);
    QFETCH(QString, shown);
    QFETCH(double, taken);
    EditWindow w;
    LineEdit *edit = w.edit;
    ActivationCounter applet;
    double seen = -1;
    applet.onTrigger = [&] { seen = edit->value(); };
    edit->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    if (kind == QLatin1String("read-only"))
        edit->setEditable(false);
    else if (kind == QLatin1String("hex"))
        edit->setBase(16);
    else if (kind == QLatin1String("real"))
        edit->setRealValued(true);
    else if (kind == QLatin1String("32-bit field"))
        edit->setFieldWidth(32);
    else if (kind == QLatin1String("8-bit field"))
        edit->setFieldWidth(8);
    else if (kind == QLatin1String("limits"))
        edit->setRange(1, 10);
    if (kind == QLatin1String("whole")) {
        edit->setRealValued(true);
        edit->setWholeNumbersOnly(true);
        edit->setRange(1, 10);
    }
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    edit->setValue(start);
    const QString before = edit->text();
    if (!typed.isEmpty()) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }

    if (way == QLatin1String("Up"))
        QTest::keyClick(edit, Qt::Key_Up);
    else if (way == QLatin1String("Down"))
        QTest::keyClick(edit, Qt::Key_Down);
    else
        turnWheel(edit, way == QLatin1String("wheel up") ? 120 : -120);

    QCOMPARE(edit->text(), shown);
    // pending when stepped or typed, shown as it was when neither
    const bool pending = !typed.isEmpty() || shown != before;
    QCOMPARE(edit->isModified(), pending);
    QCOMPARE(edit->styleSheet(), pending ? QString("color:blue;") : QString());
    QCOMPARE(applet.count, 0);

    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(applet.count, taken < 0 ? 0 : 1);
    if (taken >= 0)
        QCOMPARE(seen, taken);
}

void TestLineEdit::upDown_readOnly_takenNotPassedOn_data()
{
    QTest::addColumn<bool>("real");
    QTest::addColumn<int>("key");
    QTest::newRow("real-valued, Up") << true << int(Qt::Key_Up);
    QTest::newRow("real-valued, Down") << true << int(Qt::Key_Down);
    QTest::newRow("whole, Up") << false << int(Qt::Key_Up);
    QTest::newRow("whole, Down") << false << int(Qt::Key_Down);
}

// A reading takes the arrow keys and does nothing with them: the widget behind it does not move.
void TestLineEdit::upDown_readOnly_takenNotPassedOn()
{
    QFETCH(bool, real);
    QFETCH(int, key);
    KeyCatcher behind;
    auto *edit = new LineEdit(&behind);
    edit->setRealValued(real);
    edit->setValue(real ? 12.5 : 12);
    edit->setEditable(false);

    QTest::keyClick(edit, Qt::Key(key));

    QCOMPARE(behind.keys, QList<int>());
    QCOMPARE(edit->text(), real ? QString("12.5") : QString("12"));
    QVERIFY(!edit->isModified());
}

void TestLineEdit::wheel_focusedWritable_stepsByNotches()
{
    EditWindow w;
    LineEdit *edit = w.edit;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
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
    EditWindow w;
    LineEdit *edit = w.edit;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setValue(0);

    turnWheel(edit, 119);
    turnWheel(edit, std::numeric_limits<int>::max());

    // 119 + (2^31 - 1) is 17895698 notches with 6 left over
    QCOMPARE(edit->text(), QString("17895698"));
    turnWheel(edit, 114);
    QCOMPARE(edit->text(), QString("17895699"));
}

void TestLineEdit::focus_keptHoweverReached_data()
{
    QTest::addColumn<int>("reason");
    QTest::newRow("Tab") << int(Qt::TabFocusReason);
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason);
    QTest::newRow("a shortcut") << int(Qt::ShortcutFocusReason);
    QTest::newRow("the window activated") << int(Qt::ActiveWindowFocusReason);
    QTest::newRow("a click") << int(Qt::MouseFocusReason);
}

// Reached from the keyboard the edit keeps the keyboard as a clicked one does, and takes what is
// typed next.
void TestLineEdit::focus_keptHoweverReached()
{
    QFETCH(int, reason);
    EditWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.other->setFocus();
    w.edit->setValue(5);

    if (reason == Qt::MouseFocusReason)
        QTest::mouseClick(w.edit, Qt::LeftButton);
    else
        w.edit->setFocus(Qt::FocusReason(reason));

    QVERIFY(w.edit->hasFocus());
    QCOMPARE(QApplication::focusWidget(), w.edit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), "7");
    QCOMPARE(w.edit->text(), QString("57"));
    // the wheel is no way in: it leaves the keyboard where it is
    QCOMPARE(w.edit->focusPolicy(), Qt::StrongFocus);
}

void TestLineEdit::leaving_refusedText_showsTheValueInUseAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("returnFirst");
    QTest::addColumn<QString>("why");
    struct Case
    {
        const char *name;
        const char *kind;
        const char *typed;
        const char *why;
    };
    const Case cases[] = {
            {"letters for a frequency", "real", "abc", "is not a number"},
            {"below the minimum", "real", "0.5", "is below 1"},
            {"above the maximum", "real", "10000001", "is above 10000000"},
            {"fraction of pulses", "whole", "2.5", "is not a whole number"},
            {"letters for a variable of whole numbers", "integer", "abc", "is not a number"},
            {"fraction for a variable of whole numbers", "integer", "1.5",
             "is not a whole number"},
            {"an array text for a variable of whole numbers", "integer", "#5", "is not a number"},
            {"an array text for a frequency", "real", "#5", "is not a number"},
            {"an array text for a field", "field", "#5", "is not a number"},
            {"above a variable of whole numbers", "integer", "20000000", "is above 10000000"},
            {"beyond an 8-bit field", "field", "300", "is outside 0 to 255"},
            {"negative for a field", "field", "-1", "is outside 0 to 255"},
            {"letters for a field", "field", "abc", "is not a number"},
            {"fraction for a field", "field", "1.5", "is not a whole number"},
            {"number and letters for a field", "field", "3x", "is not a number"},
            // the numbers named in the base the field shows: 1023 is read as 0x1023
            {"beyond a field in hex", "hex field", "1023", "is outside 0x0 to 0xFF"},
            {"beyond a field in binary", "binary field", "111111111",
             "is outside 0b0 to 0b11111111"},
            {"a prefix names the base", "field", "0x1023", "is outside 0x0 to 0xFF"},
    };
    for (const Case &c : cases) {
        for (bool returnFirst : {false, true})
            QTest::addRow("%s, %s", c.name, returnFirst ? "Return, then left" : "left")
                    << QString::fromLatin1(c.kind) << QString::fromLatin1(c.typed) << returnFirst
                    << QString::fromLatin1(c.why);
    }
}

// Leaving a refused text gives it up once, with why; the receiver puts the value in use back, as
// an applet does, and the edit then stands without a mark.
void TestLineEdit::leaving_refusedText_showsTheValueInUseAgain()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(bool, returnFirst);
    QFETCH(QString, why);
    EditWindow w;
    LineEdit *edit = w.edit;
    if (kind.endsWith(QLatin1String("field"))) {
        edit->setFieldWidth(8);
        edit->setBase(kind.startsWith(QLatin1String("hex"))              ? 16
                              : kind.startsWith(QLatin1String("binary")) ? 2
                                                                         : 10);
    } else {
        edit->setRealValued(kind != QLatin1String("integer"));
        edit->setWholeNumbersOnly(kind == QLatin1String("whole"));
        edit->setRange(1, 1e7);
    }
    ActivationCounter applet;
    edit->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    QList<QStringList> refused;
    connect(edit, &LineEdit::signal_refused, &applet, [&](const QString &text, const QString &w) {
        refused << QStringList {text, w};
        edit->setValue(5);
    });
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    edit->setValue(5);
    const QString inUse = edit->text();
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, typed);

    if (returnFirst) {
        QTest::keyClick(edit, Qt::Key_Return);
        // still in the edit: the text stays, red, for the user to mend
        QCOMPARE(edit->text(), typed);
        QCOMPARE(edit->styleSheet(), QString("color:red"));
        QVERIFY(refused.isEmpty());
    }
    // a context menu takes the keyboard only for a moment
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(edit, &popup);
    QVERIFY(refused.isEmpty());
    QTest::keyClick(edit, Qt::Key_Tab);

    QVERIFY(!edit->hasFocus());
    QCOMPARE(refused, QList<QStringList>({{typed, why}}));
    QCOMPARE(edit->text(), inUse);
    QCOMPARE(edit->styleSheet(), QString());
    QVERIFY(!edit->holdsRefusedText());
    QCOMPARE(applet.count, 0);
    // back in the edit and out again: nothing more to give up
    edit->setFocus(Qt::TabFocusReason);
    w.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(refused.size(), 1);
}

// A refresh while the user mends a refused text (a client reading the item shows it again)
// leaves the red text: leaving the edit still gives it up with its reason, and shows the value in
// use then.
void TestLineEdit::refresh_refusedTextBeingMended_staysUntilLeft()
{
    EditWindow w;
    LineEdit *edit = w.edit;
    edit->setFieldWidth(8);
    ActivationCounter applet;
    edit->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    double inUse = 5;
    QStringList refused;
    connect(edit, &LineEdit::signal_refused, &applet, [&](const QString &text, const QString &) {
        refused << text;
        edit->setValue(inUse);
    });
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    edit->setValue(inUse);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, "300");
    QTest::keyClick(edit, Qt::Key_Return);

    inUse = 7;
    edit->setValue(inUse);

    QCOMPARE(edit->text(), QString("300"));
    QCOMPARE(edit->styleSheet(), QString("color:red"));
    QVERIFY(edit->holdsRefusedText());
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(refused, QStringList {"300"});
    QCOMPARE(edit->text(), QString("7"));
    QCOMPARE(edit->styleSheet(), QString());
    QCOMPARE(applet.count, 0);
}

void TestLineEdit::finishEditing_appliesOrGivesUpWithoutLeaving()
{
    BoundEdit bound;
    LineEdit &edit = bound.edit;
    edit.setRealValued(true);
    bound.retype(5, "12.5");

    edit.finishEditing();
    QCOMPARE(bound.applet.count, 1);
    QCOMPARE(bound.seen, 12.5);
    QVERIFY(bound.refused.isEmpty());

    // typed, or refused by Return already
    for (bool returnFirst : {false, true}) {
        bound.retype(5, "abc");
        if (returnFirst)
            QTest::keyClick(&edit, Qt::Key_Return);
        edit.finishEditing();
        QCOMPARE(bound.refused.size(), 1);
        QCOMPARE(bound.refused.takeFirst(), QStringList({"abc", "is not a number"}));
        QCOMPARE(bound.applet.count, 1);
        QVERIFY(!edit.holdsRefusedText());
    }
    // nothing typed: nothing to do
    edit.setValue(5);
    edit.finishEditing();
    QCOMPARE(bound.applet.count, 1);
    QVERIFY(bound.refused.isEmpty());
}

void TestLineEdit::setValue_narrowEdit_showsTheLeadingDigits()
{
    EditWindow w;
    LineEdit *edit = w.edit;
    edit->setRealValued(true);
    // the pulses field of a chip panel
    edit->resize(51, 20);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.other->setFocus();
    edit->setValue(1);

    edit->setValue(10000000);

    QCOMPARE(edit->text(), QString("10000000"));
    // the text is not scrolled: its first digit stands at the start of the field
    const int cursorLeft = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    QVERIFY2(cursorLeft < edit->width() / 4, qPrintable(QString::number(cursorLeft)));
    QCOMPARE(edit->cursorPosition(), 0);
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

// An edit not bound (yet) drags the snippet of the name it carries, or of the item its owner
// says it shows; one that names no item drags nothing, rather than a snippet of "SpiRaw.".
void TestLineEdit::ctrlPress_unbound_dragsOnlyAnItemItNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownItem");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("its binding name") << "SpiIn[15:0]" << "" << QByteArray("SpiRaw.SpiIn[15:0]");
    QTest::newRow("the item it shows") << "" << "Freq1" << QByteArray("SpiRaw.Freq1");
    QTest::newRow("no item") << "" << "" << QByteArray();
}

void TestLineEdit::ctrlPress_unbound_dragsOnlyAnItemItNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shownItem);
    QFETCH(QByteArray, path);
    QWidget applet;
    applet.setObjectName("SpiRaw");
    auto *edit = new LineEdit(&applet);
    edit->setAccessibleName(name);
    edit->setShownItem(shownItem);
    SnippetCapture capture(&applet);

    QTest::mouseClick(edit, Qt::LeftButton, Qt::ControlModifier);

    QVERIFY(!edit->isBound());
    QCOMPARE(capture.drags.size(), path.isEmpty() ? 0 : 1);
    if (!path.isEmpty())
        QCOMPARE(capture.drags.first().formats.value("ControlPath"), path);
}

QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"
