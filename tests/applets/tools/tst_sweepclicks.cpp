// Covers real pointer clicks on a running BEMF sweep under X11: an X server (Xvfb), a window
// manager (openbox), Qt's xcb platform with its default glib event dispatcher, and XTEST clicks
// (xdotool). Exits with 77 (skipped) where Xvfb, openbox or xdotool is not installed.
#include "bemfchips.h"
#include "characteristic.h"
#include "controlboard.h"
#include "logtype.h"
#include "paritypanels.h"
#include "spipanelbench.h"
#include "xsession.h"

#include <QDateTime>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Rig = SpiPanelBench<TurningChip<ParityChipModel>>;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

class TestSweepClicks : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void resetClicked_stopsTheSweepWithinAStep()
    {
        Rig rig(ParityChipModel::Chip::KDM20847);
        QVERIFY(rig.start());
        // a turning motor, so every sample has a value
        rig.bench.chip.answerInTurn(9, {0x0C, 0x47, 0x25, 0x54});
        std::unique_ptr<Applet> panel = makeParityPanel(QStringLiteral("K847"));
        panel->activate();
        Characteristic applet;
        QVERIFY(applet.initialize());
        applet.activate();
        // 21 steps of a third of a second or more: the click comes in the fourth
        applet.freqTest1.setValue(1000);
        applet.freqTest2.setValue(1600);
        applet.freqTestStep.setValue(30);
        const QString path = m_dir.filePath(QStringLiteral("clicked.csv"));
        rig.bench.prompter.answerFile(path);
        applet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&applet, 30000));
        QVERIFY(QTest::qWaitForWindowActive(&applet, 30000));
        auto *reset = applet.findChild<QPushButton *>(QStringLiteral("pushButton_reset"));
        auto *launch = applet.findChild<QPushButton *>(QStringLiteral("pushButton_launch"));
        QVERIFY(reset && launch);

        // when each frequency step began, and the click once step 3 has begun
        QList<qint64> stepStarts;
        TimedClick click;
        const QPoint target = reset->mapToGlobal(reset->rect().center());
        connect(&rig.bench.board, &ControlBoard::signal_log, this,
                [&](int type, const QString &text) {
                    if (type != LogType::Tx || !text.contains(QLatin1String("PWM0FREQ=")))
                        return;
                    stepStarts << nowMs();
                    if (stepStarts.size() != 4)
                        return;
                    click.start(target);
                });

        bool launched = false;
        QTimer::singleShot(0, launch, [&] {
            launched = true;
            launch->click();
        });
        // waited for in the event loop the program runs in
        QSignalSpy ended(&applet, &Characteristic::signal_sweepEnded);
        QVERIFY(ended.wait(120000));
        QVERIFY(launched && !applet.isSweeping() && !reset->isEnabled());
        // the click was started once step 3 began
        QVERIFY2(stepStarts.size() >= 4, qPrintable(QString::number(stepStarts.size())));
        QString why;
        const qint64 clickedAt = click.clickedAt(&why);
        QVERIFY2(clickedAt > 0, qPrintable(why));

        // the step under way when the click came is finished; none begins after it
        qint64 begunAfter = 0;
        for (qint64 start : std::as_const(stepStarts))
            begunAfter += start > clickedAt ? 1 : 0;
        QVERIFY2(begunAfter == 0,
                 qPrintable(QStringLiteral("%1 of %2 steps began after the click")
                                    .arg(begunAfter)
                                    .arg(stepStarts.size())));
        QVERIFY2(stepStarts.size() < 21, qPrintable(QString::number(stepStarts.size())));
        // stopped, not finished: the rows of every step begun, the bar back at 0
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 1 + 20 * stepStarts.size());
        QCOMPARE(applet.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 0);
        QVERIFY(launch->isEnabled());
        QCOMPARE(rig.bench.emulator.commands().constLast(), QByteArray("set PWM0STOP"));
        applet.releaseAction();
    }

private:
    QTemporaryDir m_dir;
};

MAROVIK_X11_TEST_MAIN(TestSweepClicks)

#include "tst_sweepclicks.moc"
