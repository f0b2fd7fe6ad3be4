// Covers the button box: building its buttons, value as the checked index, editability,
// options, activation by any button and the Ctrl drag.
#include "activationcounter.h"
#include "buttonbox.h"
#include "snippetcapture.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using CustomControls::ButtonBox;

// Drives a button box both from code, through setButtons(), setValue(), setEditable() and
// setOptions(), and as a user would, by clicking a button or pressing with Ctrl held. Results are
// read from the box, from its single buttons, or from an ActivationCounter that takes the place of
// the applet. Buttons have to be built before a value can check one of them. The drag test needs a
// SnippetCapture in place before the press, so that the drag is recorded and not run.
class TestButtonBox : public QObject
{
    Q_OBJECT

private slots:
    void setButtons_buildsOnce_data();
    void setButtons_buildsOnce();
    void setValue_checksIndex_data();
    void setValue_checksIndex();
    void value_noneChecked_isZero();
    void setEditable_false_disablesButtons();
    void setOptions_readonly_data();
    void setOptions_readonly();
    void buttonClick_activates();
    void disconnectActivated_unbound_keepsOtherConnections();
    void ctrlPress_readOnly_stillDrags();
};

void TestButtonBox::setButtons_buildsOnce_data()
{
    QTest::addColumn<int>("layoutKind");
    QTest::addColumn<int>("buttonKind");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("radio");
    QTest::addColumn<int>("direction");
    // Layout kind 1 stacks the buttons and 0 puts them side by side; button kind 1 makes radio
    // buttons and 0 push buttons.
    QTest::newRow("radio column") << 1 << 1 << 3 << true << int(QBoxLayout::TopToBottom);
    QTest::newRow("push row") << 0 << 0 << 3 << false << int(QBoxLayout::LeftToRight);
    // An unknown button kind builds no buttons, yet the layout is still made.
    QTest::newRow("unknown kind") << 1 << 2 << 0 << false << int(QBoxLayout::TopToBottom);
}

void TestButtonBox::setButtons_buildsOnce()
{
    QFETCH(int, layoutKind);
    QFETCH(int, buttonKind);
    QFETCH(int, count);
    QFETCH(bool, radio);
    QFETCH(int, direction);
    ButtonBox box;

    box.setButtons(layoutKind, buttonKind, {"Slow", "Mixed", "Fast"});
    // Only the first call counts, so "More" must not appear. That holds even in the unknown kind
    // row, where the first call built nothing and the count stays 0.
    box.setButtons(layoutKind, 1, {"More"});

    QCOMPARE(box.buttonCount(), count);
    auto *layout = qobject_cast<QBoxLayout *>(box.layout());
    QVERIFY(layout);
    QCOMPARE(int(layout->direction()), direction);
    QCOMPARE(layout->contentsMargins(), QMargins(2, 2, 2, 2));
    for (int i = 0; i < count; ++i) {
        QAbstractButton *button = box.button(i);
        QCOMPARE(qobject_cast<QRadioButton *>(button) != nullptr, radio);
        // Push buttons are neither checkable nor exclusive by default. The box has to set both, or
        // more than one index could be checked at a time.
        QVERIFY(button->isCheckable());
        QVERIFY(button->autoExclusive());
    }
}

void TestButtonBox::setValue_checksIndex_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("value");
    QTest::newRow("1") << 0.0 << 1.0 << 1.0;
    // The fraction is cut off, not rounded: 2.7 checks index 2.
    QTest::newRow("2.7") << 0.0 << 2.7 << 2.0;
    // With three buttons the valid indexes are 0 to 2; 7 and -1 leave the earlier check as it was.
    QTest::newRow("beyond keeps check") << 1.0 << 7.0 << 1.0;
    QTest::newRow("negative keeps check") << 2.0 << -1.0 << 2.0;
}

void TestButtonBox::setValue_checksIndex()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(double, value);
    ButtonBox box;
    box.setButtons(1, 1, {"A", "B", "C"});
    // The rows that keep their check start from 1 or 2, because 0 would look the same as having no
    // button checked.
    box.setValue(first);

    box.setValue(second);

    QCOMPARE(box.value(), value);
    QVERIFY(box.button(int(value))->isChecked());
}

void TestButtonBox::value_noneChecked_isZero()
{
    ButtonBox box;
    // A box without buttons reads 0 as well, so value() alone cannot tell "none checked" from
    // "first checked".
    QCOMPARE(box.value(), 0.0);
    box.setButtons(0, 0, {"A", "B"});
    QCOMPARE(box.value(), 0.0);
}

void TestButtonBox::setEditable_false_disablesButtons()
{
    ButtonBox box;
    box.setButtons(1, 1, {"A", "B"});

    box.setEditable(false);

    QVERIFY(!box.isEditable());
    QVERIFY(!box.button(0)->isEnabled());
    QVERIFY(!box.button(1)->isEnabled());
    box.setEditable(true);
    QVERIFY(box.button(1)->isEnabled());
}

void TestButtonBox::setOptions_readonly_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("editable");
    QTest::newRow("readonly=1") << "@readonly=1" << false;
    // Spaces around the @, the key and the value are ignored, and the second option does not
    // disturb the first.
    QTest::newRow("spaced true") << "  @ readonly = true @other=2" << false;
    QTest::newRow("readonly=0") << "@readonly=0" << true;
    QTest::newRow("unknown key") << "@color=1" << true;
}

void TestButtonBox::setOptions_readonly()
{
    QFETCH(QString, options);
    QFETCH(bool, editable);
    ButtonBox box;
    box.setButtons(1, 1, {"A"});

    box.setOptions(options);

    QCOMPARE(box.isEditable(), editable);
    // The option has to reach the buttons themselves, not just the flag of the box.
    QCOMPARE(box.button(0)->isEnabled(), editable);
}

void TestButtonBox::buttonClick_activates()
{
    ButtonBox box;
    box.setButtons(1, 1, {"A", "B", "C"});
    ActivationCounter applet;
    double seen = -1;
    // The value is read while the activation is being delivered: the applet must already find the
    // new index there, not the old one.
    applet.onTrigger = [&] { seen = box.value(); };
    QVERIFY(box.connectActivated(SLOT(slot_ControlTriggered()), &applet));

    box.button(2)->click();

    QCOMPARE(applet.count, 1);
    QCOMPARE(seen, 2.0);
}

void TestButtonBox::disconnectActivated_unbound_keepsOtherConnections()
{
    ButtonBox box;
    box.setButtons(1, 1, {"A"});
    int clicks = 0;
    QObject::connect(&box, &ButtonBox::signal_clicked, [&] { ++clicks; });

    // Nothing was bound with connectActivated(). Disconnecting with a null receiver would cut
    // every connection of the signal, including the lambda above.
    box.disconnectActivated();
    box.button(0)->click();

    QCOMPARE(clicks, 1);
}

void TestButtonBox::ctrlPress_readOnly_stillDrags()
{
    QWidget applet;
    applet.setObjectName("SpiK846");
    // The applet owns the box. No buttons are built, so the press lands on the box itself.
    auto *box = new ButtonBox(&applet);
    box->setAccessibleName("REG02K846[DECAY]");
    box->resize(100, 60);
    box->setEditable(false);
    SnippetCapture capture(&applet);

    QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, QPoint(3, 3));

    QCOMPARE(capture.drags.size(), 1);
    // Read-only stops the user's edits, but the drag still offers the same access "wrw".
    QCOMPARE(capture.drags.first().formats.value("ControlAccess"), QByteArray("wrw"));
}

QTEST_MAIN(TestButtonBox)
#include "tst_buttonbox.moc"
