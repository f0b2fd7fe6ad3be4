// Covers SerialPort on a pseudo-terminal: opening, exclusive use, reads, writes and port listing.
#include "boardemulator.h"
#include "serialport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <sys/ioctl.h>

// Runs SerialPort against a BoardEmulator, which plays the device at the other end of a
// pseudo-terminal. Qt Test calls init before and cleanup after each test and each data row, so
// every run gets a fresh board and device path. The tests open that path, exchange commands and
// raw bytes with the board, and check what a second opener or a port listing sees meanwhile. Loops
// that wait for data have a deadline, so a lost byte fails the test instead of hanging it.
class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void open_emptyNameFails();
    void open_missingDeviceFails();
    void open_alreadyOpenKeepsPortAndName();
    void setPortName_onlyWhileClosed();
    void open_portHeldByAnotherIsRefused();
    void open_freedPortOpensAgain();
    void write_reachesBoard();
    void read_returnsWhatArrivedWithinTimeout();
    void read_onClosedPortFails();
    void readAvailable_splitsLargeInputIntoChunks();
    void open_data();
    void open();
    void enumerate_listsFreeExtraPortsOnly();

private:
    BoardEmulator *m_board = nullptr;
};

void TestSerialPort::init()
{
    m_board = new BoardEmulator;
    QVERIFY(m_board->start());
}

void TestSerialPort::cleanup()
{
    delete m_board;
    m_board = nullptr;
    // Done here and not at the end of the listing test, because a failed check returns from a test
    // at once and the variable would leak into later ones.
    qunsetenv("MAROVIK_EXTRA_PORTS");
}

void TestSerialPort::open_emptyNameFails()
{
    SerialPort port;
    QVERIFY(!port.open(QString(), 115200));
    QVERIFY(!port.isOpen());
    QCOMPARE(port.handle(), -1);
}

void TestSerialPort::open_missingDeviceFails()
{
    SerialPort port;
    QVERIFY(!port.open(QStringLiteral("/dev/no-such-port-here"), 115200));
    QVERIFY(!port.isOpen());
}

void TestSerialPort::open_alreadyOpenKeepsPortAndName()
{
    SerialPort port;
    QVERIFY(port.open(m_board->devicePath(), 115200));
    const int fd = port.handle();
    // Opening an open port reports success but ignores both arguments: the descriptor and the name
    // stay those of the first call. To switch devices a caller must close first.
    QVERIFY(port.open(QStringLiteral("/dev/other"), 9600));
    QCOMPARE(port.handle(), fd);
    QCOMPARE(port.portName(), m_board->devicePath());
}

void TestSerialPort::setPortName_onlyWhileClosed()
{
    SerialPort port(QStringLiteral("/dev/first"));
    port.setPortName(m_board->devicePath());
    QCOMPARE(port.portName(), m_board->devicePath());
    // An empty name means the one already stored, so this opens the board's port. It fails only
    // when no name was ever set, as in open_emptyNameFails.
    QVERIFY(port.open(QString(), 115200));
    port.setPortName(QStringLiteral("/dev/second"));
    QCOMPARE(port.portName(), m_board->devicePath());
    QVERIFY(port.close());
    QVERIFY(!port.isOpen());
    port.setPortName(QStringLiteral("/dev/second"));
    QCOMPARE(port.portName(), QStringLiteral("/dev/second"));
}

