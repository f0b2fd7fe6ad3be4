// Covers the binding interface shared by all controls: binding-name parsing and caching, type
// codes, connecting the activation, and the Ctrl press and highlight.
#include "activationcounter.h"
#include "buttonbox.h"
#include "checkbox.h"
#include "combobox.h"
#include "dial.h"
#include "lineedit.h"
#include "progressbar.h"
#include "pushbutton.h"
#include "radiobutton.h"
#include "realedit.h"
#include "slider.h"
#include "snippetcapture.h"
#include "superbox.h"
#include "switch.h"
#include "universalcontrol.h"

#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace CustomControls;

namespace {

// Runs one set of expectations over many control classes, using makeControl to turn a class name
// from a data row into a widget with the UniversalControl interface. The early tests check name
// parsing, type codes and the activation connection directly. The later ones send mouse events
// with modifiers and then look either at the drags collected by a SnippetCapture or at a pixel of
// the painted widget. The paint tests depend on application-wide state, the held modifiers and the
// cursor position, so both must be set before the widget is grabbed.
const QString kUntouched = QStringLiteral("<untouched>");

// A control of each class by name, owned by the caller through its widget.
UniversalControl *makeControl(const QString &kind, QWidget *parent)
{
    // The names must match the "kind" column of the data tables exactly, case included. A control
    // class added to those tables needs its branch here too.
    if (kind == "CheckBox")
        return new CheckBox(parent);
    if (kind == "PushButton")
        return new PushButton(parent);
    if (kind == "LineEdit")
        return new LineEdit(parent);
    if (kind == "RealEdit")
        return new RealEdit(parent);
    if (kind == "ComboBox")
        return new ComboBox(parent);
    if (kind == "ButtonBox")
        return new ButtonBox(parent);
    if (kind == "RadioButton")
        return new RadioButton(parent);
    if (kind == "Switch")
        return new Switch(parent);
    if (kind == "Dial")
        return new Dial(parent);
    if (kind == "Slider")
        return new Slider(parent);
    if (kind == "ProgressBar")
        return new ProgressBar(parent);
    if (kind == "CheckBoxForSuperBox")
        return new SuperBox::CheckBoxForSuperBox(parent);
    // An unknown name gives null. The type code test verifies the pointer first, while the drag
    // and highlight tests use it at once, so their rows must hold names listed above.
    return nullptr;
}

bool hasHighlight(QWidget *widget)
{
    // grab() paints the widget anew, so the picture reflects the cursor and modifiers at this
    // moment. The sample sits one pixel in from the top left corner. A grey of 240, 240, 240
    // fails, as 240 is not below 180; an orange of 250, 200, 120 passes, as 120 is below 190.
    const QImage image = widget->grab().toImage();
    const QColor corner = image.pixelColor(1, 1);
    // translucent orange over the light background leaves red high and blue clearly lower
    return corner.red() > 200 && corner.blue() < corner.red() - 60;
}

} // namespace

class TestUniversalControl : public QObject
{
    Q_OBJECT

private slots:
    void parseBindingName_splitsName_data();
    void parseBindingName_splitsName();
    void parseBindingName_nullOutputs_areSkipped();
    void bindingName_parsesOnceAndKeepsParts();
    void newControl_hasTypeCodeAndIsUnbound_data();
    void newControl_hasTypeCodeAndIsUnbound();
    void connectActivated_bindsAndConnects();
    void connectActivated_unknownSlot_failsButBinds();
    void disconnectActivated_removesConnectionKeepsBound();
    void ctrlPress_startsDragOnlyWithCtrlAlone_data();
    void ctrlPress_startsDragOnlyWithCtrlAlone();
    void ctrlPress_offersAccessOfControl_data();
    void ctrlPress_offersAccessOfControl();
    void paint_highlightsOnlyUnderCursorWithCtrl_data();
    void paint_highlightsOnlyUnderCursorWithCtrl();
    void paint_ctrlHighlight_needsBindingOnlyForEditsAndComboBox_data();
    void paint_ctrlHighlight_needsBindingOnlyForEditsAndComboBox();
};

