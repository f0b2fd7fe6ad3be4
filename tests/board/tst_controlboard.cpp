// Covers ControlBoard's transaction and traffic log against the board emulator, the mock-up and
// script modes, and the reply parsing helpers.
#include "boardemulator.h"
#include "boardhold.h"
#include "boardholds.h"
#include "boardhost.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "logtype.h"
#include "ringbuffer.h"
#include "scriptedprompter.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

// The log with the time of day and the time since the last line masked, so lines compare exactly.
QStringList maskedLines(const QSignalSpy &spy)
{
    // Two masks because two stamps vary between runs: a clock time such as 12:34:56.789 becomes T,
    // and a pause such as (+12ms) or (+2s) becomes (+D). The rest of the text stays, so a change
    // in wording, colour or escaping still fails a comparison. Being static, the expressions are
    // built once.
    static const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"));
    static const QRegularExpression delta(QStringLiteral("\\(\\+\\d+(ms|s)\\)"));
    QStringList lines;
    for (const QList<QVariant> &args : spy) {
        QString line = args.at(1).toString();
        line.replace(time, QStringLiteral("T"));
        line.replace(delta, QStringLiteral("(+D)"));
        lines << line;
    }
    return lines;
}

// Peeks at the receive ring by taking its content and putting it back. Both steps run under one
// hold of boardMutex, so code that takes the same mutex cannot see the ring empty in between or
// add bytes that would end up out of order.
QByteArray rxHeld()
{
    QMutexLocker lock(&boardMutex);
    const QByteArray held = rxRing.takeAll();
    rxRing.append(held);
    return held;
}

// Picks the first argument of signal_log, the LogType number, where maskedLines reads the second,
// the text. The two lists run in the same order, so entry i of one belongs to entry i of the
// other.
QList<int> codes(const QSignalSpy &spy)
{
    QList<int> result;
    for (const QList<QVariant> &args : spy)
        result << args.at(0).toInt();
    return result;
}

} // namespace

// Qt Test calls the private slots as test cases, with init and cleanup around each case and each
// data row. A slot ending in _data fills the table for the slot of the same name, and QFETCH reads
// the current row from it by column name and type, so both must match the addColumn call.
class TestControlBoard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void transfer_notConnectedFails();
    void transfer_oneLineCommandGetsLineFeed();
    void transfer_twoLineCommandWaitsForTwoLines();
    void transfer_missingLineFailsAndKeepsReceived();
    void transfer_zeroTimeoutReturnsAtOnce();
    void transfer_zeroExpectedLinesSucceedsWithoutReply();
    void transfer_emptyCommandFails();
    void transfer_errorReplyMarkedAndCounted();
    void transfer_lineEndings_data();
    void transfer_lineEndings();
    void transfer_lateLineFeedOfCrLfIgnored();
    void transfer_reentrantCallRefused();
    void awaitTurn_requestDueWhileBusy_runsOnceTheBoardIsFree();
    void transfer_garbledReplyIsLoggedEscaped();
    void failedSince_countsTheCallersOwnFailuresOnly_data();
    void failedSince_countsTheCallersOwnFailuresOnly();
    void hold_refusesOthersUntilReleased_data();
    void hold_refusesOthersUntilReleased();
    void hold_endsWithTheConnection();
    void hold_endsWhenItsTimeIsUp_whateverLoopIsOpen();
    void hold_linkDropsByItself_endsOnTheGuiThreadFirst();
    void hold_ofAnyLength_endsOnceFromTheEventLoop_data();
    void hold_ofAnyLength_endsOnceFromTheEventLoop();

    void logTraffic_goldenLines_data();
    void logTraffic_goldenLines();
    void logTraffic_secondsAfterLongPause();

    void mockup_connectShowsNoticeAndLogs();
    void mockup_replies_data();
    void mockup_replies();
    void mockup_sameSequenceAfterReconnect();

    void script_cancelledDialogFails();
    void script_commandGoesToRunner();
    void script_failedRunFailsTransfer();

    void splitWords_data();
    void splitWords();
    void findValue_data();
    void findValue();

private:
    // Kept out of the slots section, because Qt Test would otherwise try to treat it as a test
    // case.
    bool connectEmulator();

    // Built in init and deleted in cleanup, so no test inherits the connection, hold, recorded
    // commands or queued answers of the one before.
    BoardEmulator *m_emulator = nullptr;
    ControlBoard *m_board = nullptr;
    FakeBoardHost *m_host = nullptr;
    ScriptedPrompter *m_prompter = nullptr;
};

// Builds the fakes and the emulator before the board. If the emulator does not start, QVERIFY
// leaves this method early with m_board still null, and deleting a null pointer in cleanup does
// nothing.
void TestControlBoard::init()
{
    m_host = new FakeBoardHost;
    m_prompter = new ScriptedPrompter;
    m_emulator = new BoardEmulator;
    QVERIFY(m_emulator->start());
    // The replies expected throughout rest on these two values: "get A" gives "A=1" and "get B"
    // gives "B=2".
    m_emulator->setValue("A", "1");
    m_emulator->setValue("B", "2");
    m_board = new ControlBoard;
}

// Tears down in the reverse order of init, so the board goes while the emulator, prompter and host
// still exist. The pointers are set to null so that a later init that stops halfway leaves nothing
// dangling.
void TestControlBoard::cleanup()
{
    delete m_board;
    m_board = nullptr;
    delete m_emulator;
    m_emulator = nullptr;
    delete m_prompter;
    m_prompter = nullptr;
    delete m_host;
    m_host = nullptr;
}

// Connects and then wipes the emulator's record and the error count, so that tests see just what
// they cause themselves and can compare received() or commands() exactly. It returns a bool for
// the caller to wrap in QVERIFY, since that macro returns without a value and so cannot be used in
// here.
bool TestControlBoard::connectEmulator()
{
    if (!m_board->connectBoard(m_emulator->devicePath(), true))
        return false;
    m_emulator->clearRecord();
    m_host->errors = 0;
    return true;
}

