// Covers the pipe's pace on a board link to the board emulator, each request one board command,
// with nothing else in the program to wake the event loop: a client's batch goes at the board's
// pace, one line a turn, under Qt's glib event dispatcher and its own, not a line each time the
// user's turn runs out.
#include "connectedlink.h"
#include "fakeautomationhost.h"
#include "localserver.h"
#include "pipeclient.h"
#include "scriptedprompter.h"
#include "userturn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// The controller's look at the board, as the pipe's requests see it: a request waits while a
// transaction runs and while the board is promised to a request that fell due meanwhile.
class BoardAutomationHost : public FakeAutomationHost
{
public:
    explicit BoardAutomationHost(const ControlBoard &board) : m_board(board) { }
    bool isBusy() const override
    {
        return FakeAutomationHost::isBusy() || m_board.isBusy() || m_board.isPromised();
    }

private:
    const ControlBoard &m_board;
};

} // namespace

class TestPipeTurn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void batchOfBoardCommands_goesAtTheBoardsPace();
    void requestsDueDuringALine_firstOwnerGone_secondRunsThenTheBatchGoesOn();

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ConnectedLink> m_link;
    std::unique_ptr<BoardAutomationHost> m_host;
    LocalServer *m_server = nullptr;
};

void TestPipeTurn::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
}

void TestPipeTurn::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_link = std::make_unique<ConnectedLink>();
    QVERIFY(m_link->start());

    // each run request sends the board one command, as a panel's function does
    m_host = std::make_unique<BoardAutomationHost>(m_link->board);
    m_host->runResult = false;
    m_host->onCall = [this](const FakeAutomationHost::Call &call) {
        if (call.kind != QLatin1String("run"))
            return;
        m_host->busy = true;
        m_link->board.transfer(call.name.endsWith(QLatin1Char('A')) ? "get A" : "get B");
        m_host->busy = false;
    };
    m_server = LocalServer::instance();
    m_server->setHost(m_host.get());
    connect(&m_link->board, &ControlBoard::signal_free, m_server, &LocalServer::slot_hostFree,
            Qt::DirectConnection);
    QVERIFY(m_server->start(QStringLiteral("Marovik")));
}

void TestPipeTurn::cleanup()
{
    m_server->shutdown();
    m_server->setHost(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_host.reset();
    m_link.reset();
    m_prompter.reset();
    m_runtime.reset();
}

// Each line waits for the board and leaves the user's input out: the next goes once a round of the
// event loop has taken that input, which the event loop gives at once, not once the user's turn
// has run out.
void TestPipeTurn::batchOfBoardCommands_goesAtTheBoardsPace()
{
    constexpr int Lines = 40;
    QByteArray batch;
    // a line that repeats the one before it has no reply
    for (int i = 0; i < Lines; ++i)
        batch += i % 2 ? "run\tSpiK847.A\n" : "run\tSpiK847.B\n";
    QByteArray reply;
    QElapsedTimer took;
    took.start();
    const QString pipe = m_server->pipeName();
    PipeClient::runBesideEventLoop([&] {
        reply = PipeClient::exchangeHalfClosed(pipe, batch, 4 * Lines * UserTurn::MaxInputTurnMs);
    });
    const qint64 ms = took.elapsed();
    QCOMPARE(reply, QByteArray("i0").repeated(Lines));
    QCOMPARE(m_link->emulator.commands().size(), Lines);
    // a line each time the user's turn ran out would take Lines times MaxInputTurnMs
    QVERIFY2(ms < Lines * UserTurn::MaxInputTurnMs / 8,
             qPrintable(QStringLiteral("%1 lines took %2 ms").arg(Lines).arg(ms)));
}

// Two requests fall due while a line waits for the board (the error pin's polls of two windows),
// and the first one's window is gone before the board is free: the second still has its turn,
// ahead of the batch's next line, and the batch goes on after it rather than waiting for ever
// behind a board promised to it.
void TestPipeTurn::requestsDueDuringALine_firstOwnerGone_secondRunsThenTheBatchGoesOn()
{
    m_link->emulator.setValue("C", "3");
    m_link->emulator.setReplyDelayMs(100);
    QObject poll;
    auto gone = std::make_unique<QObject>();
    QList<QByteArray> ran;
    bool due = false;
    bool dueWhileBusy = false;
    const auto onCall = m_host->onCall;
    m_host->onCall = [&](const FakeAutomationHost::Call &call) {
        if (!std::exchange(due, true)) {
            // comes while the line's command waits for its reply
            QTimer::singleShot(0, &poll, [&] {
                dueWhileBusy = m_link->board.isBusy();
                m_link->board.awaitTurn(gone.get(), [&ran] { ran << "gone"; });
                m_link->board.awaitTurn(&poll, [&] {
                    ran << "poll";
                    m_link->board.transfer("get C");
                });
                gone.reset();
            });
        }
        onCall(call);
    };

    QByteArray reply;
    const QString pipe = m_server->pipeName();
    PipeClient::runBesideEventLoop([&] {
        reply = PipeClient::exchangeHalfClosed(pipe, "run\tSpiK847.A\nrun\tSpiK847.B\n", 30000);
    });
    QVERIFY(dueWhileBusy);
    QCOMPARE(reply, QByteArray("i0i0"));
    QCOMPARE(ran, QList<QByteArray> {"poll"});
    QCOMPARE(m_link->emulator.commands(), QList<QByteArray>({"get A", "get C", "get B"}));
    QVERIFY(!m_link->board.isPromised());
}

QTEST_MAIN(TestPipeTurn)

#include "tst_pipeturn.moc"