void TestUniversalControl::parseBindingName_splitsName_data()
{
    // A column holding kUntouched says that the parser must not write that output at all, which
    // differs from writing an empty string.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("registerName");
    QTest::addColumn<QString>("field");

    QTest::newRow("register field") << "REG01K847[IMOT]" << kUntouched << "REG01K847"
                                    << "IMOT";
    QTest::newRow("bit range") << "SpiIn[15:0]" << kUntouched << "SpiIn"
                               << "15:0";
    QTest::newRow("one bit") << "SpiIn[0]" << kUntouched << "SpiIn"
                             << "0";
    QTest::newRow("field with slash") << "REG08K841[T/BX]" << kUntouched << "REG08K841"
                                      << "T/BX";
    QTest::newRow("variable") << "NXTFreqVal" << kUntouched << "NXTFreqVal" << kUntouched;
    QTest::newRow("applet and field") << "SpiK847.REG01K847[IMOT]"
                                      << "SpiK847"
                                      << "REG01K847"
                                      << "IMOT";
    // Without brackets the two parts land in the register and field outputs, just as for
    // "REG01K847[IMOT]". The applet name therefore arrives as the register, and the object output
    // stays unwritten.
    QTest::newRow("applet and variable") << "SpiK847.NXTFreqVal" << kUntouched << "SpiK847"
                                         << "NXTFreqVal";
    // The empty parentheses yield a field that is written but empty, whereas a plain variable
    // leaves the field unwritten.
    QTest::newRow("function call") << "WriteREG01K847()" << kUntouched << "WriteREG01K847"
                                   << "";
    // Even an empty name writes the register output, with an empty string.
    QTest::newRow("empty") << "" << kUntouched << "" << kUntouched;
    // Cut at every bracket, this name gives REG01K847, A, an empty piece, B and an empty end,
    // hence five. With that many parts none of the outputs is written.
    QTest::newRow("two fields: five parts")
            << "REG01K847[A][B]" << kUntouched << kUntouched << kUntouched;
    QTest::newRow("six parts") << "a.b.c.d.e.f" << kUntouched << kUntouched << kUntouched;
}

void TestUniversalControl::parseBindingName_splitsName()
{
    QFETCH(QString, name);
    QFETCH(QString, object);
    QFETCH(QString, registerName);
    QFETCH(QString, field);
    // The marker is needed because a null QString compares equal to an empty one: starting from a
    // default string, "not written" and "written as empty" would look the same.
    QString gotObject = kUntouched;
    QString gotRegister = kUntouched;
    QString gotField = kUntouched;

    UniversalControl::parseBindingName(name, &gotObject, &gotRegister, &gotField);

    QCOMPARE(gotObject, object);
    QCOMPARE(gotRegister, registerName);
    QCOMPARE(gotField, field);
}

void TestUniversalControl::parseBindingName_nullOutputs_areSkipped()
{
    QString field;
    // Each output is optional on its own. The last call has nothing to compare; it passes by
    // returning without touching a null pointer.
    UniversalControl::parseBindingName("A.REG[F]", nullptr, nullptr, &field);
    QCOMPARE(field, QString("F"));
    UniversalControl::parseBindingName("A.REG[F]", nullptr, nullptr, nullptr);
}

void TestUniversalControl::bindingName_parsesOnceAndKeepsParts()
{
    CheckBox box;
    box.setAccessibleName("REG01K847[IMOT]");

    // The first call reads the accessible name, splits it and keeps the parts, so the name must be
    // set before it. Index 0 is the field, 1 the register and 2 the whole name.
    QCOMPARE(box.bindingName(2), QString("REG01K847[IMOT]"));
    box.setAccessibleName("Other[X]");

    // The parts still come from the first name: renaming the widget after the first query has no
    // effect on its binding.
    QCOMPARE(box.bindingName(0), QString("IMOT"));
    QCOMPARE(box.bindingName(1), QString("REG01K847"));
    QCOMPARE(box.bindingName(2), QString("REG01K847[IMOT]"));
}

