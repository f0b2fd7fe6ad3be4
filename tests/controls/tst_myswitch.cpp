// Covers the image switch: the model table and its pictures, clicks mapped to states, state
// selection and its signals, read-only switches, and the switch set's group rules and ownership.
#include "myswitch.h"
#include "myswitchset.h"

#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using CustomControls::MySwitch;
using CustomControls::MySwitchSet;

namespace {

// model 0 switches, the one at onIndex switched on
QList<MySwitch *> makeToggles(MySwitchSet &set, QWidget *parent, int count, int onIndex)
{
    QList<MySwitch *> switches;
    for (int i = 0; i < count; ++i) {
        // With a null parent the switch belongs to no widget, and the set deletes it in its own
        // destructor. With a parent, that widget may delete it first, which the set has to
        // survive.
        auto *sw = new MySwitch(parent);
        sw->setModel(0);
        sw->resize(32, 24);
        // The starting state is chosen before the switch joins the set, so the set cannot react to
        // it. An onIndex of -1 matches no switch and leaves them all off.
        if (i == onIndex)
            sw->setCurrentState(1);
        set.addSwitch(sw);
        switches.append(sw);
    }
    return switches;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot ending in _data
// first to fill the table for the slot of the same name without the suffix. Every test builds its
// own switches and sets, so none depends on what an earlier one left behind.
class TestMySwitch : public QObject
{
    Q_OBJECT

private slots:
    void modelPictures_loadAtTheirSizes_data();
    void modelPictures_loadAtTheirSizes();
    void click_selectsStateOfModel_data();
    void click_selectsStateOfModel();
    void clicksOnLed_cycleStatesWithSignals();
    void clickOnCurrentState_emitsClickedOnly();
    void setModel_replacesStates();
    void indicator_followsSetCurrentState();
    void setCurrentState_unknownValue_changesNothing();
    void readOnly_ignoresClicksButFollowsProgram();
    void addStates_splitsNameAndImage();
    void emptySwitch_ignoresClicks();
    void zeroSizedSwitch_clickSelectsNextState();
    void paint_showsCurrentLedColour();
    void paint_appliesRotationAndMirroring();
    void paint_backgroundAroundPicture_data();
    void paint_backgroundAroundPicture();

    void exclusiveSet_clickTurnsOthersOff();
    void followSet_clickTurnsOthersOn();
    void otherMode_couplesNothing();
    void setStateByName_appliesRule();
    void setStateByUnknownName_changesNothing();
    void switchDeletedByParent_isNotDeletedAgain();
    void setDestructor_deletesSwitchAddedTwiceOnce();
};

void TestMySwitch::modelPictures_loadAtTheirSizes_data()
{
    // The column name and type must match the QFETCH in the test exactly, or the run aborts. Each
    // row then becomes one separate run of the test slot.
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("states");
    QTest::addColumn<QSize>("size");
    QTest::newRow("toggle") << 0 << 2 << QSize(32, 24);
    QTest::newRow("selector 2") << 1 << 2 << QSize(32, 32);
    QTest::newRow("selector 3") << 2 << 3 << QSize(32, 32);
    QTest::newRow("selector 4") << 3 << 4 << QSize(50, 50);
    QTest::newRow("signal") << 4 << 2 << QSize(20, 20);
    QTest::newRow("on-off") << 5 << 2 << QSize(20, 20);
    QTest::newRow("off-on") << 6 << 2 << QSize(20, 20);
    QTest::newRow("buffer") << 7 << 2 << QSize(32, 32);
    QTest::newRow("button") << 8 << 2 << QSize(20, 20);
    QTest::newRow("button red") << 9 << 2 << QSize(20, 20);
    QTest::newRow("led red") << 10 << 2 << QSize(20, 20);
    QTest::newRow("led green") << 11 << 2 << QSize(20, 20);
    QTest::newRow("led three") << 12 << 3 << QSize(20, 20);
}

void TestMySwitch::modelPictures_loadAtTheirSizes()
{
    QFETCH(int, model);
    QFETCH(int, states);
    QFETCH(QSize, size);
    MySwitch sw;
    sw.setModel(model);
    QCOMPARE(sw.model(), model);
    QCOMPARE(sw.stateCount(), states);
    for (int i = 0; i < states; ++i) {
        // In the model table a state's value equals its index, so the click tests can give
        // expected results as plain state numbers.
        QCOMPARE(sw.state(i).value, i);
        // A missing resource yields a null pixmap rather than an error, so the null check comes
        // first and prints the path that failed.
        const QPixmap picture(sw.state(i).image);
        QVERIFY2(!picture.isNull(), qPrintable(sw.state(i).image));
        QCOMPARE(picture.size(), size);
    }
    // This picture is loaded by its path, not through the states of a model.
    QVERIFY(!QPixmap(":/leds/img_led_yellow").isNull());
}

void TestMySwitch::click_selectsStateOfModel_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<bool>("mirroredY");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("startState");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<int>("expected");
    // model 1 at twice its size: (10, 50) maps to (5, 25), inside state 0's rectangle
    QTest::newRow("2-pos lower rect")
            << 1 << QSize(64, 64) << false << 0.0 << 1 << QPoint(10, 50) << 0;
    // (10, 30) maps to (5, 15), in no rectangle: the next state in turn
    QTest::newRow("2-pos gap") << 1 << QSize(64, 64) << false << 0.0 << 0 << QPoint(10, 30) << 1;
    // State 1 is the last of two, so stepping on gives 2, which wraps to 0.
    QTest::newRow("2-pos gap wraps")
            << 1 << QSize(64, 64) << false << 0.0 << 1 << QPoint(10, 30) << 0;
    // mirrored: (10, 50) maps to (5, 7), inside state 1's rectangle
    QTest::newRow("2-pos mirrored")
            << 1 << QSize(64, 64) << true << 0.0 << 0 << QPoint(10, 50) << 1;
    // Same click and same expected state as the first row, now with the picture turned by 90
    // degrees.
    QTest::newRow("2-pos rotated")
            << 1 << QSize(64, 64) << false << 90.0 << 1 << QPoint(10, 50) << 0;
    // From here on the widget has the size of its picture, so click points are picture
    // coordinates. States count upwards from the bottom: 0 is lowest and the highest number is at
    // the top.
    QTest::newRow("3-pos top") << 2 << QSize(32, 32) << false << 0.0 << 0 << QPoint(5, 3) << 2;
    QTest::newRow("3-pos middle") << 2 << QSize(32, 32) << false << 0.0 << 0 << QPoint(5, 15) << 1;
    // x = 31 is the last pixel column of a 32 pixel wide picture, and it still counts as part of
    // the bottom rectangle.
    QTest::newRow("3-pos bottom edge")
            << 2 << QSize(32, 32) << false << 0.0 << 2 << QPoint(31, 22) << 0;
    // y = 10 lies between the top area hit at y = 3 and the middle one hit at y = 15. The click
    // therefore steps from 2 to 3, which wraps to 0 with three states.
    QTest::newRow("3-pos gap") << 2 << QSize(32, 32) << false << 0.0 << 2 << QPoint(5, 10) << 0;
    QTest::newRow("4-pos top") << 3 << QSize(50, 50) << false << 0.0 << 0 << QPoint(26, 7) << 3;
    QTest::newRow("4-pos upper left")
            << 3 << QSize(50, 50) << false << 0.0 << 0 << QPoint(8, 15) << 2;
    QTest::newRow("4-pos lower left")
            << 3 << QSize(50, 50) << false << 0.0 << 0 << QPoint(8, 35) << 1;
    QTest::newRow("4-pos bottom") << 3 << QSize(50, 50) << false << 0.0 << 3 << QPoint(26, 42) << 0;
    // No rectangle covers the right side, so the click steps from 3 to 4, which wraps to 0 with
    // four states.
    QTest::newRow("4-pos right gap")
            << 3 << QSize(50, 50) << false << 0.0 << 3 << QPoint(45, 25) << 0;
    // For this model and the next, the click moves one state on: here 0 to 1, below 2 round to 0.
    QTest::newRow("toggle steps") << 0 << QSize(32, 24) << false << 0.0 << 0 << QPoint(5, 5) << 1;
    QTest::newRow("3-led steps") << 12 << QSize(20, 20) << false << 0.0 << 2 << QPoint(5, 5) << 0;
}

void TestMySwitch::click_selectsStateOfModel()
{
    QFETCH(int, model);
    QFETCH(QSize, widgetSize);
    QFETCH(bool, mirroredY);
    QFETCH(double, angle);
    QFETCH(int, startState);
    QFETCH(QPoint, click);
    QFETCH(int, expected);
    MySwitch sw;
    // The model has to be set before the state, because setModel replaces the states and goes back
    // to index 0. Setting the start state first would lose it.
    sw.setModel(model);
    sw.resize(widgetSize);
    sw.setMirroredY(mirroredY);
    sw.setAngle(angle);
    sw.setCurrentState(startState);
    // The spy is attached after the setup, so it counts only what the click causes.
    QSignalSpy clicked(&sw, &MySwitch::signal_clicked);

    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, click);

