#include "pipeclient.h"
#include "pipeconnection.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Small enough that a test reaches it with a few bytes.
constexpr qsizetype bound = 32;
// Long enough that no case below ends by the window unless it is meant to.
constexpr int longWindowMs = 600000;
// How long the connection reads on after a reply, and the input of a large batch rests before
// it is taken.
constexpr int pauseMs = 10;
// Long enough that only a batch taken at once is served while the test waits for it, and that a
// connection still reads on after its reply however slowly the test runs.
constexpr int longPauseMs = 600000;

} // namespace

// One connection of the automation pipe on a socket pair: when its batch of lines is complete
// (never while a line is cut short), further batches after a reply, the bound on its input, and
// its reply written and the connection closed whatever the client did with its sending side.
class TestPipeConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void request_data();
    void request();
    void batchWrittenInPieces_isTakenWhole_data();
    void batchWrittenInPieces_isTakenWhole();
    void batches_answeredAtOnce_whileConnectionReadsOn_data();
    void batches_answeredAtOnce_whileConnectionReadsOn();
    void readingOn_ends_data();
    void readingOn_ends();
    void furtherBatch_countsTowardTheBound_data();
    void furtherBatch_countsTowardTheBound();
    void laterBytes_waitForTheReply_thenMakeTheNextBatch();
    void firstLineWindow_endsWithEmptyRequest();
    void reply_afterHalfClose_isDelivered_thenClosed();
    void emptyReply_closesAtOnce();
    void reply_toClientThatLeft_finishesQuietly();
    void largeReply_toSlowReader_arrivesWhole();

private:
    // Creates the server's end and waits until its request is complete.
    bool waitForRequest(int windowMs = longWindowMs);

    int m_client = -1;
    int m_serverFd = -1;
    PipeConnection *m_connection = nullptr;
};

void TestPipeConnection::init()
{
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    m_client = fds[0];
    m_serverFd = fds[1];
}

void TestPipeConnection::cleanup()
{
    delete m_connection;
    m_connection = nullptr;
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
}

bool TestPipeConnection::waitForRequest(int windowMs)
{
    if (!m_connection)
        m_connection = new PipeConnection(m_serverFd, windowMs, pauseMs, bound);
    QSignalSpy ready(m_connection, &PipeConnection::requestReady);
    return QTest::qWaitFor([&] { return ready.count() == 1; }, 20000) &&
            m_connection->state() == PipeConnection::State::Ready;
}

void TestPipeConnection::request_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("endInput");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("oversized");

    // the input rests after a whole line: taken without waiting out the window
    QTest::newRow("one line") << QByteArray("get\tA\n") << false << longWindowMs
                              << QByteArray("get\tA\n") << false;
    QTest::newRow("two lines") << QByteArray("get\tA\nget\tB\n") << false << longWindowMs
                               << QByteArray("get\tA\nget\tB\n") << false;
    // the unfinished line is kept, to be answered in its place, but never completed
    QTest::newRow("a line and the start of the next, then the window ends")
            << QByteArray("get\tA\nset\tB") << false << 50 << QByteArray("get\tA\nset\tB") << false;
    QTest::newRow("a line, then the end of the input")
            << QByteArray("get\tA\n") << true << longWindowMs << QByteArray("get\tA\n") << false;
    // the client said all it will: its last line is whole
    QTest::newRow("no line end, then the end of the input")
            << QByteArray("get\tA") << true << longWindowMs << QByteArray("get\tA\n") << false;
    QTest::newRow("a line and the start of the next, then the end of the input")
            << QByteArray("get\tA\nset\tB") << true << longWindowMs
            << QByteArray("get\tA\nset\tB\n") << false;
    QTest::newRow("nothing, then the end of the input")
            << QByteArray() << true << longWindowMs << QByteArray() << false;
    const QByteArray fits = QByteArray(bound - 1, 'a') + '\n';
    QTest::newRow("exactly the bound") << fits << false << longWindowMs << fits << false;
    QTest::newRow("one byte past the bound") << QByteArray(bound, 'a') + '\n'
                                             << false << longWindowMs << QByteArray() << true;
    QTest::newRow("past the bound without line end")
            << QByteArray(bound * 3, 'a') << false << longWindowMs << QByteArray() << true;
}