void TestUniversalControl::newControl_hasTypeCodeAndIsUnbound_data()
{
    QTest::addColumn<QString>("kind");
    // The codes are written as plain numbers rather than enum names, so renumbering the enum makes
    // a row fail instead of passing unnoticed.
    QTest::addColumn<int>("code");
    QTest::newRow("CheckBox") << "CheckBox" << 1;
    QTest::newRow("PushButton") << "PushButton" << 2;
    QTest::newRow("LineEdit") << "LineEdit" << 4;
    QTest::newRow("RealEdit") << "RealEdit" << 5;
    QTest::newRow("ComboBox") << "ComboBox" << 6;
    QTest::newRow("ButtonBox") << "ButtonBox" << 7;
    QTest::newRow("RadioButton") << "RadioButton" << 12;
    QTest::newRow("Switch") << "Switch" << 8;
    QTest::newRow("Dial") << "Dial" << 10;
    QTest::newRow("Slider") << "Slider" << 11;
    QTest::newRow("ProgressBar") << "ProgressBar" << 3;
    QTest::newRow("field table box keeps its base's code") << "CheckBoxForSuperBox" << 1;
}

void TestUniversalControl::newControl_hasTypeCodeAndIsUnbound()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    // The parent on the stack owns the control and deletes it when the row ends, so the raw
    // pointer from makeControl needs no cleanup.
    QWidget parent;

    UniversalControl *control = makeControl(kind, &parent);

    QVERIFY(control);
    QCOMPARE(control->type(), code);
    QVERIFY(!control->isBound());
    QCOMPARE(control->widget()->parentWidget(), &parent);
}

void TestUniversalControl::connectActivated_bindsAndConnects()
{
    CheckBox box;
    ActivationCounter applet;

    QVERIFY(box.connectActivated(SLOT(slot_ControlTriggered()), &applet));
    QVERIFY(box.isBound());

    // A value set by the program must not notify the applet; only the user's click does. The count
    // is checked after each step to keep the two apart.
    box.setValue(1);
    QCOMPARE(applet.count, 0);
    box.click();
    QCOMPARE(applet.count, 1);
}

void TestUniversalControl::connectActivated_unknownSlot_failsButBinds()
{
    CheckBox box;
    ActivationCounter applet;

    // The expected warning has to be announced before the call that causes it. If connect stays
    // silent, the test fails for the missing message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no such slot"));
    QVERIFY(!box.connectActivated(SLOT(noSuchSlot()), &applet));
    // The control is marked as bound even when the connection fails, so isBound() says nothing
    // about whether an activation reaches a slot. The return value of connectActivated has to be
    // checked for that.
    QVERIFY(box.isBound());
    QVERIFY(!box.connectActivated(SLOT(slot_ControlTriggered()), nullptr));
}

void TestUniversalControl::disconnectActivated_removesConnectionKeepsBound()
{
    LineEdit edit;
    ActivationCounter applet;
    // The leading 1 is what the SLOT() macro puts before a slot's signature, so a ready-made
    // string works like the macro.
    QVERIFY(edit.connectActivated("1slot_ControlTriggered()", &applet));

    edit.disconnectActivated();
    edit.setText("5");
    // Emitting the signal directly takes the place of the Enter key and would reach the applet if
    // the connection were still there.
    emit edit.returnPressed();

    QCOMPARE(applet.count, 0);
    QVERIFY(edit.isBound());
}

void TestUniversalControl::ctrlPress_startsDragOnlyWithCtrlAlone_data()
{
    QTest::addColumn<QString>("kind");
    // Button and modifiers travel as int, which needs no metatype for the Qt enums and flags; the
    // test casts them back.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("drags");

    // Four kinds with five rows each give 20 cases. In each group only the left button with Ctrl
    // and no other modifier starts a drag.
    const QStringList kinds = {"CheckBox", "LineEdit", "ButtonBox", "RadioButton"};
    for (const QString &kind : kinds) {
        const QByteArray k = kind.toLatin1();
        QTest::newRow(k + " ctrl") << kind << int(Qt::LeftButton) << int(Qt::ControlModifier) << 1;
        QTest::newRow(k + " ctrl+shift")
                << kind << int(Qt::LeftButton) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0;
        QTest::newRow(k + " ctrl+alt")
                << kind << int(Qt::LeftButton) << int(Qt::ControlModifier | Qt::AltModifier) << 0;
        QTest::newRow(k + " plain") << kind << int(Qt::LeftButton) << int(Qt::NoModifier) << 0;
        QTest::newRow(k + " right ctrl")
                << kind << int(Qt::RightButton) << int(Qt::ControlModifier) << 0;
    }
}

