// Covers a BEMF sweep in the whole program on the board emulator while pipe clients keep the board
// busy: Reset taken while a client's request waits for the board still switches the generator
// off (a stop the board refuses is told in one error line); the user's Disconnect during a step
// stops the sweep quietly, its generator switched off before the board is let go; and the steps
// go before the requests that wait, one batch or so between two steps, every client answered.
#include "application.h"
#include "characteristic.h"
#include "controlboard.h"
#include "emulatedboard.h"
#include "localserver.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "pipeclient.h"
#include "repeatingclients.h"
#include "programstart.h"
#include "scriptedprompter.h"
#include "shellfixture.h"
#include "spik846.h"
#include "spik847.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// The KDM20846 panel's frequency command: one board command that the sweep never sends itself.
const QByteArray ClientRequest = QByteArrayLiteral("run\tSpiK846.NXTFreq\n");
const QByteArray ClientCommand = QByteArrayLiteral("set PWM0FREQ=777");
// The panels' functions answer false whatever happened; the pipe writes that as an integer.
const QByteArray ClientReply = QByteArrayLiteral("i0");

// Pipe clients asking the frequency command over and over, each on a connection of its own.
class Clients : public RepeatingClients
{
public:
    Clients() : RepeatingClients(ClientRequest) { }
};

} // namespace

class TestSweepClients : public QObject
{
    Q_OBJECT

public:
    explicit TestSweepClients(Application *app) : m_app(app) { }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void reset_whileAClientsRequestWaits_generatorGoesOff_data();
    void reset_whileAClientsRequestWaits_generatorGoesOff();
    void disconnect_duringAStepWhileClientsAsk_stopsQuietlyGeneratorOff_data();
    void disconnect_duringAStepWhileClientsAsk_stopsQuietlyGeneratorOff();
    void steps_goBeforeTheWaitingRequests_everyClientAnswered();

private:
    // Starts a sweep over a range long enough to be stopped midway.
    void launch();
    // Starts count clients and the sweep; once the sweep has ended (false: it did not within
    // minutes), stops the clients.
    bool sweepAmidClients(Clients &clients, int count);
    // The lines the BEMF window logs from now until the connection goes.
    QMetaObject::Connection recordSweepLog(QList<QPair<int, QString>> *lines);
    // Every sweep step that begins from now on: its frequency command, counted.
    QMetaObject::Connection countSteps(int *steps);
    QAbstractButton *resetButton() const;

    Application *m_app;
    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    std::unique_ptr<EmulatedBoard> m_board;
    BoardEmulator *m_emulator = nullptr;
    PulseGeneratorModel *m_generator = nullptr;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QString m_pipe;
};

void TestSweepClients::initTestCase()
{
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_board = std::make_unique<EmulatedBoard>();
    QVERIFY(m_board->start());
    m_emulator = &m_board->emulator;
    m_generator = &m_board->generator;
    m_prompter = std::make_unique<ScriptedPrompter>();
    QVERIFY(startProgram(*m_app, false));
    QVERIFY(dropScanLeftovers(*m_emulator));
    m_pipe = LocalServer::instance()->pipeName();
    // steps that wait for nothing but the board
    Characteristic::setSleeper([](int) {});
}

void TestSweepClients::cleanupTestCase()
{
    Characteristic::setSleeper({});
    stopProgram();
    qInstallMessageHandler(previousMessageHandler);
    qunsetenv("MAROVIK_EXTRA_PORTS");
    m_prompter.reset();
    m_board.reset();
    m_dir.reset();
}

void TestSweepClients::init()
{
    if (!mainApp->isConnected()) {
        QVERIFY(dropScanLeftovers(*m_emulator));
        QVERIFY(mainApp->connectBoard(m_emulator->devicePath()));
    }
    QVERIFY(mainApp->isConnected());
    QVERIFY(spiK846Applet->set(QStringLiteral("NXTFreqVal"), 777));
    m_emulator->clearRecord();
}

void TestSweepClients::cleanup()
{
    m_generator->setFailing("PWM0STOP", false);
    if (characteristicApplet->isSweeping())
        resetButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!characteristicApplet->isSweeping(), 60000);
    if (mainApp->isConnected())
        spiK847Applet->set(QStringLiteral("NXTPulse"), 0);
    QVERIFY(!mainApp->board()->isOperationRunning());
}

