// Covers ControlBoard's connection life against the board emulator: connect and probe, idle probe,
// automatic reconnection, baud-rate change, reset, port scan, streams and shutdown.
#include "boardemulator.h"
#include "boardhost.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "linkchecks.h"
#include "logtype.h"
#include "scriptedprompter.h"
#include "serialport.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>

namespace {

// The ASCII control codes looked for in the emulator's record: ENQ within a reset's probing, NAK
// at the end of a stream and CAN at the start of a reset.
constexpr char Enq = 0x05;
constexpr char Nak = 0x15;
constexpr char Can = 0x18;
using LinkChecks::logged;
using LinkChecks::portIsFree;
using LinkChecks::texts;
// Only ends a wait for something that should come; a loaded machine may take seconds.
constexpr int LongWaitMs = 10000;

} // namespace

// Passes the link's signals on to the test thread: the worker emits some of them, and a spy on the
// link itself would record them on the worker thread while the test reads it.
class SignalRelay : public QObject
{
    Q_OBJECT
signals:
    // The parameters match the ControlBoard signals that init() connects here. What the GUI thread
    // emits arrives at once, while what the worker emits is queued and needs a turn of the event
    // loop, so tests poll for such signals with the QTRY macros.
    void log(int type, QString text);
    void connected();
    void disconnected();
    void stream(bool on);
};

// Receives the bytes of a stream.
class StreamSink : public QObject
{
    Q_OBJECT
public:
    // Holds the pieces in order of arrival. The stream test compares the whole, so it doesn't
    // matter into how many pieces the link cuts the bytes.
    QByteArray data;
public slots:
    void slot_capturedData(QByteArray bytes) { data += bytes; }
};

// Qt Test runs init() before and cleanup() after each test function and each data row, so a test
// starts with its own board, emulator, host, prompter and relay, and can leave the link in
// whatever state it ended in.
class TestControlBoardConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connect_succeedsAndIdentifies();
    // Qt Test pairs a slot ending in _data with the slot of the same name without it, and runs the
    // latter once for each row. Renaming one of the two without the other breaks the pair.
    void connect_fails_data();
    void connect_fails();
    void connect_inputLeftFromBefore_isDropped_data();
    void connect_inputLeftFromBefore_isDropped();
    void connect_answerAfterRetriesSucceeds();
    void connect_otherPortWhileOneIsOpen_talksToTheNamedPort();
    void disconnect_byUserAtFastRateReturnsBoardTo115200();
    void disconnect_whileNotConnectedOnlySignals();
    void setBaudRate_whileDisconnectedOnlyStores();
    void setBaudRate_failedReopen_idleProbeReconnects();
    void idleProbe_keepsQuietLinkConnected();
    void silentBoard_reconnectsWhenItAnswersAgain();
    void silentBoard_disconnectsDueToErrors();
    void userDisconnect_duringReconnectionEndsIt();
    void destructor_duringReconnectionEndsCleanly();
    void resetBoard_sendsCansThenEnqUntilAck();
    void resetBoard_withoutPortReturnsAtOnce();
    void resetBoard_whileACommandWaitsForItsReply_isRefused();
    void scanPorts_keepsAnsweringCandidates();
    void scanPorts_whileConnectedDoesNothing();
    void listPorts_endsWithMockupAndScript();
    void stream_runsAndEndsWithNaks();

private:
    // These five objects are made in init() and deleted in cleanup(). The board goes first, so
    // that its shutdown still finds the emulator, relay, prompter and host alive.
    BoardEmulator *m_emulator = nullptr;
    ControlBoard *m_board = nullptr;
    SignalRelay *m_relay = nullptr;
    FakeBoardHost *m_host = nullptr;
    ScriptedPrompter *m_prompter = nullptr;
    // Transactions, the identification and signal_connected belong to the GUI thread.
    std::atomic<int> m_offGuiThread {0};
};

