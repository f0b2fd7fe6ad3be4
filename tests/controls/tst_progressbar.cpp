// Covers the bound progress bar: a read-only control without activation and its clamped range.
#include "activationcounter.h"
#include "progressbar.h"

#include <QTest>

#include <limits>

using CustomControls::ProgressBar;

// Checks the progress bar through its setters and getters alone, with a fresh bar in each case and
// no window shown. Limits given as doubles come back as a clamped integer range, and values lose
// their fraction. Binding marks the bar as bound but gives the receiver no calls.
class TestProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void setRange_clampsWidestLimits();
    void setValue_truncates();
    void connectActivated_marksBoundConnectsNothing();
    void editability_isAlwaysFalse();
};

void TestProgressBar::setRange_clampsWidestLimits()
{
    // The largest double is far outside int, so the limits must be clamped before they are
    // converted.
    const double huge = std::numeric_limits<double>::max();
    ProgressBar bar;
    bar.setRange(-huge, huge);
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 60000);
    // Limits inside 0 to 60000 pass through unchanged, and the earlier clamping leaves nothing
    // behind.
    bar.setRange(2, 250);
    QCOMPARE(bar.minimum(), 2);
    QCOMPARE(bar.maximum(), 250);
}

void TestProgressBar::setValue_truncates()
{
    ProgressBar bar;
    bar.setValue(42.9);
    // 42.9 reads back as 42, where rounding would give 43.
    QCOMPARE(bar.value(), 42.0);
    bar.setValue(42.9);
    QCOMPARE(bar.value(), 42.0);
}

void TestProgressBar::connectActivated_marksBoundConnectsNothing()
{
    ProgressBar bar;
    ActivationCounter applet;
    // The result is false although the bar counts as bound afterwards, so callers can't take false
    // to mean unbound.
    QVERIFY(!bar.connectActivated(SLOT(slot_ControlTriggered()), &applet));
    QVERIFY(bar.isBound());
    bar.setValue(10);
    QCOMPARE(applet.count, 0);
}

void TestProgressBar::editability_isAlwaysFalse()
{
    ProgressBar bar;
    bar.setEditable(true);
    QVERIFY(!bar.isEditable());
    QCOMPARE(bar.type(), int(CustomControls::ControlType::ProgressBar));
    bar.setDescription("level");
    QCOMPARE(bar.description(), QString("level"));
}

QTEST_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