QAbstractButton *TestSweepClients::resetButton() const
{
    return characteristicApplet->findChild<QAbstractButton *>(QStringLiteral("pushButton_reset"));
}

void TestSweepClients::launch()
{
    characteristicApplet->ensureForm();
    characteristicApplet->freqTest1.setValue(1000);
    characteristicApplet->freqTest2.setValue(100000);
    characteristicApplet->freqTestStep.setValue(100);
    m_prompter->answerFile(m_dir->filePath(QStringLiteral("sweep.csv")));
    characteristicApplet->sweepK847();
    QVERIFY(characteristicApplet->isSweeping());
}

bool TestSweepClients::sweepAmidClients(Clients &clients, int count)
{
    clients.start(count, m_pipe);
    launch();
    const bool ended =
            QTest::qWaitFor([] { return !characteristicApplet->isSweeping(); }, 180000);
    clients.stop();
    return ended;
}

QMetaObject::Connection TestSweepClients::recordSweepLog(QList<QPair<int, QString>> *lines)
{
    return connect(characteristicApplet, &Applet::signal_log, this,
                   [lines](int type, const QString &text) { lines->append({type, text}); });
}

QMetaObject::Connection TestSweepClients::countSteps(int *steps)
{
    return connect(mainApp->board(), &ControlBoard::signal_log, this,
                   [steps](int type, const QString &text) {
                       if (type == LogType::Tx && text.contains(QLatin1String("PWM0FREQ=")) &&
                           !text.contains(QLatin1String(ClientCommand)))
                           ++*steps;
                   });
}

void TestSweepClients::reset_whileAClientsRequestWaits_generatorGoesOff_data()
{
    QTest::addColumn<bool>("stopRefused");
    QTest::newRow("the board takes the stop") << false;
    QTest::newRow("the board refuses the stop") << true;
}

void TestSweepClients::reset_whileAClientsRequestWaits_generatorGoesOff()
{
    QFETCH(bool, stopRefused);
    m_generator->setFailing("PWM0STOP", stopRefused);
    QList<QPair<int, QString>> lines;
    const QMetaObject::Connection log = recordSweepLog(&lines);
    int steps = 0;
    const QMetaObject::Connection counter = countSteps(&steps);
    // Reset is taken while a client's request, served between two steps, waits for the board:
    // the next step falls due inside that wait too
    bool clicked = false;
    const QMetaObject::Connection trigger =
            connect(LocalServer::instance(), &LocalServer::log, this, [&](int type) {
                if (type != LogType::PipeRequest || steps < 3 || clicked)
                    return;
                clicked = true;
                QMetaObject::invokeMethod(resetButton(), &QAbstractButton::click,
                                          Qt::QueuedConnection);
            });
    Clients clients;
    QVERIFY(sweepAmidClients(clients, 4));
    disconnect(trigger);
    disconnect(counter);
    disconnect(log);

    QVERIFY(clicked);
    // the last word the board had of its generator was the stop
    QByteArrayList switched;
    for (const QByteArray &command : m_emulator->commands())
        if (command == "set PWM0START" || command == "set PWM0STOP")
            switched << command;
    QCOMPARE(switched.constLast(), QByteArray("set PWM0STOP"));
    QCOMPARE(m_generator->state().running, stopRefused);
    // the switch shows what the board has
    QCOMPARE(spiK847Applet->get(QStringLiteral("NXTPulse")).toDouble(), stopRefused ? 1.0 : 0.0);
    QList<QPair<int, QString>> told;
    if (stopRefused)
        told.append({LogType::Error,
                     QStringLiteral("KDM20847 sweep: the board did not take \"set PWM0STOP\"; "
                                    "the pulse generator may still run")});
    QCOMPARE(lines, told);
    const QMap<QByteArray, int> replies = clients.replies();
    QCOMPARE(replies.keys(), QByteArrayList({ClientReply}));
}