void TestUniversalControl::ctrlPress_startsDragOnlyWithCtrlAlone()
{
    QFETCH(QString, kind);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(int, drags);
    QWidget applet;
    // The parent's object name becomes the first half of the dragged path: "SpiRaw" and the
    // accessible name "SpiIn[3]" are joined by a dot.
    applet.setObjectName("SpiRaw");
    UniversalControl *control = makeControl(kind, &applet);
    control->widget()->setAccessibleName("SpiIn[3]");
    control->widget()->resize(80, 24);
    // The capture has to exist before the press, since the drags are counted from what it
    // recorded.
    SnippetCapture capture(&applet);

    QTest::mousePress(control->widget(), Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers),
                      QPoint(5, 5));
    QTest::mouseRelease(control->widget(), Qt::MouseButton(button),
                        Qt::KeyboardModifiers(modifiers), QPoint(5, 5));

    QCOMPARE(capture.drags.size(), drags);
    // first() must not be called on an empty list, so the path is compared only in rows that
    // expect a drag.
    if (drags)
        QCOMPARE(capture.drags.first().formats.value("ControlPath"), QByteArray("SpiRaw.SpiIn[3]"));
}

void TestUniversalControl::ctrlPress_offersAccessOfControl_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QByteArray>("letters");
    QTest::addColumn<bool>("setSnippet");
    QTest::newRow("Switch") << "Switch" << true << QByteArray("wrw") << true;
    // A read-only switch offers the same access as an editable one, unlike the slider below, which
    // starts no drag at all when read-only. Setting data is offered exactly in the rows whose
    // letters contain w.
    QTest::newRow("read-only Switch") << "Switch" << false << QByteArray("wrw") << true;
    QTest::newRow("Dial") << "Dial" << true << QByteArray("wrw") << true;
    QTest::newRow("Slider") << "Slider" << true << QByteArray("wrw") << true;
    QTest::newRow("read-only Slider") << "Slider" << false << QByteArray() << false;
    QTest::newRow("ProgressBar") << "ProgressBar" << false << QByteArray("r") << false;
}

void TestUniversalControl::ctrlPress_offersAccessOfControl()
{
    QFETCH(QString, kind);
    QFETCH(bool, editable);
    QFETCH(QByteArray, letters);
    QFETCH(bool, setSnippet);
    QWidget applet;
    applet.setObjectName("SpiRaw");
    UniversalControl *control = makeControl(kind, &applet);
    control->widget()->setAccessibleName("SpiIn[3]");
    control->widget()->resize(60, 60);
    // Editability is set before the press because it can decide whether there is a drag.
    control->setEditable(editable);
    SnippetCapture capture(&applet);

    QTest::mousePress(control->widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseRelease(control->widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));

    // Empty letters stand for "no drag expected". The row ends here, as there is no first drag to
    // inspect.
    if (letters.isEmpty()) {
        QVERIFY(capture.drags.isEmpty());
        return;
    }
    QCOMPARE(capture.drags.size(), 1);
    const SnippetCapture::Drag &drag = capture.drags.first();
    QCOMPARE(drag.formats.value("ControlAccess"), letters);
    QVERIFY(drag.formats.contains("VBScript Get Data"));
    QCOMPARE(drag.formats.contains("VBScript Set Data"), setSnippet);
}

void TestUniversalControl::paint_highlightsOnlyUnderCursorWithCtrl_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("cursorOnBox");
    QTest::addColumn<bool>("highlighted");
    QTest::newRow("ctrl over box") << int(Qt::ControlModifier) << true << true;
    QTest::newRow("ctrl over parent") << int(Qt::ControlModifier) << false << false;
    QTest::newRow("ctrl+shift over box")
            << int(Qt::ControlModifier | Qt::ShiftModifier) << true << false;
    QTest::newRow("no ctrl over box") << int(Qt::NoModifier) << true << false;
}

