#include "appletshell.h"
#include "fakeautomationhost.h"
#include "localserver.h"
#include "logtype.h"
#include "pipeclient.h"
#include "pipeconnection.h"
#include "pipepath.h"
#include "readmesamples.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long a test waits before it takes "nothing came" for an answer.
constexpr int silenceMs = 400;
// A batch of about 750 kB.
constexpr int largeBatchLines = 30000;
// For tests that set their connection's limits: a window that never ends while they run, and a
// bound whose whole input, and more, a socket holds at once.
constexpr int longWindowMs = 600000;
constexpr qsizetype smallBound = 64 * 1024;
// Past this, counted from before the client connected, a connection's window may be about to end:
// a test that depends on it cannot tell a fault from a slow machine.
constexpr qint64 lateInWindowMs = LocalServer::RequestWindowMs * 9 / 10;

// A socket file bound by a child process that is then killed, as a crashed run leaves it.
bool leaveSocketOfKilledRun(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 1) != 0)
            ::_exit(1);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool bound = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return bound;
}

int highestOpenDescriptor()
{
    int highest = 2;
    const QStringList entries =
            QDir(QStringLiteral("/proc/self/fd"))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString &entry : entries)
        highest = qMax(highest, entry.toInt());
    return highest;
}

// The descriptor the server listens on at path, found the way an outside tool would find it.
int listeningDescriptor(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const QStringList entries =
            QDir(QStringLiteral("/proc/self/fd"))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString &entry : entries) {
        const int fd = entry.toInt();
        sockaddr_un address;
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flagLength = sizeof listening;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
            address.sun_family != AF_UNIX ||
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) != 0 || !listening)
            continue;
        if (QByteArray(address.sun_path) == native)
            return fd;
    }
    return -1;
}

// A panel function that sends a burst: it leaves the board held while the pulses go out.
const QString burstRun = QStringLiteral("SpiK847.SendBurst");

// Takes what the server has written on fd so far, without waiting; true once it has closed.
bool takeReply(int fd, QByteArray *into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            into->append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// Writes bytes whole without waiting (the server runs on the caller's thread); false when the
// socket could not take them all at once.
bool writeNow(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            qWarning("the socket took %lld of %lld bytes", qint64(done), qint64(bytes.size()));
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray requestLogs(const QSignalSpy &spy, int type)
{
    QByteArray lines;
    for (const QList<QVariant> &entry : spy) {
        if (entry.at(0).toInt() == type)
            lines += entry.at(1).toString().toLatin1() + '|';
    }
    return lines;
}

// Whether each error line of the server came while a box could have shown it: never, for no box
// may wait for a person while a client waits for its reply.
class ErrorBoxWatch : public QObject
{
public:
    explicit ErrorBoxWatch(LocalServer *server)
    {
        connect(server, &LocalServer::log, this, [this](int type, const QString &) {
            if (type == LogType::Error)
                m_interactive.append(interactiveMode);
        });
    }
    int errors() const { return int(m_interactive.size()); }
    bool anyInteractive() const { return m_interactive.contains(true); }

private:
    QList<bool> m_interactive;
};

} // namespace

// The automation pipe served to real clients over its socket: the request grammar and replies,
// batches of one connection, the log lines, start-up, the socket's privacy, stale and foreign
// files, requests that run events while they wait, and requests that wait for the board: in the
// order they came, behind a hold a request took, and at shutdown.
class TestLocalServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void session_data();
    void session();
    void halfClosedClient_getsItsReply_data();
    void halfClosedClient_getsItsReply();
    void clientLeavesDuringItsBatch_restDropped_halfClosedKeepsIt_data();
    void clientLeavesDuringItsBatch_restDropped_halfClosedKeepsIt();
    void typedValues_data();
    void typedValues();
    void runArguments_reachHost();
    void requestDuringStartUp_answersErr();
    void logLines_areEscaped();
    void replyLogLine_carriesNoLineEnd_data();
    void replyLogLine_carriesNoLineEnd();
    void lateRequest_isNeverRead();
    void lineSplitAcrossWrites_runsWhole_data();
    void lineSplitAcrossWrites_runsWhole();
    void largeBatch_getsEveryReply_data();
    void largeBatch_getsEveryReply();
    void oversizedBatch_runsNothing_data();
    void oversizedBatch_runsNothing();
    void furtherBatch_writtenWhileFirstRuns_data();
    void furtherBatch_writtenWhileFirstRuns();
    void shutdownWhileConnectionReadsOn_closesIt();
    void burstOfClientsWithTimeOuts_allAnswered();
    void flood_isCutOff();
    void idleClients_doNotHoldUpARequest();
    void descriptorsRunOut_surplusRefused_keepsListening();
    void brokenListener_saysSo_listensAgain();
    void socket_isPrivate_data();
    void socket_isPrivate();
    void otherUser_isRefused();
    void staleSocketOfKilledRun_isReplaced();
    void fileInTheWay_isKept();
    void liveSocket_asksForAnotherName();
    void refusedNameThenCancel_asksAgainWhetherToGoOn();
    void invalidName_refusesToStart();
    void shutdown_removesSocket_listenAgain();
    void shutdownDuringRequest_doesNotCrash();
    void secondClient_servedWhileFirstWaits();
    void clientDuringBoardTransaction_waitsForIt();
    void waitingRequests_runInArrivalOrder_laterBurstNeverOvertakes_data();
    void waitingRequests_runInArrivalOrder_laterBurstNeverOvertakes();
    void requestTakingHold_answeredWhenItEnds_restRunsAfter_data();
    void requestTakingHold_answeredWhenItEnds_restRunsAfter();
    void holdTakenByRequest_othersWait_burstAnsweredFirst_data();
    void holdTakenByRequest_othersWait_burstAnsweredFirst();
    void shutdownWithRequestsNotYetRead_answersEachErr_data();
    void shutdownWithRequestsNotYetRead_answersEachErr();
    void shutdownWithRequestsWaiting_answersEachErr_data();
    void shutdownWithRequestsWaiting_answersEachErr();
    void shutdownDuringHoldTakenByRequest_answersWhenItEnds_data();
    void shutdownDuringHoldTakenByRequest_answersWhenItEnds();
    void nothingWaiting_requestRunsWithoutNotice();
    void manyClientsWaiting_closedConnectionsFreedBetweenRequests();
    void readmeSamples_findThePipeAndPrintTheAnswer_data();
    void readmeSamples_findThePipeAndPrintTheAnswer();

private:
    QString ask(const QByteArray &request, int firstByteMs = 10000);
    // Writes each piece once the server has read the ones before (and then closes the sending
    // side when endInput), then reads until the server closes, however long the reply.
    QByteArray askToEnd(const QByteArrayList &pieces, bool *allRead, bool endInput = false);
    // Connects from the test's own thread, writes request (and then closes the sending side when
    // endInput) and waits until the server has read it, so the requests of several clients come
    // in the order they were sent. -1 on failure.
    int sendRead(const QByteArray &request, bool endInput = false);
    // Connections of the server that have closed but are not deleted yet.
    int closedConnections() const;
    // Waits until the server has answered on fd and closed it; false after 20 s.
    bool waitForReply(int fd, QByteArray *reply);
    // Sends batch, whose burst line takes the hold, and waits until the burst has run.
    int sendBurst(const QByteArray &batch);
    bool ranBurst() const;

    QList<int> m_clients;

    LocalServer *m_server = nullptr;
    QTemporaryDir *m_runtime = nullptr;
    FakeAutomationHost *m_host = nullptr;
    ScriptedPrompter *m_prompter = nullptr;
};

void TestLocalServer::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.app.pipe.debug=false"));
}

void TestLocalServer::init()
{
    m_runtime = new QTemporaryDir;
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    m_prompter = new ScriptedPrompter;
    m_host = new FakeAutomationHost;
    m_host->items.insert(QStringLiteral("SpiRaw.SPIFreq"), 1000.0);
    m_host->items.insert(QStringLiteral("SpiK847.REG01K847[MOTEN]"), 0);
    // a chip panel's functions answer false
    m_host->runResult = false;
    m_server = LocalServer::instance();
    m_server->setHost(m_host);
    m_host->holdingRuns = {burstRun};
    // the controller hears of a hold's end and of a free board at once
    m_host->onHoldEnded = [this](bool whole) { m_server->slot_holdEnded(whole); };
    m_host->onFree = [this] { m_server->slot_hostFree(); };
}

void TestLocalServer::cleanup()
{
    for (int fd : std::as_const(m_clients))
        ::close(fd);
    m_clients.clear();
    m_server->shutdown();
    m_server->setHost(nullptr);
    m_server->setConnectionLimits(LocalServer::RequestWindowMs, LocalServer::MaxRequestBytes);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_host;
    delete m_prompter;
    delete m_runtime;
}

QString TestLocalServer::ask(const QByteArray &request, int firstByteMs)
{
    QByteArray reply;
    const QString path = m_server->pipeName();
    PipeClient::runBesideEventLoop(
            [&] { reply = PipeClient::exchange(path, request, firstByteMs); });
    return QString::fromLatin1(reply);
}

