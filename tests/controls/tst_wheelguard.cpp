// Covers the wheel over the controls that hold a value: a combo box, slider or dial, bound or a
// form's plain one, and a line or real-number edit change only while they have the keyboard, and
// any other turn goes on to what holds them; a scroll bar keeps the wheel as it always has.
#include "activationcounter.h"
#include "combobox.h"
#include "dial.h"
#include "lineedit.h"
#include "realedit.h"
#include "slider.h"
#include "wheel.h"
#include "wheelguard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <functional>

using namespace CustomControls;

namespace {

// What the control shows, in one form for every kind.
QString shown(const QWidget *control)
{
    if (const auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentText();
    if (const auto *slider = qobject_cast<const QAbstractSlider *>(control))
        return QString::number(slider->value());
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    return QString();
}

template <typename Box>
Box *filledBox(QWidget *form)
{
    auto *box = new Box(form);
    box->addItems({QStringLiteral("SM 1/32"), QStringLiteral("SM 1/16"), QStringLiteral("SM 1/8")});
    box->setCurrentIndex(1);
    return box;
}

template <typename Slider>
Slider *placedSlider(QWidget *form)
{
    auto *slider = new Slider(form);
    // the bound ones take no range from setRange
    slider->setMinimum(1);
    slider->setMaximum(32000);
    slider->setValue(300);
    return slider;
}

// Guards the form the control stands on, as an applet guards its form.
QWidget *guarded(QWidget *control)
{
    guardWheelInside(control->parentWidget());
    return control;
}

} // namespace

class TestWheelGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wheel_changesOnlyTheControlWithTheKeyboard_data();
    void wheel_changesOnlyTheControlWithTheKeyboard();
};

void TestWheelGuard::init()
{
    LineEdit::resetWheelAccumulator();
    RealEdit::resetWheelAccumulator();
}

void TestWheelGuard::wheel_changesOnlyTheControlWithTheKeyboard_data()
{
    // Makes the control on the form; a bound control guards itself, a plain one is guarded with
    // its form, as an applet guards its form.
    using Make = std::function<QWidget *(QWidget *)>;
    QTest::addColumn<Make>("make");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<int>("activations");

    const QList<QPair<const char *, Make>> kinds {
            {"bound combo box", [](QWidget *form) { return filledBox<ComboBox>(form); }},
            {"bound slider", [](QWidget *form) { return placedSlider<Slider>(form); }},
            {"bound dial", [](QWidget *form) { return placedSlider<Dial>(form); }},
            {"plain combo box", [](QWidget *form) { return guarded(filledBox<QComboBox>(form)); }},
            {"plain editable combo box",
             [](QWidget *form) {
                 auto *box = filledBox<QComboBox>(form);
                 box->setEditable(true);
                 return guarded(box);
             }},
            {"plain slider", [](QWidget *form) { return guarded(placedSlider<QSlider>(form)); }},
            {"line edit",
             [](QWidget *form) {
                 auto *edit = new LineEdit(form);
                 edit->setValue(5);
                 return edit;
             }},
            {"real-number edit",
             [](QWidget *form) {
                 auto *edit = new RealEdit(form);
                 edit->setValue(1500);
                 return edit;
             }},
    };
    for (const auto &[name, make] : kinds) {
        const QByteArray kind(name);
        // a bound combo box and dial write their binding as they change; a slider does only while
        // its handle is dragged, an edit once the stepped text is taken
        const int writes = kind == "bound combo box" || kind == "bound dial" ? 1 : 0;
        QTest::newRow(kind + " without the keyboard") << make << false << false << 0;
        QTest::newRow(kind + " with the keyboard") << make << true << true << writes;
    }
    QTest::newRow("scroll bar without the keyboard")
            << Make([](QWidget *form) { return guarded(placedSlider<QScrollBar>(form)); }) << false
            << true
            << 0;
}

void TestWheelGuard::wheel_changesOnlyTheControlWithTheKeyboard()
{
    using Make = std::function<QWidget *(QWidget *)>;
    QFETCH(Make, make);
    QFETCH(bool, keyboard);
    QFETCH(bool, changes);
    QFETCH(int, activations);
    QWidget form;
    auto *elsewhere = new QLineEdit(&form);
    QWidget *control = make(&form);
    control->move(0, 40);
    ActivationCounter applet;
    if (auto *bound = dynamic_cast<UniversalControl *>(control))
        bound->connectActivated(SLOT(slot_ControlTriggered()), &applet);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget *holder = keyboard ? control : elsewhere;
    holder->setFocus(Qt::TabFocusReason);
    QVERIFY(holder->hasFocus());
    const QString before = shown(control);

    const bool kept = turnWheel(control, 120);

    QCOMPARE(shown(control) != before, changes);
    // what the control does not take goes on to the panel, which scrolls
    QCOMPARE(kept, changes);
    QCOMPARE(applet.count, activations);
    QVERIFY(holder->hasFocus());
}

QTEST_MAIN(TestWheelGuard)
#include "tst_wheelguard.moc"
