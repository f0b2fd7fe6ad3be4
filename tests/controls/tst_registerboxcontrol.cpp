// Covers the register panel row: its control per kind, value and binding, the buddy label and the
// swallowed context menu.
#include "checkbox.h"
#include "lineedit.h"
#include "registerboxcontrol.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

using CustomControls::RegisterBoxControl;

namespace {

// records whether a context menu request reached it
class MenuWatcher : public QWidget
{
public:
    bool reached = false;

protected:
    // The base QWidget handler ignores the event. This override leaves it accepted, so a request
    // that leaked to the parent would still end up accepted, and only the flag tells the two cases
    // apart.
    void contextMenuEvent(QContextMenuEvent *) override { reached = true; }
};

} // namespace

class TestRegisterBoxControl : public QObject
{
    Q_OBJECT

private slots:
    void checkBoxRow_captionLeftOfNarrowBox();
    void lineEditRow_showsNumber();
    void otherKind_hasNothing();
    void setBuddy_withoutFormatter_makesNoBuddy();
    void setBuddy_secondCall_isIgnored();
    void contextMenu_isSwallowed();
};

void TestRegisterBoxControl::checkBoxRow_captionLeftOfNarrowBox()
{
    RegisterBoxControl row(nullptr, RegisterBoxControl::CheckBoxKind);
    row.setCaption("MOTEN");
    row.setBinding("REG01[MOTEN]");

    QCOMPARE(row.layout()->itemAt(0)->widget(), row.captionLabel());
    QCOMPARE(row.layout()->itemAt(1)->widget(), row.checkBox());
    // Equal minimum and maximum pin the box at 17 pixels, so the layout cannot stretch it.
    QCOMPARE(row.checkBox()->minimumWidth(), 17);
    QCOMPARE(row.checkBox()->maximumWidth(), 17);
    QCOMPARE(row.layout()->contentsMargins(), QMargins(5, 0, 5, 0));
    QCOMPARE(row.caption(), QString("MOTEN"));
    QCOMPARE(row.binding(), QString("REG01[MOTEN]"));
    // Part 1 of the binding is the text before the bracket: REG01[MOTEN] gives REG01.
    QCOMPARE(row.checkBox()->bindingName(1), QString("REG01"));
    QVERIFY(!row.lineEdit());

    // 2 has its lowest bit clear, so the box has to be checked for a nonzero value, not for 1 or
    // for an odd number.
    row.setValue(2);
    QVERIFY(row.checkBox()->isChecked());
    row.setValue(0);
    QVERIFY(!row.checkBox()->isChecked());
}

void TestRegisterBoxControl::lineEditRow_showsNumber()
{
    RegisterBoxControl row(nullptr, RegisterBoxControl::LineEditKind);
    row.setBinding("REG01[IMOT]");
    row.setValue(5);

    QCOMPARE(row.layout()->itemAt(1)->widget(), row.lineEdit());
    QCOMPARE(row.lineEdit()->minimumWidth(), 80);
    QCOMPARE(row.lineEdit()->text(), QString("5"));
    QCOMPARE(row.binding(), QString("REG01[IMOT]"));
    QVERIFY(!row.checkBox());
    // The total is the plain sum of the two widgets' widths; layout margins and spacing are not in
    // it.
    QCOMPARE(row.totalWidth(), row.captionLabel()->width() + row.lineEdit()->width());
}

void TestRegisterBoxControl::otherKind_hasNothing()
{
    // Kind 2 creates neither caption nor control, so each setter below has to cope with absent
    // children, and the getters answer with null, empty or 0.
    RegisterBoxControl row(nullptr, 2);
    row.setCaption("X");
    row.setCaptionStyleSheet("color:red");
    row.setValue(3);
    row.setBinding("REG01[X]");

    QVERIFY(!row.captionLabel());
    QCOMPARE(row.layout()->count(), 0);
    QVERIFY(row.binding().isEmpty());
    QCOMPARE(row.totalWidth(), 0);
}

void TestRegisterBoxControl::setBuddy_withoutFormatter_makesNoBuddy()
{
    RegisterBoxControl row(nullptr, RegisterBoxControl::LineEditKind);
    // A default-constructed formatter means there is none. setBuddy then adds no label,
    // updateBuddy has nothing to do, and the layout keeps its two items.
    row.setBuddy("@value mA", RegisterBoxControl::BuddyFormatter());
    row.updateBuddy();
    QVERIFY(!row.hasBuddy());
    QCOMPARE(row.layout()->count(), 2);
}

void TestRegisterBoxControl::setBuddy_secondCall_isIgnored()
{
    RegisterBoxControl row(nullptr, RegisterBoxControl::LineEditKind);
    row.setBinding("REG01[IMOT]");
    // Joining both arguments shows that the template comes first and the row's current binding
    // second.
    row.setBuddy("first", [](const QString &templ, const QString &binding) {
        return templ + ":" + binding;
    });
    row.setBuddy("second", [](const QString &, const QString &) { return QString("other"); });
    QVERIFY(row.hasBuddy());
    // setBuddy only creates the label. The formatter's text appears once updateBuddy is called.
    QVERIFY(row.buddyText().isEmpty());

    row.updateBuddy();

    QCOMPARE(row.buddyText(), QString("first:REG01[IMOT]"));
    QCOMPARE(row.layout()->count(), 3);
    // The buddy is the third layout item, yet totalWidth leaves it out.
    QCOMPARE(row.totalWidth(), row.captionLabel()->width() + row.lineEdit()->width());
}

void TestRegisterBoxControl::contextMenu_isSwallowed()
{
    MenuWatcher parent;
    auto *row = new RegisterBoxControl(&parent, RegisterBoxControl::CheckBoxKind);
    // QApplication hands an ignored context menu event on to the parent widget, so sending it to
    // the row is enough to see whether it climbs.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), row->mapToGlobal(QPoint(2, 2)));

    QCoreApplication::sendEvent(row, &event);

    QVERIFY(event.isAccepted());
    QVERIFY(!parent.reached);
}

// The macro supplies a main with the QApplication that widgets need. The moc include has to follow
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestRegisterBoxControl)
#include "tst_registerboxcontrol.moc"
