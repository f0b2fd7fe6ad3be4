// Covers the board link pushed past everyday sizes and timings against the board emulator: long
// commands through a slow port, a port that stops reading, reply lines longer than the receive
// ring, late ACKs of a slow board's idle probe, connections that fail while another one stands,
// an idle worker while disconnected, and a worker left asleep by a stream of transactions.
#include "boardemulator.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "linkchecks.h"
#include "logtype.h"
#include "scriptedprompter.h"
#include "serialport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

using LinkChecks::logged;
using LinkChecks::portIsFree;
using LinkChecks::texts;

// A command of exactly size bytes: set lines of at most 4000 bytes, each storing a value of its
// own, so the board's record shows every line arrived whole and in order. One byte is a bare line
// feed, which the board answers with an empty line.
QByteArray commandOfSize(int size, QList<QByteArray> *lines)
{
    if (size == 1) {
        *lines = {QByteArray()};
        return QByteArray("\n");
    }
    QByteArray command;
    int index = 0;
    while (command.size() < size) {
        const QByteArray head = "set P" + QByteArray::number(index) + '=';
        const int left = size - int(command.size());
        // a line needs its head, one value character and its line feed; a short rest goes into
        // the line before
        const int length = qMin(4000, left);
        if (length < head.size() + 2) {
            QByteArray line = command.isEmpty() ? QByteArray() : lines->takeLast();
            command.chop(command.isEmpty() ? 0 : line.size() + 1);
            line += QByteArray(left, char('a' + index % 26));
            *lines << line;
            command += line + '\n';
            continue;
        }
        QByteArray line = head;
        for (int i = int(head.size()); i < length - 1; ++i)
            line += char('a' + (index + i) % 26);
        *lines << line;
        command += line + '\n';
        ++index;
    }
    return command;
}

// Voluntary context switches of the link's worker thread so far: each is one wake-up.
qint64 workerWakeups()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "ControlBoard")
            continue;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return -1;
}

} // namespace

class TestLinkStress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void command_sizes_arriveWholeAndInOrder_data();
    void command_sizes_arriveWholeAndInOrder();
    void command_portStopsReading_failsInTimeAndNextIsClean_data();
    void command_portStopsReading_failsInTimeAndNextIsClean();
    void reply_longerThanRing_failsAndNextIsClean_data();
    void reply_longerThanRing_failsAndNextIsClean();
    void probe_lateAcks_neverReachAReply_data();
    void probe_lateAcks_neverReachAReply();
    void connect_failureFromEachMode_leavesLinkDisconnected_data();
    void connect_failureFromEachMode_leavesLinkDisconnected();
    void worker_idleWhileDisconnected_neverWakes();
    void worker_steadyTransactions_leaveItAsleep();
    void worker_readsBytesBetweenTransactions();

private:
    bool connectEmulator();

    std::unique_ptr<FakeBoardHost> m_host;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<BoardEmulator> m_emulator;
    std::unique_ptr<ControlBoard> m_board;
};

void TestLinkStress::init()
{
    m_host = std::make_unique<FakeBoardHost>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_emulator = std::make_unique<BoardEmulator>();
    QVERIFY(m_emulator->start());
    m_emulator->setValue("A", "1");
    m_board = std::make_unique<ControlBoard>();
}

void TestLinkStress::cleanup()
{
    m_board.reset();
    m_emulator.reset();
    m_prompter.reset();
    m_host.reset();
}

bool TestLinkStress::connectEmulator()
{
    if (!m_board->connectBoard(m_emulator->devicePath()))
        return false;
    m_emulator->clearRecord();
    return true;
}

void TestLinkStress::command_sizes_arriveWholeAndInOrder_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("slowReader");
    const int ring = ControlBoard::maxCommandBytes();
    QTest::newRow("1 byte") << 1 << false;
    QTest::newRow("4 kB") << 4096 << false;
    QTest::newRow("64 kB, slow reader") << 65536 << true;
    QTest::newRow("just under the ring, slow reader") << ring - 1 << true;
    QTest::newRow("the whole ring, slow reader") << ring << true;
    QTest::newRow("just over the ring: refused") << ring + 1 << true;
}

