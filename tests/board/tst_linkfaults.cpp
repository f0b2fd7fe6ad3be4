// Covers how the board link comes through a misbehaving board, one fault per row, through the real
// serial path to the board emulator: each fault ends in a clear log line, a recovery or a
// reconnection within its time-out, with memory bounded and the GUI thread never held longer than
// the wait it is in.
#include "boardemulator.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "logtype.h"
#include "scriptedprompter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The wait of one transaction in these rows; the default of the program is 500 ms.
constexpr int TransactionTimeoutMs = 300;
// The longest the GUI thread may legitimately go without turning events: a connection probe
// (up to about 450 ms) or an identification exchange (500 ms), plus room for a loaded machine.
constexpr int GuiBlockBoundMs = 500 + 2000;
// A megabyte through a pty, paced by the link's reads: on a loaded machine this takes a while.
constexpr int FloodWaitMs = 60000;

enum Fault {
    BoardSilent,
    PtyClosedMidTransaction,
    ReplyNeverEnds,
    GarbageFlood,
    NulAndInvalidUtf8,
    LongLine,
    SplitCr,
    SplitLf,
    SplitCrLf,
    ReplyToAnotherCommand,
    PortHeldByAnotherProgram,
    BoardComesBack,
};

// What the row ends in after the fault.
enum Outcome {
    Recovers,   // the next transaction, fault gone, succeeds on the same connection
    Reconnects, // the link reconnects by itself and then succeeds
    GivesUp,    // the link logs "Disconnect due to errors" and lets go of the port
};

// Whether the program has read everything the emulator sent it. The pseudo-terminal hands the
// bytes on to the reading side in pieces, so one look can find nothing pending while the rest of
// a flood is still in the kernel's buffer; only a second look after a quiet spell tells. An idle
// probe's ACK pending at that look only makes it look again.
bool programReadAll(BoardEmulator &emulator, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() &&
           QTest::qWaitFor([&emulator] { return emulator.pendingToProgram() == 0; },
                           int(deadline.remainingTime()))) {
        QTest::qWait(100);
        if (emulator.pendingToProgram() == 0)
            return true;
    }
    return false;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Bytes of every value, line ends and NULs included, as a broken cable or a wrong baud rate gives.
QByteArray garbage(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(21);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

} // namespace

// Passes the link's signals on to the test thread: the worker emits some of them.
class FaultRelay : public QObject
{
    Q_OBJECT
signals:
    void log(int type, QString text);
    void connected();
    void disconnected();
};

class TestLinkFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fault_data();
    void fault();

private:
    bool loggedAny(const QSignalSpy &spy, int from, const QList<int> &codes) const;
    bool logged(const QSignalSpy &spy, const QString &text) const;

    FakeBoardHost *m_host = nullptr;
    ScriptedPrompter *m_prompter = nullptr;
    BoardEmulator *m_emulator = nullptr;
    ControlBoard *m_board = nullptr;
    FaultRelay *m_relay = nullptr;
};

void TestLinkFaults::init()
{
    m_host = new FakeBoardHost;
    m_prompter = new ScriptedPrompter;
    m_emulator = new BoardEmulator;
    QVERIFY(m_emulator->start());
    m_emulator->setValue("A", "1");
    m_emulator->setValue("B", "2");
    m_board = new ControlBoard;
    m_board->setTimeout(TransactionTimeoutMs);
    m_relay = new FaultRelay;
    connect(m_board, &ControlBoard::signal_log, m_relay, &FaultRelay::log);
    connect(m_board, &ControlBoard::signal_connected, m_relay, &FaultRelay::connected);
    connect(m_board, &ControlBoard::signal_disconnected, m_relay, &FaultRelay::disconnected);
}

void TestLinkFaults::cleanup()
{
    delete m_board;
    m_board = nullptr;
    delete m_relay;
    m_relay = nullptr;
    delete m_emulator;
    m_emulator = nullptr;
    delete m_prompter;
    m_prompter = nullptr;
    delete m_host;
    m_host = nullptr;
}

bool TestLinkFaults::loggedAny(const QSignalSpy &spy, int from, const QList<int> &codes) const
{
    for (int i = from; i < spy.count(); ++i) {
        if (codes.contains(spy.at(i).at(0).toInt()))
            return true;
    }
    return false;
}