void TestPipeConnection::request()
{
    QFETCH(QByteArray, written);
    QFETCH(bool, endInput);
    QFETCH(int, windowMs);
    QFETCH(QByteArray, request);
    QFETCH(bool, oversized);

    QVERIFY(PipeClient::writeAll(m_client, written));
    if (endInput)
        QCOMPARE(::shutdown(m_client, SHUT_WR), 0);
    QVERIFY(waitForRequest(windowMs));
    QCOMPARE(m_connection->isOversized(), oversized);
    if (!oversized)
        QCOMPARE(m_connection->request(), request);
}

void TestPipeConnection::batchWrittenInPieces_isTakenWhole_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArray>("request");

    // run as it came, the cut line would store 1 instead of 123
    QTest::newRow("line split across two writes")
            << QByteArrayList {"set\tA\ti7\nset\tA\ti1", "23\n"}
            << QByteArray("set\tA\ti7\nset\tA\ti123\n");
    QTest::newRow("a line in three pieces")
            << QByteArrayList {"ge", "t\tA", "\n"} << QByteArray("get\tA\n");
}

void TestPipeConnection::batchWrittenInPieces_isTakenWhole()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, request);

    m_connection = new PipeConnection(m_serverFd, longWindowMs, pauseMs, bound);
    QSignalSpy ready(m_connection, &PipeConnection::requestReady);
    // each piece goes out once the connection has read the one before, well within the pause;
    // the pause can only end the batch in the event loop, which does not run in between
    for (const QByteArray &piece : pieces) {
        QVERIFY(QTest::qWaitFor([&] { return PipeClient::unreadBytes(m_client) == 0; }, 20000));
        QCOMPARE(ready.count(), 0);
        QVERIFY(PipeClient::writeAll(m_client, piece));
    }
    QVERIFY(waitForRequest());
    QCOMPARE(m_connection->request(), request);
}

void TestPipeConnection::batches_answeredAtOnce_whileConnectionReadsOn_data()
{
    QTest::addColumn<QByteArrayList>("batches");
    QTest::addColumn<QByteArrayList>("replies");

    // the client reads exactly its reply's bytes and keeps its sending side open
    QTest::newRow("one line") << QByteArrayList {"get\tA\n"} << QByteArrayList {"f1000"};
    QTest::newRow("two lines in separate writes")
            << QByteArrayList {"set\tA\ti1\n", "get\tA\n"} << QByteArrayList {"ok\n", "i1"};
    QTest::newRow("three batches, the second of two lines")
            << QByteArrayList {"set\tA\ti1\n", "get\tA\nget\tB\n", "run\tC\r\n"}
            << QByteArrayList {"ok\n", "i1i2", "i0"};
}

void TestPipeConnection::batches_answeredAtOnce_whileConnectionReadsOn()
{
    QFETCH(QByteArrayList, batches);
    QFETCH(QByteArrayList, replies);

    m_connection = new PipeConnection(m_serverFd, longWindowMs, longPauseMs, bound);
    QSignalSpy ready(m_connection, &PipeConnection::requestReady);
    QSignalSpy finished(m_connection, &PipeConnection::finished);
    for (int i = 0; i < batches.size(); ++i) {
        QVERIFY(PipeClient::writeAll(m_client, batches.at(i)));
        // no pause could have passed: the batch is taken at once
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == i + 1; }, 20000));
        QCOMPARE(m_connection->state(), PipeConnection::State::Ready);
        QCOMPARE(m_connection->request(), batches.at(i));
        m_connection->setServing();
        m_connection->sendReply(replies.at(i));
        QCOMPARE(PipeClient::readExact(m_client, int(replies.at(i).size())), replies.at(i));
        // the reply came while the connection still reads, ready for the next batch
        QCOMPARE(m_connection->state(), PipeConnection::State::Reading);
        QCOMPARE(finished.count(), 0);
    }
    QCOMPARE(::shutdown(m_client, SHUT_WR), 0);
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    QCOMPARE(ready.count(), batches.size());
    QByteArray rest;
    QVERIFY(PipeClient::readToEnd(m_client, 20000, &rest));
    QCOMPARE(rest, QByteArray());
}