void TestControlBoard::transfer_notConnectedFails()
{
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QByteArray reply;
    QVERIFY(!m_board->transfer("get A", &reply));
    QVERIFY(reply.isEmpty());
    // Without a connection the refusal is silent: false, an untouched reply and no log line. An
    // empty command on an open link is different, as it does leave a line.
    QCOMPARE(log.count(), 0);
}

void TestControlBoard::transfer_oneLineCommandGetsLineFeed()
{
    QVERIFY(connectEmulator());
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
    // The command was passed without a line feed, so the one the emulator received was added by
    // transfer.
    QCOMPARE(m_emulator->received(), QByteArray("get A\n"));
}

void TestControlBoard::transfer_twoLineCommandWaitsForTwoLines()
{
    QVERIFY(connectEmulator());
    // The delay makes an early return visible: a transfer that stopped after the first line would
    // hand back "A:ok \n" alone. The line feed at the end of the command closes its second line
    // and does not ask for a third reply.
    m_emulator->setReplyDelayMs(30);
    QByteArray reply;
    QVERIFY(m_board->transfer("set A=7\nget A B\n", &reply));
    QCOMPARE(reply, QByteArray("A:ok \nA=7 B=2\n"));
}

void TestControlBoard::transfer_missingLineFailsAndKeepsReceived()
{
    QVERIFY(connectEmulator());
    // the board swallows "hold" without a word
    m_emulator->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
        // Returning false leaves the line to the emulator's normal handling, so "get A" is still
        // answered. Returning true with an empty reply means the line was dealt with and nothing
        // is sent back.
        if (line != "hold")
            return false;
        reply->clear();
        return true;
    });
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QByteArray reply;
    // Two command lines call for two reply lines, but just the first is answered. The call
    // therefore waits out its 1000 ms and fails, while the line that did arrive stays in the reply
    // for the caller to look at.
    QVERIFY(!m_board->transfer("get A\nhold", &reply, 1000));
    QCOMPARE(reply, QByteArray("A=1\n"));
    QCOMPARE(maskedLines(log).last(), QStringLiteral("<font color=red>RX_TIMEOUT(+D):</font>"));
    QCOMPARE(codes(log).last(), int(LogType::RxTimeout));
    QCOMPARE(m_host->errors, 1);
    // the link is free again
    QVERIFY(m_board->transfer("get B", &reply));
}

void TestControlBoard::transfer_zeroTimeoutReturnsAtOnce()
{
    QVERIFY(connectEmulator());
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    // With a timeout of 0 the command is sent and the call succeeds without waiting. Not even the
    // sent command is logged, as the empty spy shows.
    QVERIFY(m_board->transfer("get A", nullptr, 0));
    QCOMPARE(log.count(), 0);
    // the late "A=1" waits in the ring and must not be taken for the next command's reply
    QTRY_VERIFY_WITH_TIMEOUT(rxHeld() == "A=1\n", 5000);
    QByteArray reply;
    QVERIFY(m_board->transfer("get B", &reply));
    QCOMPARE(reply, QByteArray("B=2\n"));
}

void TestControlBoard::transfer_zeroExpectedLinesSucceedsWithoutReply()
{
    QVERIFY(connectEmulator());
    m_emulator->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
        if (line != "hold")
            return false;
        reply->clear();
        return true;
    });
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    // The last argument sets the number of reply lines to wait for and overrides the one that this
    // one-line command would otherwise call for. With 0 the board's silence is no timeout and no
    // error, unlike in transfer_missingLineFailsAndKeepsReceived.
    QVERIFY(m_board->transfer("hold", nullptr, 50, 0));
    QVERIFY(!codes(log).contains(int(LogType::RxTimeout)));
    QCOMPARE(m_host->errors, 0);
}

void TestControlBoard::transfer_emptyCommandFails()
{
    QVERIFY(connectEmulator());
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    // Fails before anything is sent, yet is logged as a receive timeout and counted as one error.
    QVERIFY(!m_board->transfer(QByteArray()));
    QCOMPARE(codes(log), QList<int> {int(LogType::RxTimeout)});
    QCOMPARE(m_host->errors, 1);
    QVERIFY(m_emulator->received().isEmpty());
}

void TestControlBoard::transfer_errorReplyMarkedAndCounted()
{
    QVERIFY(connectEmulator());
    m_emulator->setFailing("BAD", true);
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QByteArray reply;
    // An error word in the reply does not make transfer fail: the reply came in full, so the
    // result is true. The fault shows in the red log text, the host's error count and the error
    // flag.
    QVERIFY(m_board->transfer("set A=3 BAD=1", &reply));
    QCOMPARE(reply, QByteArray("A:ok BAD:err \n"));
    QCOMPARE(maskedLines(log).last(),
             QStringLiteral("<p style=\"color:green\">RX(+D):A:ok <font color=red>BAD:err</font> "
                            "&lt;cr&gt; </p>"));
    QCOMPARE(m_host->errors, 1);
    // Taking the flag also clears it, so the second call returns false although no transaction ran
    // in between.
    QVERIFY(m_board->takeErrorFlag());
    QVERIFY(!m_board->takeErrorFlag());
}

void TestControlBoard::transfer_lineEndings_data()
{
    QTest::addColumn<QByteArray>("ending");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("CRLF") << QByteArray("\r\n");
}

