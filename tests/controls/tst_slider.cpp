// Covers the bound slider: setValue against what the slider shows, activation while the user
// drags only, the value seen by the activation, and the read-only slider.
#include "activationcounter.h"
#include "slider.h"

#include <QTest>

using CustomControls::Slider;

class TestSlider : public QObject
{
    Q_OBJECT

private slots:
    void setValue_afterUserMove_isNotRefused();
    void setRange_leavesRangeAlone();
    void drag_activatesWithNewPosition();
    void keyboardAndProgram_doNotActivate();
    void notEditable_ignoresMousePressButTakesValues();
};

void TestSlider::setValue_afterUserMove_isNotRefused()
{
    Slider slider;
    slider.setValue(30.6);
    QCOMPARE(slider.value(), 30.0);

    QTest::keyClick(&slider, Qt::Key_PageUp);
    QVERIFY(slider.value() != 30.0);

    slider.setValue(30.1);
    QCOMPARE(slider.value(), 30.0);
    QCOMPARE(slider.lastValue(), 30);
}

void TestSlider::setRange_leavesRangeAlone()
{
    Slider slider;
    slider.setRange(-5.0, 100000.0);
    QCOMPARE(slider.minimum(), 0);
    QCOMPARE(slider.maximum(), 99);
}

void TestSlider::drag_activatesWithNewPosition()
{
    Slider slider;
    ActivationCounter applet;
    double seen = -1;
    applet.onTrigger = [&] { seen = slider.value(); };
    QVERIFY(slider.connectActivated(SLOT(slot_ControlTriggered()), &applet));

    // what a drag of the handle does
    slider.setSliderDown(true);
    slider.setSliderPosition(40);
    slider.setSliderDown(false);

    QCOMPARE(applet.count, 1);
    QCOMPARE(seen, 40.0);
    QCOMPARE(slider.value(), 40.0);
}

void TestSlider::keyboardAndProgram_doNotActivate()
{
    Slider slider;
    ActivationCounter applet;
    QVERIFY(slider.connectActivated(SLOT(slot_ControlTriggered()), &applet));

    QTest::keyClick(&slider, Qt::Key_Up);
    slider.setValue(70);

    QCOMPARE(slider.value(), 70.0);
    QCOMPARE(applet.count, 0);
}

void TestSlider::notEditable_ignoresMousePressButTakesValues()
{
    Slider slider;
    slider.resize(30, 300);
    slider.setValue(99);
    // a press far below the handle pages the value down on an editable slider
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(15, 290));
    QVERIFY(slider.value() < 99.0);

    slider.setValue(99);
    slider.setEditable(false);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(15, 290));

    QVERIFY(!slider.isEditable());
    QCOMPARE(slider.value(), 99.0);
    slider.setValue(12);
    QCOMPARE(slider.value(), 12.0);
}

QTEST_MAIN(TestSlider)
#include "tst_slider.moc"