// Builds the fixture with the board still disconnected; a test connects it itself, after setting
// the timing and emulator behaviour it needs.
void TestControlBoardConnection::init()
{
    // The host and the prompter exist before the board is built and outlive it, so the board can
    // report errors and ask questions at any point of its life.
    m_host = new FakeBoardHost;
    m_prompter = new ScriptedPrompter;
    m_emulator = new BoardEmulator;
    QVERIFY(m_emulator->start());
    // With this value "get A" is answered by "A=1\n", the reply that later tests compare with.
    // Tests that must tell two answers apart set "2" instead.
    m_emulator->setValue("A", "1");
    m_board = new ControlBoard;
    // the emulator answers every command here; a loaded machine must not make a slow answer
    // (the identification's included) a time-out that counts as an error
    m_board->setTimeout(LongWaitMs);
    // Created here, the relay belongs to the test thread. The default connection type below then
    // queues whatever the worker emits instead of running it on the worker.
    m_relay = new SignalRelay;
    connect(m_board, &ControlBoard::signal_log, m_relay, &SignalRelay::log);
    connect(m_board, &ControlBoard::signal_connected, m_relay, &SignalRelay::connected);
    connect(m_board, &ControlBoard::signal_disconnected, m_relay, &SignalRelay::disconnected);
    connect(m_board, &ControlBoard::signal_stream, m_relay, &SignalRelay::stream);
    // The same test object serves all the tests, so the count has to start again from zero here.
    m_offGuiThread = 0;
    // Counts calls made off the GUI thread. The count is atomic because such a call would come
    // from another thread, and it is only checked in cleanup(), since a failed check belongs on
    // the test thread.
    const auto onGuiThread = [this] {
        if (QThread::currentThread() != qApp->thread())
            ++m_offGuiThread;
    };
    // The direct connection is what makes the check work: the lambda runs on whichever thread
    // emits. With the default type it would be queued to this object's thread, and a signal from
    // the worker would look correct.
    connect(m_board, &ControlBoard::signal_connected, this, onGuiThread, Qt::DirectConnection);
    connect(
            m_board, &ControlBoard::signal_log, this,
            [onGuiThread](int type, const QString &) {
                // Log lines of other types are left out of the count, because the worker may emit
                // those itself.
                if (type == LogType::Tx || type == LogType::Rx || type == LogType::Firmware)
                    onGuiThread();
            },
            Qt::DirectConnection);
}

void TestControlBoardConnection::cleanup()
{
    // Deleted before the count is read, so that signals emitted during the board's shutdown are
    // checked too. A test that already deleted the board has set the pointer to null, which makes
    // this a no-op.
    delete m_board;
    m_board = nullptr;
    QCOMPARE(m_offGuiThread.load(), 0);
    delete m_relay;
    m_relay = nullptr;
    delete m_emulator;
    m_emulator = nullptr;
    delete m_prompter;
    m_prompter = nullptr;
    delete m_host;
    m_host = nullptr;
    // The environment belongs to the whole process. Clearing the variable here rather than in the
    // test that sets it keeps it from the next tests even when that test stops at a failed check.
    qunsetenv("MAROVIK_EXTRA_PORTS");
}

void TestControlBoardConnection::connect_succeedsAndIdentifies()
{
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy connected(m_relay, &SignalRelay::connected);
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QVERIFY(m_board->isConnected());
    QCOMPARE(m_board->portName(), m_emulator->devicePath());
    QCOMPARE(m_board->linkMode(), ControlBoard::LinkSerial);
    // delivered at once on the calling thread
    QCOMPARE(connected.count(), 1);
    QVERIFY(m_emulator->enqCount() >= 1);
    // The count is exact: the identification query goes out twice in one connection, so a change
    // to how often it is sent shows up here.
    QCOMPARE(m_emulator->commands().count("*IDN?"), 2);
    QVERIFY(texts(log).last().endsWith(QStringLiteral("Connected to ") + m_emulator->devicePath() +
                                       QStringLiteral("</font>")));
    // The port has to be held while connected; the tests that check for a free port after a
    // disconnect rely on this difference.
    QVERIFY(!portIsFree(m_emulator->devicePath()));
    QVERIFY(m_board->transfer("get A"));
}