void TestControlBoard::transfer_lineEndings()
{
    QFETCH(QByteArray, ending);
    QVERIFY(connectEmulator());
    m_emulator->setLineEnding(ending);
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QByteArray reply;
    // For CR LF the reply may be handed over as soon as the CR of its last line is in, for example
    // "A=1\r\nB=2\r". The check therefore asks for just the first byte of the final ending.
    QVERIFY(m_board->transfer("get A\nget B\n", &reply));
    // the last line's terminator may still be on its way
    QVERIFY2(reply.startsWith("A=1" + ending + "B=2" + ending.left(1)), reply.constData());
    // Two received lines for two commands, whatever the ending. If the CR and the LF of a pair
    // each ended a line, the pair after "A=1" would count as two lines and the transfer would
    // finish before "B=2".
    QCOMPARE(codes(log), (QList<int> {LogType::Tx, LogType::Rx, LogType::Rx}));
    reply.clear();
    // After a CR LF exchange the previous LF may still come in. The reply has to start with "A=1",
    // so that leftover byte must not show up at its front.
    QVERIFY(m_board->transfer("get A", &reply));
    QVERIFY2(reply.startsWith("A=1" + ending.left(1)), reply.constData());
    QCOMPARE(m_host->errors, 0);
}

void TestControlBoard::transfer_lateLineFeedOfCrLfIgnored()
{
    QVERIFY(connectEmulator());
    // A bare CR as the ending lets the test split a CR LF pair: the emulator sends the CR with its
    // reply and the test sends the LF by hand later.
    m_emulator->setLineEnding("\r");
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\r"));
    // the LF of that CR LF comes only while the next command waits for its own reply
    m_emulator->setReplyDelayMs(50);
    // The zero timer fires once transfer runs the event loop for its wait, and the 50 ms reply
    // delay keeps the real answer behind the stray LF. Were the LF taken as a line, the transfer
    // would end with it in place of "B=2\r".
    QTimer::singleShot(0, this, [this] { m_emulator->sendRaw("\n"); });
    reply.clear();
    QVERIFY(m_board->transfer("get B", &reply));
    QCOMPARE(reply, QByteArray("B=2\r"));
}

void TestControlBoard::transfer_reentrantCallRefused()
{
    QVERIFY(connectEmulator());
    m_emulator->setReplyDelayMs(100);
    bool nestedRan = false;
    // Starts as true so that the check below passes only if the nested call really returned false.
    bool nestedResult = true;
    QByteArray nestedReply;
    // Runs from the event loop that the outer transfer spins while it waits, so the nested call
    // meets a board in the middle of a transaction. The 100 ms delay keeps that wait open long
    // enough.
    QTimer::singleShot(0, this, [&] {
        nestedRan = true;
        nestedResult = m_board->transfer("get B", &nestedReply);
    });
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QVERIFY(nestedRan);
    QVERIFY(!nestedResult);
    QVERIFY(nestedReply.isEmpty());
    QCOMPARE(reply, QByteArray("A=1\n"));
    // The refused command never reached the emulator, and the outer one got its own reply
    // undisturbed.
    QCOMPARE(m_emulator->commands(), QList<QByteArray> {"get A"});
}

// A single request that falls due while a transaction waits (the error pin's poll) is promised the
// board: it runs from the event loop once the transaction is done, once however often it fell
// due, and not once its requester has gone.
void TestControlBoard::awaitTurn_requestDueWhileBusy_runsOnceTheBoardIsFree()
{
    QVERIFY(connectEmulator());
    m_emulator->setReplyDelayMs(100);
    // The requester object identifies a request: a second awaitTurn with the same object replaces
    // the first, and destroying the object drops its request. That is why one of them sits in a
    // unique_ptr that can be reset during the wait.
    QObject poll;
    auto gone = std::make_unique<QObject>();
    QList<QByteArray> ran;
    bool promisedInside = false;
    QTimer::singleShot(0, this, [&] {
        // twice from the same requester: the later one stands
        m_board->awaitTurn(&poll, [&] { ran << "first"; });
        m_board->awaitTurn(&poll, [&] {
            ran << "poll";
            QVERIFY(!m_board->isBusy());
            QVERIFY(m_board->transfer("get B"));
        });
        m_board->awaitTurn(gone.get(), [&] { ran << "gone"; });
        gone.reset();
        promisedInside = m_board->isPromised();
    });
    // The requests are made inside this call. When it returns the promise still stands and nothing
    // has run, because the callback comes from the event loop and not from the end of transfer.
    QVERIFY(m_board->transfer("get A"));
    QVERIFY(promisedInside);
    QVERIFY(m_board->isPromised());
    QVERIFY(ran.isEmpty());
    QTRY_COMPARE(ran, QList<QByteArray>({"poll"}));
    QVERIFY(!m_board->isPromised());
    QCOMPARE(m_emulator->commands(), QList<QByteArray>({"get A", "get B"}));

    // with the board free it runs from the event loop at once
    m_board->awaitTurn(&poll, [&] { ran << "free"; });
    // Still one entry right after the call, since even a free board does not run the request
    // inside awaitTurn. The second entry appears once QTRY_COMPARE lets events through.
    QCOMPARE(ran.size(), 1);
    QTRY_COMPARE(ran.size(), 2);
}

void TestControlBoard::failedSince_countsTheCallersOwnFailuresOnly_data()
{
    // Selects the way of failing in the test body. A new row needs a branch there too, or the body
    // does nothing and simply finds no failure.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("failed");
    QTest::newRow("went through") << "ok" << false;
    QTest::newRow("board answered with an error") << "refused" << true;
    QTest::newRow("timed out") << "silent" << true;
    QTest::newRow("no board") << "disconnected" << true;
    QTest::newRow("held") << "held" << true;
    QTest::newRow("operation refused while held") << "operation" << true;
    // an event that ran while the caller's own transaction waited started it: the event's matter
    QTest::newRow("an event's transaction refused meanwhile") << "event" << false;
    // the caller itself ran from such an event: its own transaction was refused
    QTest::newRow("caller started inside another's wait") << "inside" << true;
}

