// Covers the bound combo box: index and item-data values, filling from an item text, engineering
// numbers, activation, read-only behaviour, the Ctrl drag and the tooltip.
#include "activationcounter.h"
#include "combobox.h"
#include "snippetcapture.h"
#include "wheel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <limits>

using CustomControls::ComboBox;

namespace {

// Items added this way carry text but no datum, so a box filled here takes and gives its value as
// the index of the current item. Tests of item data call setItems() instead.
void fill(ComboBox &box, const QStringList &texts)
{
    box.addItems(texts);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data builds the
// table for its namesake, which then runs once per row, so a new test has to be declared here to
// run.
class TestComboBox : public QObject
{
    Q_OBJECT

private slots:
    void setValue_indexMode_selectsTruncatedIndex_data();
    void setValue_indexMode_selectsTruncatedIndex();
    void setValue_indexChange_emitsCurrentIndexChangedNotActivation();
    void setItems_fillsTextsAndData_data();
    void setItems_fillsTextsAndData();
    void itemData_setValue_selectsOrWritesNumber_data();
    void itemData_setValue_selectsOrWritesNumber();
    void itemData_value_readsTypedNumber();
    void select_findsFirstMatch();
    void marks_typingBlue_valueClears();
    void userInput_editable_activates_data();
    void userInput_editable_activates();
    void userInput_readOnly_changesAndActivatesNothing_data();
    void userInput_readOnly_changesAndActivatesNothing();
    void return_withoutCurrentItem_doesNotActivate();
    void return_typedNumber_activatesWithNumber_data();
    void return_typedNumber_activatesWithNumber();
    void ctrlPress_dragsOnlyWhenItNamesAnItemAndIsEditable_data();
    void ctrlPress_dragsOnlyWhenItNamesAnItemAndIsEditable();
    void toolTip_showsNumberForms_data();
    void toolTip_showsNumberForms();
};

void TestComboBox::setValue_indexMode_selectsTruncatedIndex_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("2.9") << 2.9 << 2;
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("-1") << -1.0 << -1;
    QTest::newRow("beyond list") << 7.0 << -1;
    QTest::newRow("huge") << 1e300 << -1;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestComboBox::setValue_indexMode_selectsTruncatedIndex()
{
    QFETCH(double, value);
    QFETCH(int, index);
    ComboBox box;
    fill(box, {"SM 1/32", "SM 1/16", "SM 1/8", "SM Full Step"});
    // No row expects index 1, so starting there means every row has to move the selection to pass.
    box.setCurrentIndex(1);

    box.setValue(value);

    QCOMPARE(box.currentIndex(), index);
    // value() reports the index back as a double, and -1.0 when no item is current.
    QCOMPARE(box.value(), double(index));
}

void TestComboBox::setValue_indexChange_emitsCurrentIndexChangedNotActivation()
{
    ComboBox box;
    fill(box, {"A", "B", "C"});
    ActivationCounter applet;
    box.connectActivated(SLOT(slot_ControlTriggered()), &applet);
    // The spy is attached after the fill because QComboBox makes the first item added to an empty
    // box current, which emits the signal too. From here one change is expected, from 0 to 2.
    QSignalSpy changed(&box, &ComboBox::currentIndexChanged);

    box.setValue(2);

    QCOMPARE(changed.size(), 1);
    QCOMPARE(applet.count, 0);
}

// Entries are split at ";" and a datum follows "::" as a type letter and its text: i for an
// integer, s for a string, f for a floating-point number. A trailing ";" still makes one more
// item, with empty text.
void TestComboBox::setItems_fillsTextsAndData_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("data");
    // Entries without a datum are numbered from 0 here, so this box reads the same values as one
    // that works by index.
    QTest::newRow("plain") << "A;B;C" << QStringList {"A", "B", "C"} << QVariantList {0, 1, 2};
    QTest::newRow("trailing ;") << "A;B;" << QStringList {"A", "B", ""} << QVariantList {0, 1, 2};
    // "Plain" gets 0 although it is the fourth entry, so its number is not its row. The unknown
    // letter in "x1" leaves an invalid QVariant, while "izz" has a known type but no readable
    // number and gives 0.
    QTest::newRow("typed data") << "Low::i5;Name::sabc;Half::f0.5;Plain;Odd::x1;Bad::izz"
                                << QStringList {"Low", "Name", "Half", "Plain", "Odd", "Bad"}
                                << QVariantList {5, QString("abc"), 0.5, 0, QVariant(), 0};
}

void TestComboBox::setItems_fillsTextsAndData()
{
    QFETCH(QString, items);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, data);
    ComboBox box;
    // The old item has to be gone afterwards: setItems() replaces the list and does not append to
    // it.
    fill(box, {"old"});