    QCOMPARE(sw.currentState(), expected);
    // One press and release gives exactly one clicked signal, whether the point hit a rectangle or
    // a gap.
    QCOMPARE(clicked.count(), 1);
}

void TestMySwitch::clicksOnLed_cycleStatesWithSignals()
{
    MySwitch sw;
    sw.setModel(10);
    sw.resize(20, 20);
    // state() takes an index, not a state value, hence currentIndex() here instead of
    // currentState().
    QCOMPARE(sw.state(sw.currentIndex()).image, QString(":/leds/img_led_gray"));
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);
    QSignalSpy clicked(&sw, &MySwitch::signal_clicked);

    QStringList shown;
    // Three clicks on a two-state LED go 0 to 1, back to 0 and again to 1, so the wrap is covered
    // too.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        shown << sw.state(sw.currentIndex()).image;
    }

    QCOMPARE(shown,
             QStringList({":/leds/img_led_red", ":/leds/img_led_gray", ":/leds/img_led_red"}));
    QCOMPARE(changed.count(), 3);
    // The outer at() picks the emission and the inner one its argument. The signal carries the
    // value of the newly selected state.
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(1).at(0).toInt(), 0);
    QCOMPARE(changed.at(2).at(0).toInt(), 1);
    QCOMPARE(clicked.count(), 3);
}

