// Covers the function push button: parsing its call, binding-name parts, activation, the run
// snippet drag from the bound applet and the tooltip forms.
#include "activationcounter.h"
#include "pushbutton.h"
#include "snippetcapture.h"

#include <QHelpEvent>
#include <QTest>

using CustomControls::PushButton;

// Drives the push button from the text of a call, which setAccessibleName splits into object part,
// function name and arguments. The later cases use those parts: the Ctrl drag builds its run
// snippet from them and the tooltip chooses its form by the object part. ActivationCounter stands
// as the bound receiver and counts activations, while SnippetCapture records the drags. A button
// has to be bound before a Ctrl press starts a drag.
class TestPushButton : public QObject
{
    Q_OBJECT

private slots:
    void setAccessibleName_parsesCall_data();
    void setAccessibleName_parsesCall();
    void setAccessibleName_noCall_keepsFunction_data();
    void setAccessibleName_noCall_keepsFunction();
    void value_alwaysZero();
    void newButton_notEditable();
    void click_bound_activatesAndStoresReceiver();
    void ctrlPress_dragsRunSnippet_data();
    void ctrlPress_dragsRunSnippet();
    void ctrlPress_unbound_startsNoDrag();
    void toolTip_formByObjectPart_data();
    void toolTip_formByObjectPart();
};

void TestPushButton::setAccessibleName_parsesCall_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("argumentText");
    QTest::addColumn<QVariantList>("arguments");
    // Empty parentheses give a list with one empty string, not an empty list.
    QTest::newRow("no arguments") << "WriteREG01K847()"
                                  << ""
                                  << "WriteREG01K847"
                                  << "" << QVariantList {QString()};
    // Arguments are split at the commas alone and not trimmed, so the second one keeps its leading
    // blank.
    QTest::newRow("two arguments") << "f(1, 2)"
                                   << ""
                                   << "f"
                                   << "1, 2" << QVariantList {QString("1"), QString(" 2")};
    QTest::newRow("applet prefix") << "SpiRaw.Transfer(0x12)"
                                   << "SpiRaw"
                                   << "Transfer"
                                   << "0x12" << QVariantList {QString("0x12")};
    // The object part ends at the last dot before the name, giving A.B, and the dot in 1.5 plays
    // no part. Two commas in a row keep an empty argument between them, so 1.5,,2 gives three.
    QTest::newRow("dots in arguments")
            << "A.B.Sweep(1.5,,2)"
            << "A.B"
            << "Sweep"
            << "1.5,,2" << QVariantList {QString("1.5"), QString(), QString("2")};
    // The argument text runs to the last closing parenthesis, so the inner pair stays in it.
    QTest::newRow("nested parentheses") << "Run(f(x))"
                                        << ""
                                        << "Run"
                                        << "f(x)" << QVariantList {QString("f(x)")};
    // A dot after the opening parenthesis splits nothing here, because a.b is not followed by a
    // call of its own.
    QTest::newRow("dot inside the arguments only") << "Run(a.b)"
                                                   << ""
                                                   << "Run"
                                                   << "a.b" << QVariantList {QString("a.b")};
    // The text after the last dot, f(y)), is itself a whole call, so everything before that dot
    // becomes the object part, parenthesis included. Taking off the final parenthesis leaves y) as
    // the argument.
    QTest::newRow("the last dot before a whole call splits")
            << "Obj.Run(x.f(y))"
            << "Obj.Run(x"
            << "f"
            << "y)" << QVariantList {QString("y)")};
    // A leading dot is accepted and gives the same empty object part as no dot at all.
    QTest::newRow("empty object part") << ".Run()"
                                       << ""
                                       << "Run"
                                       << "" << QVariantList {QString()};
    // Blanks are allowed before the dot, whereas one in the function name stops the text from
    // being a call, as the next table shows.
    QTest::newRow("blank in the object part") << "a b.Run(1)"
                                              << "a b"
                                              << "Run"
                                              << "1" << QVariantList {QString("1")};
}

void TestPushButton::setAccessibleName_parsesCall()
{
    QFETCH(QString, call);
    QFETCH(QString, object);
    QFETCH(QString, function);
    QFETCH(QString, argumentText);
    QFETCH(QVariantList, arguments);
    PushButton button;

    button.setAccessibleName(call);

    QCOMPARE(button.objectPart(), object);
    QCOMPARE(button.functionName(), function);
    QCOMPARE(button.arguments(), arguments);
    // The index picks the part: 0 is the raw argument text before splitting, 1 the function name
    // and 2 the whole text as set.
    QCOMPARE(button.bindingName(0), argumentText);
    QCOMPARE(button.bindingName(1), function);
    QCOMPARE(button.bindingName(2), call);
    QCOMPARE(button.accessibleName(), call);
}

void TestPushButton::setAccessibleName_noCall_keepsFunction_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain text") << "just text";
    QTest::newRow("nothing after the name") << "Run";
    // The closing parenthesis must be the last character, so a single letter after it is enough to
    // reject the text.
    QTest::newRow("text after the call") << "Run()x";
    QTest::newRow("no name") << "(x)";
    // An object part can't replace the function name, which must have at least one character.
    QTest::newRow("no name after the dot") << "a.(x)";
    QTest::newRow("blank in the name") << "a b(x)";
    QTest::newRow("line break in the arguments") << "Run(a\nb)";
    QTest::newRow("unclosed") << "Run(";
    QTest::newRow("empty") << "";
}

