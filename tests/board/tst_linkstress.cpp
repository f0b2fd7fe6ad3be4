// Covers the board link pushed past everyday sizes and timings against the board emulator: long
// commands through a slow port, a port that stops reading, reply lines longer than the receive
// ring, late ACKs of a slow board's idle probe, connections that fail while another one stands,
// an idle worker while disconnected, a worker left asleep by a stream of transactions, and a
// worker that loses its turn on the port to a transaction.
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
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sched.h>

namespace {

using LinkChecks::logged;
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

// Keeps every thread of this process on the CPU the caller runs on, for its lifetime. A thread
// woken there runs at once, in the middle of what its waker still had to do, so the interleavings
// of a hand-over between two threads come far more often than on idle cores.
class OneCpu
{
public:
    OneCpu()
    {
        CPU_ZERO(&m_saved);
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(qMax(0, sched_getcpu()), &one);
        apply(one);
    }
    ~OneCpu() { apply(m_saved); }
    OneCpu(const OneCpu &) = delete;
    OneCpu &operator=(const OneCpu &) = delete;

private:
    static void apply(const cpu_set_t &set)
    {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sched_setaffinity(tid.toInt(), sizeof set, &set);
    }

    cpu_set_t m_saved;
};

} // namespace

class TestLinkStress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void command_sizes_arriveWholeAndInOrder_data();
    void command_sizes_arriveWholeAndInOrder();
    void command_longLineSlowReader_neverTimesOut();
    void command_portStopsReading_failsInTimeAndNextIsClean_data();
    void command_portStopsReading_failsInTimeAndNextIsClean();
    void reply_longerThanRing_failsAndNextIsClean_data();
    void reply_longerThanRing_failsAndNextIsClean();
    void probe_lateAcks_neverReachAReply_data();
    void probe_lateAcks_neverReachAReply();
    void connect_failureFromEachMode_leavesLinkDisconnected_data();
    void connect_failureFromEachMode_leavesLinkDisconnected();
    void worker_idleWhileDisconnected_neverWakes();
    void worker_steadyTransactions_leaveItAsleep_data();
    void worker_steadyTransactions_leaveItAsleep();
    void worker_readsBytesBetweenTransactions();
    void worker_transactionBeforeItsPass_leavesPortInUse();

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