int TestLocalServer::sendRead(const QByteArray &request, bool endInput)
{
    const int fd = PipeClient::connectTo(m_server->pipeName());
    if (fd < 0)
        return -1;
    m_clients.append(fd);
    if (!PipeClient::writeAll(fd, request) || (endInput && ::shutdown(fd, SHUT_WR) != 0) ||
        !QTest::qWaitFor([fd] { return PipeClient::unreadBytes(fd) == 0; }, 20000))
        return -1;
    return fd;
}

int TestLocalServer::closedConnections() const
{
    const QList<PipeConnection *> connections =
            m_server->findChildren<PipeConnection *>(Qt::FindDirectChildrenOnly);
    return int(std::count_if(connections.cbegin(), connections.cend(), [](PipeConnection *c) {
        return c->state() == PipeConnection::State::Closed;
    }));
}

bool TestLocalServer::waitForReply(int fd, QByteArray *reply)
{
    reply->clear();
    return QTest::qWaitFor([fd, reply] { return takeReply(fd, reply); }, 20000);
}

bool TestLocalServer::ranBurst() const
{
    return std::any_of(m_host->calls.cbegin(), m_host->calls.cend(),
                       [](const FakeAutomationHost::Call &call) { return call.name == burstRun; });
}

int TestLocalServer::sendBurst(const QByteArray &batch)
{
    const int fd = sendRead(batch);
    return fd >= 0 && QTest::qWaitFor([this] { return ranBurst(); }, 20000) ? fd : -1;
}

QByteArray TestLocalServer::askToEnd(const QByteArrayList &pieces, bool *allRead, bool endInput)
{
    QByteArray reply;
    bool read = true;
    const QString path = m_server->pipeName();
    PipeClient::runBesideEventLoop([&] {
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            return;
        // each piece goes out once the server has read the one before
        for (const QByteArray &piece : pieces)
            read = read && PipeClient::waitUntilRead(fd) && PipeClient::writeAll(fd, piece);
        if (endInput)
            ::shutdown(fd, SHUT_WR);
        PipeClient::readToEnd(fd, 60000, &reply);
        ::close(fd);
    });
    *allRead = read;
    return reply;
}

void TestLocalServer::session_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("hostCalls");

    QTest::newRow("set") << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\n") << QByteArray("ok\n")
                         << 1;
    QTest::newRow("get has no line end")
            << QByteArray("get\tSpiRaw.SPIFreq\n") << QByteArray("f1000") << 1;
    QTest::newRow("run") << QByteArray("run\tSpiK847.WriteREG01K847\n") << QByteArray("i0") << 1;
    QTest::newRow("set unknown applet")
            << QByteArray("set\tNoSuch.REG01\ti1\n") << QByteArray("err\n") << 1;
    QTest::newRow("get unknown item")
            << QByteArray("get\tSpiRaw.Nothing\n") << QByteArray("err\n") << 1;
    QTest::newRow("set with two fields")
            << QByteArray("set\tSpiRaw.SPIFreq\n") << QByteArray("err\n") << 0;
    QTest::newRow("set with four fields")
            << QByteArray("set\tSpiRaw.SPIFreq\tf1\tf2\n") << QByteArray("err\n") << 0;
    QTest::newRow("get with three fields")
            << QByteArray("get\tSpiRaw.SPIFreq\t\n") << QByteArray("err\n") << 0;
    QTest::newRow("run alone") << QByteArray("run\n") << QByteArray("err\n") << 0;
    QTest::newRow("run with six arguments")
            << QByteArray("run\tSpiRaw.f\ti1\ti2\ti3\ti4\ti5\ti6\n") << QByteArray("err\n") << 0;
    QTest::newRow("keyword is case-sensitive")
            << QByteArray("GET\tSpiRaw.SPIFreq\n") << QByteArray("err\n") << 0;
    QTest::newRow("keyword is not trimmed")
            << QByteArray(" get\tSpiRaw.SPIFreq\n") << QByteArray("err\n") << 0;
    QTest::newRow("get then set in one connection")
            << QByteArray("get\tSpiRaw.SPIFreq\nset\tSpiRaw.SPIFreq\tf5\n")
            << QByteArray("f1000ok\n") << 2;
    QTest::newRow("CR LF") << QByteArray("get\tSpiRaw.SPIFreq\r\n") << QByteArray("f1000") << 1;
    // the client neither ended the line nor closed its sending side: the line may be cut short
    QTest::newRow("last line without line feed is answered err, not run")
            << QByteArray("set\tSpiRaw.SPIFreq\tf7\nget\tSpiRaw.SPIFreq") << QByteArray("ok\nerr\n")
            << 1;
    QTest::newRow("blank unfinished line is skipped")
            << QByteArray("get\tSpiRaw.SPIFreq\n \t") << QByteArray("f1000") << 1;
    QTest::newRow("repeated line runs once")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\nset\tSpiK847.REG01K847[MOTEN]\ti1\n")
            << QByteArray("ok\n") << 1;
    QTest::newRow("same line after another runs again")
            << QByteArray("get\tSpiRaw.SPIFreq\nset\tSpiRaw.SPIFreq\tf2\nget\tSpiRaw.SPIFreq\n")
            << QByteArray("f1000ok\nf2") << 3;
    QTest::newRow("blank lines are skipped")
            << QByteArray("\n  \n\t\nget\tSpiRaw.SPIFreq\n\n") << QByteArray("f1000") << 1;
    QTest::newRow("blank line keeps the previous line")
            << QByteArray("get\tSpiRaw.SPIFreq\n\nget\tSpiRaw.SPIFreq\n") << QByteArray("f1000")
            << 1;
    QTest::newRow("line ends at NUL")
            << QByteArray("get\tSpiRaw.SPIFreq\0junk\tmore\n", 29) << QByteArray("f1000") << 1;
    QTest::newRow("bad line does not stop the others")
            << QByteArray("bogus\nget\tSpiRaw.SPIFreq\n") << QByteArray("err\nf1000") << 1;
    // a number its type cannot hold is refused, never stored as 0
    QTest::newRow("set integer beyond 64 bits")
            << QByteArray("set\tSpiRaw.SPIFreq\ti99999999999999999999\n") << QByteArray("err\n")
            << 0;
    QTest::newRow("set real beyond a double")
            << QByteArray("set\tSpiRaw.SPIFreq\tf1e400\n") << QByteArray("err\n") << 0;
    // a set of no value would write nothing: it never reaches the controller
    QTest::newRow("set of a value without its type letter")
            << QByteArray("set\tSpiRaw.SPIFreq\tI5\n") << QByteArray("err\n") << 0;
    QTest::newRow("set of None") << QByteArray("set\tSpiRaw.SPIFreq\tNone\n") << QByteArray("err\n")
                                 << 0;
    QTest::newRow("run with a list part beyond 32 bits")
            << QByteArray("run\tSpiRaw.Sweep\ti1\ti#1;2147483648\n") << QByteArray("err\n") << 0;
    QTest::newRow("refused value does not stop the others")
            << QByteArray("set\tSpiRaw.SPIFreq\tf-1e999\nget\tSpiRaw.SPIFreq\n")
            << QByteArray("err\nf1000") << 1;
}

void TestLocalServer::session()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, hostCalls);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));

    QCOMPARE(ask(request).toLatin1(), reply);
    QCOMPARE(m_host->calls.size(), hostCalls);
    // no box may wait for a person while a request runs
    QVERIFY(!m_host->interactive.contains(true));
    QVERIFY(interactiveMode);
}

void TestLocalServer::halfClosedClient_getsItsReply_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("get") << QByteArray("get\tSpiRaw.SPIFreq\n") << QByteArray("f1000");
    QTest::newRow("set") << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\n") << QByteArray("ok\n");
    QTest::newRow("run") << QByteArray("run\tSpiK847.ReadAll\n") << QByteArray("i0");
    QTest::newRow("two lines") << QByteArray("get\tSpiRaw.SPIFreq\nrun\tSpiK847.ReadAll\n")
                               << QByteArray("f1000i0");
    // the end of the input ends the last line
    QTest::newRow("last line without line feed")
            << QByteArray("set\tSpiRaw.SPIFreq\tf7\nget\tSpiRaw.SPIFreq") << QByteArray("ok\nf7");
}

void TestLocalServer::halfClosedClient_getsItsReply()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    // each request waits a while and lets events run, as a board transaction does; the end of
    // the client's input arrives meanwhile
    m_host->onCall = [](const FakeAutomationHost::Call &) { QTest::qWait(100); };

    QByteArray answer;
    bool closed = false;
    const QString path = m_server->pipeName();
    PipeClient::runBesideEventLoop(
            [&] { answer = PipeClient::exchangeHalfClosed(path, request, 20000, &closed); });
    QCOMPARE(answer, reply);
    // the server closes after the reply, so a client reading to the end is not left waiting
    QVERIFY(closed);
    QVERIFY(!m_host->calls.isEmpty());
}