void TestMySwitch::clickOnCurrentState_emitsClickedOnly()
{
    MySwitch sw;
    sw.setModel(1);
    sw.resize(32, 32);
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);
    QSignalSpy clicked(&sw, &MySwitch::signal_clicked);

    // The widget has the picture's size, so (5, 25) falls unscaled into state 0's rectangle, and
    // state 0 is already current after setModel. A hit on a rectangle selects that state and does
    // not step on, so nothing changes while the click is still reported.
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 25));

    QCOMPARE(sw.currentState(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(clicked.count(), 1);
}

void TestMySwitch::setModel_replacesStates()
{
    MySwitch sw;
    sw.addState("a", ":/leds/img_led_red");
    sw.addState("b", ":/leds/img_led_red");
    sw.addState("c", ":/leds/img_led_red");
    // Index 2 would be out of range once the model brings only two states, so setModel has to
    // reset it.
    sw.setCurrentIndex(2);
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);

    sw.setModel(4);

    QCOMPARE(sw.stateCount(), 2);
    QCOMPARE(sw.currentIndex(), 0);
    QCOMPARE(sw.state(0).image, QString(":/switches/img_signal_0"));
    QVERIFY(sw.state(0).name.isEmpty());
    // Going from index 2 back to 0 through setModel is silent; listeners are not told about it.
    QCOMPARE(changed.count(), 0);
}