void TestControlBoard::failedSince_countsTheCallersOwnFailuresOnly()
{
    QFETCH(QString, what);
    QFETCH(bool, failed);
    QVERIFY(connectEmulator());
    m_emulator->setFailing("F", true);
    // The mark records where the caller starts, and failedSince tells whether one of its own
    // requests failed after that. Directly after taking it the answer must be no.
    const ControlBoard::FailureMark mark = m_board->failureMark();
    QVERIFY(!m_board->failedSince(mark));

    bool result = false;
    if (what == QLatin1String("event") || what == QLatin1String("inside")) {
        // the board takes its time, so the timer's event runs while "get A" waits
        m_emulator->setReplyDelayMs(100);
        bool nestedRan = false;
        bool nestedFailed = false;
        QTimer::singleShot(0, this, [&] {
            // The event takes its own mark inside the outer wait. The one refusal is then seen
            // from both sides: the inner mark must report it, while the outer mark must not,
            // because "get A" itself went through.
            const ControlBoard::FailureMark inner = m_board->failureMark();
            nestedRan = !m_board->transfer("get B");
            nestedFailed = m_board->failedSince(inner);
        });
        QVERIFY(m_board->transfer("get A"));
        QVERIFY(nestedRan);
        result = what == QLatin1String("event") ? m_board->failedSince(mark) : nestedFailed;
    } else {
        if (what == QLatin1String("ok")) {
            QVERIFY(m_board->transfer("get A"));
        } else if (what == QLatin1String("refused")) {
            // The board answers "F:err", so transfer returns true and still counts as a failure
            // for failedSince. A caller that looks at the return value alone would miss it.
            QVERIFY(m_board->transfer("set F=1"));
        } else if (what == QLatin1String("silent")) {
            // Shortens the default wait, so the row with the silent board finishes quickly.
            m_board->setTimeout(100);
            m_emulator->setSilent(true);
            QVERIFY(!m_board->transfer("get A"));
        } else if (what == QLatin1String("disconnected")) {
            m_board->disconnectBoard(ControlBoard::DisconnectByUser);
            QVERIFY(!m_board->transfer("get A"));
        } else if (what == QLatin1String("held")) {
            QVERIFY(holdBoard(*m_board, QStringLiteral("a test")));
            QVERIFY(!m_board->transfer("get A"));
        } else if (what == QLatin1String("operation")) {
            QVERIFY(holdBoard(*m_board, QStringLiteral("a test")));
            // True means that the start was refused. No command is involved here, yet the refusal
            // counts as a failure of the caller.
            QVERIFY(m_board->refuseStartWhileReserved(QStringLiteral("Read All")));
        }
        result = m_board->failedSince(mark);
    }
    QCOMPARE(result, failed);
    m_board->release();
}

void TestControlBoard::hold_refusesOthersUntilReleased_data()
{
    QTest::addColumn<bool>("mockup");
    QTest::newRow("board") << false;
    QTest::newRow("mock-up") << true;
}

void TestControlBoard::hold_refusesOthersUntilReleased()
{
    QFETCH(bool, mockup);
    if (mockup) {
        QVERIFY(m_board->connectBoard(QStringLiteral("mockup")));
    } else {
        QVERIFY(connectEmulator());
    }
    // The text becomes part of the messages given to others, as in "Not sent while a burst goes
    // out: get A", so it has to read well after the word "while".
    QVERIFY(holdBoard(*m_board, QStringLiteral("a burst goes out")));
    QVERIFY(m_board->isHeld());
    QVERIFY(m_board->isBusy());
    // Holds do not nest: a second one is refused while the first lasts.
    QVERIFY(!holdBoard(*m_board, QStringLiteral("a second burst")));

    // another window's command, a board reset and a rate change: nothing reaches the board
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QByteArray reply;
    QVERIFY(!m_board->transfer("get A", &reply));
    QVERIFY(reply.isEmpty());
    QVERIFY(!m_board->resetBoard());
    // Unlike the command and the reset, a rate change is accepted during the hold. It is kept and
    // carried out at release, hence the log line of type Info and the true result.
    QVERIFY(m_board->setBaudRate(2304000));
    QStringList lines = {QStringLiteral("Not sent while a burst goes out: get A"),
                         QStringLiteral("Not sent while a burst goes out: board reset")};
    QList<int> types = {LogType::Error, LogType::Error};
    // the mock-up has no port whose rate could change
    if (!mockup) {
        lines << QStringLiteral("Speed change put off while a burst goes out");
        types << LogType::Info;
    }
    QCOMPARE(maskedLines(log), lines);
    QCOMPARE(codes(log), types);
    if (!mockup) {
        QVERIFY(m_emulator->received().isEmpty());
        QCOMPARE(m_emulator->baudRate(), 115200);
    }

    // the rate chosen meanwhile is set at the end, and commands go through again
    QSignalSpy ended(m_board, &ControlBoard::signal_holdEnded);
    m_board->release();
    // Counted without running the event loop, so release must emit the signal before it returns.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().at(0).toInt(), int(ControlBoard::HoldReleased));
    QVERIFY(!m_board->isHeld());
    QVERIFY(!m_board->isBusy());
    QVERIFY(m_board->transfer("get A", &reply));
    if (!mockup) {
        QCOMPARE(reply, QByteArray("A=1\n"));
        QCOMPARE(m_emulator->baudRate(), 2304000);
        // The order matters: the postponed rate goes out during release, before the next command.
        // The refused "get A" and board reset are not made up for later.
        QCOMPARE(m_emulator->commands(), QList<QByteArray>({"set baudrate=2304000", "get A"}));
    }
}

