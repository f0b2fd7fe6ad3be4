// Covers the shared NXT generator of the driver panels: the burst length and its refusals (a
// frequency the board cannot take among them), and the frequency and burst commands, which carry
// the whole number of what is shown.
#include "nxtgenerator.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Checks NxtGenerator's static functions with plain numbers; no board or panel is involved.
// burstWaitMs() turns a frequency and a pulse count into whole milliseconds, or returns -1 and a
// reason, while frequencyCommand() and burstCommand() turn one number into the text for the board,
// or return false. Most of the rows sit on the edges where the value as stored, as shown and as an
// int differ. The last test pins the style sheets that SignalPicture hands out.
class TestNxtGenerator : public QObject
{
    Q_OBJECT

private slots:
    void burstWait_isTheBurstsLength_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        // Qt Test checks a row's value against its column's type at run time, so the expected
        // waits need the qint64 cast; a bare 1000 would go in as an int.
        QTest::addColumn<qint64>("ms");
        QTest::newRow("1 Hz, 1 pulse") << 1.0 << 1.0 << qint64(1000);
        // shorter than a millisecond: the board is still held until the pulses are out
        QTest::newRow("32 kHz, 1 pulse") << 32000.0 << 1.0 << qint64(1);
        QTest::newRow("20 kHz, 16 pulses") << 20000.0 << 16.0 << qint64(1);
        QTest::newRow("1 kHz, 1 pulse") << 1000.0 << 1.0 << qint64(1);
        // Waits round up, so that the hold never ends before the pulses: 1000 / 3 = 333.3 ms
        // becomes 334.
        QTest::newRow("3 Hz, 1 pulse") << 3.0 << 1.0 << qint64(334);
        QTest::newRow("7 Hz, 1 pulse") << 7.0 << 1.0 << qint64(143);
        QTest::newRow("400 Hz, 3 pulses") << 400.0 << 3.0 << qint64(8);
        QTest::newRow("1 Hz, 2 pulses") << 1.0 << 2.0 << qint64(2000);
        // 1000 pulses at 999.6 Hz last 1000.4 ms, so 1001. Timing with the 999 that the command
        // carries would give 1001.001 ms and so 1002.
        QTest::newRow("timed with the fraction") << 999.6 << 1000.0 << qint64(1001);
        QTest::newRow("2 Hz, 3 pulses") << 2.0 << 3.0 << qint64(1500);
        QTest::newRow("400 Hz, 1 pulse") << 400.0 << 1.0 << qint64(3);
        QTest::newRow("1000.9 Hz, 10 pulses") << 1000.9 << 10.0 << qint64(10);
        QTest::newRow("1 Hz, the least the board takes") << 1.0 << 1.0 << qint64(1000);
        QTest::newRow("ten minutes exactly") << 1000.0 << 600000.0 << qint64(600000);
        // in single precision a hair past 600001 ms, which rounds up
        QTest::newRow("a moment past ten minutes") << 1000.0 << 600001.0 << qint64(600002);
        // 2160000000 is more than the 2147483647 an int holds, hence the 64-bit result.
        QTest::newRow("past an int of ms: 25 days") << 1.0 << 2160000.0 << qint64(2160000000);
        // 115 days: 10000000 pulses at 1 Hz
        QTest::newRow("longest the edits allow") << 1.0 << 10000000.0 << qint64(10000000000);
        // as shown and sent: a hair under 1 Hz shows as 1, a hair under 3 pulses as 3
        QTest::newRow("a hair under 1 Hz") << 0.99999999999999994 << 1.0 << qint64(1000);
        QTest::newRow("a hair under 3 pulses") << 1.0 << 2.9999999999999996 << qint64(3000);
    }

    void burstWait_isTheBurstsLength()
    {
        QFETCH(double, hz);
        QFETCH(double, pulses);
        QFETCH(qint64, ms);
        QString why;
        QCOMPARE(NxtGenerator::burstWaitMs(hz, pulses, &why), ms);
        QVERIFY(why.isEmpty());
    }

    void burstWait_refusesWhatCannotBeTimed_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("zero Hz") << 0.0 << 1.0;
        QTest::newRow("negative Hz") << -5.0 << 1.0;
        QTest::newRow("below zero by a hair") << -1e-300 << 1.0;
        // NaN compares false with everything, so a test such as hz < 1 would not catch it by
        // itself.
        QTest::newRow("NaN Hz") << nan << 1.0;
        QTest::newRow("infinite Hz") << inf << 1.0;
        QTest::newRow("NaN pulses") << 1000.0 << nan;
        QTest::newRow("infinite pulses") << 1000.0 << inf;
        QTest::newRow("no pulse") << 1000.0 << 0.0;
        QTest::newRow("half a hertz") << 0.5 << 1.0;
        QTest::newRow("a hair below 1 Hz") << 0.999 << 1.0;
        // Fifteen nines still count as below 1 and are refused, whereas 0.99999999999999994 in the
        // table of accepted bursts counts as 1.
        QTest::newRow("below 1 Hz in the last digit shown") << 0.999999999999999 << 1.0;
        QTest::newRow("tiny frequency") << 1e-30 << 1.0;
        // One pulse at this rate would take next to no time; the row is refused because 1e12 does
        // not fit an int.
        QTest::newRow("frequency past int") << 1e12 << 1.0;
        QTest::newRow("pulses past int") << 1e12 << 3e9;
    }

    void burstWait_refusesWhatCannotBeTimed()
    {
        QFETCH(double, hz);
        QFETCH(double, pulses);
        QString why;
        // -1 cannot be mistaken for a wait, since even the shortest burst accepted above gives 1
        // ms.
        QCOMPARE(NxtGenerator::burstWaitMs(hz, pulses, &why), qint64(-1));
        QVERIFY(!why.isEmpty());
        // a frequency below 1 Hz is not sent on its own either
        QCOMPARE(NxtGenerator::isSendableFrequency(hz), hz >= 1);
    }

    void commands_truncateTowardZero_data()
    {
        QTest::addColumn<double>("value");
        // The texts are wrapped in QByteArray because a bare literal would be stored as a QString
        // and not match the column.
        QTest::addColumn<QByteArray>("frequency");
        QTest::addColumn<QByteArray>("burst");
        QTest::newRow("whole") << 1000.0 << QByteArray("set PWM0FREQ=1000")
                               << QByteArray("set PWM0BURST=1000");
        QTest::newRow("fraction") << 999.6 << QByteArray("set PWM0FREQ=999")
                                  << QByteArray("set PWM0BURST=999");
        // Toward zero gives -2, where rounding down would give -3. The commands accept a negative
        // number; it is burstWaitMs() that refuses a negative frequency.
        QTest::newRow("negative fraction")
                << -2.7 << QByteArray("set PWM0FREQ=-2") << QByteArray("set PWM0BURST=-2");
        QTest::newRow("int max") << 2147483647.0 << QByteArray("set PWM0FREQ=2147483647")
                                 << QByteArray("set PWM0BURST=2147483647");
        // a hair under a whole number shows, and so goes, as that number
        QTest::newRow("a hair under 1500") << 1499.9999999999998 << QByteArray("set PWM0FREQ=1500")
                                           << QByteArray("set PWM0BURST=1500");
        QTest::newRow("a hair under 32000")
                << 31999.999999999996 << QByteArray("set PWM0FREQ=32000")
                << QByteArray("set PWM0BURST=32000");
        QTest::newRow("a hair under 1") << 0.99999999999999994 << QByteArray("set PWM0FREQ=1")
                                        << QByteArray("set PWM0BURST=1");
    }

    void commands_truncateTowardZero()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, frequency);
        QFETCH(QByteArray, burst);
        // Both calls share this variable, so the burst command has to replace the frequency
        // command and not be appended to it.
        QByteArray command;
        QVERIFY(NxtGenerator::frequencyCommand(value, &command));
        QCOMPARE(command, frequency);
        QVERIFY(NxtGenerator::burstCommand(value, &command));
        QCOMPARE(command, burst);
    }

    void commands_refuseWhatNoIntHolds_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("past int") << 2147483648.0;
        // Plain truncation would give 2147483647, which fits. The value shows as 2147483648,
        // though, so the range has to be checked after rounding to what is shown.
        QTest::newRow("shown as past int") << 2147483647.9999998;
        QTest::newRow("huge") << 1e300;
    }

    void commands_refuseWhatNoIntHolds()
    {
        QFETCH(double, value);
        // A refusal must leave the caller's text alone; the marker has to survive both calls.
        QByteArray command("untouched");
        QVERIFY(!NxtGenerator::frequencyCommand(value, &command));
        QVERIFY(!NxtGenerator::burstCommand(value, &command));
        QCOMPARE(command, QByteArray("untouched"));
    }

    // Whole strings are compared, so a change to the prefix, the folder or a file name shows up
    // here; no image is loaded.
    void signalPictures_nameTheBoardImages()
    {
        QCOMPARE(SignalPicture::low(),
                 QStringLiteral("image: url(:/board/images/img_signal_low.png)"));
        QCOMPARE(SignalPicture::high(),
                 QStringLiteral("image: url(:/board/images/img_signal_high.png)"));
        QCOMPARE(SignalPicture::pwm(),
                 QStringLiteral("image: url(:/board/images/img_signal_pwm.png)"));
        QCOMPARE(SignalPicture::external(),
                 QStringLiteral("image: url(:/board/images/img_signal_ext.png)"));
        QCOMPARE(SignalPicture::burst(),
                 QStringLiteral("image: url(:/board/images/img_signal_burst.png)"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it,
// or the program does not link.
QTEST_MAIN(TestNxtGenerator)
#include "tst_nxtgenerator.moc"