void TestPushButton::setAccessibleName_noCall_keepsFunction()
{
    QFETCH(QString, text);
    PushButton button;
    // A valid call goes in first, so that keeping the old function can be told from never having
    // had one.
    button.setAccessibleName("ReadAll()");

    button.setAccessibleName(text);

    // The whole text is replaced even when it is no call, while the function name and arguments
    // stay those of ReadAll(). After such a text, index 2 and index 1 therefore describe different
    // calls.
    QCOMPARE(button.bindingName(2), text);
    QCOMPARE(button.bindingName(1), QString("ReadAll"));
    QCOMPARE(button.functionName(), QString("ReadAll"));
    QCOMPARE(button.arguments(), QVariantList {QString()});
}

void TestPushButton::value_alwaysZero()
{
    PushButton button;
    button.setValue(5);
    // The value set is dropped, so reading gives 0 rather than 5.
    QCOMPARE(button.value(), 0.0);
}

void TestPushButton::newButton_notEditable()
{
    PushButton button;
    QVERIFY(!button.isEditable());
    button.setEditable(true);
    // Editability shows up as the button's checkable property, which is off in a new button.
    QVERIFY(button.isCheckable());
}

void TestPushButton::click_bound_activatesAndStoresReceiver()
{
    PushButton button;
    button.setAccessibleName("ReadAll()");
    ActivationCounter applet;

    QVERIFY(button.connectActivated(SLOT(slot_ControlTriggered()), &applet));
    button.click();

    QVERIFY(button.isBound());
    // The receiver is kept as well as connected, and the drag case below expects it as the drag's
    // source.
    QCOMPARE(button.receiver(), &applet);
    QCOMPARE(applet.count, 1);
}

void TestPushButton::ctrlPress_dragsRunSnippet_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<QString>("text");
    // The one empty argument that the parser gives for empty parentheses appears in the snippet as
    // an empty quoted string.
    QTest::newRow("empty parentheses")
            << "Transfer()" << QByteArray("call @Marovik.run(\"SpiRaw.Transfer\" ,\"\") ")
            << "SpiRaw.Transfer #Marovik:run";
    // Each argument is quoted separately, so 1,0x20 becomes two strings. The call has no object
    // part, and the name SpiRaw is put before the function.
    QTest::newRow("arguments") << "Transfer(1,0x20)"
                               << QByteArray(
                                          "call @Marovik.run(\"SpiRaw.Transfer\" ,\"1\",\"0x20\") ")
                               << "SpiRaw.Transfer #Marovik:run";
}

void TestPushButton::ctrlPress_dragsRunSnippet()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, run);
    QFETCH(QString, text);
    QWidget applet;
    applet.setObjectName("SpiRaw");
    // The parent widget owns the button and deletes it when the case ends.
    auto *button = new PushButton(&applet);
    button->setAccessibleName(call);
    button->resize(80, 24);
    ActivationCounter receiver;
    receiver.setObjectName("SpiRaw");
    // The binding is what allows the drag: the unbound case below makes the same press without it
    // and gets none.
    button->connectActivated(SLOT(slot_ControlTriggered()), &receiver);
    SnippetCapture capture(nullptr);

    QTest::mousePress(button, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

    // The count is checked first because first() must not be called on an empty list.
    QCOMPARE(capture.drags.size(), 1);
    const SnippetCapture::Drag &drag = capture.drags.first();
    QCOMPARE(drag.source, &receiver);
    QCOMPARE(drag.formats.value("VBScript Set Data"), run);
    QCOMPARE(drag.text, text);
    // A function has neither a value to read nor a control path to offer, so the run snippet is
    // the only one of these three formats.
    QVERIFY(!drag.formats.contains("VBScript Get Data"));
    QVERIFY(!drag.formats.contains("ControlPath"));
}

void TestPushButton::ctrlPress_unbound_startsNoDrag()
{
    QWidget applet;
    applet.setObjectName("SpiRaw");
    auto *button = new PushButton(&applet);
    // The call is valid and the parent is named, which leaves the absent binding as the reason for
    // no drag.
    button->setAccessibleName("Transfer()");
    button->resize(80, 24);
    SnippetCapture capture(&applet);

    QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));

    QVERIFY(capture.drags.isEmpty());
}

void TestPushButton::toolTip_formByObjectPart_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("tip");
    QTest::newRow("no object") << "Sleep(1)"
                               << "<font color=blue>Sleep<b>(</b><font color=green>1</font><b>)</b>"
                                  "</font><br><font color=grey>Puts the chip to sleep</font><br>";
    // With an object part the tip shows the full dotted name. The whole markup is compared, so any
    // change to either form has to be made here too.
    QTest::newRow("object") << "SpiRaw.Transfer(1)"
                            << "<font color=#0000ff>SpiRaw.Transfer<b>(</b><font color=green>(1)"
                               "</font><b>)</b></font><br><font color=grey>Puts the chip to "
                               "sleep</font><br>";
    // An object part of blanks alone counts as none: the tip takes the first form, without the
    // dot, and its argument text is empty.
    QTest::newRow("blank object") << " .Sleep()"
                                  << "<font color=blue>Sleep<b>(</b><font color=green></font><b>)"
                                     "</b></font><br><font color=grey>Puts the chip to sleep</font>"
                                     "<br>";
}

void TestPushButton::toolTip_formByObjectPart()
{
    QFETCH(QString, call);
    QFETCH(QString, tip);
    PushButton button;
    button.setAccessibleName(call);
    button.setDescription("Puts the chip to sleep");

    // Sending the help event directly avoids waiting for a real hover, and sendEvent returns only
    // after the button has handled it.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&button, &event);

    QCOMPARE(button.toolTip(), tip);
}

QTEST_MAIN(TestPushButton)
#include "tst_pushbutton.moc"