void TestControlBoard::hold_endsWithTheConnection()
{
    QVERIFY(!holdBoard(*m_board, QStringLiteral("a burst goes out")));
    QVERIFY(connectEmulator());
    QVERIFY(m_board->setBaudRate(2304000));
    // Waits until the emulator has really changed its rate; otherwise the return to 115200 checked
    // further down could be met by a board that had never left it.
    QTRY_COMPARE(m_emulator->baudRate(), 2304000);
    QVERIFY(holdBoard(*m_board, QStringLiteral("a burst goes out")));
    QVERIFY(m_board->setBaudRate(115200));
    // Wipes the earlier rate command from the record, so the one awaited below can only come from
    // the disconnection.
    m_emulator->clearRecord();
    QSignalSpy ended(m_board, &ControlBoard::signal_holdEnded);
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    // the user disconnects during the burst: the hold ends as the connection does, and the board
    // is set back to the first rate then and there, not put off
    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().at(0).toInt(), int(ControlBoard::HoldDisconnected));
    QVERIFY(!m_board->isHeld());
    QVERIFY(m_emulator->waitForCommand("set baudrate=115200", 10000));
    QTRY_COMPARE(m_emulator->baudRate(), 115200);
    for (const QList<QVariant> &line : std::as_const(log))
        QVERIFY2(!line.at(1).toString().startsWith(QLatin1String("Speed change put off")),
                 qPrintable(line.at(1).toString()));
    // the next connection is not held, and a hold needs a connection
    QVERIFY(!holdBoard(*m_board, QStringLiteral("a burst goes out")));
    QVERIFY(connectEmulator());
    QVERIFY(!m_board->isHeld());
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(m_emulator->commands(), QList<QByteArray>({"get A"}));
}

void TestControlBoard::hold_endsWhenItsTimeIsUp_whateverLoopIsOpen()
{
    QVERIFY(connectEmulator());
    QVERIFY(holdBoard(*m_board, QStringLiteral("a burst goes out"), 200));
    QCOMPARE(m_board->holdLengthMs(), qint64(200));
    QSignalSpy ended(m_board, &ControlBoard::signal_holdEnded);
    QSignalSpy free(m_board, &ControlBoard::signal_free);
    // a loop opened meanwhile (a message box, say) and left open well past the hold's end
    bool heldInsideAfterEnd = true;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, m_board, [&] {
        // A second event loop inside the one that ended.wait runs. The outer wait cannot return
        // before this one has quit, so by then the slot has stored its result.
        QEventLoop box;
        // The box is the context object, so the connection goes away with it and the lambda cannot
        // run after its captured loop is gone. If the transfer fails, the loop stays open until
        // the 60 s cap.
        connect(m_board, &ControlBoard::signal_holdEnded, &box, [&] {
            heldInsideAfterEnd = m_board->isHeld();
            // still inside the box: commands go through again
            QByteArray reply;
            if (m_board->transfer("get A", &reply))
                box.quit();
        });
        QTimer::singleShot(60000, &box, &QEventLoop::quit);
        box.exec();
    });
    QVERIFY(ended.wait(60000));
    // The clock was started after the hold, so it may show slightly less than 200 ms when the hold
    // ends; the 10 ms are slack for that.
    QVERIFY(clock.elapsed() >= 190);
    QCOMPARE(ended.first().at(0).toInt(), int(ControlBoard::HoldTimeUp));
    QVERIFY(!heldInsideAfterEnd);
    QVERIFY(free.count() >= 1);
    QTRY_COMPARE(m_emulator->commands(), QList<QByteArray>({"get A"}));
}

void TestControlBoard::hold_linkDropsByItself_endsOnTheGuiThreadFirst()
{
    // probe at once, give up on the first failed reconnection
    m_board->setIdleProbeInterval(50);
    m_board->setReconnectTiming(20, 1);
    QVERIFY(connectEmulator());
    QVERIFY(holdBoard(*m_board, QStringLiteral("a burst goes out")));
    QVERIFY(m_board->setBaudRate(2304000));
    // The worker emits the disconnection and its log lines: they are taken on this thread, as the
    // program takes them.
    QStringList order;
    QStringList log;
    // With this test object as the context, a signal emitted by the worker thread is queued and
    // its lambda runs on the test's own thread. The list and the strings therefore need no lock.
    connect(m_board, &ControlBoard::signal_holdEnded, this,
            [&](int how) { order << QStringLiteral("hold ended %1").arg(how); });
    connect(m_board, &ControlBoard::signal_disconnected, this,
            [&] { order << QStringLiteral("disconnected, held %1").arg(m_board->isHeld()); });
    connect(m_board, &ControlBoard::signal_log, this,
            [&](int, const QString &text) { log << text; });
    m_emulator->setSilent(true);
    // the worker finds the board gone and ends the connection; until the GUI thread learns of it
    // the board stays held, and then the hold's end comes before anyone else hears of the loss
    bool heldUntilKnown = true;
    // Bounds the loop, so that a missing signal becomes a failed check instead of a hang.
    QDeadlineTimer cap(60000);
    while (order.size() < 2 && !cap.hasExpired()) {
        // A board that is no longer held is accepted only once an entry is in the list, which is
        // to say after the end of the hold was announced. Once false, the flag stays false.
        heldUntilKnown = heldUntilKnown && (m_board->isHeld() || !order.isEmpty());
        QTest::qWait(5);
    }
    QVERIFY(heldUntilKnown);
    QCOMPARE(order.value(0), QStringLiteral("hold ended %1").arg(ControlBoard::HoldDisconnected));
    // The text was built while signal_disconnected was being handled, so the 0 proves that
    // listeners to the disconnection already find the hold gone.
    QVERIFY(order.value(1).startsWith(QLatin1String("disconnected, held 0")));
    // the disconnection's rate reset went out at once, never put off
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator->received().contains("set baudrate=115200"), 60000);
    for (const QString &line : std::as_const(log))
        QVERIFY2(!line.startsWith(QLatin1String("Speed change put off")), qPrintable(line));
}

void TestControlBoard::hold_ofAnyLength_endsOnceFromTheEventLoop_data()
{
    QTest::addColumn<qint64>("ms");
    // the longest single run of the hold's timer; 0 leaves the program's
    QTest::addColumn<int>("stepMs");
    QTest::newRow("0 ms") << qint64(0) << 0;
    QTest::newRow("1 ms") << qint64(1) << 0;
    // With runs of at most 10 ms, 45 ms take at least five of them, so the hold must carry on its
    // remaining time from one run to the next and end just once.
    QTest::newRow("longer than one run of its timer") << qint64(45) << 10;
}