void TestLinkStress::command_sizes_arriveWholeAndInOrder()
{
    QFETCH(int, size);
    QFETCH(bool, slowReader);
    QVERIFY(connectEmulator());
    QList<QByteArray> lines;
    const QByteArray command = commandOfSize(size, &lines);
    QCOMPARE(command.size(), size);
    if (slowReader)
        m_emulator->setReadPacing(1024, 1);

    QSignalSpy log(m_board.get(), &ControlBoard::signal_log);
    QByteArray reply;
    // a generous time-out: it only restarts at each reply line, and the machine may be busy
    const bool ok = m_board->transfer(command, &reply, 5000);
    if (size > ControlBoard::maxCommandBytes()) {
        QVERIFY(!ok);
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.at(0).at(0).toInt(), int(LogType::Error));
        QVERIFY2(texts(log).at(0).contains(QStringLiteral("not sent")),
                 qPrintable(texts(log).at(0)));
        // nothing of it went out, and the link goes on
        m_emulator->setReadPacing(0, 0);
        QVERIFY(m_board->transfer("get A", &reply));
        QCOMPARE(reply, QByteArray("A=1\n"));
        QCOMPARE(m_emulator->commands(), QList<QByteArray> {"get A"});
        return;
    }
    QVERIFY(ok);
    QCOMPARE(m_emulator->commands(), lines);
    QCOMPARE(int(reply.count('\n')), int(lines.size()));
    if (size > 1) {
        QCOMPARE(m_emulator->value("P0"), lines.first().mid(7));
        QVERIFY(reply.startsWith("P0:ok"));
    }
}

void TestLinkStress::command_portStopsReading_failsInTimeAndNextIsClean_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("short command") << 0;
    QTest::newRow("64 kB command") << 65536;
}

void TestLinkStress::command_portStopsReading_failsInTimeAndNextIsClean()
{
    QFETCH(int, size);
    QVERIFY(connectEmulator());
    QList<QByteArray> lines;
    const QByteArray command = size > 0 ? commandOfSize(size, &lines) : QByteArray("get A");
    m_emulator->setReading(false);

    QSignalSpy log(m_board.get(), &ControlBoard::signal_log);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_board->transfer(command, nullptr, 300));
    // the time-out, not however long the port would have taken
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(logged(log, QStringLiteral("RX_TIMEOUT")));

    // The board comes back having lost what reached it while it was deaf; the link must send
    // nothing more of the given-up command, before or after the next one.
    m_emulator->discardUnread();
    m_emulator->setReading(true);
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(m_emulator->commands(), (QList<QByteArray> {"get A", "get A"}));
}

void TestLinkStress::reply_longerThanRing_failsAndNextIsClean_data()
{
    QTest::addColumn<int>("valueBytes");
    QTest::addColumn<bool>("fits");
    const int ring = ControlBoard::maxReplyLineBytes();
    QTest::newRow("90 kB line") << 90000 << true;
    QTest::newRow("100 kB line") << ring << false;
    QTest::newRow("250 kB line") << 250000 << false;
}

void TestLinkStress::reply_longerThanRing_failsAndNextIsClean()
{
    QFETCH(int, valueBytes);
    QFETCH(bool, fits);
    QVERIFY(connectEmulator());
    const QByteArray value(valueBytes, 'v');
    m_emulator->setValue("BIG", value);

    QSignalSpy log(m_board.get(), &ControlBoard::signal_log);
    QByteArray reply;
    const bool ok = m_board->transfer("get BIG", &reply, 2000);
    if (fits) {
        QVERIFY(ok);
        QCOMPARE(reply, "BIG=" + value + '\n');
        // the log keeps its 200-byte cut
        QVERIFY(texts(log).last().size() < 400);
    } else {
        QVERIFY(!ok);
        QVERIFY2(logged(log, QStringLiteral("longer than the receive buffer")),
                 qPrintable(texts(log).join(QLatin1Char('\n'))));
    }
    reply.clear();
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
}

void TestLinkStress::probe_lateAcks_neverReachAReply_data()
{
    QTest::addColumn<int>("ackDelayMs");
    QTest::addColumn<int>("sendAfterMs");
    for (int delay : {100, 200, 300}) {
        for (int after : {0, 300, 600, 900})
            QTest::addRow("ACK after %d ms, command %d ms after the probe", delay, after)
                    << delay << after;
    }
}

void TestLinkStress::probe_lateAcks_neverReachAReply()
{
    QFETCH(int, ackDelayMs);
    QFETCH(int, sendAfterMs);
    // long enough that no second probe falls inside one row
    m_board->setIdleProbeInterval(1000);
    QVERIFY(connectEmulator());
    m_emulator->setAckDelayMs(ackDelayMs);
    QVERIFY(m_emulator->waitForEnqCount(1, 5000));
    QTest::qWait(sendAfterMs);

    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
    int value = 0;
    QVERIFY(m_board->getInt("A", &value));
    QCOMPARE(value, 1);
    QVERIFY(m_board->isConnected());
}

void TestLinkStress::connect_failureFromEachMode_leavesLinkDisconnected_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const QStringList modes {QStringLiteral("serial"), QStringLiteral("mockup"),
                             QStringLiteral("script")};
    for (const QString &from : modes) {
        QTest::addRow("%s, then a cancelled script", qPrintable(from))
                << from << QStringLiteral("script");
        QTest::addRow("%s, then a missing device", qPrintable(from))
                << from << QStringLiteral("missing");
        QTest::addRow("%s, then a silent board", qPrintable(from))
                << from << QStringLiteral("silent");
    }
}

