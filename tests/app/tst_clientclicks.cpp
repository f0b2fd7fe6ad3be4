// Covers the user's clicks while pipe clients keep a board busy that answers as fast as a real one
// on its serial line (the emulator paced by its wire), under X11 with real clicks: a click on a
// panel's switch and on Disconnect is taken within a request or two of the one that runs, however
// many clients wait, and the clients go on being answered, in their turn; Reset clicked during a
// BEMF sweep's step stops the sweep before its next step begins. One client's large batch runs a
// line a turn as well: Disconnect clicked during it is taken within a line or two.
#include "applet.h"
#include "characteristic.h"
#include "controlboard.h"
#include "emulatedprogram.h"
#include "localserver.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "pipeclient.h"
#include "repeatingclients.h"
#include "spik846.h"
#include "xsession.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <thread>

namespace {

// The KDM20847 panel's frequency command, one board command a request.
const QByteArray ClientRequest = QByteArrayLiteral("run\tSpiK847.NXTFreq\n");
const QByteArray ClientReply = QByteArrayLiteral("i0");
constexpr int ClientCount = 8;
// How many requests may begin between the server's taking the click and the click's own command:
// the one that runs and, on a loaded machine, one more for each client before the program reads
// the click at all. Without the clicks' turn it is every request until the clients stop.
constexpr int RequestsAllowed = ClientCount;

} // namespace

class TestClientClicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void panelSwitch_clickedWhileClientsAsk_isTakenInTurn();
    void sweepReset_clickedDuringAStepWhileClientsAsk_stopsBeforeTheNextStep();
    void disconnect_clickedWhileClientsAsk_isTakenInTurn();
    void disconnect_clickedDuringOneLargeBatch_isTakenInTurn();

private:
    // Starts the clients and waits until their requests flow.
    bool startClients(RepeatingClients &clients);
    // Clicks widget and waits until taken() holds; how many requests began in between, or -1
    // when the click was not taken while the clients asked.
    int requestsUntilTaken(QWidget *widget, const std::function<bool()> &taken);

    EmulatedProgram m_program;
    // requests that began, counted as the server logs them
    int m_requests = 0;
};

void TestClientClicks::initTestCase()
{
    QVERIFY(m_program.start(*qApp));
    m_program.emulator->setWirePaced(true);
    connect(LocalServer::instance(), &LocalServer::log, this, [this](int type) {
        if (type == LogType::PipeRequest)
            ++m_requests;
    });
    MainWindow *main = mainApp->mainWindow();
    main->setGeometry(0, 0, 1280, 1000);
    QVERIFY(QTest::qWaitForWindowActive(main, 30000));
}

void TestClientClicks::cleanupTestCase()
{
    m_program.stop();
}

bool TestClientClicks::startClients(RepeatingClients &clients)
{
    clients.start(ClientCount, LocalServer::instance()->pipeName());
    const int from = m_requests;
    return QTest::qWaitFor([&] { return m_requests >= from + 4 * ClientCount; }, 60000);
}

int TestClientClicks::requestsUntilTaken(QWidget *widget, const std::function<bool()> &taken)
{
    // the click is with the server once xdotool is done
    if (!XSession::click(widget))
        return -1;
    const int from = m_requests;
    if (!QTest::qWaitFor(taken, 30000))
        return -1;
    qInfo("%d requests began between the click and its command", m_requests - from);
    return m_requests - from;
}