void TestLocalServer::clientLeavesDuringItsBatch_restDropped_halfClosedKeepsIt_data()
{
    // how the client ends: shutdown() both ways or only its sending side, or -1 for close()
    QTest::addColumn<int>("how");
    // the requests of its batch that have run when it does; 0: its batch waits for the board
    QTest::addColumn<int>("leavesAfter");
    QTest::addColumn<bool>("keepsBatch");

    QTest::newRow("closed during its batch") << -1 << 10 << false;
    QTest::newRow("shut both ways during its batch") << int(SHUT_RDWR) << 10 << false;
    QTest::newRow("closed while its batch waits for the board") << -1 << 0 << false;
    QTest::newRow("sending side shut during its batch") << int(SHUT_WR) << 10 << true;
    QTest::newRow("sending side shut while its batch waits for the board")
            << int(SHUT_WR) << 0 << true;
}

void TestLocalServer::clientLeavesDuringItsBatch_restDropped_halfClosedKeepsIt()
{
    QFETCH(int, how);
    QFETCH(int, leavesAfter);
    QFETCH(bool, keepsBatch);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);
    constexpr int lines = 40;
    QByteArray batch;
    QByteArray replies;
    for (int i = 1; i <= lines; ++i) {
        batch += "set\tSpiRaw.SPIFreq\tf" + QByteArray::number(i) + '\n';
        replies += "ok\n";
    }

    m_host->busy = leavesAfter == 0;
    const int fd = sendRead(batch);
    QVERIFY(fd >= 0);
    const auto leave = [this, fd, how] {
        if (how >= 0) {
            ::shutdown(fd, how);
            return;
        }
        m_clients.removeOne(fd);
        ::close(fd);
    };
    if (leavesAfter == 0) {
        leave();
        m_host->busy = false;
        m_host->onFree();
    } else {
        m_host->onCall = [&](const FakeAutomationHost::Call &) {
            if (m_host->calls.size() == leavesAfter)
                leave();
        };
    }

    // the connection ends once its batch has been answered, or dropped
    QTRY_COMPARE_WITH_TIMEOUT(
            m_server->findChildren<PipeConnection *>(Qt::FindDirectChildrenOnly).size(), 0, 20000);
    const QByteArray warnings = requestLogs(spy, LogType::Warning);
    if (keepsBatch) {
        QCOMPARE(m_host->calls.size(), lines);
        QCOMPARE(warnings, QByteArray());
        QByteArray reply;
        QVERIFY(waitForReply(fd, &reply));
        QCOMPARE(reply, replies);
        return;
    }
    // the request running when it left is the last one that runs
    QCOMPARE(m_host->calls.size(), leavesAfter);
    QCOMPARE(warnings.count('|'), 1);
    QVERIFY2(warnings.contains(' ' + QByteArray::number(lines - leavesAfter) + " of its request"),
             warnings.constData());
}

void TestLocalServer::typedValues_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("i") << QByteArray("i5") << QVariant(5) << QByteArray("i5");
    QTest::newRow("i negative") << QByteArray("i-1") << QVariant(qlonglong(-1))
                                << QByteArray("i-1");
    QTest::newRow("i 64 bits") << QByteArray("i4294967296") << QVariant(qlonglong(4294967296LL))
                               << QByteArray("i4294967296");
    QTest::newRow("i#") << QByteArray("i#1;;2") << QVariant(QVariantList {1, 0, 2})
                        << QByteArray("i#1;0;2");
    QTest::newRow("f") << QByteArray("f2.5") << QVariant(2.5) << QByteArray("f2.5");
    QTest::newRow("f#") << QByteArray("f#0.5;2") << QVariant(QVariantList {0.5, 2.0})
                        << QByteArray("f#0.5;2");
    QTest::newRow("s Latin-1") << QByteArray("sK\xe9y 1") << QVariant(QStringLiteral("K\u00e9y 1"))
                               << QByteArray("sK\xe9y 1");
    QTest::newRow("x") << QByteArray("x0a0B") << QVariant(QByteArray("\x0a\x0b"))
                       << QByteArray("x0a0b");
}

void TestLocalServer::typedValues()
{
    QFETCH(QByteArray, field);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, reply);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));

    QCOMPARE(ask("set\tSpiRaw.Value\t" + field + '\n'), QStringLiteral("ok\n"));
    const QVariant stored = m_host->items.value(QStringLiteral("SpiRaw.Value"));
    QCOMPARE(stored.metaType(), value.metaType());
    QCOMPARE(stored, value);
    QCOMPARE(ask("get\tSpiRaw.Value\n").toLatin1(), reply);
}

void TestLocalServer::runArguments_reachHost()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    m_host->runResult = QVariantList {1.5, 2.0};

    QCOMPARE(ask("run\tSpiRaw.Sweep\ti1\tf2.5\tsa b\tx0f\ti#1;2\n"), QStringLiteral("f#1.5;2"));
    QCOMPARE(m_host->calls.size(), 1);
    const QVariantList arguments = m_host->calls.first().values;
    QCOMPARE(arguments,
             (QVariantList {1, 2.5, QStringLiteral("a b"), QByteArray("\x0f"),
                            QVariantList {1, 2}}));

    m_host->calls.clear();
    QCOMPARE(ask("run\tSpiRaw.Sweep\ti9\n"), QStringLiteral("f#1.5;2"));
    // arguments the request did not give hold no value
    QCOMPARE(m_host->calls.first().values,
             (QVariantList {9, QVariant(), QVariant(), QVariant(), QVariant()}));

    m_host->runResult = QVariant();
    QCOMPARE(ask("run\tSpiRaw.NoSuchFunction\n"), QStringLiteral("None"));
}

void TestLocalServer::requestDuringStartUp_answersErr()
{
    m_host->ready = false;
    QVERIFY(m_server->start(QStringLiteral("Marovik")));

    QCOMPARE(ask("get\tSpiRaw.SPIFreq\nset\tSpiRaw.SPIFreq\tf1\n"), QStringLiteral("err\nerr\n"));
    QVERIFY(m_host->calls.isEmpty());

    m_host->ready = true;
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));

    m_server->setHost(nullptr);
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("err\n"));
}

void TestLocalServer::logLines_areEscaped()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);

    m_host->items.insert(QStringLiteral("SpiRaw.Tag"), QStringLiteral("<b>&"));
    QCOMPARE(ask("get\tSpiRaw.Tag\nset\tSpiRaw.<i>\ts\"x\"\n"), QStringLiteral("s<b>&ok\n"));
    QCOMPARE(requestLogs(spy, LogType::PipeRequest),
             QByteArray("get SpiRaw.Tag|set SpiRaw.&lt;i&gt; s&quot;x&quot;|"));
    QCOMPARE(requestLogs(spy, LogType::PipeReply), QByteArray("s&lt;b&gt;&amp;ok|"));

    // a connection that sends no whole line still leaves its (empty) reply line
    spy.clear();
    QCOMPARE(ask("get\tSpiRaw.Tag", silenceMs), QString());
    QCOMPARE(requestLogs(spy, LogType::PipeRequest), QByteArray());
    QCOMPARE(requestLogs(spy, LogType::PipeReply), QByteArray("|"));
}

void TestLocalServer::replyLogLine_carriesNoLineEnd_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("reply");  // what the client reads
    QTest::addColumn<QByteArray>("row"); // the reply's row in the log

    QTest::newRow("set") << QByteArray("set\tSpiRaw.SPIFreq\tf5\n") << "ok\n" << QByteArray("ok");
    QTest::newRow("get") << QByteArray("get\tSpiRaw.SPIFreq\n") << "f1000" << QByteArray("f1000");
    QTest::newRow("run") << QByteArray("run\tSpiRaw.Sweep\n") << "i0" << QByteArray("i0");
    QTest::newRow("refused") << QByteArray("get\tSpiRaw.None\n") << "err\n" << QByteArray("err");
    QTest::newRow("a set, then a get")
            << QByteArray("set\tSpiRaw.SPIFreq\tf5\nget\tSpiRaw.SPIFreq\n") << "ok\nf5"
            << QByteArray("ok f5");
    QTest::newRow("a get, then two sets")
            << QByteArray("get\tSpiRaw.SPIFreq\nset\tSpiRaw.SPIFreq\tf5\n"
                          "set\tSpiRaw.SPIFreq\tf6\n")
            << "f1000ok\nok\n"
            << QByteArray("f1000ok ok");
}

// A reply's row has no line end of its own, whatever the request: a set's "ok\n" is listed as a
// get's value is.
void TestLocalServer::replyLogLine_carriesNoLineEnd()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, reply);
    QFETCH(QByteArray, row);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);

    QCOMPARE(ask(request), reply);
    QCOMPARE(requestLogs(spy, LogType::PipeReply), row + '|');
}

void TestLocalServer::lateRequest_isNeverRead()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);
    const QString path = m_server->pipeName();
    std::atomic<bool> served {false};
    QByteArray reply;

    // the request goes out only after the server has given up waiting for it
    QObject::connect(m_server, &LocalServer::log, this, [&](int type) {
        if (type == LogType::PipeReply)
            served = true;
    });
    PipeClient::runBesideEventLoop([&] {
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            return;
        for (int i = 0; i < 1000 && !served; ++i)
            ::usleep(10000);
        PipeClient::writeAll(fd, "get\tSpiRaw.SPIFreq\n");
        reply = PipeClient::readReply(fd, silenceMs);
        ::close(fd);
    });
    QObject::disconnect(m_server, &LocalServer::log, this, nullptr);

    QVERIFY(served);
    QCOMPARE(reply, QByteArray());
    QVERIFY(m_host->calls.isEmpty());
}