void TestControlBoardConnection::connect_fails_data()
{
    QTest::addColumn<QString>("failure");
    // the one line the log gives for the failed connection, empty where nothing is logged
    QTest::addColumn<QString>("reason");
    // a port that opens with no board answering on it, as one end of a pair with nothing at the
    // other
    QTest::newRow("no ACK") << QStringLiteral("silent") << QStringLiteral("No board answered on");
    QTest::newRow("missing device") << QStringLiteral("missing")
                                    << QStringLiteral("no such device (No such file or directory)");
    QTest::newRow("empty name") << QStringLiteral("empty") << QString();
    QTest::newRow("port held elsewhere")
            << QStringLiteral("held") << QStringLiteral("in use by another program");
}

// The row's name for the failure selects the setup, and the checks after it are shared by all
// rows. The last branch takes whatever is left, now "held", so a new kind of failure needs its own
// branch before it.
void TestControlBoardConnection::connect_fails()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    QString path = m_emulator->devicePath();
    // Declared at function level so that the port stays held until the test returns, through the
    // whole connection attempt.
    SerialPort holder;
    if (failure == QLatin1String("silent"))
        m_emulator->setEnqMode(BoardEmulator::EnqMode::Silent);
    else if (failure == QLatin1String("missing"))
        path = QStringLiteral("/dev/no-such-port-here");
    else if (failure == QLatin1String("empty"))
        path.clear();
    else
        QVERIFY(holder.open(path, 115200));

    // The spies start after the setup, so the counts below cover the connection attempt alone.
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy connected(m_relay, &SignalRelay::connected);
    QVERIFY(!m_board->connectBoard(path, true));
    QVERIFY(!m_board->isConnected());
    QCOMPARE(connected.count(), 0);
    if (reason.isEmpty()) {
        QCOMPARE(log.count(), 0);
    } else {
        // the user sees why, not only that it failed
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.at(0).at(0).toInt(), int(LogType::Error));
        QVERIFY2(texts(log).at(0).contains(path) && texts(log).at(0).contains(reason),
                 qPrintable(texts(log).at(0)));
    }
    // A failed connection is only logged; it must not stop the user with a question as well.
    QVERIFY(m_prompter->asked.isEmpty());
    // no identification, and the port is given back
    QVERIFY(m_emulator->commands().isEmpty());
    // Only this row has a port that was opened and must be given back: in "held" the test still
    // holds it, and the other two rows name no real port. The attempt gives up after three
    // unanswered ENQs.
    if (failure == QLatin1String("silent")) {
        QCOMPARE(m_emulator->enqCount(), 3);
        VERIFY_PORT_FREE(path);
    }
    QVERIFY(!m_board->transfer("get A"));
}

void TestControlBoardConnection::connect_inputLeftFromBefore_isDropped_data()
{
    QTest::addColumn<QString>("before");
    // what the board sent while no program had the port open
    QTest::newRow("banner sent before") << QStringLiteral("banner");
    // the user disconnected while the board still owed a reply, which came after
    QTest::newRow("reply owed at disconnect") << QStringLiteral("owed");
}

// Puts old bytes on the port in one of two ways, then connects and checks that they are taken
// neither for the answer to the probe nor for the reply to the first command.
void TestControlBoardConnection::connect_inputLeftFromBefore_isDropped()
{
    QFETCH(QString, before);
    const QString path = m_emulator->devicePath();
    if (before == QLatin1String("banner")) {
        m_emulator->sendRaw("boot banner\n");
    } else {
        QVERIFY(m_board->connectBoard(path, true));
        // The reply takes 500 ms and the transfer below waits only 50 ms, so the transfer fails
        // with the reply still owed, and the disconnect comes before it.
        m_emulator->setReplyDelayMs(500);
        QVERIFY(!m_board->transfer("get A", nullptr, 50));
        m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        QVERIFY(m_emulator->waitForCommand("get A", LongWaitMs));
        m_emulator->setReplyDelayMs(0);
    }
    // Without this wait the connection could be made before the old bytes reach the port, and the
    // test would pass with nothing to drop.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator->pendingToProgram() > 0, LongWaitMs);

    QSignalSpy log(m_relay, &SignalRelay::log);
    QVERIFY(m_board->connectBoard(path, true));
    QVERIFY2(!logged(log, QStringLiteral("No board answered")), qPrintable(texts(log).join('\n')));
    // the answer is this command's, not the one left from before
    m_emulator->setValue("A", "2");
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    // In the "owed" row the old reply was made while A was 1, so an old line taken by mistake
    // would read "A=1\n" and fail here.
    QCOMPARE(reply, QByteArray("A=2\n"));
}