void TestControlBoard::hold_ofAnyLength_endsOnceFromTheEventLoop()
{
    QFETCH(qint64, ms);
    QFETCH(int, stepMs);
    QVERIFY(connectEmulator());
    // Set before the hold is taken, so that it applies from the first run of the timer.
    if (stepMs > 0)
        m_board->setHoldStepMs(stepMs);
    QSignalSpy ended(m_board, &ControlBoard::signal_holdEnded);
    QSignalSpy windows(BoardHolds::instance(), &BoardHolds::signal_changed);
    QElapsedTimer clock;
    // Started before the hold, unlike in the test with the open loop, so the time measured covers
    // the whole hold and can be compared with ms without slack.
    clock.start();

    QVERIFY(holdBoard(*m_board, QStringLiteral("a burst goes out"), ms));
    // whatever its length, the hold ends only once its holder has it: every window has heard of
    // its start, and nothing has ended
    QVERIFY(m_board->isHeld());
    // Even a hold of 0 ms must not end inside holdBoard: no event has been processed yet, so the
    // count has to be zero at this point.
    QCOMPARE(ended.count(), 0);
    QCOMPARE(BoardHolds::instance()->state(), BoardHolds::Reserved);

    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QVERIFY(clock.elapsed() >= ms);
    QCOMPARE(ended.first().at(0).toInt(), int(ControlBoard::HoldTimeUp));
    QVERIFY(!m_board->isHeld());
    QVERIFY(!m_board->isOperationRunning());
    // Exactly two changes, Reserved and then Free. A timer made of several runs must not report
    // the steps in between.
    QCOMPARE(windows.count(), 2);
    QCOMPARE(windows.at(0).at(0).toInt(), int(BoardHolds::Reserved));
    QCOMPARE(windows.at(1).at(0).toInt(), int(BoardHolds::Free));

    // the board is free, and the next hold lasts until it is let go: no timer of the first one is
    // left to end it
    QByteArray reply;
    QVERIFY(m_board->transfer("get A", &reply));
    QCOMPARE(reply, QByteArray("A=1\n"));
    QVERIFY(holdBoard(*m_board, QStringLiteral("a burst goes out")));
    // Waits past the point where a leftover timer would fire: 75 ms for the row of 45 ms in steps
    // of 10, and 30 or 31 ms for the short rows.
    QTest::qWait(int(ms) + 3 * std::max(stepMs, 10));
    QVERIFY(m_board->isHeld());
    QCOMPARE(ended.count(), 1);
    m_board->release();
    QCOMPARE(ended.count(), 2);
    QCOMPARE(ended.last().at(0).toInt(), int(ControlBoard::HoldReleased));
    QCOMPARE(BoardHolds::instance()->state(), BoardHolds::Free);
}

void TestControlBoard::transfer_garbledReplyIsLoggedEscaped()
{
    QVERIFY(connectEmulator());
    // The length of 12 is the three characters of the tag, one control byte, "%1 " with its blank,
    // and the five of "x:err". The text holds a tag that must be escaped, and "%1", which
    // QString::arg would replace if the reply were used as a format. The handler adds no line end,
    // yet the logged line shows one.
    m_emulator->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
        if (line != "get Z")
            return false;
        *reply = QByteArray("<b>\x01%1 x:err", 12);
        return true;
    });
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QByteArray reply;
    QVERIFY(m_board->transfer("get Z", &reply));
    QCOMPARE(maskedLines(log).last(),
             QStringLiteral("<p style=\"color:green\">RX(+D):&lt;b&gt;\x01%1 <font "
                            "color=red>x:err</font>&lt;cr&gt; </p>"));
    QCOMPARE(m_host->errors, 1);
    // the link carries on
    QVERIFY(m_board->transfer("get A", &reply));
}

void TestControlBoard::logTraffic_goldenLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("errors");

    // The timeout appears as to=500 in this kind of line alone. Both line feeds turn into a
    // visible, escaped cr mark followed by a blank, which is why two blanks stand before the
    // closing tag.
    QTest::newRow("TX") << int(ControlBoard::TrafficTx) << QStringLiteral("set A=1\nget <B>\n")
                        << 500 << int(LogType::Tx)
                        << QStringLiteral("<font color=blue> TX(T,to=500):set A=1&lt;cr&gt; get "
                                          "&lt;B&gt;&lt;cr&gt;  </font>")
                        << 0;
    // Three error words give a count of 3, a repeated name included. C_1 shows that underscores
    // and digits belong to the name, and the last word shows that the red part ends before the
    // ampersand, which is escaped on its own.
    QTest::newRow("RX") << int(ControlBoard::TrafficRx)
                        << QStringLiteral("A:err B:ok C_1:err A:err&x\n") << 0 << int(LogType::Rx)
                        << QStringLiteral("<p style=\"color:green\">RX(+D):<font "
                                          "color=red>A:err</font> B:ok <font "
                                          "color=red>C_1:err</font> <font "
                                          "color=red>A:err</font>&amp;x&lt;cr&gt; </p>")
                        << 3;
    QTest::newRow("INF") << int(ControlBoard::TrafficInfo) << QStringLiteral("Connected to a&b")
                         << 0 << int(LogType::LinkInfo)
                         << QStringLiteral("<font color=black>INF(T):Connected to a&amp;b</font>")
                         << 0;
    // Counts as one error although its text has no error word: here the kind of line decides, not
    // its content.
    QTest::newRow("RX_TIMEOUT") << int(ControlBoard::TrafficRxTimeout)
                                << QStringLiteral("Disconnect due to errors") << 0
                                << int(LogType::RxTimeout)
                                << QStringLiteral("<font color=red>RX_TIMEOUT(+D):Disconnect due "
                                                  "to errors</font>")
                                << 1;
}