void TestMySwitch::indicator_followsSetCurrentState()
{
    MySwitch led;
    led.addState("1", ":/leds/img_led_gray");
    led.addState("2", ":/leds/img_led_green");
    led.addState("3", ":/leds/img_led_red");
    // Read-only blocks the mouse only; calls from the program still change the state and emit the
    // signal.
    led.setReadOnly(true);
    QSignalSpy changed(&led, &MySwitch::signal_StateChanged);

    led.setCurrentState(2);

    QCOMPARE(led.currentState(), 2);
    // Without an explicit value a state gets its index, so the names \"1\" to \"3\" belong to the
    // values 0 to 2. Value 2 therefore goes with the name \"3\", and mixing up the two would show
    // here.
    QVERIFY(led.isCurrentStateName("3"));
    QVERIFY(!led.isCurrentStateName("2"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 2);
}

void TestMySwitch::setCurrentState_unknownValue_changesNothing()
{
    MySwitch sw;
    sw.setModel(12);
    // Starting from 1 instead of the default 0 makes a fallback to the first state visible. Model
    // 12 has only the values 0 to 2, so 7 matches none.
    sw.setCurrentState(1);
    QSignalSpy changed(&sw, &MySwitch::signal_StateChanged);

    sw.setCurrentState(7);

    QCOMPARE(sw.currentState(), 1);
    QCOMPARE(changed.count(), 0);
}

void TestMySwitch::readOnly_ignoresClicksButFollowsProgram()
{
    MySwitch sw;
    sw.setModel(11);
    sw.resize(20, 20);
    sw.setReadOnly(true);
    QCOMPARE(sw.cursor().shape(), Qt::ArrowCursor);
    QSignalSpy clicked(&sw, &MySwitch::signal_clicked);

    // A read-only switch swallows the click completely: no state change and no clicked signal
    // either.
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(sw.currentState(), 0);
    QCOMPARE(clicked.count(), 0);

    sw.setCurrentState(1);
    QCOMPARE(sw.currentState(), 1);

    sw.setReadOnly(false);
    QCOMPARE(sw.cursor().shape(), Qt::PointingHandCursor);
}

void TestMySwitch::addStates_splitsNameAndImage()
{
    MySwitch sw;
    sw.addState("first", ":/leds/img_led_gray", 5);
    // Each entry is split at the equals signs into name and image; a third part, as in the second
    // entry, is dropped.
    sw.addStates({"on=:/leds/img_led_green", "off=:/leds/img_led_red=ignored"});

    QCOMPARE(sw.stateCount(), 3);
    QCOMPARE(sw.state(0).value, 5);
    // The default value is the position in the list, not the previous value plus one: after an
    // explicit 5 at index 0, index 1 gets 1, not 6.
    QCOMPARE(sw.state(1).value, 1);
    QCOMPARE(sw.state(1).name, QString("on"));
    QCOMPARE(sw.state(2).image, QString(":/leds/img_led_red"));
    QCOMPARE(sw.state(2).value, 2);
}

void TestMySwitch::emptySwitch_ignoresClicks()
{
    MySwitch sw;
    sw.resize(20, 20);
    QSignalSpy clicked(&sw, &MySwitch::signal_clicked);
    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Without states there is nothing to select or step to, so not even the clicked signal is
    // emitted. The model stays -1 until setModel is called.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(sw.model(), -1);
}

void TestMySwitch::zeroSizedSwitch_clickSelectsNextState()
{
    MySwitch sw;
    sw.setModel(2);
    // With no width or height there is no ratio for scaling the click to the picture, yet the
    // click must still be handled. Stepping on from state 0 would give 1, so ending in 2 shows
    // that the rectangle decided.
    sw.resize(0, 0);

    QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));

    // (0, 0) lies in state 2's rectangle
    QCOMPARE(sw.currentState(), 2);
}

void TestMySwitch::paint_showsCurrentLedColour()
{
    MySwitch led;
    led.setModel(12);
    led.resize(20, 20);

    // grab() paints the widget into a pixmap without it being shown. Pixel (10, 10) is the middle
    // of the 20 by 20 LED.
    const QColor gray = led.grab().toImage().pixelColor(10, 10);
    led.setCurrentState(1);
    const QColor green = led.grab().toImage().pixelColor(10, 10);
    led.setCurrentState(2);
    const QColor red = led.grab().toImage().pixelColor(10, 10);

    // The limits allow for shading in the pictures. Gray means neighbouring channels differ by
    // less than 20, so (120, 125, 130) passes; a coloured LED needs its main channel above twice
    // each other one, so (30, 200, 40) passes as green.
    QVERIFY(qAbs(gray.red() - gray.green()) < 20 && qAbs(gray.green() - gray.blue()) < 20);
    QVERIFY(green.green() > 2 * green.red() && green.green() > 2 * green.blue());
    QVERIFY(red.red() > 2 * red.green() && red.red() > 2 * red.blue());
}