void TestControlBoardConnection::connect_answerAfterRetriesSucceeds()
{
    // The third ENQ is the last one the board gets: the silent row of connect_fails gives up after
    // the same number. An answer to it must still make the connection.
    m_emulator->setEnqMode(BoardEmulator::EnqMode::AckAfter, 3);
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QCOMPARE(m_emulator->enqCount(), 3);
}

void TestControlBoardConnection::connect_otherPortWhileOneIsOpen_talksToTheNamedPort()
{
    // a switch to the mock-up leaves the serial port open, as a reconnection may reopen it
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QVERIFY(m_board->connectBoard(QStringLiteral("mockup"), true));
    BoardEmulator other;
    QVERIFY(other.start());
    // The first emulator holds A=1 and this one A=2, so the reply shows which port the link really
    // talks to, whatever portName() says.
    other.setValue("A", "2");
    QVERIFY(m_board->connectBoard(other.devicePath(), true));
    QCOMPARE(m_board->portName(), other.devicePath());
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=2\n"));
    VERIFY_PORT_FREE(m_emulator->devicePath());
    // The second emulator is a local and goes when the test returns, before cleanup() deletes the
    // board, so the link lets go of its port here.
    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
}

void TestControlBoardConnection::disconnect_byUserAtFastRateReturnsBoardTo115200()
{
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QVERIFY(m_board->setBaudRate(2304000));
    QCOMPARE(m_board->baudRate(), 2304000);
    QVERIFY(m_emulator->waitForCommand("set baudrate=2304000", LongWaitMs));
    // The emulator's own rate is polled, because it may change a moment after the command has been
    // recorded.
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator->baudRate(), 2304000, LongWaitMs);
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));

    // Empties the record so that the comparison below sees only what the disconnect sends: the one
    // rate command and nothing else.
    m_emulator->clearRecord();
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy disconnected(m_relay, &SignalRelay::disconnected);
    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!m_board->isConnected());
    QVERIFY(texts(log).first().endsWith(QStringLiteral("):Disconnect by user</font>")));
    // the rate command went out before the port was closed
    QVERIFY(m_emulator->waitForCommand("set baudrate=115200", LongWaitMs));
    QCOMPARE(m_emulator->received(), QByteArray("set baudrate=115200\n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator->baudRate(), 115200, LongWaitMs);
    VERIFY_PORT_FREE(m_emulator->devicePath());
    // A disconnect asked for by the user must not be counted as an error by the host.
    QCOMPARE(m_host->errors, 0);
}

// The signal and one log line come even without a connection, so listeners may get a disconnect
// that no connect came before.
void TestControlBoardConnection::disconnect_whileNotConnectedOnlySignals()
{
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy disconnected(m_relay, &SignalRelay::disconnected);
    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(log.count(), 1);
    QVERIFY(m_emulator->received().isEmpty());
}

void TestControlBoardConnection::setBaudRate_whileDisconnectedOnlyStores()
{
    QVERIFY(m_board->setBaudRate(2304000));
    QCOMPARE(m_board->baudRate(), 2304000);
    // Gives a command sent by mistake time to reach the emulator; checked at once, the record
    // would be empty either way.
    QTest::qWait(20);
    QVERIFY(m_emulator->received().isEmpty());
}

void TestControlBoardConnection::setBaudRate_failedReopen_idleProbeReconnects()
{
    // the port is named by a link that goes away, so the port does not open again at the new
    // rate (the board itself stays, so its device is not handed to anyone else meanwhile)
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("board"));
    QVERIFY(QFile::link(m_emulator->devicePath(), port));
    m_board->setIdleProbeInterval(300);
    m_board->setReconnectTiming(20, 3);
    QVERIFY(m_board->connectBoard(port, true));
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy disconnected(m_relay, &SignalRelay::disconnected);
    // Removing the link doesn't touch the port that is already open, so the rate command still
    // gets out. Only opening the port again by this name fails.
    QVERIFY(QFile::remove(port));
    // The call still returns true here, although the port can't be opened again. The loss shows
    // only later, through the idle probe.
    QVERIFY(m_board->setBaudRate(2304000));
    QVERIFY(m_emulator->waitForCommand("set baudrate=2304000", LongWaitMs));

    // commands that go nowhere meanwhile must not keep the idle probe away
    QElapsedTimer timer;
    timer.start();
    // Each transfer gives up after 50 ms, well inside the probe interval of 300. The qWait runs
    // the event loop, which delivers queued log lines to the spy; the 20 seconds only end the loop
    // if the link never gives up.
    while (!logged(log, QStringLiteral("Disconnect due to errors")) && timer.elapsed() < 20000) {
        m_board->transfer("get A", nullptr, 50);
        QTest::qWait(20);
    }
    QVERIFY(logged(log, QStringLiteral("Auto reconnecting...")));
    QVERIFY(logged(log, QStringLiteral("Disconnect due to errors")));
    QVERIFY(!m_board->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 2, LongWaitMs);
    VERIFY_PORT_FREE(m_emulator->devicePath());
}