void TestControlBoard::logTraffic_goldenLines()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, timeout);
    QFETCH(int, code);
    QFETCH(QString, line);
    QFETCH(int, errors);

    QSignalSpy log(m_board, &ControlBoard::signal_log);
    // Called on a board that was never connected, so the wording is tested without a transaction.
    m_board->logTraffic(kind, text, timeout);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toInt(), code);
    QCOMPARE(maskedLines(log).at(0), line);
    QCOMPARE(m_host->errors, errors);
}

void TestControlBoard::logTraffic_secondsAfterLongPause()
{
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    m_board->logTraffic(ControlBoard::TrafficRx, QStringLiteral("first"));
    // Long enough to pass one second, where the unit of the pause changes from ms to s.
    QTest::qWait(1500);
    m_board->logTraffic(ControlBoard::TrafficRx, QStringLiteral("second"));
    QCOMPARE(log.count(), 2);
    // The first line has no line before it, so its pause is given as 0 ms.
    QVERIFY(log.at(0).at(1).toString().contains(QStringLiteral("RX(+0ms):first")));
    const QString second = log.at(1).at(1).toString();
    // Accepts any whole number of seconds, as a busy machine may take longer than the 1500 ms
    // asked for.
    QVERIFY2(QRegularExpression(QStringLiteral("RX\\(\\+\\d+s\\):second")).match(second).hasMatch(),
             qPrintable(second));
}

void TestControlBoard::mockup_connectShowsNoticeAndLogs()
{
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QSignalSpy connected(m_board, &ControlBoard::signal_connected);
    QVERIFY(m_board->connectBoard(QStringLiteral("mockup"), true));
    QVERIFY(m_board->isConnected());
    QCOMPARE(m_board->linkMode(), ControlBoard::LinkMockup);
    QCOMPARE(connected.count(), 1);
    // The notice went to the scripted prompter, which records what it is asked, so no dialog opens
    // and stops the test.
    QCOMPARE(m_prompter->asked.size(), 1);
    QCOMPARE(m_prompter->asked.at(0).kind, QStringLiteral("information"));
    QCOMPARE(m_prompter->asked.at(0).text,
             QStringLiteral("Software is in Mock-up mode. \n Communication is simulated!"));
    QCOMPARE(maskedLines(log).last(),
             QStringLiteral("<font color=black>INF(T):Connected to mockup</font>"));
    // no port is touched: a rate change is only stored
    QVERIFY(m_board->setBaudRate(2304000));
    QCOMPARE(m_board->baudRate(), 2304000);
    // The emulator is running in this test too, so an empty record shows that neither the
    // connection nor the rate change reached it.
    QVERIFY(m_emulator->received().isEmpty());
}

void TestControlBoard::mockup_replies_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("set of two pins")
            << QByteArray("set DIO1=1 DIO2=0") << QStringLiteral("DIO1:ok DIO2:ok ");
    QTest::newRow("get of analog and digital")
            << QByteArray("get AIN3 DIO4") << QStringLiteral("AIN3=(\\d+) DIO4=0");
    // The name contains SET in capitals. Looking for "set" anywhere in the line without regard to
    // case would take this for a set command and answer "MOTOR_OFFSET:ok" instead of a number.
    QTest::newRow("get of a name holding set")
            << QByteArray("get MOTOR_OFFSET") << QStringLiteral("MOTOR_OFFSET=(\\d+)");
    // The mock-up joins the answers to both lines into one, without a line end, where the emulator
    // sends a line for each command line.
    QTest::newRow("two-line get") << QByteArray("get AIN1\nget X\n")
                                  << QStringLiteral("AIN1=(\\d+) X=(\\d+)");
    // a board with nothing on its SPI bus: the byte count and a zero word
    QTest::newRow("SPI read-back")
            << QByteArray("get SPI0CS0DATA") << QStringLiteral("SPI0CS0DATA=020000");
}

void TestControlBoard::mockup_replies()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, pattern);
    QVERIFY(m_board->connectBoard(QStringLiteral("mockup"), true));
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QByteArray reply;
    QVERIFY(m_board->transfer(command, &reply));
    // The pattern is anchored at both ends, so extra text such as a trailing blank or line feed
    // fails the match.
    const QRegularExpressionMatch match =
            QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                    .match(QString::fromLatin1(reply));
    QVERIFY2(match.hasMatch(), reply.constData());
    // In both rows with an AIN pin that pin comes first, so its number is the first capture. A new
    // row with the pin further back would check the wrong number here.
    if (command.contains("AIN"))
        QVERIFY(match.captured(1).toInt() <= 1022);
    // Capture 0 is the whole match, so counting starts at 1. For patterns without a group the last
    // index is 0 and the loop does not run.
    for (int i = 1; i <= match.lastCapturedIndex(); ++i)
        QVERIFY(match.captured(i).toInt() <= 32767);
    // No timeout was passed, and the default is logged as -1.
    QVERIFY(maskedLines(log).first().startsWith(QStringLiteral("<font color=blue> TX(T,to=-1):")));
    QCOMPARE(codes(log), (QList<int> {LogType::Tx, LogType::Rx}));
}

void TestControlBoard::mockup_sameSequenceAfterReconnect()
{
    QVERIFY(m_board->connectBoard(QStringLiteral("mockup"), true));
    QByteArray first;
    QVERIFY(m_board->transfer("get X Y Z", &first));
    // Moves the mock-up one reply further. The reply after reconnecting can then be relied on to
    // match the first one only if the sequence starts over, not if it carries on from here.
    QVERIFY(m_board->transfer("get X Y Z"));
    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
    QVERIFY(m_board->connectBoard(QStringLiteral("mockup"), true));
    QByteArray again;
    QVERIFY(m_board->transfer("get X Y Z", &again));
    QCOMPARE(again, first);
}