    box.setItems(items);

    QVERIFY(box.isItemDataMode());
    // A failed QCOMPARE returns from the test, so the loop below never asks the expected lists for
    // an entry they lack.
    QCOMPARE(box.count(), texts.size());
    for (int i = 0; i < box.count(); ++i) {
        QCOMPARE(box.itemText(i), texts.at(i));
        QCOMPARE(box.itemData(i), data.at(i));
    }
    QVERIFY(!box.isModified());
}

// The box holds the data 10, 1000 and a string. A number that matches a datum selects that item,
// as 1000 selects "1k". Otherwise an editable box shows the number as text and keeps index 0, 4700
// becoming "4.7k" or "4700" depending on the format, and a box without a text field stays at "10".
void TestComboBox::itemData_setValue_selectsOrWritesNumber_data()
{
    QTest::addColumn<bool>("qtEditable");
    QTest::addColumn<bool>("engineering");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("datum found") << false << true << 1000.0 << 1 << "1k";
    QTest::newRow("datum found, editable") << true << true << 1000.0 << 1 << "1k";
    QTest::newRow("free number, engineering") << true << true << 4700.0 << 0 << "4.7k";
    QTest::newRow("free number, plain") << true << false << 4700.0 << 0 << "4700";
    QTest::newRow("free small number") << true << false << 1e-5 << 0 << "1e-05";
    QTest::newRow("free number, not editable") << false << true << 4700.0 << 0 << "10";
}

void TestComboBox::itemData_setValue_selectsOrWritesNumber()
{
    QFETCH(bool, qtEditable);
    QFETCH(bool, engineering);
    QFETCH(double, value);
    QFETCH(int, index);
    QFETCH(QString, text);
    ComboBox box;
    // The qualified call switches Qt's own text field on or off. ComboBox has a setEditable() of
    // its own, which the read-only tests use to shut out user input, so the two must not be
    // swapped.
    box.QComboBox::setEditable(qtEditable);
    box.setItems("10::f10;1k::f1000;Name::sname");
    box.setEngineeringFormat(engineering);
    // Starting at item 0 makes an expected index of 0 mean that the selection was left alone.
    box.setCurrentIndex(0);

    box.setValue(value);

    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(box.currentText(), text);
    // Text written by setValue() does not count as typed by the user, not even when it is a free
    // number.
    QVERIFY(!box.isModified());
}

// Reads numbers back from the edit text. Engineering format is in force without being asked for,
// so "2.2m" gives 0.0022; once it is switched off the same text is no number and reads 0, while
// "12.5" still reads 12.5.
void TestComboBox::itemData_value_readsTypedNumber()
{
    ComboBox box;
    box.QComboBox::setEditable(true);
    box.setItems("10::f10;1k::f1000");

    box.setEditText("1k");
    QCOMPARE(box.value(), 1000.0);
    box.setEditText("2.2m");
    QCOMPARE(box.value(), 0.0022);
    // Index 4 stands for the prefix m, the same number the prefix tables in tst_engineering.cpp
    // use.
    QCOMPARE(box.prefixIndex(), 4);
    box.setEngineeringFormat(false);
    box.setEditText("2.2m");
    QCOMPARE(box.value(), 0.0);
    box.setEditText("12.5");
    QCOMPARE(box.value(), 12.5);
}

// Two items share the text "A" but hold different data, so selecting by value can reach the second
// one, while selecting by text stops at the first.
void TestComboBox::select_findsFirstMatch()
{
    ComboBox box;
    box.setItems("A::i1;B::sx;A::i3");

    QVERIFY(box.selectValue(3));
    QCOMPARE(box.currentIndex(), 2);
    // The search starts at the top of the list and not at the current item: with index 2 current,
    // "A" still finds index 0.
    QVERIFY(box.selectText("A"));
    QCOMPARE(box.currentIndex(), 0);
    QVERIFY(box.selectData("x"));
    QCOMPARE(box.currentIndex(), 1);
    QVERIFY(!box.selectText("Z"));
    QVERIFY(!box.selectValue(7));
    // The two failed searches returned false and left the selection where selectData() had put it.
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(box.currentTextIndex(), 1);
}

// Typing sets the modified mark and the blue style sheet together, and both go away together when
// the value is read.
void TestComboBox::marks_typingBlue_valueClears()
{
    ComboBox box;
    box.QComboBox::setEditable(true);
    fill(box, {"A", "B"});
    box.setValue(0);

    QTest::keyClicks(box.lineEdit(), "x");
    QVERIFY(box.isModified());
    QCOMPARE(box.styleSheet(), QString("color:blue;"));

    // The result is dropped on purpose: reading the value is what clears the mark, so value() is
    // not a plain getter.
    box.value();
    QVERIFY(!box.isModified());
    QCOMPARE(box.styleSheet(), QString());
}