void TestClientClicks::panelSwitch_clickedWhileClientsAsk_isTakenInTurn()
{
    Applet *panel = MainApp::findApplet(QStringLiteral("SpiK847"), MainApp::ByName);
    QVERIFY(panel);
    panel->showWindow();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(panel->container())) {
        sub->move(0, 0);
        mainApp->mainWindow()->mdiArea()->setActiveSubWindow(sub);
    }
    auto *dir = panel->findChild<QAbstractButton *>(QStringLiteral("DIRPulse"));
    QVERIFY(dir);
    QVERIFY(QTest::qWaitFor([dir] { return dir->isVisible() && dir->isEnabled(); }, 30000));
    const bool wasChecked = dir->isChecked();
    const QByteArray command = QByteArrayLiteral("set DIO23=") + (wasChecked ? "0" : "1");

    RepeatingClients clients(ClientRequest);
    QVERIFY(startClients(clients));
    // the command counts as taken once it is on its way to the board
    bool sent = false;
    const QMetaObject::Connection watch = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                sent = sent || (type == LogType::Tx && text.contains(QLatin1String(command)));
            });
    const int between = requestsUntilTaken(dir, [&sent] { return sent; });
    disconnect(watch);
    // still asking: the clients did not stop for the click
    const int before = m_requests;
    QVERIFY(QTest::qWaitFor([&] { return m_requests > before + ClientCount; }, 30000));
    clients.stop();

    QVERIFY2(between >= 0, "the click was not taken while the clients asked");
    QVERIFY2(between <= RequestsAllowed,
             qPrintable(QStringLiteral("%1 requests began before the click").arg(between)));
    QVERIFY(m_program.emulator->waitForCommand(command, 10000));
    QCOMPARE(dir->isChecked(), !wasChecked);
    QCOMPARE(clients.replies().keys(), QByteArrayList({ClientReply}));
    QVERIFY(clients.fewestAnswered() > 0);
}

void TestClientClicks::sweepReset_clickedDuringAStepWhileClientsAsk_stopsBeforeTheNextStep()
{
    // the clients' frequency command is one the sweep never sends itself
    QVERIFY(spiK846Applet->set(QStringLiteral("NXTFreqVal"), 777));
    const QByteArray clientCommand = QByteArrayLiteral("PWM0FREQ=777");
    characteristicApplet->showWindow();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(characteristicApplet->container())) {
        sub->move(0, 0);
        mainApp->mainWindow()->mdiArea()->setActiveSubWindow(sub);
    }
    auto *reset =
            characteristicApplet->findChild<QAbstractButton *>(QStringLiteral("pushButton_reset"));
    QVERIFY(reset);
    characteristicApplet->freqTest1.setValue(1000);
    characteristicApplet->freqTest2.setValue(100000);
    characteristicApplet->freqTestStep.setValue(100);
    m_program.prompter->answerFile(m_program.dir->filePath(QStringLiteral("sweep.csv")));

    // when each step began, and a click on Reset at the start of the fourth, timed once the X
    // server has it
    QList<qint64> stepStarts;
    TimedClick click;
    const QMetaObject::Connection steps = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (type != LogType::Tx || !text.contains(QLatin1String("PWM0FREQ=")) ||
                    text.contains(QLatin1String(clientCommand)))
                    return;
                stepStarts << QDateTime::currentMSecsSinceEpoch();
                if (stepStarts.size() != 4)
                    return;
                click.start(reset->mapToGlobal(reset->rect().center()));
            });
    RepeatingClients clients(QByteArrayLiteral("run\tSpiK846.NXTFreq\n"));
    QVERIFY(startClients(clients));
    characteristicApplet->sweepK847();
    QVERIFY(characteristicApplet->isSweeping());
    const bool stopped =
            QTest::qWaitFor([] { return !characteristicApplet->isSweeping(); }, 120000);
    clients.stop();
    disconnect(steps);

    QVERIFY(stopped);
    QVERIFY2(stepStarts.size() >= 4, qPrintable(QString::number(stepStarts.size())));
    QString why;
    const qint64 clickedAt = click.clickedAt(&why);
    QVERIFY2(clickedAt > 0, qPrintable(why));
    // the step under way when the click came finishes; none begins after it
    QStringList after;
    for (qint64 start : std::as_const(stepStarts)) {
        if (start > clickedAt)
            after << QStringLiteral("+%1 ms").arg(start - clickedAt);
    }
    QVERIFY2(after.isEmpty(), qPrintable(QStringLiteral("steps began after the click: %1")
                                                 .arg(after.join(QLatin1Char(' ')))));
    // the last word the board had of its generator was the sweep's stop
    QByteArrayList switched;
    for (const QByteArray &command : m_program.emulator->commands()) {
        if (command == "set PWM0START" || command == "set PWM0STOP")
            switched << command;
    }
    QVERIFY(!switched.isEmpty());
    QCOMPARE(switched.constLast(), QByteArray("set PWM0STOP"));
    QCOMPARE(clients.replies().keys(), QByteArrayList({ClientReply}));
}