void TestControlBoardConnection::idleProbe_keepsQuietLinkConnected()
{
    m_board->setIdleProbeInterval(100);
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QSignalSpy disconnected(m_relay, &SignalRelay::disconnected);
    const int before = m_emulator->enqCount();
    // Two more ENQs with no command in between show that the probe repeats and doesn't stop after
    // the first answer.
    QVERIFY(m_emulator->waitForEnqCount(before + 2, LongWaitMs));
    QVERIFY(m_board->isConnected());
    QCOMPARE(disconnected.count(), 0);
    // the probe leaves nothing behind for the next transaction
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
}

void TestControlBoardConnection::silentBoard_reconnectsWhenItAnswersAgain()
{
    m_board->setIdleProbeInterval(100);
    // Leaves room for many attempts, so that the link is still trying when the board speaks again;
    // silentBoard_disconnectsDueToErrors uses small values to reach the end instead.
    m_board->setReconnectTiming(50, 200);
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy disconnected(m_relay, &SignalRelay::disconnected);
    QSignalSpy connected(m_relay, &SignalRelay::connected);

    m_emulator->setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, LongWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(logged(log, QStringLiteral("Auto reconnecting...")), LongWaitMs);
    QVERIFY(logged(log, QStringLiteral("):Reconnect</font>")));
    QVERIFY(!m_board->isConnected() || connected.count() == 0);

    const int enqs = m_emulator->enqCount();
    QVERIFY(m_emulator->waitForEnqCount(enqs + 3, LongWaitMs)); // attempts go on while silent
    // the board comes back with other firmware: the new identification warns on the GUI thread
    m_emulator->setIdentity("Quorvex,STEPPER,0x1044B,Mon Aug 26 10:00:00 2024");
    m_emulator->setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
    // The version is read from the third field of the new identity, so this shows that the
    // reconnection identified the board again and didn't keep the old result.
    QCOMPARE(m_board->firmwareVersion(), 0x1044B);
    QCOMPARE(m_prompter->asked.size(), 1);
    QCOMPARE(m_prompter->asked.at(0).kind, QStringLiteral("warning"));
    QVERIFY(m_board->isConnected());
    QVERIFY(texts(log).last().contains(QStringLiteral("Connected to ") + m_emulator->devicePath()));
    QVERIFY(m_emulator->commands().count("*IDN?") >= 2);
    QVERIFY(!logged(log, QStringLiteral("Disconnect due to errors")));
    // Still one: the loss was signalled once, and the failed attempts during the silence added no
    // more.
    QCOMPARE(disconnected.count(), 1);
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
}