void TestLocalServer::lineSplitAcrossWrites_runsWhole_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("endInput");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QVariant>("stored");

    // run as it came, the cut line would store 1 and answer "ok\n" for it
    QTest::newRow("second line split")
            << QByteArrayList {"set\tSpiRaw.Value\ti7\nset\tSpiRaw.Value\ti1", "23\n"} << false
            << QByteArray("ok\nok\n") << QVariant(123);
    QTest::newRow("only line split, then the end of the input")
            << QByteArrayList {"set\tSpiRaw.Val", "ue\ti123"} << true << QByteArray("ok\n")
            << QVariant(123);
    QTest::newRow("keyword split") << QByteArrayList {"s", "et\tSpiRaw.Value\ti123\n"} << false
                                   << QByteArray("ok\n") << QVariant(123);
    // the window ends with the line still unfinished: answered in its place, never run
    QTest::newRow("second line never finished")
            << QByteArrayList {"set\tSpiRaw.Value\ti7\nset\tSpiRaw.Value\ti1"} << false
            << QByteArray("ok\nerr\n") << QVariant(7);
}

void TestLocalServer::lineSplitAcrossWrites_runsWhole()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, endInput);
    QFETCH(QByteArray, reply);
    QFETCH(QVariant, stored);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);
    const ErrorBoxWatch boxes(m_server);

    bool allRead = false;
    QCOMPARE(askToEnd(pieces, &allRead, endInput), reply);
    QVERIFY(allRead);
    QCOMPARE(m_host->items.value(QStringLiteral("SpiRaw.Value")), stored);
    // a line refused is an error line, listed whether or not Log is ticked, and never a box
    QCOMPARE(requestLogs(spy, LogType::Error).count("was not run"), reply.count("err\n"));
    QCOMPARE(boxes.errors(), int(reply.count("err\n")));
    QVERIFY(!boxes.anyInteractive());
}

void TestLocalServer::largeBatch_getsEveryReply_data()
{
    QTest::addColumn<QByteArrayList>("pieces");

    // about 750 kB, far more than the socket holds at once, but under the bound
    QByteArray batch;
    for (int i = 0; i < largeBatchLines; ++i)
        batch += "set\tSpiRaw.Value\ti" + QByteArray::number(100000 + i) + '\n';
    QTest::newRow("in one write") << QByteArrayList {batch};
    // the first piece ends inside a line, so the rest is certain to come after it was read
    const qsizetype cut = batch.indexOf('\n', batch.size() / 3) + 5;
    QTest::newRow("in two writes") << QByteArrayList {batch.left(cut), batch.mid(cut)};
}

void TestLocalServer::largeBatch_getsEveryReply()
{
    QFETCH(QByteArrayList, pieces);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QVERIFY(pieces.join().size() < LocalServer::MaxRequestBytes);

    bool allRead = false;
    const QByteArray reply = askToEnd(pieces, &allRead);
    QVERIFY(allRead);
    QCOMPARE(reply.count("ok\n"), largeBatchLines);
    QCOMPARE(reply.size(), 3 * largeBatchLines);
    QCOMPARE(m_host->calls.size(), largeBatchLines);
    QCOMPARE(m_host->items.value(QStringLiteral("SpiRaw.Value")),
             QVariant(100000 + largeBatchLines - 1));
}

void TestLocalServer::oversizedBatch_runsNothing_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    // the second piece is written while the first batch runs, not once the first piece was read
    QTest::addColumn<bool>("duringFirstBatch");
    // the lines of the first piece that ran and were answered "ok\n"; the rest never runs
    QTest::addColumn<int>("answered");

    const QByteArray set("set\tSpiRaw.SPIFreq\tf777\n");
    const qsizetype size = smallBound + smallBound / 10;
    QByteArray requests = set;
    for (int i = 0; requests.size() < size; ++i)
        requests += "set\tSpiRaw.Value\ti" + QByteArray::number(i) + '\n';
    const auto linesUpTo = [&requests](qsizetype bytes) {
        return int(requests.left(requests.lastIndexOf('\n', bytes) + 1).count('\n'));
    };

    // a batch that arrives at once runs whole or not at all: here not at all
    QTest::newRow("blank lines, one write")
            << QByteArrayList {set + QByteArray(size, '\n')} << false << 0;
    QTest::newRow("long line, one write")
            << QByteArrayList {set + QByteArray(size, 'z') + '\n'} << false << 0;
    QTest::newRow("requests, one write") << QByteArrayList {requests} << false << 0;
    // the first piece ends inside a line, so the batch is not complete before the rest has come
    QTest::newRow("long line, two writes")
            << QByteArrayList {set + "zz", QByteArray(size, 'z') + '\n'} << false << 0;
    const qsizetype cut = requests.indexOf('\n', set.size() + 1000) + 5;
    QTest::newRow("requests, two writes")
            << QByteArrayList {requests.left(cut), requests.mid(cut)} << false << 0;
    // a slow writer: the first batch runs and is answered, only the batch that passes the bound
    // is refused
    QTest::newRow("blank lines after a first batch")
            << QByteArrayList {set, QByteArray(size, '\n')} << true << 1;
    const qsizetype small = requests.lastIndexOf('\n', 2000) + 1;
    QTest::newRow("requests after a small first batch")
            << QByteArrayList {requests.left(small), requests.mid(small)} << true
            << linesUpTo(small - 1);
    // taken once its input rests, as a batch too large to come in one piece is
    const qsizetype large = requests.lastIndexOf('\n', smallBound / 2) + 1;
    QTest::newRow("requests after a large first batch")
            << QByteArrayList {requests.left(large), requests.mid(large)} << true
            << linesUpTo(large - 1);
}

// The test writes every piece itself, each at the moment it chooses, with a window that never
// ends on its own and a bound small enough for a socket to hold the whole input at once: the
// outcome does not depend on how fast the machine is.
void TestLocalServer::oversizedBatch_runsNothing()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, duringFirstBatch);
    QFETCH(int, answered);
    QCOMPARE(LocalServer::MaxRequestBytes, qsizetype(1) << 20); // the README's bound
    m_server->setConnectionLimits(longWindowMs, smallBound);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);
    const ErrorBoxWatch boxes(m_server);

    const int fd = PipeClient::connectTo(m_server->pipeName());
    QVERIFY(fd >= 0);
    m_clients.append(fd);
    // room for everything the test writes, so no write waits for the server to read
    const int room = int(4 * smallBound);
    QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
    QVERIFY(writeNow(fd, pieces.first()));
    if (pieces.size() > 1) {
        if (duringFirstBatch) {
            m_host->onCall = [&](const FakeAutomationHost::Call &) {
                if (m_host->calls.size() == 1)
                    QVERIFY(writeNow(fd, pieces.at(1)));
            };
        } else {
            // the server has read the first piece and waits for the end of its line
            QTRY_COMPARE(PipeClient::unreadBytes(fd), 0);
            QCOMPARE(m_host->calls.size(), 0);
            QVERIFY(writeNow(fd, pieces.at(1)));
        }
    }
    QByteArray reply;
    QVERIFY(waitForReply(fd, &reply));
    m_host->onCall = nullptr;

    QCOMPARE(reply, QByteArray("ok\n").repeated(answered) + "err\n");
    QCOMPARE(requestLogs(spy, LogType::Error).count("was refused"), 1);
    // an error line, and no box that would wait for a person meanwhile
    QVERIFY(boxes.errors() >= 1);
    QVERIFY(!boxes.anyInteractive());
    QCOMPARE(m_host->calls.size(), answered);
    const QByteArrayList lines = pieces.first().split('\n');
    for (int i = 0; i < answered; ++i)
        QCOMPARE(m_host->calls.at(i).kind + QLatin1Char('\t') + m_host->calls.at(i).name +
                         QLatin1Char('\t') +
                         LocalServer::formatValue(m_host->calls.at(i).values.value(0)),
                 QString::fromLatin1(lines.at(i)));
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"),
             answered > 0 ? QStringLiteral("f777") : QStringLiteral("f1000"));
}

void TestLocalServer::furtherBatch_writtenWhileFirstRuns_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("hostCalls");

    // the first batch is "set SpiRaw.Value i1"
    QTest::newRow("a further line")
            << QByteArray("get\tSpiRaw.Value\n") << QByteArray("ok\ni1") << 2;
    QTest::newRow("the same line again runs once")
            << QByteArray("set\tSpiRaw.Value\ti1\nget\tSpiRaw.Value\n") << QByteArray("ok\ni1")
            << 2;
    // one line, so no pause can end it early
    const QByteArray set("set\tSpiRaw.Tag\ts");
    const qsizetype room =
            LocalServer::MaxRequestBytes - qsizetype(strlen("set\tSpiRaw.Value\ti1\n"));
    const QByteArray fits = set + QByteArray(room - set.size() - 1, 'z') + '\n';
    QTest::newRow("up to the bound of the connection") << fits << QByteArray("ok\nok\n") << 2;
    // answered before, the first batch stays answered
    const QByteArray past = set + QByteArray(room - set.size(), 'z') + '\n';
    QTest::newRow("past the bound of the connection") << past << QByteArray("ok\nerr\n") << 1;
}

