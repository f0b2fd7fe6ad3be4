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
// How long the input rests before the batch is taken.
constexpr int pauseMs = 10;

} // namespace

// One connection of the automation pipe on a socket pair: when its batch of lines is complete
// (never while a line is cut short), the bound on its input, and its reply written and the
// connection closed whatever the client did with its sending side.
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
    void laterBytes_areNeverRead();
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
    QTest::newRow("two whole lines in separate writes")
            << QByteArrayList {"set\tA\ti1\n", "get\tA\n"} << QByteArray("set\tA\ti1\nget\tA\n");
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

void TestPipeConnection::laterBytes_areNeverRead()
{
    QVERIFY(PipeClient::writeAll(m_client, "get\tA\n"));
    QVERIFY(waitForRequest());
    QVERIFY(PipeClient::writeAll(m_client, "set\tB\ti1\n"));
    QTest::qWait(50);
    QCOMPARE(m_connection->request(), QByteArray("get\tA\n"));
}

void TestPipeConnection::firstLineWindow_endsWithEmptyRequest()
{
    QVERIFY(PipeClient::writeAll(m_client, "get\tA"));
    QVERIFY(waitForRequest(50));
    QCOMPARE(m_connection->request(), QByteArray());
    QVERIFY(!m_connection->isOversized());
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