void TestMySwitch::paint_appliesRotationAndMirroring()
{
    MySwitch plain;
    plain.setModel(7);
    plain.setCurrentState(1);
    plain.resize(32, 32);
    const QImage upright = plain.grab().toImage();

    MySwitch turned;
    turned.setModel(7);
    turned.setCurrentState(1);
    turned.resize(32, 32);
    turned.setAngle(90);
    // The comparison is exact to the pixel. That works because a quarter turn of a square image
    // needs no interpolation and keeps its size.
    QCOMPARE(turned.grab().toImage(), upright.transformed(QTransform().rotate(90)));

    // The angle goes back to 0 first, so the next comparison sees the mirroring alone.
    turned.setAngle(0);
    turned.setMirroredX(true);
    QCOMPARE(turned.grab().toImage(), upright.mirrored(true, false));
    // If the picture were symmetric left to right, the comparison above would pass even without
    // mirroring; this check rules that out.
    QVERIFY(turned.grab().toImage() != upright);
}

void TestMySwitch::paint_backgroundAroundPicture_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("its palette") << "palette" << QColor(Qt::magenta);
    // The sampled pixel is the switch's own corner, which lies in the 3 pixel border, so cyan is
    // expected and not the white background.
    QTest::newRow("its style sheet, border and all") << "sheet" << QColor(Qt::cyan);
    QTest::newRow("a see-through palette shows the parent") << "clear" << QColor(Qt::yellow);
    QTest::newRow("no fill shows the parent") << "none" << QColor(Qt::yellow);
}

// The fill around the round LED picture is the one the switch's background asks for, whichever
// way it is painted.
void TestMySwitch::paint_backgroundAroundPicture()
{
    QFETCH(QString, background);
    QFETCH(QColor, expected);
    QWidget parent;
    QPalette yellow = parent.palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    parent.setPalette(yellow);
    parent.setAutoFillBackground(true);
    parent.resize(40, 40);
    auto *led = new MySwitch(&parent);
    led->setModel(12);
    // At this position the parent's pixel (10, 10) is the switch's top left corner, and (20, 20)
    // is the middle of the LED.
    led->setGeometry(10, 10, 20, 20);
    QPalette own = led->palette();
    if (background == QLatin1String("palette")) {
        own.setColor(QPalette::Window, Qt::magenta);
    } else if (background == QLatin1String("sheet")) {
        led->setStyleSheet(QStringLiteral("border: 3px solid cyan; background: white"));
    } else if (background == QLatin1String("clear")) {
        own.setColor(QPalette::Window, Qt::transparent);
    }
    // Only this case turns the fill off. The test never turns it on, so the other cases rely on
    // the switch filling its background by itself.
    if (background == QLatin1String("none"))
        led->setAutoFillBackground(false);
    else
        led->setPalette(own);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    const QImage shown = parent.grab().toImage();
    // the picture's corner is transparent, so the background shows there
    QCOMPARE(shown.pixelColor(10, 10), expected);
    // The middle must show the LED and not the background, otherwise a switch that paints no
    // picture would pass.
    QVERIFY(shown.pixelColor(20, 20) != expected);
    led->setCurrentState(1);
    // The background must also survive a state change. QTRY_COMPARE grabs again until the colour
    // matches or the time runs out.
    QTRY_COMPARE(parent.grab().toImage().pixelColor(10, 10), expected);
}

