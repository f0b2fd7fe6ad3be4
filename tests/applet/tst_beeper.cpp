// The alarm tune: parsing, playing through the tone output, interruption and clean-up.
#include "beeper.h"
#include "sleepmilliseconds.h"
#include "tonerecorder.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

using Notes = QList<QPair<int, int>>;
// Lets the list be the type of a test data column. The alias is needed because the macro would
// take the comma inside QPair<int, int> as the start of another argument.
Q_DECLARE_METATYPE(Notes)

class TestBeeper : public QObject
{
    Q_OBJECT

private slots:
    void parseTune_data();
    void parseTune();
    void play_soundsEveryNoteAndDeletesItself();
    void play_malformedTuneCreatesNothing();
    void stopAll_cutsARunningToneShort();
    void tone_waitsForTheNoteUnlessStopped();
    void sleepMilliseconds_blocksAtLeastThatLong();
};

void TestBeeper::parseTune_data()
{
    QTest::addColumn<QString>("tune");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Notes>("notes");

    QTest::newRow("alarm") << "1000:100;1200:200;2000:100" << true
                           << Notes {{1000, 100}, {1200, 200}, {2000, 100}};
    QTest::newRow("one note") << "440:50" << true << Notes {{440, 50}};
    QTest::newRow("trailing semicolon") << "1000:100;" << false << Notes();
    QTest::newRow("empty") << "" << false << Notes();
    QTest::newRow("three pieces") << "1000:100:5" << false << Notes();
    QTest::newRow("no colon") << "1000" << false << Notes();
    // A frequency that is no number is read as 0 and the tune stays valid, whereas a last duration
    // that is no number, as in the row after this, rejects the whole tune.
    QTest::newRow("first frequency no number")
            << "x:100;1200:200" << true << Notes {{0, 100}, {1200, 200}};
    QTest::newRow("last duration no number") << "1000:100;1200:y" << false << Notes();
}

void TestBeeper::parseTune()
{
    QFETCH(QString, tune);
    QFETCH(bool, valid);
    QFETCH(Notes, notes);

    Notes parsed;
    QCOMPARE(Beeper::parseTune(tune, &parsed), valid);
    // After a failure the content of the list is left open, so it is compared for valid tunes
    // only.
    if (valid)
        QCOMPARE(parsed, notes);
}

void TestBeeper::play_soundsEveryNoteAndDeletesItself()
{
    ToneRecorder recorder;
    // The beeper deletes itself after the last note, so only a QPointer can be held on to it.
    // QTRY_VERIFY keeps the event loop running until that has happened.
    QPointer<Beeper> beeper = Beeper::play(QStringLiteral("1000:100;1200:200;2000:100"));
    QVERIFY(beeper);
    QTRY_VERIFY(beeper.isNull());
    QCOMPARE(recorder.notes(), (Notes {{1000, 100}, {1200, 200}, {2000, 100}}));
    QCOMPARE(Beeper::count(), 0);
}

void TestBeeper::play_malformedTuneCreatesNothing()
{
    ToneRecorder recorder;
    QCOMPARE(Beeper::play(QStringLiteral("1000:100;")), nullptr);
    QCOMPARE(Beeper::count(), 0);
    // Gives a note started by mistake 20 ms to reach the recorder.
    QTest::qWait(20);
    QVERIFY(recorder.notes().isEmpty());
}

// What shutdown does with a tune still sounding: the note ends early and the thread is joined.
void TestBeeper::stopAll_cutsARunningToneShort()
{
    ToneRecorder recorder;
    recorder.holdMs = 60000;
    QPointer<Beeper> beeper = Beeper::play(QStringLiteral("1000:60000;1200:60000"));
    QVERIFY(beeper);
    // Stopping makes sense only once the first note is sounding, so wait for the recorder to see
    // it.
    QTRY_COMPARE(recorder.notes().size(), 1);

    QElapsedTimer timer;
    timer.start();
    Beeper::stopAll();
    // Half of the note's 60000 ms: a note played to its end can't pass, while a slow machine still
    // has ample room.
    QVERIFY(timer.elapsed() < 30000);
    // Checked without running the event loop again, so stopAll() must have deleted the beeper
    // before it returned.
    QVERIFY(beeper.isNull());
    QCOMPARE(Beeper::count(), 0);
    QCOMPARE(recorder.interrupted.load(), 1);
    QCOMPARE(recorder.notes().size(), 1); // the second note never started
}

void TestBeeper::tone_waitsForTheNoteUnlessStopped()
{
    ToneStop running;
    QElapsedTimer timer;
    timer.start();
    tone(0, 30, running); // 0 Hz sounds nothing but takes its time
    // The limit is 5 ms below the 30 ms asked for, to allow for timer granularity.
    QVERIFY(timer.elapsed() >= 25);

    ToneStop stopped;
    // Stopped before the tone begins: tone() has to notice a stop that is already set and not wait
    // out the 60 seconds.
    stopped.stop();
    timer.restart();
    tone(1000, 60000, stopped);
    QVERIFY(timer.elapsed() < 30000);
}

void TestBeeper::sleepMilliseconds_blocksAtLeastThatLong()
{
    QElapsedTimer timer;
    timer.start();
    sleepMilliseconds(30);
    QVERIFY(timer.elapsed() >= 25);
    sleepMilliseconds(-5); // returns at once
}

QTEST_MAIN(TestBeeper)
#include "tst_beeper.moc"