void TestControlBoardConnection::silentBoard_disconnectsDueToErrors()
{
    m_board->setIdleProbeInterval(100);
    m_board->setReconnectTiming(20, 3);
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    // Drops whatever was counted up to here, so that the 1 expected below comes from giving up
    // alone.
    m_host->errors = 0;
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy disconnected(m_relay, &SignalRelay::disconnected);
    QSignalSpy connected(m_relay, &SignalRelay::connected);

    m_emulator->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(logged(log, QStringLiteral("Disconnect due to errors")), 10000);
    // one for the reconnection, one for giving up
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 2, LongWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->errors, 1, LongWaitMs);
    QVERIFY(!m_host->offGuiThread);
    const QStringList lines = texts(log);
    // indexOf() with a regular expression wants the whole line to match, hence the ".*" at both
    // ends. It returns -1 when nothing matches, and the check below fails in that case for either
    // line: a missing "Auto reconnecting" gives -1, which is not above a valid index.
    const int reconnect = int(lines.indexOf(QRegularExpression(QStringLiteral(".*Reconnect<.*"))));
    const int auto_ =
            int(lines.indexOf(QRegularExpression(QStringLiteral(".*Auto reconnecting.*"))));
    QVERIFY(reconnect >= 0 && reconnect < auto_);
    QVERIFY(lines.last().startsWith(QStringLiteral("<font color=red>RX_TIMEOUT(+")));
    QVERIFY(lines.last().endsWith(QStringLiteral("):Disconnect due to errors</font>")));
    QCOMPARE(log.last().at(0).toInt(), int(LogType::RxTimeout));
    QVERIFY(!m_board->isConnected());
    QCOMPARE(connected.count(), 0);
    VERIFY_PORT_FREE(m_emulator->devicePath());

    // nothing more happens once given up, even when the board speaks again
    m_emulator->setSilent(false);
    const int enqs = m_emulator->enqCount();
    // Three times the idle interval of 100 ms, so a probe still running would have sent ENQs by
    // now.
    QTest::qWait(300);
    QCOMPARE(m_emulator->enqCount(), enqs);
}

void TestControlBoardConnection::userDisconnect_duringReconnectionEndsIt()
{
    m_board->setIdleProbeInterval(100);
    // Allows so many attempts that the reconnection can't run out by itself during the test; what
    // ends it is the user's disconnect.
    m_board->setReconnectTiming(100, 1000);
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy connected(m_relay, &SignalRelay::connected);
    m_emulator->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(logged(log, QStringLiteral("Auto reconnecting...")), LongWaitMs);

    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
    QVERIFY(!m_board->isConnected());
    m_emulator->setSilent(false);
    // The board can answer again from here on, so an attempt still under way would raise the ENQ
    // count or connect within the 400 ms below.
    const int enqs = m_emulator->enqCount();
    QTest::qWait(400);
    QCOMPARE(m_emulator->enqCount(), enqs);
    QCOMPARE(connected.count(), 0);
    VERIFY_PORT_FREE(m_emulator->devicePath());
    // and the user can connect again
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
}

void TestControlBoardConnection::destructor_duringReconnectionEndsCleanly()
{
    m_board->setIdleProbeInterval(100);
    m_board->setReconnectTiming(1000, 10);
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QSignalSpy log(m_relay, &SignalRelay::log);
    m_emulator->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(logged(log, QStringLiteral("Auto reconnecting...")), LongWaitMs);
    // Deletes the board while the reconnection is under way. The null pointer then tells cleanup()
    // that there is nothing left to delete.
    delete m_board;
    m_board = nullptr;
    VERIFY_PORT_FREE(m_emulator->devicePath());
    // queued hand-offs of the dead link must not run
    QCoreApplication::processEvents();
}