// The box starts at index 1 of three items. Down moves to 2 and a positive wheel turn moves back
// to 0, while Return leaves the index at 1 and activates all the same.
void TestComboBox::userInput_editable_activates_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("activations");
    QTest::newRow("down") << "down" << 2 << 1;
    QTest::newRow("return") << "return" << 1 << 1;
    QTest::newRow("wheel") << "wheel" << 0 << 1;
}

void TestComboBox::userInput_editable_activates()
{
    QFETCH(QString, input);
    QFETCH(int, index);
    QFETCH(int, activations);
    QWidget window;
    // The window is the parent and deletes the box when it goes out of scope, so the test has no
    // delete of its own.
    auto *box = new ComboBox(&window);
    fill(*box, {"A", "B", "C"});
    box->setValue(1);
    ActivationCounter applet;
    box->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    window.show();
    // Being shown is not enough here: a widget has keyboard focus only while its window is active,
    // and hasFocus() is checked below.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // the user tabbed into the box, so the wheel is for it as the keys are
    box->setFocus(Qt::TabFocusReason);
    QVERIFY(box->hasFocus());

    if (input == "down")
        QTest::keyClick(box, Qt::Key_Down);
    else if (input == "return")
        QTest::keyClick(box, Qt::Key_Return);
    else
        turnWheel(box, 120);

    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(applet.count, activations);
}

// Each input would do something in an ordinary QComboBox: the arrows and the wheel step through
// the items, a letter searches for an item that starts with it, and a click opens the list.
void TestComboBox::userInput_readOnly_changesAndActivatesNothing_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("down") << "down";
    QTest::newRow("up") << "up";
    QTest::newRow("return") << "return";
    QTest::newRow("letter") << "letter";
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("click") << "click";
}

void TestComboBox::userInput_readOnly_changesAndActivatesNothing()
{
    QFETCH(QString, input);
    QWidget window;
    auto *box = new ComboBox(&window);
    fill(*box, {"A", "B", "C"});
    // The middle item is chosen so that a step up as well as a step down would have somewhere to
    // go and would show up in the index.
    box->setValue(1);
    // This is ComboBox's own setEditable(), not the QComboBox one; it comes last, once the
    // starting value is set.
    box->setEditable(false);
    ActivationCounter applet;
    box->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    if (input == "down")
        QTest::keyClick(box, Qt::Key_Down);
    else if (input == "up")
        QTest::keyClick(box, Qt::Key_Up);
    else if (input == "return")
        QTest::keyClick(box, Qt::Key_Return);
    else if (input == "letter")
        QTest::keyClick(box, Qt::Key_C);
    else if (input == "wheel")
        turnWheel(box, -120);
    else
        QTest::mouseClick(box, Qt::LeftButton);

    QVERIFY(!box->isEditable());
    QCOMPARE(box->currentIndex(), 1);
    // A click that merely opened the list would change neither the index nor the count, so the
    // popup is looked at separately.
    QVERIFY(!box->view()->isVisible());
    // Return never moves the index, so for that row it is the count that proves the key was
    // ignored.
    QCOMPARE(applet.count, 0);
}

// The first text names no item and has to be read as a number; the second is also the text of an
// item whose datum is 1000. Both must reach the receiver as numbers.
void TestComboBox::return_typedNumber_activatesWithNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    QTest::newRow("free number") << "4.7k" << 4700.0;
    QTest::newRow("item text") << "1k" << 1000.0;
}

void TestComboBox::return_typedNumber_activatesWithNumber()
{
    QFETCH(QString, typed);
    QFETCH(double, value);
    QWidget window;
    auto *box = new ComboBox(&window);
    box->QComboBox::setEditable(true);
    box->setItems("10::f10;1k::f1000");
    box->setValue(10);
    ActivationCounter applet;
    QList<double> seen;
    // The value is read inside the activation, as a receiver would do it, because what counts is
    // what the box reports at that moment and not after the key press has been dealt with.
    applet.onTrigger = [&] { seen << box->value(); };
    box->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // With the old text "10" selected, the typed characters replace it; otherwise they would be
    // added to it and give a different number.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), typed);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);

    // the text is never added as an item without datum, so every activation reads the number
    QVERIFY(!seen.isEmpty());
    // One Return may activate more than once, so every reading is compared. std::as_const keeps
    // the range loop from detaching the QList.
    for (double read : std::as_const(seen))
        QCOMPARE(read, value);
    // By default an editable QComboBox appends the typed text as a new item on Return; the count
    // staying at 2 shows that this does not happen here.
    QCOMPARE(box->count(), 2);
}