void TestMySwitch::exclusiveSet_clickTurnsOthersOff()
{
    // Declared before the set, the parent is destroyed after it, so the switches' parent still
    // exists while the set's destructor runs.
    QWidget parent;
    MySwitchSet set(MySwitchSet::Exclusive);
    const QList<MySwitch *> switches = makeToggles(set, &parent, 3, 1);
    QSignalSpy secondClicked(switches.at(1), &MySwitch::signal_clicked);

    QTest::mouseClick(switches.at(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

    QCOMPARE(switches.at(0)->currentState(), 1);
    QCOMPARE(switches.at(1)->currentState(), 0);
    QCOMPARE(switches.at(2)->currentState(), 0);
    // Switching the second one off through the rule does not count as a click on it; only the
    // switch under the mouse reports one.
    QCOMPARE(secondClicked.count(), 0);
    set.addSwitch(nullptr);
    // Adding a null pointer is ignored and takes up no place in the set.
    QCOMPARE(set.count(), 3);
}

void TestMySwitch::followSet_clickTurnsOthersOn()
{
    MySwitchSet set(MySwitchSet::Follow);
    const QList<MySwitch *> switches = makeToggles(set, nullptr, 3, 1);
    QSignalSpy thirdChanged(switches.at(2), &MySwitch::signal_StateChanged);

    QTest::mouseClick(switches.at(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

    QCOMPARE(switches.at(0)->currentState(), 1);
    QCOMPARE(switches.at(1)->currentState(), 1);
    QCOMPARE(switches.at(2)->currentState(), 1);
    // The third switch goes from 0 to 1 through the rule and announces that once, just as it would
    // for a direct change.
    QCOMPARE(thirdChanged.count(), 1);
}

void TestMySwitch::otherMode_couplesNothing()
{
    MySwitchSet set(5);
    const QList<MySwitch *> switches = makeToggles(set, nullptr, 2, 1);

    QTest::mouseClick(switches.at(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

    QCOMPARE(switches.at(0)->currentState(), 1);
    // The exclusive rule would have turned the second switch off here; with mode 5 it keeps its
    // state.
    QCOMPARE(switches.at(1)->currentState(), 1);
}

void TestMySwitch::setStateByName_appliesRule()
{
    MySwitchSet set(MySwitchSet::Exclusive);
    const QList<MySwitch *> switches = makeToggles(set, nullptr, 3, 0);
    // name() gives access to the stored name itself, so it can be assigned. The switch is already
    // in the set at this point, so the lookup has to use the name as it is at the time of the
    // call.
    switches.at(1)->name() = "B";

    set.setState("B", 1);

    QCOMPARE(switches.at(0)->currentState(), 0);
    QCOMPARE(switches.at(1)->currentState(), 1);
    QCOMPARE(switches.at(2)->currentState(), 0);

    // The overload with a number picks the switch by its position in the set, and the same rule
    // then turns the others off.
    set.setState(2, 1);
    QCOMPARE(switches.at(1)->currentState(), 0);
    QCOMPARE(switches.at(2)->currentState(), 1);
}

void TestMySwitch::setStateByUnknownName_changesNothing()
{
    MySwitchSet set(MySwitchSet::Exclusive);
    const QList<MySwitch *> switches = makeToggles(set, nullptr, 2, 0);

    set.setState("nobody", 1);
    // Two switches occupy positions 0 and 1, so 9 is out of range. An unknown target must not
    // trigger the rule either, or the first switch would go off.
    set.setState(9, 1);

    QCOMPARE(switches.at(0)->currentState(), 1);
    QCOMPARE(switches.at(1)->currentState(), 0);
    QVERIFY(!set.switchAt(9));
}

void TestMySwitch::switchDeletedByParent_isNotDeletedAgain()
{
    auto *set = new MySwitchSet(MySwitchSet::Follow);
    auto *parent = new QWidget;
    const QList<MySwitch *> switches = makeToggles(*set, parent, 2, -1);
    auto *loose = new MySwitch;
    QPointer<MySwitch> watch(loose);
    set->addSwitch(loose);

    delete parent;
    // The loose switch was added third and does not move up to position 0: entries of deleted
    // switches keep their place and read as null, so positions stay stable.
    QVERIFY(!set->switchAt(0));
    QTest::mouseClick(loose, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    delete set;

    // The loose switch has no parent, so only the set's destructor can have deleted it. QPointer
    // turns null when its object is destroyed.
    QVERIFY(watch.isNull());
}

void TestMySwitch::setDestructor_deletesSwitchAddedTwiceOnce()
{
    auto *set = new MySwitchSet(MySwitchSet::Exclusive);
    auto *sw = new MySwitch;
    QPointer<MySwitch> watch(sw);
    set->addSwitch(sw);
    // The same pointer is added a second time. Deleting once per call to addSwitch would free the
    // object twice, so the destructor must delete each switch a single time.
    set->addSwitch(sw);

    delete set;

    QVERIFY(watch.isNull());
}

// Because widgets are used, the generated main creates a QApplication before running the tests.
// The moc output has to be included after the class, since Q_OBJECT is used in a source file and
// not in a header.
QTEST_MAIN(TestMySwitch)
#include "tst_myswitch.moc"