void TestControlBoardConnection::resetBoard_sendsCansThenEnqUntilAck()
{
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    // The board needs 100 ms to restart, so the first ENQ goes unanswered and the reset has to
    // repeat it.
    m_emulator->setResetTimeMs(100);
    m_emulator->clearRecord();
    QSignalSpy log(m_relay, &SignalRelay::log);
    m_board->resetBoard();
    QCOMPARE(m_emulator->resetCount(), 1);
    const QByteArray received = m_emulator->received();
    // Exactly six CANs and then the first ENQ. The record was cleared after the connection, so the
    // connection's own ENQs don't count.
    QVERIFY(received.startsWith(QByteArray(6, Can) + Enq));
    // ENQ repeated while the board restarts
    QVERIFY(received.count(Enq) >= 2);
    QVERIFY(texts(log).first().endsWith(QStringLiteral("):Board reset</font>")));
    QVERIFY(m_board->isConnected());
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
}

void TestControlBoardConnection::resetBoard_withoutPortReturnsAtOnce()
{
    // The reset time-out is set far above the 30 seconds allowed below, so a reset that waited for
    // an answer without a port would fail the check.
    m_board->setResetTimeout(60000);
    QSignalSpy log(m_relay, &SignalRelay::log);
    QElapsedTimer timer;
    timer.start();
    m_board->resetBoard();
    QVERIFY(timer.elapsed() < 30000);
    QCOMPARE(log.count(), 2);
    QVERIFY(texts(log).at(1).contains(QStringLiteral("no port open")));
    QVERIFY(m_emulator->received().isEmpty());
}

// A reset asked for from an event of a command's wait (another window's click, a timer) would
// restart the board under the command: it is refused with one line, and the command gets its reply.
void TestControlBoardConnection::resetBoard_whileACommandWaitsForItsReply_isRefused()
{
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    m_emulator->clearRecord();
    QSignalSpy log(m_relay, &SignalRelay::log);
    // Both start with the value that fails the checks below, so the test also fails if the queued
    // call never runs.
    bool insideWait = false;
    bool reset = true;
    // Queued, the call runs only when the event loop next turns, which is inside the wait of the
    // transfer below. The isBusy() result proves that it ran there and not after the reply.
    QMetaObject::invokeMethod(
            m_board,
            [this, &insideWait, &reset] {
                insideWait = m_board->isBusy();
                reset = m_board->resetBoard();
            },
            Qt::QueuedConnection);
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));

    QVERIFY(insideWait);
    QVERIFY(!reset);
    QCOMPARE(reply, QByteArray("A=1\n"));
    QCOMPARE(m_emulator->resetCount(), 0);
    QVERIFY(!m_emulator->received().contains(Can));
    QStringList refusals;
    // Only error lines are gathered, as the command's own traffic is logged too. The comparison
    // also proves that the refusal is logged once.
    for (const QList<QVariant> &line : std::as_const(log))
        if (line.at(0).toInt() == LogType::Error)
            refusals << line.at(1).toString();
    QCOMPARE(refusals,
             QStringList({QStringLiteral("Not sent while a command waits for its reply: board "
                                         "reset")}));
    // the board takes the next command, and a reset asked for afterwards
    QVERIFY(m_board->transfer("get A"));
    m_emulator->setResetTimeMs(100);
    QVERIFY(m_board->resetBoard());
    QCOMPARE(m_emulator->resetCount(), 1);
}

// Gives the scan a missing device, a silent board, an answering board and the two names that
// aren't serial ports. Only the first two are dropped, and the rest keep their order.
void TestControlBoardConnection::scanPorts_keepsAnsweringCandidates()
{
    BoardEmulator silent;
    QVERIFY(silent.start());
    silent.setEnqMode(BoardEmulator::EnqMode::Silent);
    const QStringList candidates {QStringLiteral("/dev/no-such-port-here"), silent.devicePath(),
                                  m_emulator->devicePath(), QStringLiteral("mockup"),
                                  QStringLiteral("script")};
    // An entry already in the list must survive: scanPorts() appends, while listPorts() replaces
    // what it is given.
    QStringList found {QStringLiteral("kept")};
    m_board->scanPorts(candidates, found);
    QCOMPARE(found,
             (QStringList {QStringLiteral("kept"), m_emulator->devicePath(),
                           QStringLiteral("mockup"), QStringLiteral("script")}));
    VERIFY_PORT_FREE(m_emulator->devicePath());
    VERIFY_PORT_FREE(silent.devicePath());
    QVERIFY(!m_board->isConnected());
}

