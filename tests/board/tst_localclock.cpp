// Covers the local time of day that the traffic lines and the log file are stamped with.
#include "localclock.h"

#include <QTime>
#include <QtTest>

// Checks LocalClock against Qt's own QTime, both in how a millisecond of the day is written as
// text and in which millisecond it is now. The text test is table-driven: Qt Test runs it once per
// row of its _data slot. The clock test needs no fixed value, since it brackets the reading
// between two readings of Qt's clock.
class TestLocalClock : public QObject
{
    Q_OBJECT

private slots:
    void timeText_givesBothForms_data();
    void timeText_givesBothForms();
    void msecsOfDay_agreesWithTheLocalTime();
};

void TestLocalClock::timeText_givesBothForms_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("milliseconds");
    QTest::newRow("midnight") << 0 << "00:00:00"
                              << "00:00:00.000";
    // 14 h, 3 min and 7 s make 50587 s, so the input is 50587045 ms; the 45 left over must be
    // padded to "045".
    QTest::newRow("afternoon") << (14 * 3600 + 3 * 60 + 7) * 1000 + 45 << "14:03:07"
                               << "14:03:07.045";
    // 86399999 is 24 * 3600 * 1000 - 1, the last value before the day wraps to 0.
    QTest::newRow("last millisecond") << 86399999 << "23:59:59"
                                      << "23:59:59.999";
}

void TestLocalClock::timeText_givesBothForms()
{
    QFETCH(int, ms);
    QFETCH(QString, seconds);
    QFETCH(QString, milliseconds);
    QCOMPARE(LocalClock::timeText(ms, false), seconds);
    QCOMPARE(LocalClock::timeText(ms, true), milliseconds);
    // the forms Qt itself gives the same time
    QCOMPARE(QTime::fromMSecsSinceStartOfDay(ms).toString("hh:mm:ss.zzz"), milliseconds);
}

void TestLocalClock::msecsOfDay_agreesWithTheLocalTime()
{
    // A wrap to 0 between the two outer readings makes the range meaningless, so that pass is
    // dropped, up to three times.
    for (int i = 0; i < 3; ++i) {
        const int before = QTime::currentTime().msecsSinceStartOfDay();
        const int ours = LocalClock::msecsOfDay();
        const int after = QTime::currentTime().msecsSinceStartOfDay();
        // a read that straddles midnight is tried again
        if (after < before)
            continue;
        QVERIFY2(ours >= before && ours <= after,
                 qPrintable(
                         QStringLiteral("%1 not within %2..%3").arg(ours).arg(before).arg(after)));
        return;
    }
    QFAIL("the clock kept passing midnight");
}

QTEST_GUILESS_MAIN(TestLocalClock)
#include "tst_localclock.moc"