void TestLocalServer::furtherBatch_writtenWhileFirstRuns()
{
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, reply);
    QFETCH(int, hostCalls);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const QString path = m_server->pipeName();

    std::atomic<int> client {-1};
    std::atomic<bool> firstRuns {false};
    std::atomic<bool> writing {false};
    bool firstReturned = false;
    bool nested = false;
    // the first request lets events run, as a board transaction does, while the client writes
    // its next batch
    m_host->onCall = [&](const FakeAutomationHost::Call &) {
        if (m_host->calls.size() > 1) {
            nested = nested || !firstReturned;
            return;
        }
        firstRuns = true;
        QVERIFY(QTest::qWaitFor([&] { return writing && PipeClient::unreadBytes(client) > 0; },
                                20000));
        // time for the connection to pick the bytes up, if it wrongly did
        QTest::qWait(20);
        firstReturned = true;
    };
    // when each batch was answered, counted from before the client connected
    QElapsedTimer clock;
    qint64 lastReplyMs = 0;
    connect(m_server, &LocalServer::log, this, [&](int type) {
        if (type == LogType::PipeReply)
            lastReplyMs = clock.elapsed();
    });
    QByteArray answer;
    clock.start();
    PipeClient::runBesideEventLoop([&] {
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            return;
        client = fd;
        PipeClient::writeAll(fd, "set\tSpiRaw.Value\ti1\n");
        while (!firstRuns && clock.elapsed() < 20000)
            ::usleep(100);
        writing = true;
        PipeClient::writeAll(fd, second);
        PipeClient::readToEnd(fd, 60000, &answer);
        ::close(fd);
    });
    m_host->onCall = nullptr;
    disconnect(m_server, &LocalServer::log, this, nullptr);
    if (answer != reply && lastReplyMs >= lateInWindowMs)
        QSKIP("the machine was too slow: the connection's window ended first");
    QCOMPARE(answer, reply);
    QCOMPARE(m_host->calls.size(), hostCalls);
    QVERIFY(!nested);
}

void TestLocalServer::shutdownWhileConnectionReadsOn_closesIt()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const QString path = m_server->pipeName();

    std::atomic<int> client {-1};
    std::atomic<bool> firstRuns {false};
    std::atomic<bool> writing {false};
    // counted from before the client connected
    QElapsedTimer clock;
    qint64 shutdownMs = 0;
    // while the request runs, the client starts another line and leaves it unfinished, so the
    // connection goes on reading after the reply; the pipe is shut down then
    m_host->onCall = [&](const FakeAutomationHost::Call &) {
        firstRuns = true;
        QVERIFY(QTest::qWaitFor([&] { return writing && PipeClient::unreadBytes(client) > 0; },
                                20000));
        QTimer::singleShot(0, m_server, [&] {
            shutdownMs = clock.elapsed();
            m_server->shutdown();
        });
    };
    QByteArray answer;
    bool closed = false;
    clock.start();
    PipeClient::runBesideEventLoop([&] {
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            return;
        client = fd;
        PipeClient::writeAll(fd, "get\tSpiRaw.SPIFreq\n");
        while (!firstRuns && clock.elapsed() < 20000)
            ::usleep(100);
        writing = true;
        PipeClient::writeAll(fd, "get\tSpiRaw.SPI");
        closed = PipeClient::readToEnd(fd, 20000, &answer);
        ::close(fd);
    });
    m_host->onCall = nullptr;
    QVERIFY(!m_server->isListening());
    if (answer != "f1000" && shutdownMs >= lateInWindowMs)
        QSKIP("the machine was too slow: the connection's window ended first");
    // closed by the shutdown: the unfinished line is neither run nor answered
    QVERIFY(closed);
    QCOMPARE(answer, QByteArray("f1000"));
    QCOMPARE(m_host->calls.size(), 1);

    QVERIFY(m_server->listen());
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::burstOfClientsWithTimeOuts_allAnswered()
{
    constexpr int clientCount = 500;
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    if (limit.open(QIODevice::ReadOnly) && limit.readAll().trimmed().toInt() < clientCount)
        QSKIP("the system keeps fewer waiting clients than this test brings at once");
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const QByteArray path = QFile::encodeName(m_server->pipeName());

    // clients with a socket time-out connect without blocking: a full queue refuses them at once
    int refused = 0;
    int otherFailures = 0;
    QList<QByteArray> replies;
    PipeClient::runBesideEventLoop([&] {
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QList<int> clients;
        for (int i = 0; i < clientCount; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) {
                ++otherFailures;
                continue;
            }
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ++(errno == EAGAIN ? refused : otherFailures);
                ::close(fd);
                continue;
            }
            if (!PipeClient::writeAll(fd, "get\tSpiRaw.SPIFreq\n"))
                ++otherFailures;
            clients.append(fd);
        }
        // each waits for its reply and the end of the connection; the bound only ends a wait for
        // what should come, since the server takes 64 clients at a time and a loaded machine with
        // the sanitizer took over 5 s for all 500
        QElapsedTimer waited;
        waited.start();
        QHash<int, QByteArray> received;
        QList<int> open = clients;
        while (!open.isEmpty() && waited.elapsed() < 60000) {
            std::vector<pollfd> polled;
            for (int fd : open)
                polled.push_back({fd, POLLIN, 0});
            if (::poll(polled.data(), nfds_t(polled.size()), 100) <= 0)
                continue;
            for (const pollfd &p : polled) {
                if (!p.revents)
                    continue;
                char buffer[256];
                const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    received[p.fd].append(buffer, n);
                } else if (n == 0 || errno != EINTR) {
                    open.removeOne(p.fd);
                }
            }
        }
        for (int fd : clients) {
            replies.append(open.contains(fd) ? QByteArray("(no end)") : received.value(fd));
            ::close(fd);
        }
    });

    QCOMPARE(refused, 0);
    QCOMPARE(otherFailures, 0);
    QCOMPARE(replies, QList<QByteArray>(clientCount, QByteArray("f1000")));
}

void TestLocalServer::flood_isCutOff()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const QString path = m_server->pipeName();
    constexpr qint64 floodBytes = qint64(256) << 20;
    qint64 written = 0;
    QByteArray reply;
    // a client that writes without end and never finishes a line
    PipeClient::runBesideEventLoop([&] {
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            return;
        const QByteArray chunk(1 << 16, 'z');
        while (written < floodBytes && PipeClient::writeAll(fd, chunk))
            written += chunk.size();
        reply = PipeClient::readReply(fd, 10000);
        ::close(fd);
    });

    // the server read its bound and hung up; the rest never left the client
    QVERIFY2(written < 16 * LocalServer::MaxRequestBytes, qPrintable(QString::number(written)));
    // on a machine too loaded to carry the bound within the first-line window, the window ends
    // first and the reply is empty; either way nothing ran
    QVERIFY2(reply == "err\n" || reply.isEmpty(), reply.constData());
    QVERIFY(m_host->calls.isEmpty());
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::idleClients_doNotHoldUpARequest()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const QString path = m_server->pipeName();
    // each of them would have held the server for its whole first-line window, one after the
    // other, longer than the request below waits for its reply
    constexpr int idleCount = 150;
    QList<int> idle;
    QByteArray reply;
    int endedByServer = 0;
    PipeClient::runBesideEventLoop([&] {
        for (int i = 0; i < idleCount; ++i) {
            const int fd = PipeClient::connectTo(path);
            if (fd >= 0)
                idle.append(fd);
        }
        reply = PipeClient::exchange(path, "get\tSpiRaw.SPIFreq\n", 10000);
        // each idle client is closed once its window has passed, with nothing written to it
        for (int fd : idle) {
            QByteArray nothing;
            if (PipeClient::readToEnd(fd, 10000, &nothing) && nothing.isEmpty())
                ++endedByServer;
            ::close(fd);
        }
    });
    QCOMPARE(idle.size(), idleCount);
    QCOMPARE(reply, QByteArray("f1000"));
    QCOMPARE(endedByServer, idleCount);
    QCOMPARE(m_host->calls.size(), 1);
}