bool TestLinkFaults::logged(const QSignalSpy &spy, const QString &text) const
{
    for (const QList<QVariant> &args : spy) {
        if (args.at(1).toString().contains(text))
            return true;
    }
    return false;
}

void TestLinkFaults::fault_data()
{
    QTest::addColumn<int>("fault");
    // whether getInt("A") succeeds while the fault is on, and then what the link comes to
    QTest::addColumn<bool>("readSucceeds");
    QTest::addColumn<int>("outcome");

    QTest::newRow("board silent") << int(BoardSilent) << false << int(GivesUp);
    QTest::newRow("pty closed mid-transaction")
            << int(PtyClosedMidTransaction) << false << int(GivesUp);
    QTest::newRow("reply never ends its line") << int(ReplyNeverEnds) << false << int(Recovers);
    QTest::newRow("1 MB garbage flood") << int(GarbageFlood) << false << int(Recovers);
    QTest::newRow("NUL bytes and invalid UTF-8")
            << int(NulAndInvalidUtf8) << false << int(Recovers);
    QTest::newRow("100 kB line") << int(LongLine) << false << int(Recovers);
    QTest::newRow("CR split across reads") << int(SplitCr) << true << int(Recovers);
    QTest::newRow("LF split across reads") << int(SplitLf) << true << int(Recovers);
    QTest::newRow("CRLF split across reads") << int(SplitCrLf) << true << int(Recovers);
    QTest::newRow("reply to another command")
            << int(ReplyToAnotherCommand) << false << int(Recovers);
    QTest::newRow("second program holding the port")
            << int(PortHeldByAnotherProgram) << true << int(Recovers);
    QTest::newRow("board coming back") << int(BoardComesBack) << false << int(Reconnects);
}

