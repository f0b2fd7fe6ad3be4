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

} // namespace

// One connection of the automation pipe on a socket pair: when its request is complete, the bound
// on its input, and its reply written and the connection closed whatever the client did with its
// sending side.
class TestPipeConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void request_data();
    void request();
    void laterBytes_areNeverRead();
    void firstLineWindow_endsWithEmptyRequest();
    void reply_afterHalfClose_isDelivered_thenClosed();
    void emptyReply_closesAtOnce();
    void reply_toClientThatLeft_finishesQuietly();
    void largeReply_toSlowReader_arrivesWhole();

private:
    // Creates the server's end and waits until its request is complete.
    bool waitForRequest(int firstLineMs = longWindowMs);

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

bool TestPipeConnection::waitForRequest(int firstLineMs)
{
    m_connection = new PipeConnection(m_serverFd, firstLineMs, bound);
    QSignalSpy ready(m_connection, &PipeConnection::requestReady);
    return QTest::qWaitFor([&] { return ready.count() == 1; }, 20000) &&
            m_connection->state() == PipeConnection::State::Ready;
}

void TestPipeConnection::request_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("endInput");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("oversized");

    QTest::newRow("one line") << QByteArray("get\tA\n") << false << QByteArray("get\tA\n") << false;
    QTest::newRow("a line and the start of the next, in one read")
            << QByteArray("get\tA\nset\tB") << false << QByteArray("get\tA\nset\tB") << false;
    QTest::newRow("a line, then the end of the input")
            << QByteArray("get\tA\n") << true << QByteArray("get\tA\n") << false;
    // no whole line will ever come, so waiting out the window would gain nothing
    QTest::newRow("no line end, then the end of the input")
            << QByteArray("get\tA") << true << QByteArray() << false;
    QTest::newRow("nothing, then the end of the input")
            << QByteArray() << true << QByteArray() << false;
    const QByteArray fits = QByteArray(bound - 1, 'a') + '\n';
    QTest::newRow("exactly the bound") << fits << false << fits << false;
    QTest::newRow("one byte past the bound") << QByteArray(bound, 'a') + '\n'
                                             << false << QByteArray() << true;
    QTest::newRow("past the bound without line end")
            << QByteArray(bound * 3, 'a') << false << QByteArray() << true;
}

void TestPipeConnection::request()
{
    QFETCH(QByteArray, written);
    QFETCH(bool, endInput);
    QFETCH(QByteArray, request);
    QFETCH(bool, oversized);

    QVERIFY(PipeClient::writeAll(m_client, written));
    if (endInput)
        QCOMPARE(::shutdown(m_client, SHUT_WR), 0);
    QVERIFY(waitForRequest());
    QCOMPARE(m_connection->isOversized(), oversized);
    if (!oversized)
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