void TestLocalServer::descriptorsRunOut_surplusRefused_keepsListening()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);
    const QString path = m_server->pipeName();

    // the rest of the program holds every descriptor the limit allows but a few, and clients
    // take those few before the server may take any of them
    rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = rlim_t(highestOpenDescriptor() + 64);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QList<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.append(fd);
    for (int i = 0; i < 6 && !taken.isEmpty(); ++i)
        ::close(taken.takeLast());
    QList<int> clients;
    for (int i = 0; i < 10; ++i) {
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            break;
        PipeClient::writeAll(fd, "set\tSpiRaw.SPIFreq\tf5\n");
        clients.append(fd);
    }
    const bool exhausted = errno == EMFILE;
    // the server now finds them waiting with no descriptor to take them with
    QTRY_VERIFY_WITH_TIMEOUT(requestLogs(spy, LogType::Warning).contains("no file descriptor left"),
                             20000);
    QList<QByteArray> replies;
    int closedByServer = 0;
    for (int fd : clients) {
        QByteArray reply;
        closedByServer += PipeClient::readToEnd(fd, 10000, &reply) ? 1 : 0;
        replies.append(reply);
    }
    QVERIFY(m_server->isListening());
    QVERIFY(QFileInfo::exists(path));
    for (int fd : clients + taken)
        ::close(fd);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    QVERIFY(exhausted);
    QVERIFY(!clients.isEmpty());
    // turned away, not served: none of their requests ran
    QCOMPARE(closedByServer, clients.size());
    QCOMPARE(replies, QList<QByteArray>(clients.size()));
    QVERIFY(m_host->calls.isEmpty());
    // one line for the whole shortage
    QCOMPARE(requestLogs(spy, LogType::Warning).count("no file descriptor left"), 1);
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::brokenListener_saysSo_listensAgain()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);
    const int listener = listeningDescriptor(m_server->pipeName());
    QVERIFY(listener >= 0);

    // something puts another file in place of the listening socket
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(::dup2(other, listener), listener);
    ::close(other);

    QTRY_VERIFY_WITH_TIMEOUT(requestLogs(spy, LogType::Error).contains("stopped listening"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isListening(), 20000);
    QVERIFY(requestLogs(spy, LogType::Warning).contains("listens again"));
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::socket_isPrivate_data()
{
    QTest::addColumn<uint>("directoryMode");

    QTest::newRow("private runtime directory") << 0700u;
    // others may look into the folder, but the socket stays the user's alone
    QTest::newRow("runtime directory others may enter") << 0755u;
    QTest::newRow("runtime directory others may pass") << 0711u;
}

void TestLocalServer::socket_isPrivate()
{
    QFETCH(uint, directoryMode);
    QCOMPARE(::chmod(QFile::encodeName(m_runtime->path()).constData(), mode_t(directoryMode)), 0);

    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const QString path = m_server->pipeName();
    QCOMPARE(path, m_runtime->path() + QStringLiteral("/Marovik.pipe"));
    QCOMPARE(PipePath::socketPath(QStringLiteral("Marovik")), path);

    struct stat socketInfo;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &socketInfo), 0);
    QVERIFY(S_ISSOCK(socketInfo.st_mode));
    QCOMPARE(socketInfo.st_mode & 077, 0u);
    QCOMPARE(socketInfo.st_uid, ::geteuid());

    struct stat dirInfo;
    QCOMPARE(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &dirInfo), 0);
    QCOMPARE(dirInfo.st_mode & 0777, directoryMode);
    QCOMPARE(dirInfo.st_uid, ::geteuid());
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::otherUser_isRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to connect as another user");
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);
    const QByteArray path = QFile::encodeName(m_server->pipeName());
    // open the way through the file system, so only the peer check stands between
    QCOMPARE(::chmod(QFile::encodeName(m_runtime->path()).constData(), 0777), 0);
    QCOMPARE(::chmod(path.constData(), 0777), 0);

    // the child only makes system calls: it is forked from a process with threads
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const char request[] = "set\tSpiRaw.SPIFreq\tf1\n";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != ssize_t(sizeof request - 1))
            ::_exit(4);
        pollfd p {fd, POLLIN, 0};
        char reply[16];
        // refused: the server closes at once, so the read sees the end (or a reset), not a reply
        if (::poll(&p, 1, 10000) != 1)
            ::_exit(5);
        ::_exit(::recv(fd, reply, sizeof reply, 0) > 0 ? 1 : 0);
    }
    QVERIFY(child > 0);
    int status = -1;
    pid_t reaped = 0;
    QElapsedTimer waited;
    waited.start();
    while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < 20000)
        QTest::qWait(10);
    QCOMPARE(reaped, child);
    ::chmod(QFile::encodeName(m_runtime->path()).constData(), 0700);

    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(m_host->calls.isEmpty());
    QVERIFY(requestLogs(spy, LogType::Warning).contains("refused a connection from user 65534"));
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::staleSocketOfKilledRun_isReplaced()
{
    const QString path = PipePath::socketPath(QStringLiteral("Marovik"));
    QVERIFY(leaveSocketOfKilledRun(path));
    QVERIFY(QFileInfo::exists(path));

    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QVERIFY(m_prompter->asked.isEmpty());
    QCOMPARE(m_server->pipeName(), path);
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::fileInTheWay_isKept()
{
    const QString path = PipePath::socketPath(QStringLiteral("Marovik"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    m_prompter->answerButton(Prompter::Close);

    QVERIFY(!m_server->start(QStringLiteral("Marovik")));
    QCOMPARE(m_prompter->asked.size(), 1);
    QCOMPARE(m_prompter->asked.first().kind, QStringLiteral("question"));
    QCOMPARE(
            m_prompter->asked.first().text,
            QStringLiteral("Pipe is already used by another software\nUse another pipename?(Yes)"));
    QVERIFY(!m_server->isListening());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("notes"));
}

void TestLocalServer::liveSocket_asksForAnotherName()
{
    QLocalServer other;
    const QString taken = PipePath::socketPath(QStringLiteral("Marovik"));
    QVERIFY(other.listen(taken));
    // a name that would leave the directory, and one too long for a socket path, are refused
    // with the reason in the next question for a name
    const QString tooLong = QString(120, QLatin1Char('n'));
    m_prompter->answerButton(Prompter::Yes);
    m_prompter->answerText(QStringLiteral("../escape"));
    m_prompter->answerText(tooLong);
    m_prompter->answerText(QStringLiteral("Bench-2"));
    QSignalSpy spy(m_server, &LocalServer::log);

    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QCOMPARE(m_server->pipeName(), PipePath::socketPath(QStringLiteral("Bench-2")));
    const QList<ScriptedPrompter::Asked> asked = m_prompter->asked;
    QCOMPARE(asked.size(), 4);
    QCOMPARE(asked.at(0).kind, QStringLiteral("question"));
    QCOMPARE(asked.at(1).kind, QStringLiteral("text"));
    QCOMPARE(asked.at(1).details, QStringLiteral("Pipename"));
    QCOMPARE(asked.at(1).text, QString());
    QCOMPARE(asked.at(2).kind, QStringLiteral("text"));
    QVERIFY2(asked.at(2).details.contains(QStringLiteral("no valid pipe name")),
             qPrintable(asked.at(2).details));
    QVERIFY(asked.at(2).details.endsWith(QStringLiteral("\nPipename")));
    QCOMPARE(asked.at(2).text, QStringLiteral("../escape"));
    QVERIFY2(asked.at(3).details.contains(QStringLiteral("too long")),
             qPrintable(asked.at(3).details));
    QCOMPARE(asked.at(3).text, tooLong);
    QVERIFY(requestLogs(spy, LogType::Warning).contains("no valid pipe name"));
    QVERIFY(!QFileInfo::exists(m_runtime->path() + QStringLiteral("/../escape.pipe")));
    QVERIFY(other.isListening());
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::refusedNameThenCancel_asksAgainWhetherToGoOn()
{
    QLocalServer other;
    QVERIFY(other.listen(PipePath::socketPath(QStringLiteral("Marovik"))));
    m_prompter->answerButton(Prompter::Yes);
    m_prompter->answerText(QStringLiteral("a b"));
    m_prompter->answerText(QString());
    m_prompter->answerButton(Prompter::Close);

    QVERIFY(!m_server->start(QStringLiteral("Marovik")));
    QStringList kinds;
    for (const ScriptedPrompter::Asked &question : m_prompter->asked)
        kinds << question.kind;
    QCOMPARE(kinds, QStringList({"question", "text", "text", "question"}));
    QVERIFY(!m_server->isListening());
}

void TestLocalServer::invalidName_refusesToStart()
{
    QVERIFY(!m_server->start(QStringLiteral("../Marovik")));
    QCOMPARE(m_prompter->asked.size(), 1);
    QCOMPARE(m_prompter->asked.first().kind, QStringLiteral("critical"));
    QCOMPARE(m_prompter->asked.first().title, QStringLiteral("Local server failed"));
    QVERIFY(m_prompter->asked.first().text.startsWith(
            QStringLiteral("Unable to start interprocess server: \n")));
    QVERIFY(!m_server->isListening());
    QVERIFY(!m_server->listen());
}

void TestLocalServer::shutdown_removesSocket_listenAgain()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const QString path = m_server->pipeName();
    QVERIFY(!m_server->listen());

    m_server->shutdown();
    QVERIFY(!m_server->isListening());
    QVERIFY(!QFileInfo::exists(path));
    bool connected = true;
    PipeClient::runBesideEventLoop([&] { PipeClient::exchange(path, "get\n", 10, &connected); });
    QVERIFY(!connected);

    QVERIFY(m_server->listen());
    QCOMPARE(m_server->pipeName(), path);
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::shutdownDuringRequest_doesNotCrash()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    // a power suspend arrives while the request waits for the board and runs events
    m_host->onCall = [this](const FakeAutomationHost::Call &) {
        m_server->shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    ask("get\tSpiRaw.SPIFreq\n", silenceMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_host->calls.size(), 1);
    QVERIFY(!m_server->isListening());

    m_host->onCall = nullptr;
    QVERIFY(m_server->listen());
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f1000"));
}

void TestLocalServer::secondClient_servedWhileFirstWaits()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    m_host->items.insert(QStringLiteral("SpiK847.Slow"), 1);
    m_host->items.insert(QStringLiteral("SpiRaw.Fast"), 2);
    QByteArray secondReply;
    // the first request lets events run, as a board transaction does, and a second client
    // comes in meanwhile
    m_host->onCall = [&](const FakeAutomationHost::Call &call) {
        if (call.name != QLatin1String("SpiK847.Slow"))
            return;
        const QString path = m_server->pipeName();
        PipeClient::runBesideEventLoop(
                [&] { secondReply = PipeClient::exchange(path, "get\tSpiRaw.Fast\n"); });
    };

    QCOMPARE(ask("get\tSpiK847.Slow\n"), QStringLiteral("i1"));
    QCOMPARE(secondReply, QByteArray("i2"));
    QCOMPARE(m_host->calls.size(), 2);
}

void TestLocalServer::clientDuringBoardTransaction_waitsForIt()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    m_host->items.insert(QStringLiteral("SpiK847.Slow"), 1);
    m_host->items.insert(QStringLiteral("SpiRaw.Fast"), 2);
    std::atomic<bool> done {false};
    QByteArray secondReply;
    std::thread second;
    int callsDuringWait = -1;
    // the first request waits for the board, which is then busy, and lets events run; a second
    // client comes in meanwhile and must not reach the busy board
    m_host->onCall = [&](const FakeAutomationHost::Call &call) {
        if (call.name != QLatin1String("SpiK847.Slow"))
            return;
        m_host->busy = true;
        const QString path = m_server->pipeName();
        second = std::thread([&done, &secondReply, path] {
            secondReply = PipeClient::exchange(path, "get\tSpiRaw.Fast\n");
            done = true;
        });
        QTest::qWait(300);
        callsDuringWait = int(m_host->calls.size());
        m_host->busy = false;
    };

    QCOMPARE(ask("get\tSpiK847.Slow\n"), QStringLiteral("i1"));
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    second.join();
    QCOMPARE(callsDuringWait, 1);
    QCOMPARE(secondReply, QByteArray("i2"));
    QCOMPARE(m_host->calls.size(), 2);
}

void TestLocalServer::waitingRequests_runInArrivalOrder_laterBurstNeverOvertakes_data()
{
    QTest::addColumn<bool>("held");

    QTest::newRow("behind a hold") << true;
    QTest::newRow("behind a board transaction") << false;
}

void TestLocalServer::waitingRequests_runInArrivalOrder_laterBurstNeverOvertakes()
{
    QFETCH(bool, held);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    (held ? m_host->held : m_host->busy) = true;
    QSignalSpy spy(m_server, &LocalServer::log);

    QList<int> readers;
    QStringList expectedOrder;
    QByteArray expectedReplies;
    for (int i = 1; i <= 8; ++i) {
        const QString name = QStringLiteral("SpiRaw.V%1").arg(i);
        m_host->items.insert(name, i);
        readers << sendRead("get\t" + name.toLatin1() + '\n');
        QVERIFY(readers.last() >= 0);
        expectedOrder << name;
        expectedReplies += 'i' + QByteArray::number(i) + '|';
    }
    QVERIFY(m_host->calls.isEmpty());

    // a later client asks for a burst, and the board comes free in the very moment its request is
    // read, before any waiting request has had a look
    const int burst = PipeClient::connectTo(m_server->pipeName());
    QVERIFY(burst >= 0);
    m_clients.append(burst);
    QVERIFY(PipeClient::writeAll(burst, "run\tSpiK847.SendBurst\n"));
    m_host->lastsWhile = [burst] { return PipeClient::unreadBytes(burst) != 0; };
    QVERIFY(QTest::qWaitFor([burst] { return PipeClient::unreadBytes(burst) == 0; }, 20000));
    m_host->onFree();

    QTRY_VERIFY_WITH_TIMEOUT(ranBurst(), 20000);
    QStringList order;
    for (const FakeAutomationHost::Call &call : std::as_const(m_host->calls))
        order << call.name;
    QCOMPARE(order, expectedOrder << burstRun);
    // every read was answered before the burst, which is answered when its hold ends
    QCOMPARE(requestLogs(spy, LogType::PipeReply), expectedReplies);
    m_host->endHold(true);
    QCOMPARE(requestLogs(spy, LogType::PipeReply), expectedReplies + "i0|");
    for (int i = 0; i < readers.size(); ++i) {
        QByteArray reply;
        QVERIFY(waitForReply(readers.at(i), &reply));
        QCOMPARE(reply, 'i' + QByteArray::number(i + 1));
    }
    QByteArray reply;
    QVERIFY(waitForReply(burst, &reply));
    QCOMPARE(reply, QByteArray("i0"));
}

void TestLocalServer::requestTakingHold_answeredWhenItEnds_restRunsAfter_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("reply");

    // the burst's own reply comes between those of the lines before and after it
    QTest::newRow("its time ran out") << true << QByteArray("ok\ni0i5");
    QTest::newRow("the connection ended first") << false << QByteArray("ok\nerr\ni5");
}