void TestClientClicks::disconnect_clickedWhileClientsAsk_isTakenInTurn()
{
    QVERIFY(mainApp->isConnected());
    QWidget *button = mainApp->mainWindow()->connectButton();
    QVERIFY(button);

    RepeatingClients clients(ClientRequest);
    QVERIFY(startClients(clients));
    const int between = requestsUntilTaken(button, [] { return !mainApp->isConnected(); });
    clients.stop();

    QVERIFY2(between >= 0, "Disconnect was not taken while the clients asked");
    QVERIFY2(between <= RequestsAllowed,
             qPrintable(QStringLiteral("%1 requests began before Disconnect").arg(between)));
    // every client was answered; those that asked after the board went get "err\n"
    const QByteArrayList kinds = clients.replies().keys();
    QVERIFY(kinds.contains(ClientReply));
    for (const QByteArray &reply : kinds)
        QVERIFY2(reply == ClientReply || reply == "err\n", reply.constData());
}

void TestClientClicks::disconnect_clickedDuringOneLargeBatch_isTakenInTurn()
{
    if (!mainApp->isConnected()) {
        QVERIFY(dropScanLeftovers(*m_program.emulator));
        QVERIFY(mainApp->connectBoard(m_program.emulator->devicePath()));
    }
    QWidget *button = mainApp->mainWindow()->connectButton();
    QVERIFY(button);
    // a batch that takes the board for half a minute or so: board commands in turn (a line that
    // repeats the one before has no reply)
    constexpr int Lines = 10000;
    QByteArray batch;
    for (int i = 0; i < Lines; ++i)
        batch += i % 2 ? "run\tSpiK846.NXTFreq\n" : ClientRequest;

    // when each line began; the click on Disconnect once the batch is well under way, sent
    // beside the program, which goes on meanwhile, and timed once the X server has it
    QList<qint64> lineStarts;
    TimedClick click;
    const QPoint at = button->mapToGlobal(button->rect().center());
    const QMetaObject::Connection lines =
            connect(LocalServer::instance(), &LocalServer::log, this, [&](int type) {
                if (type != LogType::PipeRequest)
                    return;
                lineStarts << QDateTime::currentMSecsSinceEpoch();
                if (lineStarts.size() == 20)
                    click.start(at);
            });
    qint64 disconnectedAt = 0;
    const QMetaObject::Connection gone =
            connect(mainApp->board(), &ControlBoard::signal_disconnected, this,
                    [&disconnectedAt] { disconnectedAt = QDateTime::currentMSecsSinceEpoch(); });
    QByteArray reply;
    std::thread client([&reply, batch, pipe = LocalServer::instance()->pipeName()] {
        reply = PipeClient::exchangeHalfClosed(pipe, batch, 600000);
    });
    const auto join = [&client] {
        if (client.joinable())
            PipeClient::runBesideEventLoop([&client] { client.join(); });
    };
    const auto joined = qScopeGuard(join);
    const bool taken = QTest::qWaitFor([&] { return disconnectedAt > 0; }, 300000);
    // the rest of the batch finds no board and is answered all the same
    join();
    disconnect(lines);
    disconnect(gone);

    QVERIFY2(taken, "Disconnect was not taken while the batch ran");
    QString why;
    const qint64 clickedAt = click.clickedAt(&why);
    QVERIFY2(clickedAt > 0, qPrintable(why));
    const auto between = std::count_if(lineStarts.cbegin(), lineStarts.cend(), [&](qint64 start) {
        return start > clickedAt && start < disconnectedAt;
    });
    qInfo("%d lines began between the click and Disconnect", int(between));
    QVERIFY2(between <= RequestsAllowed,
             qPrintable(QStringLiteral("%1 lines began before Disconnect").arg(between)));
    QVERIFY(reply.startsWith(ClientReply));
    QVERIFY(reply.endsWith("err\n"));
}

MAROVIK_X11_TEST_MAIN(TestClientClicks)

#include "tst_clientclicks.moc"