void TestLinkStress::command_longLineSlowReader_neverTimesOut()
{
    // The port takes part of a long line at once and the worker sends the rest while the
    // transaction holds on; the worker must hear of that rest however their steps interleave,
    // which takes many rounds to show even with every thread on one core.
    constexpr int Rounds = 200;
    QVERIFY(connectEmulator());
    m_emulator->setReadPacing(4096, 1);
    m_emulator->setRecordLimit(0);
    const OneCpu oneCpu;
    QByteArray value;
    for (int round = 0; round < Rounds; ++round) {
        value = QByteArray::number(round) + QByteArray(90000, char('a' + round % 26));
        QByteArray reply;
        // the program's own time-out: one line answers the whole command
        QElapsedTimer took;
        took.start();
        const bool ok = m_board->transfer("set BIG=" + value, &reply);
        QVERIFY2(ok && reply == "BIG:ok \n",
                 qPrintable(QStringLiteral("round %1 of %2: %3 after %4 ms %5")
                                    .arg(round + 1)
                                    .arg(Rounds)
                                    .arg(ok ? QStringLiteral("answered") : QStringLiteral("failed"))
                                    .arg(took.elapsed())
                                    .arg(QString::fromLatin1(reply.left(40)))));
    }
    QCOMPARE(m_emulator->value("BIG"), value);
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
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
    VERIFY_PORT_FREE(m_emulator->devicePath());
    if (to == QLatin1String("silent"))
        VERIFY_PORT_FREE(silent.devicePath());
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

void TestLinkStress::worker_steadyTransactions_leaveItAsleep_data()
{
    QTest::addColumn<int>("probeMs");
    QTest::addColumn<int>("count");
    QTest::newRow("run shorter than the probe interval") << int(ControlBoard::IdleProbeMs) << 200;
    // The probe's timer wakes the worker while a transaction has the port. On a loaded machine
    // the worker always runs late, after the next transaction has taken the port again.
    QTest::newRow("probe timer runs out during the run") << 20 << 1000;
}

void TestLinkStress::worker_steadyTransactions_leaveItAsleep()
{
    QFETCH(int, probeMs);
    QFETCH(int, count);
    m_board->setIdleProbeInterval(probeMs);
    QVERIFY(connectEmulator());
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    const qint64 before = workerWakeups();
    if (before < 0)
        QSKIP("the worker's thread statistics cannot be read here");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        reply.clear();
        QVERIFY(m_board->transfer("get A", &reply));
        QCOMPARE(reply, QByteArray("A=1\n"));
    }
    // A transaction reads its own reply; only the idle probe's timer may wake the worker, once
    // or twice an interval however slow the machine is.
    const qint64 woken = workerWakeups() - before;
    const qint64 bound = count / 10 + 2 * (timer.elapsed() / probeMs + 1);
    QVERIFY2(woken < bound, qPrintable(QStringLiteral("%1 wake-ups").arg(woken)));
    QCOMPARE(int(m_emulator->commands().size()), count + 1);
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
        // one look that finds it so: an idle probe's ACK may be pending again at a second one
        QVERIFY(QTest::qWaitFor(
                [this, &rx] { return m_emulator->pendingToProgram() == 0 && *rx > 0; }, 5000));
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

void TestLinkStress::worker_transactionBeforeItsPass_leavesPortInUse()
{
    // Unasked bytes wake the worker; a whole transaction runs after that wake-up and before the
    // worker takes the port, and reads the bytes with its reply. The worker then finds nothing
    // to read, which says nothing about the port.
    enum Stage { Idle, Priming, Armed, Holding, Released, Done };
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        Stage stage = Idle;
        // reads of the port since priming began, on whichever thread read
        std::atomic<int> reads {0};
    };
    // the hook lives as long as the link, whose worker may call it after this function
    auto gate = std::make_shared<Gate>();
    connect(
            m_board.get(), &ControlBoard::signal_rx, m_board.get(), [gate] { ++gate->reads; },
            Qt::DirectConnection);
    BoardEmulator *emulator = m_emulator.get();
    const QByteArray noise = "unasked noise\n";
    m_board->setWorkerStepHook([gate, emulator, noise](ControlBoard::WorkerStep step) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        if (step == ControlBoard::WorkerStep::Waiting && gate->stage == Priming &&
            gate->reads > 0) {
            // the first line is read and the port is back in the wait: the next wake-up through
            // the port is the noise's
            gate->stage = Armed;
            gate->changed.notify_all();
        } else if (step == ControlBoard::WorkerStep::PortWoke && gate->stage == Armed) {
            // nobody reads while we hold the worker here; the noise is to be there whole
            QElapsedTimer arriving;
            arriving.start();
            while (emulator->pendingToProgram() < noise.size() && arriving.elapsed() < 5000)
                gate->changed.wait_for(lock, std::chrono::milliseconds(1));
            gate->stage = Holding;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->stage != Holding; });
        } else if (step == ControlBoard::WorkerStep::Waiting && gate->stage == Released) {
            gate->stage = Done;
            gate->changed.notify_all();
        }
    });
    // a row that fails early lets the worker go, or the link's end would wait for it for ever
    const auto release = qScopeGuard([gate] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->stage = Done;
        gate->changed.notify_all();
    });
    // no idle probe within the row: it would clear whatever the worker concluded
    m_board->setIdleProbeInterval(60000);
    QVERIFY(connectEmulator());
    const auto reach = [&gate](Stage stage) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        return gate->changed.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return gate->stage >= stage; });
    };
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->stage = Priming;
        gate->reads = 0;
    }
    // a first line the worker reads itself, after which it waits on the port again
    m_emulator->sendRaw("hello\n");
    QVERIFY(reach(Armed));
    m_emulator->sendRaw(noise);
    QVERIFY(reach(Holding));
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->stage = Released;
    }
    gate->changed.notify_all();
    QVERIFY(reach(Done));

    // the port is still watched and lent to transactions: each gets its own reply in time
    m_emulator->setValue("B", "2");
    for (const QByteArray &name : QList<QByteArray> {"A", "B", "A", "B"}) {
        reply.clear();
        QVERIFY2(m_board->transfer("get " + name, &reply), "get " + name + " timed out");
        QCOMPARE(reply, name + (name == "A" ? "=1\n" : "=2\n"));
    }
    gate->reads = 0;
    m_emulator->sendRaw("more noise\n");
    QTRY_VERIFY_WITH_TIMEOUT(gate->reads > 0 && m_emulator->pendingToProgram() == 0, 5000);
}

QTEST_GUILESS_MAIN(TestLinkStress)
#include "tst_linkstress.moc"