void TestControlBoard::script_cancelledDialogFails()
{
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    // An empty file name stands for a cancelled dialog. The second attempt gives a path that does
    // not exist, and both must leave the board unconnected without a log line.
    m_prompter->answerFile(QString());
    QVERIFY(!m_board->connectBoard(QStringLiteral("script"), true));
    QVERIFY(!m_board->isConnected());
    m_prompter->answerFile(QStringLiteral("/no/such/script.py"));
    QVERIFY(!m_board->connectBoard(QStringLiteral("script"), true));
    QVERIFY(!m_board->isConnected());
    QCOMPARE(log.count(), 0);
    QCOMPARE(m_prompter->asked.at(0).kind, QStringLiteral("open"));
    QCOMPARE(m_prompter->asked.at(0).title, QStringLiteral("Script path"));
    QCOMPARE(m_prompter->asked.at(0).text, QStringLiteral("Files (*.py)"));
}

void TestControlBoard::script_commandGoesToRunner()
{
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/XXXXXX.py"));
    // QTemporaryFile creates the file and settles its name when it is opened, so this has to come
    // before fileName() is read. The file stays empty, as the fake host supplies the output.
    QVERIFY(script.open());
    m_prompter->answerFile(script.fileName());
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QVERIFY(m_board->connectBoard(QStringLiteral("script"), true));
    QCOMPARE(m_board->scriptPath(), script.fileName());
    QCOMPARE(maskedLines(log).last(),
             QStringLiteral("<font color=black>INF(T):Connected to script</font>"));

    // One CR LF and one plain LF, to show that both kinds of line end are removed.
    m_host->scriptOutput = "A=5\r\nB=6\n";
    QByteArray reply;
    QVERIFY(m_board->transfer("get A\nget B\n", &reply));
    // Line ends are dropped in both directions, so the lines run together without a separator:
    // "A=5B=6" comes back and "get Aget B" is what the runner is given.
    QCOMPARE(reply, QByteArray("A=5B=6"));
    QCOMPARE(m_host->commands, QList<QByteArray> {"get Aget B"});
    QCOMPARE(m_host->scripts, QStringList {script.fileName()});
}

void TestControlBoard::script_failedRunFailsTransfer()
{
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/XXXXXX.py"));
    QVERIFY(script.open());
    m_prompter->answerFile(script.fileName());
    QVERIFY(m_board->connectBoard(QStringLiteral("script"), true));
    // Set after connecting, so the failure belongs to the run for the command and not to the
    // connection.
    m_host->scriptSucceeds = false;
    QSignalSpy log(m_board, &ControlBoard::signal_log);
    QVERIFY(!m_board->transfer("get A"));
    // A failed run is reported like a board that does not answer: same type of log line, one error
    // counted and false returned.
    QCOMPARE(codes(log).last(), int(LogType::RxTimeout));
    QCOMPARE(m_host->errors, 1);
}

void TestControlBoard::splitWords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("words");
    QTest::newRow("blanks") << QByteArray("  a=1  b=2 ") << QList<QByteArray> {"a=1", "b=2"};
    // Only the blank separates words, so a tab stays inside its word and a line feed stays
    // attached to the last one, as in "c\n".
    QTest::newRow("other white space stays")
            << QByteArray("a\tb c\n") << QList<QByteArray> {"a\tb", "c\n"};
    QTest::newRow("empty") << QByteArray() << QList<QByteArray> {};
}

void TestControlBoard::splitWords()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, words);
    QList<QByteArray> got;
    QCOMPARE(ControlBoard::splitWords(text, &got), int(words.size()));
    QCOMPARE(got, words);
    // A null list is allowed when just the number of words is wanted, and the count must be the
    // same.
    QCOMPARE(ControlBoard::splitWords(text, nullptr), int(words.size()));
}

void TestControlBoard::findValue_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    // In the rows without a match this is "keep", the text the variable holds before the call, and
    // so it checks that a failed search leaves the output untouched.
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("second word") << QByteArray("A=1 B=22") << QStringLiteral("B") << true
                                 << QByteArray("22");
    QTest::newRow("first match wins")
            << QByteArray("B=1 B=2") << QStringLiteral("B") << true << QByteArray("1");
    // The value ends at the second equals sign, so "C=3=4" gives 3 and not "3=4".
    QTest::newRow("between first and second equals")
            << QByteArray("C=3=4") << QStringLiteral("C") << true << QByteArray("3");
    QTest::newRow("case-sensitive")
            << QByteArray("a=1") << QStringLiteral("A") << false << QByteArray("keep");
    QTest::newRow("prefix is no match")
            << QByteArray("AB=1") << QStringLiteral("A") << false << QByteArray("keep");
    // An error word has a colon and no equals sign, so it does not count as a value.
    QTest::newRow("name without value")
            << QByteArray("A:err") << QStringLiteral("A") << false << QByteArray("keep");
    QTest::newRow("empty reply") << QByteArray() << QStringLiteral("A") << false
                                 << QByteArray("keep");
}

void TestControlBoard::findValue()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QByteArray, value);
    QByteArray got("keep");
    QCOMPARE(ControlBoard::findValue(reply, name, &got), found);
    QCOMPARE(got, value);
    // Without a place for the value the result is false, even in the rows where the name is found.
    QVERIFY(!ControlBoard::findValue(reply, name, nullptr));

    QByteArray hex;
    // Two hex digits make one byte, so "0aff" becomes 0x0a and 0xff. This part does not depend on
    // the row and is repeated with each one.
    QVERIFY(ControlBoard::findHexValue("D=0aff", QStringLiteral("D"), &hex));
    QCOMPARE(hex, QByteArray("\x0a\xff", 2));
}

// Supplies main with an application object, which the timers and event loops used above need. The
// moc include has to follow because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestControlBoard)
#include "tst_controlboard.moc"
