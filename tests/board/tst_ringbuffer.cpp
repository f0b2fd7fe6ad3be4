// Covers RingBuffer: bounded writes, wrap-around, line and frame extraction.
#include "ringbuffer.h"

#include <QtTest>

// Drives RingBuffer through small rings whose capacities are picked so that the storage fills up
// or wraps within a few calls. Bytes go in by write, append or writeSome and come out by count, by
// line or by frame. What is still held afterwards is checked as well, because an extraction that
// finds nothing must leave the bytes in place. Each test builds its own ring, so the tests share
// no state and can run in any order.
class TestRingBuffer : public QObject
{
    Q_OBJECT

private slots:
    void write_fullRingTakesOnlyRoom();
    void writeRead_acrossStorageEndKeepsOrder();
    void append_dropsWhatDoesNotFit();
    void takeLine_data();
    void takeLine();
    void takeLine_withoutTerminatorLeavesBytes();
    void takeLine_acrossStorageEnd();
    void takeFrame_data();
    void takeFrame();
    void takeFrame_ignoresStaleByteBeforeOldest();
    void take_boundedByCount();
    void someVariants_zeroLengthDoNothing();
};

void TestRingBuffer::write_fullRingTakesOnlyRoom()
{
    RingBuffer ring(30);
    QCOMPARE(ring.write("01234567890123456789", 20), 20);
    // With 20 of 30 bytes used there is room for 10, so "a" to "j" go in and the return value
    // tells the caller that the rest did not.
    QCOMPARE(ring.write("abcdefghijklmnopqrst", 20), 10);
    QCOMPARE(ring.count(), 30);
    QCOMPARE(ring.write("x", 1), 0);
    QCOMPARE(ring.takeAll(), QByteArray("01234567890123456789abcdefghij"));
    QCOMPARE(ring.count(), 0);
}

void TestRingBuffer::writeRead_acrossStorageEndKeepsOrder()
{
    RingBuffer ring(8);
    char out[8];
    QCOMPARE(ring.write("abcdef", 6), 6);
    QCOMPARE(ring.read(out, 4), 4);
    QCOMPARE(QByteArray(out, 4), QByteArray("abcd"));
    // write position 6: two bytes to the end, four after wrapping to 0
    QCOMPARE(ring.write("ghijkl", 6), 6);
    // Two bytes were left after the read, so the six new ones fill the ring exactly; full must not
    // be mistaken for empty.
    QCOMPARE(ring.count(), 8);
    QCOMPARE(ring.read(out, 8), 8);
    QCOMPARE(QByteArray(out, 8), QByteArray("efghijkl"));
    // many passes around the storage
    QByteArray expected;
    QByteArray got;
    for (int i = 0; i < 100; ++i) {
        // Gives a varied but repeatable three-digit chunk: 000, 919, 838 and so on. Bytes lost or
        // swapped at a wrap then show up in the final comparison.
        const QByteArray chunk = QByteArray::number(i * 7919 % 1000).rightJustified(3, '0');
        expected += chunk;
        QCOMPARE(ring.write(chunk.constData(), 3), 3);
        // Three bytes go in on each pass, and two or four come out by turns, so the count after
        // each pass goes 1, 0, 1, 0. It never exceeds 4 of 8, which is why the write above can
        // insist on all three bytes, while 300 bytes pass through in total.
        got += ring.take(i % 2 ? 4 : 2);
    }
    got += ring.takeAll();
    QCOMPARE(got, expected);
}

void TestRingBuffer::append_dropsWhatDoesNotFit()
{
    RingBuffer ring(5);
    ring.append(QByteArray());
    QCOMPARE(ring.count(), 0);
    ring.append("abc");
    // Three of five bytes are used, so only "de" fits; "fg" is dropped and the bytes already held
    // are not overwritten.
    ring.append("defg");
    QCOMPARE(ring.takeAll(), QByteArray("abcde"));
}

void TestRingBuffer::takeLine_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("lf") << QByteArray("A=1\nB=2\n") << QList<QByteArray> {"A=1\n", "B=2\n"}
                        << QByteArray();
    // Either character ends a line by itself and stays in the returned bytes. A CR LF pair
    // therefore yields "OK\r" and then a line holding just "\n", which callers have to expect.
    QTest::newRow("cr then lf alone")
            << QByteArray("OK\r\n") << QList<QByteArray> {"OK\r", "\n"} << QByteArray();
    QTest::newRow("cr") << QByteArray("a\rb\r") << QList<QByteArray> {"a\r", "b\r"} << QByteArray();
    QTest::newRow("partial last line")
            << QByteArray("one\ntw") << QList<QByteArray> {"one\n"} << QByteArray("tw");
}