void TestLinkStress::connect_failureFromEachMode_leavesLinkDisconnected()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/linkXXXXXX.py"));
    QVERIFY(script.open());
    if (from == QLatin1String("serial")) {
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
    } else if (from == QLatin1String("mockup")) {
        QVERIFY(m_board->connectBoard(QStringLiteral("mockup")));
    } else {
        m_prompter->answerFile(script.fileName());
        QVERIFY(m_board->connectBoard(QStringLiteral("script")));
    }
    QVERIFY(m_board->isConnected());

    BoardEmulator silent;
    QString target = to;
    if (to == QLatin1String("script")) {
        m_prompter->answerFile(QString());
    } else if (to == QLatin1String("missing")) {
        target = QStringLiteral("/dev/no-such-port-here");
    } else {
        QVERIFY(silent.start());
        silent.setEnqMode(BoardEmulator::EnqMode::Silent);
        target = silent.devicePath();
    }
    QSignalSpy log(m_board.get(), &ControlBoard::signal_log);
    QSignalSpy disconnected(m_board.get(), &ControlBoard::signal_disconnected);
    QVERIFY(!m_board->connectBoard(target));

    QVERIFY(!m_board->isConnected());
    QCOMPARE(m_board->linkMode(), ControlBoard::LinkSerial);
    // the earlier connection was closed as a disconnection is, once
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(logged(log, QStringLiteral("Disconnect by user")));
    QVERIFY(portIsFree(m_emulator->devicePath()));
    if (to == QLatin1String("silent"))
        QVERIFY(portIsFree(silent.devicePath()));
    m_host->commands.clear();
    QVERIFY(!m_board->transfer("get A"));
    QVERIFY(m_host->commands.isEmpty());
}

void TestLinkStress::worker_idleWhileDisconnected_neverWakes()
{
    // once connected and disconnected, so the worker has been through its whole life once
    QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
    QTest::qWait(100);
    const qint64 before = workerWakeups();
    if (before < 0)
        QSKIP("the worker's thread statistics cannot be read here");
    QTest::qWait(2000);
    QCOMPARE(workerWakeups() - before, 0);
    // and it still wakes when there is something to do
    QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
}

void TestLinkStress::worker_steadyTransactions_leaveItAsleep()
{
    QVERIFY(connectEmulator());
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    const qint64 before = workerWakeups();
    if (before < 0)
        QSKIP("the worker's thread statistics cannot be read here");
    constexpr int Count = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Count; ++i) {
        reply.clear();
        QVERIFY(m_board->transfer("get A", &reply));
        QCOMPARE(reply, QByteArray("A=1\n"));
    }
    // A transaction reads its own reply; only the idle probe's timer may wake the worker, once
    // or twice an interval however slow the machine is.
    const qint64 woken = workerWakeups() - before;
    const qint64 bound = Count / 10 + 2 * (timer.elapsed() / ControlBoard::IdleProbeMs + 1);
    QVERIFY2(woken < bound, qPrintable(QStringLiteral("%1 wake-ups").arg(woken)));
    QCOMPARE(int(m_emulator->commands().size()), Count + 1);
}

void TestLinkStress::worker_readsBytesBetweenTransactions()
{
    m_board->setIdleProbeInterval(300);
    QVERIFY(connectEmulator());
    // The worker emits both on its own thread, so they are counted there, on counters that live
    // as long as the link.
    const auto rx = std::make_shared<std::atomic<int>>(0);
    const auto reconnects = std::make_shared<std::atomic<int>>(0);
    connect(
            m_board.get(), &ControlBoard::signal_rx, m_board.get(), [rx] { ++*rx; },
            Qt::DirectConnection);
    connect(
            m_board.get(), &ControlBoard::signal_log, m_board.get(),
            [reconnects](int, const QString &text) {
                if (text.contains(QLatin1String("Reconnect")))
                    ++*reconnects;
            },
            Qt::DirectConnection);
    QByteArray reply;
    for (int round = 0; round < 3; ++round) {
        reply.clear();
        QVERIFY(m_board->transfer("get A", &reply));
        QCOMPARE(reply, QByteArray("A=1\n"));
        *rx = 0;
        // Unasked bytes after a transaction are read at once, as nothing else waits on the
        // port: left waiting, they would fail the next idle probe.
        m_emulator->sendRaw("noise\n");
        QTRY_VERIFY_WITH_TIMEOUT(m_emulator->pendingToProgram() == 0 && *rx > 0, 5000);
    }
    const int enqs = m_emulator->enqCount();
    m_emulator->sendRaw("more noise\n");
    QVERIFY(m_emulator->waitForEnqCount(enqs + 2, 5000));
    QVERIFY(m_board->isConnected());
    QCOMPARE(reconnects->load(), 0);
    reply.clear();
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
}

QTEST_GUILESS_MAIN(TestLinkStress)
#include "tst_linkstress.moc"