void TestLocalServer::requestTakingHold_answeredWhenItEnds_restRunsAfter()
{
    QFETCH(bool, whole);
    QFETCH(QByteArray, reply);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);

    const int client =
            sendBurst("set\tSpiRaw.Value\ti5\nrun\tSpiK847.SendBurst\nrun\tSpiK847.SendBurst\n"
                      "get\tSpiRaw.Value\n");
    QVERIFY(client >= 0);
    // the batch stops right after the line that took the hold, and nothing is answered yet
    QCOMPARE(m_host->calls.size(), 2);
    QCOMPARE(requestLogs(spy, LogType::PipeReply), QByteArray());
    QByteArray answer;
    QVERIFY(!takeReply(client, &answer));
    QCOMPARE(answer, QByteArray());

    m_host->endHold(whole);
    // the rest runs from the event loop, never inside the notice of the hold's end
    QCOMPARE(m_host->calls.size(), 2);
    QVERIFY(waitForReply(client, &answer));
    QCOMPARE(answer, reply);
    // the repeated line still runs once
    QCOMPARE(m_host->calls.size(), 3);
    QCOMPARE(m_host->calls.last().name, QStringLiteral("SpiRaw.Value"));
    QVERIFY(!m_host->interactive.contains(true));
    QVERIFY(interactiveMode);
}

void TestLocalServer::holdTakenByRequest_othersWait_burstAnsweredFirst_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("burstReply");

    QTest::newRow("its time ran out") << true << QByteArray("i0");
    // the link dropped by itself during the burst
    QTest::newRow("the connection ended first") << false << QByteArray("err\n");
}

void TestLocalServer::holdTakenByRequest_othersWait_burstAnsweredFirst()
{
    QFETCH(bool, whole);
    QFETCH(QByteArray, burstReply);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QSignalSpy spy(m_server, &LocalServer::log);

    const int burst = sendBurst("run\tSpiK847.SendBurst\n");
    QVERIFY(burst >= 0);
    const int reader = sendRead("get\tSpiRaw.SPIFreq\n");
    QVERIFY(reader >= 0);
    const int writer = sendRead("set\tSpiRaw.SPIFreq\tf5\n");
    QVERIFY(writer >= 0);
    QCOMPARE(m_host->calls.size(), 1);
    QCOMPARE(requestLogs(spy, LogType::PipeReply), QByteArray());

    m_host->endHold(whole);
    // the burst's reply goes out with the notice itself, before any waiting request runs
    QCOMPARE(requestLogs(spy, LogType::PipeReply), burstReply.trimmed() + '|');
    QCOMPARE(m_host->calls.size(), 1);
    QByteArray answer;
    QVERIFY(waitForReply(burst, &answer));
    QCOMPARE(answer, burstReply);
    QVERIFY(waitForReply(reader, &answer));
    QCOMPARE(answer, QByteArray("f1000"));
    QVERIFY(waitForReply(writer, &answer));
    QCOMPARE(answer, QByteArray("ok\n"));
    QCOMPARE(requestLogs(spy, LogType::PipeReply), burstReply.trimmed() + "|f1000|ok|");
}

void TestLocalServer::shutdownWithRequestsNotYetRead_answersEachErr_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("client not yet taken") << false << QByteArray("get\tSpiRaw.SPIFreq\n")
                                          << QByteArray("err\n");
    QTest::newRow("client taken, its lines not yet read")
            << true << QByteArray("get\tSpiRaw.SPIFreq\nset\tSpiRaw.SPIFreq\tf5\n")
            << QByteArray("err\nerr\n");
    QTest::newRow("a whole line and one cut short")
            << true << QByteArray("get\tSpiRaw.SPIFreq\nget\tSpiRaw.SPI") << QByteArray("err\nerr\n");
}