void TestSerialPort::open_portHeldByAnotherIsRefused()
{
    SerialPort holder;
    QVERIFY(holder.open(m_board->devicePath(), 115200));
    SerialPort other;
    QVERIFY(!other.open(m_board->devicePath(), 115200));
    QVERIFY(!other.isOpen());
    // the refused attempt (and a listing) leaves the holder's exclusive mode in place
    QStringList ports;
    SerialPort::enumerate(ports);
    int exclusive = 0;
    // The exclusive flag belongs to the terminal, not to one descriptor, so another opener that
    // cleared it would clear it for the holder too. Reading it through the holder's descriptor
    // shows that it is still set.
    QCOMPARE(ioctl(holder.handle(), TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 1);
}

void TestSerialPort::open_freedPortOpensAgain()
{
    {
        // The inner block ends the holder's life, and its destructor must release the port before
        // the second open; there is no explicit close.
        SerialPort holder;
        QVERIFY(holder.open(m_board->devicePath(), 115200));
    }
    SerialPort other;
    QVERIFY(other.open(m_board->devicePath(), 115200));
}

void TestSerialPort::write_reachesBoard()
{
    SerialPort port;
    QVERIFY(port.open(m_board->devicePath(), 115200));
    QCOMPARE(port.write("set X=1\n"), 8);
    QVERIFY(m_board->waitForCommand("set X=1", 2000));
    // Polls for up to two seconds while events are handled, so the value need not be set the
    // moment the command has been seen.
    QTRY_COMPARE_WITH_TIMEOUT(m_board->value("X"), QByteArray("1"), 2000);
}

void TestSerialPort::read_returnsWhatArrivedWithinTimeout()
{
    SerialPort port;
    QVERIFY(port.open(m_board->devicePath(), 115200));
    QByteArray data("stale");
    // Nothing has been sent yet, so the read gives 0, not the -1 of a closed port, and the old
    // contents of data are cleared.
    QCOMPARE(port.read(data, 16), 0);
    QVERIFY(data.isEmpty());

    // the answer goes out with the line end the board uses, with nothing translated
    m_board->setLineEnding("\r\n");
    m_board->setValue("X", "0");
    QCOMPARE(port.write("get X\n"), 6);
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Each read asks for one byte and may return none, so the five bytes of "X=0\r\n" take at
    // least five passes. The two-second limit ends the loop if the answer never completes.
    while (!got.endsWith("\r\n") && timer.elapsed() < 2000) {
        QByteArray chunk;
        QVERIFY(port.read(chunk, 1) >= 0);
        QVERIFY(chunk.size() <= 1);
        got += chunk;
    }
    QCOMPARE(got, QByteArray("X=0\r\n"));
}

void TestSerialPort::read_onClosedPortFails()
{
    SerialPort port;
    QByteArray data("x");
    // On a closed port read reports -1 and still empties data, whereas write and bytesAvailable
    // just give 0.
    QCOMPARE(port.read(data, 10), -1);
    QVERIFY(data.isEmpty());
    QCOMPARE(port.write("abc"), 0);
    QCOMPARE(port.bytesAvailable(), 0);
}

void TestSerialPort::readAvailable_splitsLargeInputIntoChunks()
{
    SerialPort port;
    QVERIFY(port.open(m_board->devicePath(), 115200));
    QByteArray sent;
    // The letters repeat every 26 bytes, so a chunk that is lost or out of place changes the text
    // or its length.
    for (int i = 0; i < 6000; ++i)
        sent += char('A' + i % 26);
    m_board->sendRaw(sent);

    QByteArray got;
    QList<int> sizes;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < sent.size() && timer.elapsed() < 5000) {
        if (port.bytesAvailable() == 0) {
            // Waits in the event loop rather than blocking, then asks again how much has arrived.
            QTest::qWait(5);
            continue;
        }
        QByteArray chunk;
        const int n = port.readAvailable(chunk);
        QCOMPARE(n, int(chunk.size()));
        QVERIFY(n <= SerialPort::ReadChunk);
        sizes << n;
        got += chunk;
    }
    QCOMPARE(got, sent);
    // Chunks may be smaller than ReadChunk depending on how the bytes arrive, so only a lower
    // bound on their number is checked.
    QVERIFY2(sizes.size() >= 2, "6000 bytes can't come in one read");
}

void TestSerialPort::open_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("115200") << 115200;
    QTest::newRow("2304000, no standard constant") << 2304000;
    QTest::newRow("9600") << 9600;
}

void TestSerialPort::open()
{
    QFETCH(int, baud);
    SerialPort port;
    QVERIFY(port.open(m_board->devicePath(), baud));
    QVERIFY(port.isOpen());
    port.setRts(true); // no modem lines on a pseudo-terminal: harmless
    port.setRts(false);
    QVERIFY(port.flush());
}

void TestSerialPort::enumerate_listsFreeExtraPortsOnly()
{
    BoardEmulator second;
    QVERIFY(second.start());
    // The paths are separated by colons. The missing device stands in the middle, so the second
    // board is found only if the listing carries on past an entry it can't use.
    qputenv("MAROVIK_EXTRA_PORTS",
            (m_board->devicePath() + ":/dev/no-such-port-here:" + second.devicePath())
                    .toLocal8Bit());

    // The list starts with an entry to show that enumerate replaces the contents instead of adding
    // to them. The checks look for single paths, not an exact list, so other ports on the machine
    // do no harm.
    QStringList ports {QStringLiteral("old entry")};
    int n = SerialPort::enumerate(ports);
    QCOMPARE(n, int(ports.size()));
    QVERIFY(!ports.contains(QStringLiteral("old entry")));
    QVERIFY(ports.contains(m_board->devicePath()));
    QVERIFY(ports.contains(second.devicePath()));
    QVERIFY(!ports.contains(QStringLiteral("/dev/no-such-port-here")));

    SerialPort holder;
    QVERIFY(holder.open(second.devicePath(), 115200));
    // Now that the second board's port is held it must drop out of the list, while the first,
    // still free, stays in.
    n = SerialPort::enumerate(ports);
    QVERIFY(ports.contains(m_board->devicePath()));
    QVERIFY(!ports.contains(second.devicePath()));
    // listing must not disturb the holder
    QVERIFY(holder.isOpen());
    QCOMPARE(holder.write("get Y\n"), 6);
    QVERIFY(second.waitForCommand("get Y", 2000));
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