void TestPipeConnection::readingOn_ends_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("windowMs");
    // written after the first reply
    QTest::addColumn<QByteArray>("more");
    QTest::addColumn<bool>("endInput");
    // the server shuts down while the connection reads on
    QTest::addColumn<bool>("finish");
    // a second batch that must come before the end; empty when none
    QTest::addColumn<QByteArray>("secondRequest");

    QTest::newRow("the pause passes with nothing new")
            << pauseMs << longWindowMs << QByteArray() << false << false << QByteArray();
    QTest::newRow("the client closes its sending side")
            << longPauseMs << longWindowMs << QByteArray() << true << false << QByteArray();
    QTest::newRow("the last line without line feed, then the end of the input")
            << longPauseMs << longWindowMs << QByteArray("get\tB") << true << false
            << QByteArray("get\tB\n");
    QTest::newRow("the window passes")
            << longPauseMs << 1000 << QByteArray() << false << false << QByteArray();
    // answered "err\n" in its place, as in the first batch
    QTest::newRow("a line left unfinished when the window passes")
            << longPauseMs << 1000 << QByteArray("get\tB") << false << false
            << QByteArray("get\tB");
    QTest::newRow("the server shuts down")
            << longPauseMs << longWindowMs << QByteArray() << false << true << QByteArray();
    // a batch not yet taken never runs
    QTest::newRow("the server shuts down while a line is unfinished")
            << longPauseMs << longWindowMs << QByteArray("get\tB") << false << true << QByteArray();
}

void TestPipeConnection::readingOn_ends()
{
    QFETCH(int, pauseMs);
    QFETCH(int, windowMs);
    QFETCH(QByteArray, more);
    QFETCH(bool, endInput);
    QFETCH(bool, finish);
    QFETCH(QByteArray, secondRequest);

    QVERIFY(PipeClient::writeAll(m_client, "get\tA\n"));
    m_connection = new PipeConnection(m_serverFd, windowMs, pauseMs, bound);
    QSignalSpy ready(m_connection, &PipeConnection::requestReady);
    QSignalSpy finished(m_connection, &PipeConnection::finished);
    QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
    m_connection->sendReply("f1000");
    QCOMPARE(PipeClient::readExact(m_client, 5), QByteArray("f1000"));

    if (!more.isEmpty()) {
        QVERIFY(PipeClient::writeAll(m_client, more));
        QVERIFY(QTest::qWaitFor([&] { return PipeClient::unreadBytes(m_client) == 0; }, 20000));
    }
    if (endInput)
        QCOMPARE(::shutdown(m_client, SHUT_WR), 0);
    if (finish) {
        m_connection->finish();
        QCOMPARE(finished.count(), 1);
    }
    if (!secondRequest.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == 2; }, 20000));
        QCOMPARE(m_connection->request(), secondRequest);
        m_connection->sendReply("err\n");
    }
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    QCOMPARE(m_connection->state(), PipeConnection::State::Closed);
    QCOMPARE(ready.count(), secondRequest.isEmpty() ? 1 : 2);
    QByteArray rest;
    QVERIFY(PipeClient::readToEnd(m_client, 20000, &rest));
    QCOMPARE(rest, secondRequest.isEmpty() ? QByteArray() : QByteArray("err\n"));
}

void TestPipeConnection::furtherBatch_countsTowardTheBound_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("oversized");

    // the first batch takes 6 of the 32 bytes
    QTest::newRow("up to the bound") << QByteArray(bound - 7, 'a') + '\n' << false;
    QTest::newRow("one byte past the bound") << QByteArray(bound - 6, 'a') + '\n' << true;
}

void TestPipeConnection::furtherBatch_countsTowardTheBound()
{
    QFETCH(QByteArray, second);
    QFETCH(bool, oversized);

    m_connection = new PipeConnection(m_serverFd, longWindowMs, longPauseMs, bound);
    QSignalSpy ready(m_connection, &PipeConnection::requestReady);
    QSignalSpy finished(m_connection, &PipeConnection::finished);
    QVERIFY(PipeClient::writeAll(m_client, "get\tA\n"));
    QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
    QVERIFY(!m_connection->isOversized());
    m_connection->sendReply("f1000");
    QCOMPARE(PipeClient::readExact(m_client, 5), QByteArray("f1000"));

    QVERIFY(PipeClient::writeAll(m_client, second));
    QVERIFY(QTest::qWaitFor([&] { return ready.count() == 2; }, 20000));
    QCOMPARE(m_connection->isOversized(), oversized);
    if (!oversized)
        QCOMPARE(m_connection->request(), second);
    m_connection->sendReply("err\n");
    QCOMPARE(PipeClient::readExact(m_client, 4), QByteArray("err\n"));
    // with the bound reached, nothing more is read
    QCOMPARE(finished.count(), oversized ? 1 : 0);
}