void TestControlBoardConnection::scanPorts_whileConnectedDoesNothing()
{
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    QStringList found;
    // Even "mockup", which a scan otherwise keeps, is not added, and the transfer below shows that
    // the open link was left undisturbed.
    m_board->scanPorts({m_emulator->devicePath(), QStringLiteral("mockup")}, found);
    QVERIFY(found.isEmpty());
    QVERIFY(m_board->transfer("get A"));
}

void TestControlBoardConnection::listPorts_endsWithMockupAndScript()
{
    // Adds the emulator's port to the list by way of the environment. The variable is read in the
    // listPorts() call, so it has to be set before it.
    qputenv("MAROVIK_EXTRA_PORTS", m_emulator->devicePath().toLocal8Bit());
    QStringList ports {QStringLiteral("old")};
    m_board->listPorts(ports);
    // The emulator's port and the two fixed names make three; the machine's own ports may add
    // more, so no exact count is possible.
    QVERIFY(ports.size() >= 3);
    QVERIFY(!ports.contains(QStringLiteral("old")));
    QVERIFY(ports.contains(m_emulator->devicePath()));
    QCOMPARE(ports.mid(ports.size() - 2), (QStringList {"mockup", "script"}));

    // the link's own port is in use while connected
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    m_board->listPorts(ports);
    QVERIFY(!ports.contains(m_emulator->devicePath()));
}

void TestControlBoardConnection::stream_runsAndEndsWithNaks()
{
    QVERIFY(m_board->connectBoard(m_emulator->devicePath(), true));
    m_emulator->clearRecord();
    // Takes over "stream on" with an empty reply, so that no reply text mixes with the stream's
    // bytes. For other lines it returns false, and "get A" still gets its usual answer at the end.
    m_emulator->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
        reply->clear();
        return line == "stream on";
    });
    StreamSink sink;
    QSignalSpy log(m_relay, &SignalRelay::log);
    QSignalSpy stream(m_relay, &SignalRelay::stream);
    m_board->startStream(QStringLiteral("stream on"), &sink);
    QVERIFY(m_emulator->waitForCommand("stream on", LongWaitMs));
    // Waiting for the signal makes sure the stream has really begun, so that the refused transfer
    // below is refused because of the stream.
    QTRY_COMPARE_WITH_TIMEOUT(stream.count(), 1, LongWaitMs);
    QCOMPARE(stream.at(0).at(0).toBool(), true);
    // transactions wait while streaming
    QVERIFY(!m_board->transfer("get A"));

    m_emulator->sendRaw("12345");
    QTRY_COMPARE_WITH_TIMEOUT(sink.data, QByteArray("12345"), LongWaitMs);
    m_board->stopStream();
    QTRY_COMPARE_WITH_TIMEOUT(stream.count(), 2, LongWaitMs);
    QCOMPARE(stream.at(1).at(0).toBool(), false);
    // The three NAKs must be the last bytes the board gets. This also shows that the refused "get
    // A" wasn't kept back and sent after the stream.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator->received().endsWith(QByteArray(3, Nak)), LongWaitMs);
    const QStringList lines = texts(log);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("):Start stream</font>")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("):RTS=1</font>")));
    QVERIFY(lines.at(2).endsWith(QStringLiteral("):stream on</font>")));
    QVERIFY(logged(log, QStringLiteral("):Stop stream</font>")));
    QTest::qWait(150);
    QVERIFY(m_board->transfer("get A"));
}

// Supplies main() with the application object whose thread init() compares against. The moc
// include after it is needed because classes with Q_OBJECT are declared in this source file and
// not in a header.
QTEST_MAIN(TestControlBoardConnection)
#include "tst_controlboardconnection.moc"