void TestUniversalControl::paint_highlightsOnlyUnderCursorWithCtrl()
{
    QFETCH(int, modifiers);
    QFETCH(bool, cursorOnBox);
    QFETCH(bool, highlighted);
    QWidget parent;
    parent.resize(300, 200);
    auto *box = new CheckBox(&parent);
    box->setGeometry(100, 80, 120, 30);
    box->setEditable(false);
    parent.show();
    // The window must be on screen before cursor positions are mapped to global coordinates and
    // the box is painted.
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    SnippetCapture capture(nullptr);
    // a press sets the application's modifiers the way a held key does
    QTest::mousePress(box, Qt::LeftButton, Qt::KeyboardModifiers(modifiers), QPoint(1, 1));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::KeyboardModifiers(modifiers), QPoint(1, 1));

    // The box is 120 x 30 at (100, 80), so (60, 15) is its centre, while (10, 10) in the parent
    // lies well outside it.
    QCursor::setPos(cursorOnBox ? box->mapToGlobal(QPoint(60, 15))
                                : parent.mapToGlobal(QPoint(10, 10)));

    QCOMPARE(hasHighlight(box), highlighted);
    // A click without modifiers clears the Ctrl state left by the earlier press, so the next row
    // does not start with Ctrl seemingly held.
    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier);
}

void TestUniversalControl::paint_ctrlHighlight_needsBindingOnlyForEditsAndComboBox_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("highlighted");
    // The edits and the combo box get a row for each binding state, as the highlight depends on
    // it. The kinds in the second loop are highlighted even when unbound, so one row each is
    // enough.
    for (const char *kind : {"LineEdit", "ComboBox", "RealEdit"}) {
        QTest::newRow(QByteArray(kind) + " unbound") << kind << false << false;
        QTest::newRow(QByteArray(kind) + " bound") << kind << true << true;
    }
    for (const char *kind : {"CheckBox", "PushButton", "ButtonBox", "RadioButton"})
        QTest::newRow(QByteArray(kind) + " unbound") << kind << false << true;
}

void TestUniversalControl::paint_ctrlHighlight_needsBindingOnlyForEditsAndComboBox()
{
    QFETCH(QString, kind);
    QFETCH(bool, bound);
    QFETCH(bool, highlighted);
    QWidget parent;
    parent.resize(300, 200);
    // a press on a read-only box sets the application's modifiers the way a held key does
    auto *modifierKey = new CheckBox(&parent);
    // This box ends at (40, 20) and the tested control starts at (50, 80), so they do not overlap
    // and the press that sets Ctrl never lands on the tested control.
    modifierKey->setGeometry(0, 0, 40, 20);
    modifierKey->setEditable(false);
    UniversalControl *control = makeControl(kind, &parent);
    QWidget *widget = control->widget();
    widget->setGeometry(50, 80, 200, 30);
    // Left alignment keeps the text of an edit away from the middle, where the pixel is sampled.
    // The cast gives null for the other kinds, which are left as they are.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setAlignment(Qt::AlignLeft);
    ActivationCounter applet;
    if (bound)
        QVERIFY(control->connectActivated(SLOT(slot_ControlTriggered()), &applet));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    SnippetCapture capture(nullptr);
    QTest::mousePress(modifierKey, Qt::LeftButton, Qt::ControlModifier, QPoint(1, 1));
    QTest::mouseRelease(modifierKey, Qt::LeftButton, Qt::ControlModifier, QPoint(1, 1));

    // Taken from the actual size; at 200 x 30 it is (100, 15). The same point serves as cursor
    // position and as sample.
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QCursor::setPos(widget->mapToGlobal(middle));

    // The grab must follow the cursor move, because the highlight is decided while painting.
    const QColor seen = widget->grab().toImage().pixelColor(middle);
    // translucent orange over the light background leaves red high and blue clearly lower
    QCOMPARE(seen.red() > 200 && seen.blue() < seen.red() - 60, highlighted);
    QTest::mouseClick(modifierKey, Qt::RightButton, Qt::NoModifier);
}

QTEST_MAIN(TestUniversalControl)
#include "tst_universalcontrol.moc"