void TestLinkFaults::fault()
{
    QFETCH(int, fault);
    QFETCH(bool, readSucceeds);
    QFETCH(int, outcome);

    m_board->setIdleProbeInterval(300);
    m_board->setReconnectTiming(50, outcome == Reconnects ? 200 : 3);
    // The link is given a name of the board's own, which goes away with the board: the number of
    // a closed pseudo-terminal is soon handed to another test's emulator, and a reconnection by
    // that number would take it over.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("board"));
    QVERIFY(QFile::link(m_emulator->devicePath(), port));
    QVERIFY(m_board->connectBoard(port, true));
    QSignalSpy log(m_relay, &FaultRelay::log);
    QSignalSpy connected(m_relay, &FaultRelay::connected);

    // The GUI thread's pulse: the longest pause between two ticks while the fault plays out.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestPause = 0;
    QTimer pulse;
    connect(&pulse, &QTimer::timeout, this,
            [&] { longestPause = qMax(longestPause, sinceTick.restart()); });
    pulse.start(5);
    const qint64 memoryBefore = residentKb();

    std::atomic<bool> floodDone {false};
    // Made before the fault plays, so the board floods as soon as it is asked: made in its
    // answer, it kept the board quiet for longer than the idle probe waits on a loaded machine
    // with the sanitizer, and the probe then reconnected, closed the port and left the flood
    // stuck in the pseudo-terminal.
    const QByteArray flood = Fault(fault) == GarbageFlood ? garbage(1 << 20) : QByteArray();
    std::thread closer;
    ControlBoard other;
    switch (Fault(fault)) {
    case BoardSilent:
        m_emulator->setSilent(true);
        break;
    case PtyClosedMidTransaction:
        // the reply is held back far longer than the transaction waits, and the pty closes once
        // the command has come, whenever a loaded machine lets that be (stop ends the hold)
        m_emulator->setReplyDelayMs(60000);
        closer = std::thread([this, port] {
            m_emulator->waitForCommand("get A", 10000);
            QFile::remove(port);
            m_emulator->stop();
        });
        break;
    case ReplyNeverEnds:
    case GarbageFlood:
    case NulAndInvalidUtf8:
    case LongLine:
    case SplitCr:
    case SplitLf:
    case SplitCrLf:
        m_emulator->setCommandHandler(
                [this, fault, &floodDone, &flood](const QByteArray &line, QByteArray *reply) {
                    if (line != "get A")
                        return false;
                    reply->clear();
                    const auto pieces = [this](const QList<QByteArray> &parts) {
                        for (const QByteArray &part : parts) {
                            m_emulator->sendRaw(part);
                            std::this_thread::sleep_for(std::chrono::milliseconds(30));
                        }
                    };
                    switch (Fault(fault)) {
                    case ReplyNeverEnds:
                        m_emulator->sendRaw("A=1");
                        break;
                    case GarbageFlood:
                        m_emulator->sendRaw(flood);
                        floodDone = true;
                        break;
                    case NulAndInvalidUtf8:
                        m_emulator->sendRaw(QByteArray("A=\0\xff\xfe\xc3\x28"
                                                       "1\n",
                                                       10));
                        break;
                    case LongLine:
                        m_emulator->sendRaw("A=" + QByteArray(100 * 1024, '7') + '\n');
                        floodDone = true;
                        break;
                    case SplitCr:
                        pieces({"A", "=1", "\r"});
                        break;
                    case SplitLf:
                        pieces({"A=", "1", "\n"});
                        break;
                    default:
                        pieces({"A=1", "\r", "\n"});
                        break;
                    }
                    return true;
                });
        break;
    case ReplyToAnotherCommand:
        m_emulator->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
            if (line != "get A")
                return false;
            *reply = "B=2";
            return true;
        });
        break;
    case PortHeldByAnotherProgram: {
        QSignalSpy otherLog(&other, &ControlBoard::signal_log);
        QVERIFY(!other.connectBoard(m_emulator->devicePath(), true));
        QVERIFY(!other.isConnected());
        // the user is told why, not only that it failed
        QVERIFY2(logged(otherLog, QStringLiteral("in use by another program")),
                 "a refused port leaves no reason in the log");
        break;
    }
    case BoardComesBack:
        m_emulator->setSilent(true);
        break;
    }

    const int logBefore = int(log.count());
    QElapsedTimer took;
    took.start();
    int value = -1;
    const bool read = m_board->getInt("A", &value);
    const qint64 readMs = took.elapsed();
    QCOMPARE(read, readSucceeds);
    if (read)
        QCOMPARE(value, 1);
    else
        QVERIFY2(loggedAny(log, logBefore, {LogType::Error, LogType::RxTimeout, LogType::Failure}),
                 "a failed read leaves no error line");
    // one line awaited: the wait is one time-out, restarted at most by the pieces of that line
    QVERIFY2(readMs < TransactionTimeoutMs + GuiBlockBoundMs, qPrintable(QString::number(readMs)));
    if (closer.joinable())
        closer.join();

    switch (Outcome(outcome)) {
    case Recovers: {
        m_emulator->setCommandHandler(nullptr);
        if (fault == GarbageFlood || fault == LongLine) {
            // the rest of the flood is still on its way; a real board would stop sending too
            QTRY_VERIFY_WITH_TIMEOUT(floodDone.load(), FloodWaitMs);
            QVERIFY(programReadAll(*m_emulator, FloodWaitMs));
        }
        QVERIFY(m_board->isConnected());
        int b = -1;
        QVERIFY(m_board->getInt("B", &b));
        QCOMPARE(b, 2);
        QVERIFY(m_board->getInt("A", &value));
        QCOMPARE(value, 1);
        break;
    }
    case Reconnects:
        QTRY_VERIFY_WITH_TIMEOUT(logged(log, QStringLiteral("Auto reconnecting...")), 10000);
        m_emulator->setSilent(false);
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
        QVERIFY(m_board->getInt("A", &value));
        QCOMPARE(value, 1);
        break;
    case GivesUp:
        QTRY_VERIFY_WITH_TIMEOUT(logged(log, QStringLiteral("Disconnect due to errors")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_board->isConnected(), 2000);
        QVERIFY(!m_board->getInt("A", &value));
        break;
    }

    pulse.stop();
    QVERIFY2(longestPause < GuiBlockBoundMs, qPrintable(QString::number(longestPause)));
    // the rings are fixed and nothing else may keep what the board sent
    const qint64 grownKb = residentKb() - memoryBefore;
    QVERIFY2(grownKb < 64 * 1024, qPrintable(QString::number(grownKb)));
}

QTEST_MAIN(TestLinkFaults)
#include "tst_linkfaults.moc"