void TestPipeConnection::laterBytes_waitForTheReply_thenMakeTheNextBatch()
{
    QVERIFY(PipeClient::writeAll(m_client, "get\tA\n"));
    QVERIFY(waitForRequest());
    QSignalSpy ready(m_connection, &PipeConnection::requestReady);
    // the batch runs and lets events in, as a board transaction does; what the client writes
    // meanwhile neither joins it nor starts another batch beside it
    m_connection->setServing();
    QVERIFY(PipeClient::writeAll(m_client, "set\tB\ti1\n"));
    QTest::qWait(50);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(m_connection->request(), QByteArray("get\tA\n"));

    m_connection->sendReply("f1000");
    QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
    QCOMPARE(m_connection->request(), QByteArray("set\tB\ti1\n"));
}

void TestPipeConnection::firstLineWindow_endsWithEmptyRequest()
{
    QVERIFY(PipeClient::writeAll(m_client, "get\tA"));
    m_connection = new PipeConnection(m_serverFd, 50, pauseMs, bound);
    QSignalSpy finished(m_connection, &PipeConnection::finished);
    // answered at once, as the server does: its time is up, however early its timer fired, so
    // no further batch is waited for
    QByteArray request("(none)");
    bool closedWithReply = false;
    connect(m_connection, &PipeConnection::requestReady, this, [&] {
        request = m_connection->request();
        QVERIFY(!m_connection->isOversized());
        m_connection->sendReply(QByteArray());
        closedWithReply = finished.count() == 1;
    });
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    QCOMPARE(request, QByteArray());
    QVERIFY(closedWithReply);
}

void TestPipeConnection::reply_afterHalfClose_isDelivered_thenClosed()
{
    QVERIFY(PipeClient::writeAll(m_client, "get\tA\n"));
    QCOMPARE(::shutdown(m_client, SHUT_WR), 0);
    QVERIFY(waitForRequest());
    // the request runs a while, with events, as a board transaction does
    m_connection->setServing();
    QTest::qWait(50);
    QSignalSpy finished(m_connection, &PipeConnection::finished);
    m_connection->sendReply("f1000");

    QByteArray reply;
    QVERIFY(PipeClient::readToEnd(m_client, 20000, &reply));
    QCOMPARE(reply, QByteArray("f1000"));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(m_connection->state(), PipeConnection::State::Closed);
}

void TestPipeConnection::emptyReply_closesAtOnce()
{
    QVERIFY(PipeClient::writeAll(m_client, "get\tA"));
    QCOMPARE(::shutdown(m_client, SHUT_WR), 0);
    QVERIFY(waitForRequest());
    QSignalSpy finished(m_connection, &PipeConnection::finished);
    m_connection->sendReply(QByteArray());
    QCOMPARE(finished.count(), 1);

    QByteArray reply;
    QVERIFY(PipeClient::readToEnd(m_client, 20000, &reply));
    QCOMPARE(reply, QByteArray());
}

void TestPipeConnection::reply_toClientThatLeft_finishesQuietly()
{
    QVERIFY(PipeClient::writeAll(m_client, "set\tA\ti1\n"));
    ::close(m_client);
    m_client = -1;
    QVERIFY(waitForRequest());
    QSignalSpy finished(m_connection, &PipeConnection::finished);
    // nobody reads: the write fails without a signal that would end the program
    m_connection->sendReply(QByteArray(1 << 20, 'x'));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(m_connection->state(), PipeConnection::State::Closed);
}

void TestPipeConnection::largeReply_toSlowReader_arrivesWhole()
{
    QVERIFY(PipeClient::writeAll(m_client, "get\tA\n"));
    QVERIFY(waitForRequest());
    QByteArray reply(8 << 20, '\0');
    for (qsizetype i = 0; i < reply.size(); ++i)
        reply[i] = char('a' + i % 26);
    QSignalSpy finished(m_connection, &PipeConnection::finished);

    // far more than the socket holds: the rest goes out as the client makes room
    QByteArray received;
    bool closed = false;
    std::thread reader([&] {
        ::usleep(100000);
        closed = PipeClient::readToEnd(m_client, 60000, &received);
    });
    m_connection->sendReply(reply);
    QVERIFY(m_connection->state() == PipeConnection::State::Replying);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    reader.join();
    QVERIFY(closed);
    QCOMPARE(received.size(), reply.size());
    QVERIFY(received == reply);
}

QTEST_GUILESS_MAIN(TestPipeConnection)
#include "tst_pipeconnection.moc"