void TestSweepClients::disconnect_duringAStepWhileClientsAsk_stopsQuietlyGeneratorOff_data()
{
    QTest::addColumn<QByteArray>("during");
    QTest::newRow("the frequency command") << QByteArray("set PWM0FREQ=1200");
    QTest::newRow("a sample's read") << QByteArray("set SPI0CS0DATA");
    QTest::newRow("a client's request") << ClientCommand;
}

void TestSweepClients::disconnect_duringAStepWhileClientsAsk_stopsQuietlyGeneratorOff()
{
    QFETCH(QByteArray, during);
    QList<QPair<int, QString>> lines;
    const QMetaObject::Connection log = recordSweepLog(&lines);
    // the user's Disconnect is taken while a command of the third step waits for the board
    auto *connectButton = qobject_cast<QAbstractButton *>(mainApp->mainWindow()->connectButton());
    QVERIFY(connectButton && connectButton->isChecked());
    bool thirdStep = false;
    bool clicked = false;
    const QMetaObject::Connection trigger = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (type != LogType::Tx || clicked)
                    return;
                thirdStep = thirdStep || text.contains(QLatin1String("PWM0FREQ=1200"));
                if (!thirdStep || !text.contains(QLatin1String(during)))
                    return;
                clicked = true;
                QMetaObject::invokeMethod(connectButton, &QAbstractButton::click,
                                          Qt::QueuedConnection);
            });
    Clients clients;
    QVERIFY(sweepAmidClients(clients, 4));
    disconnect(trigger);
    disconnect(log);

    QVERIFY(clicked);
    QVERIFY(!mainApp->isConnected());
    // no line of the sweep's: the link has told of the disconnection
    QCOMPARE(lines, (QList<QPair<int, QString>>()));
    QCOMPARE(characteristicApplet->findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(),
             0);
    // the generator went off before the board was let go, and nothing went after it; the
    // emulator reads on a thread of its own
    const auto afterStop = [this] {
        const QList<QByteArray> commands = m_emulator->commands();
        const qsizetype stop = commands.lastIndexOf("set PWM0STOP");
        return stop < 0 ? QList<QByteArray>({"no stop"}) : commands.mid(stop + 1);
    };
    QTRY_COMPARE_WITH_TIMEOUT(afterStop(), QList<QByteArray>({"set baudrate=115200"}), 60000);
    QVERIFY(!m_generator->state().running);
}

void TestSweepClients::steps_goBeforeTheWaitingRequests_everyClientAnswered()
{
    // the requests served between one step's frequency command and the next one's
    QList<int> between {0};
    const QMetaObject::Connection served =
            connect(LocalServer::instance(), &LocalServer::log, this, [&between](int type) {
                if (type == LogType::PipeRequest)
                    ++between.last();
            });
    int steps = 0;
    const QMetaObject::Connection counter = countSteps(&steps);
    const QMetaObject::Connection stepBegins = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&between](int type, const QString &text) {
                if (type == LogType::Tx && text.contains(QLatin1String("PWM0FREQ=")) &&
                    !text.contains(QLatin1String(ClientCommand)))
                    between.append(0);
            });
    Clients clients;
    clients.start(8, m_pipe);
    launch();
    QTRY_VERIFY_WITH_TIMEOUT(steps >= 20, 120000);
    resetButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!characteristicApplet->isSweeping(), 60000);
    clients.stop();
    disconnect(served);
    disconnect(counter);
    disconnect(stepBegins);

    // a step due while requests wait goes first: a batch or two slip in between, not a queue
    between = between.mid(2, between.size() - 3);
    QVERIFY(between.size() >= 10);
    const int most = *std::max_element(between.cbegin(), between.cend());
    QVERIFY2(most <= 3, qPrintable(QStringLiteral("requests between steps: %1")
                                           .arg([&between] {
                                               QStringList counts;
                                               for (int count : std::as_const(between))
                                                   counts << QString::number(count);
                                               return counts.join(QLatin1Char(' '));
                                           }())));
    // and still they run between the steps, every client answered
    QVERIFY(std::accumulate(between.cbegin(), between.cend(), 0) > 0);
    QCOMPARE(clients.replies().keys(), QByteArrayList({ClientReply}));
    QVERIFY(clients.fewestAnswered() > 0);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestSweepClients test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sweepclients.moc"