// The program ends while a client's request is on its way: written, but the server has not read
// it, or not even taken the client from the socket's queue. It is answered "err\n" as a request
// that waits is, never left without a reply.
void TestLocalServer::shutdownWithRequestsNotYetRead_answersEachErr()
{
    QFETCH(bool, taken);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    const int fd = PipeClient::connectTo(m_server->pipeName());
    QVERIFY(fd >= 0);
    m_clients.append(fd);
    if (taken)
        QTRY_COMPARE(m_server->findChildren<PipeConnection *>(Qt::FindDirectChildrenOnly).size(),
                     1);
    // no event runs from here to the shutdown
    QVERIFY(PipeClient::writeAll(fd, request));
    m_server->shutdown();

    QByteArray answer;
    QVERIFY(waitForReply(fd, &answer));
    QCOMPARE(answer, reply);
    QVERIFY(m_host->calls.isEmpty());
}

void TestLocalServer::shutdownWithRequestsWaiting_answersEachErr_data()
{
    waitingRequests_runInArrivalOrder_laterBurstNeverOvertakes_data();
}

void TestLocalServer::shutdownWithRequestsWaiting_answersEachErr()
{
    QFETCH(bool, held);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    (held ? m_host->held : m_host->busy) = true;
    QSignalSpy spy(m_server, &LocalServer::log);

    // one "err\n" for each line that would have had a reply
    const QList<std::pair<QByteArray, QByteArray>> batches = {
            {"get\tSpiRaw.SPIFreq\n", "err\n"},
            {"get\tSpiRaw.SPIFreq\n\n  \nset\tSpiRaw.SPIFreq\tf5\n", "err\nerr\n"},
            {"set\tSpiRaw.SPIFreq\tf5\nset\tSpiRaw.SPIFreq\tf5\n", "err\n"},
    };
    QList<int> clients;
    for (const auto &batch : batches) {
        clients << sendRead(batch.first);
        QVERIFY(clients.last() >= 0);
    }
    m_server->shutdown();
    for (int i = 0; i < clients.size(); ++i) {
        QByteArray reply;
        QVERIFY(waitForReply(clients.at(i), &reply));
        QCOMPARE(reply, batches.at(i).second);
    }
    QVERIFY(m_host->calls.isEmpty());
    QVERIFY(requestLogs(spy, LogType::Warning).contains("did not run"));
    QCOMPARE(requestLogs(spy, LogType::PipeRequest), QByteArray());
}

void TestLocalServer::shutdownDuringHoldTakenByRequest_answersWhenItEnds_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("reply");

    // the program closes: the board is disconnected right after the pipe stops
    QTest::newRow("the connection ended") << false << QByteArray("err\nerr\n");
    // the pipe is restarted: the board stays and the burst runs its time
    QTest::newRow("its time ran out") << true << QByteArray("i0err\n");
}

void TestLocalServer::shutdownDuringHoldTakenByRequest_answersWhenItEnds()
{
    QFETCH(bool, whole);
    QFETCH(QByteArray, reply);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));

    const int burst = sendBurst("run\tSpiK847.SendBurst\nget\tSpiRaw.SPIFreq\n");
    QVERIFY(burst >= 0);
    const int waiting = sendRead("get\tSpiRaw.SPIFreq\n");
    QVERIFY(waiting >= 0);

    m_server->shutdown();
    QByteArray answer;
    QVERIFY(waitForReply(waiting, &answer));
    QCOMPARE(answer, QByteArray("err\n"));
    QByteArray early;
    QVERIFY(!takeReply(burst, &early));
    QCOMPARE(early, QByteArray());

    m_host->endHold(whole);
    QVERIFY(waitForReply(burst, &answer));
    QCOMPARE(answer, reply);
    QCOMPARE(m_host->calls.size(), 1);
}

void TestLocalServer::nothingWaiting_requestRunsWithoutNotice()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    // no notice of a free board ever comes
    m_host->onFree = nullptr;
    QByteArray reply;

    // a transaction's end goes unannounced: the requests behind it still run, in order
    m_host->busy = true;
    const int first = sendRead("set\tSpiRaw.SPIFreq\tf5\n");
    const int second = sendRead("get\tSpiRaw.SPIFreq\n");
    QVERIFY(first >= 0 && second >= 0);
    m_host->busy = false;
    QVERIFY(waitForReply(second, &reply));
    QCOMPARE(reply, QByteArray("f5"));
    QVERIFY(waitForReply(first, &reply));
    QCOMPARE(reply, QByteArray("ok\n"));

    // a burst that was its batch's last line is answered with the end of its hold, and the
    // requests after it run at once
    const int burst = sendBurst("run\tSpiK847.SendBurst\n");
    QVERIFY(burst >= 0);
    m_host->endHold(true);
    QVERIFY(waitForReply(burst, &reply));
    QCOMPARE(reply, QByteArray("i0"));
    QCOMPARE(ask("get\tSpiRaw.SPIFreq\n"), QStringLiteral("f5"));
    QCOMPARE(m_host->calls.size(), 4);
}

void TestLocalServer::manyClientsWaiting_closedConnectionsFreedBetweenRequests()
{
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    // clients that close their sending side after their request, as "printf | socat" does, have
    // their connection closed with the reply; they queue up behind a board transaction
    constexpr int clients = 12;
    m_host->busy = true;
    QList<int> readers;
    QStringList expectedOrder;
    for (int i = 1; i <= clients; ++i) {
        const QString name = QStringLiteral("SpiRaw.V%1").arg(i);
        m_host->items.insert(name, i);
        readers << sendRead("get\t" + name.toLatin1() + '\n', true);
        QVERIFY(readers.last() >= 0);
        expectedOrder << name;
    }
    QVERIFY(m_host->calls.isEmpty());
    int mostClosed = 0;
    m_host->onCall = [&](const FakeAutomationHost::Call &) {
        mostClosed = qMax(mostClosed, closedConnections());
    };
    m_host->busy = false;
    m_host->onFree();

    for (int i = 0; i < readers.size(); ++i) {
        QByteArray reply;
        QVERIFY(waitForReply(readers.at(i), &reply));
        QCOMPARE(reply, 'i' + QByteArray::number(i + 1));
    }
    QStringList order;
    for (const FakeAutomationHost::Call &call : std::as_const(m_host->calls))
        order << call.name;
    QCOMPARE(order, expectedOrder);
    // the connections the earlier requests closed are gone before the later requests run, however
    // many wait, and none is left once all are answered
    const QString kept = QStringLiteral("%1 closed connections kept while requests ran");
    QVERIFY2(mostClosed <= 2, qPrintable(kept.arg(mostClosed)));
    QTRY_COMPARE_WITH_TIMEOUT(
            m_server->findChildren<PipeConnection *>(Qt::FindDirectChildrenOnly).size(), 0, 20000);
}

void TestLocalServer::readmeSamples_findThePipeAndPrintTheAnswer_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("holding");
    QTest::addColumn<bool>("runtimeDirSet");
    QTest::addColumn<QByteArray>("printed");
    for (const bool set : {true, false}) {
        const char *where = set ? "XDG_RUNTIME_DIR set" : "XDG_RUNTIME_DIR unset";
        QTest::addRow("shell, %s", where) << QStringLiteral("socat") << QStringLiteral("| socat ")
                                          << set << QByteArray("i1000");
        QTest::addRow("Python, %s", where)
                << QStringLiteral("python3") << QStringLiteral("import os") << set
                << QByteArray("i1000\n");
    }
}

// The README's samples run as a reader copies them into a shell or a file: they find the socket
// where the program listens, with or without XDG_RUNTIME_DIR, and print the answer.
void TestLocalServer::readmeSamples_findThePipeAndPrintTheAnswer()
{
    QFETCH(QString, program);
    QFETCH(QString, holding);
    QFETCH(bool, runtimeDirSet);
    QFETCH(QByteArray, printed);
    if (QStandardPaths::findExecutable(program).isEmpty())
        QSKIP(qPrintable(program + QStringLiteral(" is missing: scripts/deps.sh installs it")));
    const QString sample = readmeSample(holding);
    QVERIFY2(!sample.isEmpty(),
             qPrintable(QStringLiteral("the README shows no ") + program +
                        QStringLiteral(" sample")));
    // without the variable, the fallback folder is made in a temporary folder of this test's own
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const auto restore = qScopeGuard([&] {
        if (hadTmp)
            qputenv("TMPDIR", tmpBefore);
        else
            qunsetenv("TMPDIR");
    });
    if (!runtimeDirSet) {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(m_runtime->path()));
    }
    m_host->items.insert(QStringLiteral("SpiK847.NXTFreqVal"), 1000);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
    QVERIFY2(runtimeDirSet ||
                     m_server->pipeName().startsWith(m_runtime->path() +
                                                     QStringLiteral("/runtime-")),
             qPrintable(m_server->pipeName()));

    // the Python sample as a file of its own, the shell's as lines typed into a shell
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess run;
    if (program == QLatin1String("socat")) {
        run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), sample});
    } else {
        QFile file(folder.filePath(QStringLiteral("client.py")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sample.toUtf8()) > 0);
        file.close();
        run.start(program, {file.fileName()});
    }
    QVERIFY(run.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(run.state() == QProcess::NotRunning, 20000);
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             run.readAllStandardError().constData());
    QVERIFY2(!m_host->calls.isEmpty(), qPrintable(sample));
    QCOMPARE(run.readAllStandardOutput(), printed);
}

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