// With no current item Return has nothing to report. The second half selects item 0 and presses
// again, which shows that the connection works and that the first count of 0 was not due to a
// missing one.
void TestComboBox::return_withoutCurrentItem_doesNotActivate()
{
    ComboBox box;
    fill(box, {"A", "B"});
    box.setValue(-1);
    ActivationCounter applet;
    box.connectActivated(SLOT(slot_ControlTriggered()), &applet);

    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(applet.count, 0);

    box.setValue(0);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(applet.count, 1);
}

// A drag needs a box that the user may operate and a name to drag: either the box is connected to
// a receiver or it has been told which item it shows. Read-only suppresses the drag even when the
// box is bound.
void TestComboBox::ctrlPress_dragsOnlyWhenItNamesAnItemAndIsEditable_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("drags");
    // unbound, its owner keeps it showing this item
    QTest::addColumn<QString>("shownItem");
    QTest::newRow("bound") << true << true << 1 << QString();
    QTest::newRow("unbound") << false << true << 0 << QString();
    QTest::newRow("bound read-only") << true << false << 0 << QString();
    QTest::newRow("unbound, showing an item") << false << true << 1 << "SM";
}

void TestComboBox::ctrlPress_dragsOnlyWhenItNamesAnItemAndIsEditable()
{
    QFETCH(bool, bound);
    QFETCH(bool, editable);
    QFETCH(int, drags);
    QFETCH(QString, shownItem);
    QWidget applet;
    applet.setObjectName("SpiK847");
    auto *box = new ComboBox(&applet);
    // The accessible name is left out when a shown item is set, so in that row the dragged path
    // can come from the shown item alone.
    if (shownItem.isEmpty())
        box->setAccessibleName("REG01K847[SM]");
    box->setShownItem(shownItem);
    fill(*box, {"A", "B"});
    ActivationCounter receiver;
    if (bound)
        box->connectActivated(SLOT(slot_ControlTriggered()), &receiver);
    box->setEditable(editable);
    // The capture has to exist before the press, since the drag starts from the mouse events that
    // follow.
    SnippetCapture capture(&applet);

    QTest::mousePress(box, Qt::LeftButton, Qt::ControlModifier);
    // QComboBox opens its list on a left press, so in rows without a drag a popup could still be
    // open. It is closed before the release is sent.
    box->hidePopup();
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ControlModifier);

    QCOMPARE(capture.drags.size(), drags);
    // Rows without a drag have no first entry to look at. The path is the parent's object name, a
    // dot, and then the accessible name or the shown item.
    if (drags)
        QCOMPARE(capture.drags.first().formats.value("ControlPath"),
                 shownItem.isEmpty() ? QByteArray("SpiK847.REG01K847[SM]")
                                     : "SpiK847." + shownItem.toLatin1());
}

// The tooltip lists the value in decimal, hexadecimal and binary. For -1 the minus sign stands
// after the base prefix, giving 0x-1 and 0b-1.
void TestComboBox::toolTip_showsNumberForms_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("numbers");
    QTest::newRow("index 2") << "" << 2 << "2<br>0x2<br>0b10";
    QTest::newRow("no item") << "" << -1 << "-1<br>0x-1<br>0b-1";
    // 2^31 no longer fits a signed 32-bit integer and must still come out positive: a one and 31
    // zeros in binary. The + binds tighter than <<, so the zeros join the same text column.
    QTest::newRow("datum 2^31") << "Big::f2147483648" << 0
                                << "2147483648<br>0x80000000<br>0b1" + QString(31, '0');
    // The largest 32-bit number gives eight F digits and 32 ones.
    QTest::newRow("datum 2^32-1") << "Big::f4294967295" << 0
                                  << "4294967295<br>0xFFFFFFFF<br>0b" + QString(32, '1');
}

void TestComboBox::toolTip_showsNumberForms()
{
    QFETCH(QString, items);
    QFETCH(int, index);
    QFETCH(QString, numbers);
    ComboBox box;
    // An empty items column stands for a box that works by index, so the numbers shown are those
    // of the index itself.
    if (items.isEmpty())
        fill(box, {"A", "B", "C"});
    else
        box.setItems(items);
    box.setCurrentIndex(index);
    box.setAccessibleName("REG01K847[SM]");
    box.setDescription("Step mode");

    // The event is sent directly, so no hovering or delay is involved. The text is compared after
    // it because the box has to have its tooltip in place once the event is handled.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&box, &event);

    QCOMPARE(box.toolTip(),
             "<font color=blue>REG01K847[SM]</><font color=magenta>=" + numbers +
                     "</><br><font color=grey>Step mode</>");
}

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestComboBox)
#include "tst_combobox.moc"