void TestRingBuffer::takeLine()
{
    QFETCH(QByteArray, held);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, left);

    RingBuffer ring(64);
    ring.append(held);
    for (const QByteArray &line : lines) {
        bool found = false;
        QCOMPARE(ring.takeLine(&found), line);
        QVERIFY(found);
    }
    // Starts out true so that the check below proves takeLine sets the flag to false, rather than
    // leaving it untouched.
    bool found = true;
    QCOMPARE(ring.takeLine(&found), QByteArray());
    QVERIFY(!found);
    QCOMPARE(ring.takeAll(), left);
}

void TestRingBuffer::takeLine_withoutTerminatorLeavesBytes()
{
    RingBuffer ring(16);
    ring.append("abc");
    // The found flag is optional: a null pointer is accepted, and the unfinished line stays held
    // for a later call.
    QCOMPARE(ring.takeLine(nullptr), QByteArray());
    QCOMPARE(ring.count(), 3);
}

void TestRingBuffer::takeLine_acrossStorageEnd()
{
    RingBuffer ring(8);
    ring.append("xxxxxx");
    // Putting six bytes in and taking them out moves the start to index 6 of 8. "ge" then lies at
    // the end of the storage and "t\nab" at its beginning, so both the search and the copy have to
    // wrap.
    ring.take(6);
    ring.append("get\nab");
    bool found = false;
    QCOMPARE(ring.takeLine(&found), QByteArray("get\n"));
    QVERIFY(found);
    QCOMPARE(ring.takeAll(), QByteArray("ab"));
}

void TestRingBuffer::takeFrame_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("frame then rest") << QByteArray("\x01\x10\x0c\x02", 4)
                                     << QByteArray("\x01\x10\x0c", 3) << QByteArray("\x02", 1);
    // 0x0c ends a frame only directly after 0x10; without that pair nothing is taken and all three
    // bytes remain.
    QTest::newRow("0x0c without 0x10")
            << QByteArray("\x01\x0c\x02", 3) << QByteArray() << QByteArray("\x01\x0c\x02", 3);
    // The first 0x0c has no 0x10 before it, so the search goes on to the one at offset 2. The
    // frame runs from the oldest byte, so the early 0x0c is part of it.
    QTest::newRow("second end marker")
            << QByteArray("\x0c\x10\x0c", 3) << QByteArray("\x0c\x10\x0c", 3) << QByteArray();
}

void TestRingBuffer::takeFrame()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, left);

    RingBuffer ring(16);
    ring.append(held);
    bool found = false;
    QCOMPARE(ring.takeFrame(&found), frame);
    // An empty frame column stands for "no frame", so one column gives both the expected bytes and
    // the expected flag.
    QCOMPARE(found, !frame.isEmpty());
    QCOMPARE(ring.takeAll(), left);
}

void TestRingBuffer::takeFrame_ignoresStaleByteBeforeOldest()
{
    // The storage's last byte is 0x10 but already read: a 0x0C at index 0 ends no frame.
    RingBuffer ring(4);
    ring.append(QByteArray("\x01\x02\x03\x10", 4));
    ring.take(4);
    // After four bytes in and out of a ring of four, this write starts at index 0 again. A search
    // that looked one place back from there would wrap to index 3, find the old 0x10 and report a
    // frame that was never sent.
    ring.append(QByteArray("\x0c\x05", 2));
    bool found = true;
    QCOMPARE(ring.takeFrame(&found), QByteArray());
    QVERIFY(!found);
    QCOMPARE(ring.count(), 2);
}

void TestRingBuffer::take_boundedByCount()
{
    RingBuffer ring(10);
    ring.append("abc");
    // Asking for more than is held gives just the three bytes there are, and an empty ring gives
    // an empty array.
    QCOMPARE(ring.take(10), QByteArray("abc"));
    QCOMPARE(ring.take(1), QByteArray());
    ring.append("x");
    ring.clear();
    QCOMPARE(ring.count(), 0);
    QCOMPARE(ring.capacity(), 10);
}

void TestRingBuffer::someVariants_zeroLengthDoNothing()
{
    RingBuffer ring(4);
    char out[4];
    QCOMPARE(ring.writeSome("ab", 0), 0);
    QCOMPARE(ring.writeSome("ab", 2), 2);
    QCOMPARE(ring.readSome(out, 0), 0);
    // The return value is the number of bytes really copied, 2 of the 4 asked for. The rest of out
    // is never set, so the comparison below covers two bytes only.
    QCOMPARE(ring.readSome(out, 4), 2);
    QCOMPARE(QByteArray(out, 2), QByteArray("ab"));
}

QTEST_GUILESS_MAIN(TestRingBuffer)
#include "tst_ringbuffer.moc"
