// Covers the automation pipe of the whole program as outside clients use it against the board
// emulator: clients that close their sending side right after writing (as "printf | socat",
// "nc -N" and scripts do) get every reply, also of requests that wait on the board; a batch runs
// whole or not at all, never a line cut short; a client that leaves during its batch has no more
// of it reach the board; a request answered err says why in one line; the board is sent the whole
// number of what get answers; and the README's shell line works as written, with the runtime
// directory open to others' eyes.
#include "application.h"
#include "characteristic.h"
#include "emulatedboard.h"
#include "htmltextitemdelegate.h"
#include "localserver.h"
#include "loglist.h"
#include "logs.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "paritychipmodel.h"
#include "pipeclient.h"
#include "profilemotion.h"
#include "programstart.h"
#include "prompter.h"
#include "readmesamples.h"
#include "scriptedprompter.h"
#include "shellfixture.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"
#include "spiraw.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The README's example: the shell lines that send one request through socat.
QString readmeShellLine()
{
    return readmeSample(QStringLiteral("| socat "));
}

} // namespace

class TestPipeBoard : public QObject
{
    Q_OBJECT

public:
    explicit TestPipeBoard(Application *app) : m_app(app) { }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void halfClosedClient_getsEveryReply_data();
    void halfClosedClient_getsEveryReply();
    void requestDuringBoardTransaction_halfClosed_getsItsReply();
    void batch_runsWholeLinesOnly_data();
    void batch_runsWholeLinesOnly();
    void clientLeavesDuringItsBatch_noMoreOfItReachesTheBoard();
    void readmeShellLine_answersEveryKindOfRequest_data();
    void readmeShellLine_answersEveryKindOfRequest();
    void refusedRequest_answersErr_changesNothing_data();
    void refusedRequest_answersErr_changesNothing();
    void set_valueTheItemDoesNotTake_errAndOneLine_data();
    void set_valueTheItemDoesNotTake_errAndOneLine();
    void set_textAsItsFieldReadsIt_taken_data();
    void set_textAsItsFieldReadsIt_taken();
    void set_variableFromBytes_readAsTheSameTextTypedIntoItsField_data();
    void set_variableFromBytes_readAsTheSameTextTypedIntoItsField();
    void set_bytesThatAreNoNumber_refusalLineNamesThemEscaped_data();
    void set_bytesThatAreNoNumber_refusalLineNamesThemEscaped();
    void refusedRequest_oneLineNamesItAndSaysWhy_data();
    void refusedRequest_oneLineNamesItAndSaysWhy();
    void run_everyBoardExchangeFailed_answersErr_data();
    void run_everyBoardExchangeFailed_answersErr();
    void sendProfile_speedTheBoardCannotRun_errOneLineBoardAndPanelsAsTheyWere();
    void sendProfile_boardRefusesOneItem_errAndOneLine_notStarted_data();
    void sendProfile_boardRefusesOneItem_errAndOneLine_notStarted();
    void profileSpeedsFromOutside_windowShowsThem_data();
    void profileSpeedsFromOutside_windowShowsThem();
    void set_valueAHairUnderAWholeNumber_boardGetsWhatGetAnswers_data();
    void set_valueAHairUnderAWholeNumber_boardGetsWhatGetAnswers();
    void set_boardRefusesTheSwitch_answersErr_switchStaysOff_data();
    void set_boardRefusesTheSwitch_answersErr_switchStaysOff();
    void boardAnswersWithoutAcknowledging_answersErr_oneLineNamesTheAnswer_data();
    void boardAnswersWithoutAcknowledging_answersErr_oneLineNamesTheAnswer();
    void burst_otherRequestsWaitForItsEnd_boardHearsNothingMeanwhile();
    void burst_cutShortByDisconnect_answersErr();
    void burst_boardRefusesACommand_answersErrAtOnce_nextRequestAtOnce_data();
    void burst_boardRefusesACommand_answersErrAtOnce_nextRequestAtOnce();
    void burst_boxOpenPastItsEnd_boardFreedWhenThePulsesEnd();
    void burst_waitingRequestsRunInTheOrderTheyCame();
    void burst_linkDropsByItself_burstAnsweredBeforeTheWaitingRequests();
    void burst_everyWindowHoldsItsBoardControls_aSwitchMovedMeanwhileGoesBack();
    void burst_linkDrops_waitingRunFindsNoBoard_oneLineAndErr();

private:
    QByteArray ask(const QByteArray &request);
    // The commands the board received since the record was cleared, less the KDM20847 panel's
    // poll of its error pin, which goes on all the time.
    QList<QByteArray> commandsBeyondPoll() const;
    // the failure and error lines of the program, the link and the motion profile until the
    // returned guard ends
    auto recordProfileFailures(QStringList *lines)
    {
        const auto record = [lines](int type, const QString &text) {
            if (type == LogType::Failure || type == LogType::Error)
                *lines << text;
        };
        const QList<QMetaObject::Connection> watches {
                connect(mainApp, &MainApp::signal_log, this, record),
                connect(mainApp->board(), &ControlBoard::signal_log, this, record),
                connect(profileMotionApplet, &Applet::signal_log, this, record)};
        return qScopeGuard([watches] {
            for (const QMetaObject::Connection &watch : watches)
                disconnect(watch);
        });
    }
    // Sets the KDM20847 panel's bursts to last this many seconds, at 1 Hz.
    bool setBurstSeconds(int seconds);
    // Puts the KDM20847 panel's generator back as the program starts it, and the board back.
    void restoreGenerator();
    // Connects the program to the board again after a test disconnected it.
    bool reconnect();
    // The pipe's log from now until the guard goes: each request line served, and "reply" for
    // each reply written.
    QMetaObject::Connection watchServed(QStringList *served);
    // The KDM20847 panel's burst (set to 600 s), the request waiting behind it, and then the board
    // goes quiet, so the link's probe finds it gone and drops the connection: the replies of both.
    void burstThenBoardGoesQuiet(const QByteArray &waiting, QByteArray *burst, QByteArray *waited);
    // The quiet board answers again and the program is connected to it, its generator as at start.
    void boardBackFromQuiet();

    Application *m_app;
    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<BoardEmulator> m_emulator;
    std::unique_ptr<ParityChipModel> m_chip;
    std::unique_ptr<PulseGeneratorModel> m_generator;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestPipeBoard::initTestCase()
{
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    // a runtime directory others may look into: the pipe still goes where the variable says
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_runtime->path()).constData(), 0755), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));

    m_emulator = std::make_unique<BoardEmulator>();
    m_chip = std::make_unique<ParityChipModel>(ParityChipModel::Chip::KDM20847);
    m_generator = std::make_unique<PulseGeneratorModel>();
    QVERIFY(startEmulatedBoard(*m_emulator, *m_chip, m_generator.get()));
    m_prompter = std::make_unique<ScriptedPrompter>();

    QVERIFY(startProgram(*m_app, false));
    QCOMPARE(LocalServer::instance()->pipeName(),
             m_runtime->path() + QStringLiteral("/Marovik.pipe"));
    QVERIFY(dropScanLeftovers(*m_emulator));
    QVERIFY(mainApp->connectBoard(m_emulator->devicePath()));
    QVERIFY(mainApp->isConnected());
    // a board that takes its time, so the client's end of input arrives while a request waits
    m_emulator->setReplyDelayMs(20);
}

void TestPipeBoard::cleanupTestCase()
{
    stopProgram();
    qInstallMessageHandler(previousMessageHandler);
    QVERIFY(m_prompter->asked.isEmpty());
    qunsetenv("MAROVIK_EXTRA_PORTS");
    m_prompter.reset();
    // the chip model leaves the emulator as it goes
    m_chip.reset();
    m_generator.reset();
    m_emulator.reset();
    m_runtime.reset();
    m_dir.reset();
}

void TestPipeBoard::init()
{
    QVERIFY(mainApp->isConnected());
    m_emulator->clearRecord();
}

void TestPipeBoard::halfClosedClient_getsEveryReply_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // the start of a command the board must have received for it
    QTest::addColumn<QByteArray>("command");

    // a chip panel's functions answer false, whatever they did
    QTest::newRow("run: read all status registers")
            << QByteArray("run\tSpiK847.ReadAll\n") << QByteArray("i0")
            << QByteArray("set SPI0CS0DATA");
    QTest::newRow("run: read one register") << QByteArray("run\tSpiK847.ReadREG01K847\n")
                                            << QByteArray("i0") << QByteArray("set SPI0CS0DATA");
    QTest::newRow("run: raw SPI transfer") << QByteArray("run\tSpiRaw.Transfer\n")
                                           << QByteArray("i1") << QByteArray("get SPI0CS0DATA");
    QTest::newRow("run: motion profile")
            << QByteArray("run\tProfileMotion.sendProfile\n") << QByteArray("i0")
            << QByteArray("set PWMSTEPPERPROFILE0");
    QTest::newRow("set: generator on") << QByteArray("set\tSpiK847.NXTPulse\ti1\n")
                                       << QByteArray("ok\n") << QByteArray("set PWM0START");
    QTest::newRow("set: generator off") << QByteArray("set\tSpiK847.NXTPulse\ti0\n")
                                        << QByteArray("ok\n") << QByteArray("set PWM0STOP");
    QTest::newRow("set, run and get in one connection")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\nrun\tSpiK847.WriteREG01K847\n"
                          "get\tSpiK847.REG01K847[MOTEN]\n")
            << QByteArray("ok\ni0i1") << QByteArray("set SPI0CS0DATA");
}

void TestPipeBoard::halfClosedClient_getsEveryReply()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, command);
    const QString path = LocalServer::instance()->pipeName();

    QByteArray answer;
    bool closed = false;
    PipeClient::runBesideEventLoop(
            [&] { answer = PipeClient::exchangeHalfClosed(path, request, 30000, &closed); });
    QCOMPARE(answer, reply);
    QVERIFY(closed);
    QVERIFY2(m_emulator->waitForCommand(command, 10000),
             m_emulator->commands().join('|').constData());
}

void TestPipeBoard::requestDuringBoardTransaction_halfClosed_getsItsReply()
{
    const QString path = LocalServer::instance()->pipeName();
    QByteArray first;
    QByteArray second;
    // the second client comes in while the first one's request is still talking to the board
    PipeClient::runBesideEventLoop([&] {
        std::thread other([&] {
            first = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.ReadAll\n", 30000);
        });
        m_emulator->waitForCommand("set SPI0CS0DATA", 10000);
        second = PipeClient::exchangeHalfClosed(path, "get\tSpiK847.REG01K847[MOTEN]\n", 30000);
        other.join();
    });
    QCOMPARE(first, QByteArray("i0"));
    QVERIFY2(second == "i0" || second == "i1", second.constData());
}

void TestPipeBoard::batch_runsWholeLinesOnly_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("readBack");
    // what the read-back answers afterwards; empty when it must not have changed
    QTest::addColumn<QByteArray>("value");

    // each piece goes out once the program has read the one before
    QTest::newRow("line split across two writes")
            << QByteArrayList {"set\tSpiRaw.SpiIn[]\ti7\nset\tSpiRaw.SpiIn[]\ti1", "23\n"}
            << QByteArray("ok\nok\n") << QByteArray("get\tSpiRaw.SpiIn[]\n") << QByteArray("i123");
    QTest::newRow("line never finished")
            << QByteArrayList {"set\tSpiRaw.SpiIn[]\ti9\nset\tSpiRaw.SpiIn[]\ti1"}
            << QByteArray("ok\nerr\n") << QByteArray("get\tSpiRaw.SpiIn[]\n") << QByteArray("i9");
    // the rest is certain to come after the leading request was read
    const QByteArray padding(LocalServer::MaxRequestBytes + LocalServer::MaxRequestBytes / 10, 'z');
    QTest::newRow("batch over the bound")
            << QByteArrayList {"set\tSpiRaw.SPIFreq\tf777\nget\tSpiRaw.SPIFreq\nzz", padding + '\n'}
            << QByteArray("err\n") << QByteArray("get\tSpiRaw.SPIFreq\n") << QByteArray();
    constexpr int lines = 30000;
    QByteArray batch;
    for (int i = 0; i < lines; ++i)
        batch += "set\tSpiRaw.SpiIn[]\ti" + QByteArray::number(20000 + i) + '\n';
    QByteArray replies;
    for (int i = 0; i < lines; ++i)
        replies += "ok\n";
    QTest::newRow("30000 lines in one write")
            << QByteArrayList {batch} << replies << QByteArray("get\tSpiRaw.SpiIn[]\n")
            << QByteArray::number(20000 + lines - 1).prepend('i');
}

void TestPipeBoard::batch_runsWholeLinesOnly()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, readBack);
    QFETCH(QByteArray, value);
    const QString path = LocalServer::instance()->pipeName();

    QByteArray before;
    QByteArray answer;
    QByteArray after;
    PipeClient::runBesideEventLoop([&] {
        before = PipeClient::exchangeHalfClosed(path, readBack, 30000);
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            return;
        for (const QByteArray &piece : pieces) {
            if (!PipeClient::waitUntilRead(fd) || !PipeClient::writeAll(fd, piece))
                break;
        }
        PipeClient::readToEnd(fd, 60000, &answer);
        ::close(fd);
        after = PipeClient::exchangeHalfClosed(path, readBack, 30000);
    });
    // the value goes back as it was, also when the row fails, so no test after it inherits it
    const auto restore = qScopeGuard([&] {
        if (!before.isEmpty() && after != before)
            ask(QByteArray(readBack).replace("get\t", "set\t").replace('\n', '\t' + before + '\n'));
    });
    QCOMPARE(answer.size(), reply.size());
    QCOMPARE(answer, reply);
    QCOMPARE(after, value.isEmpty() ? before : value);
}

void TestPipeBoard::clientLeavesDuringItsBatch_noMoreOfItReachesTheBoard()
{
    // a script's batch of raw SPI transfers, each a board exchange, stopped by its user (Ctrl+C)
    // once some of them have reached the board; no line repeats the one before it
    constexpr int lines = 4000;
    QByteArray batch;
    for (int i = 0; i < lines; ++i)
        batch += "run\tSpiRaw.Transfer\ti" + QByteArray::number(i % 2) + '\n';
    const auto transfers = [this] {
        const QList<QByteArray> commands = m_emulator->commands();
        return int(std::count_if(commands.cbegin(), commands.cend(), [](const QByteArray &c) {
            return c.startsWith("get SPI0CS0DATA");
        }));
    };
    QSignalSpy spy(LocalServer::instance(), &LocalServer::log);
    const QString path = LocalServer::instance()->pipeName();

    int atLeave = -1;
    PipeClient::runBesideEventLoop([&] {
        const int fd = PipeClient::connectTo(path);
        if (fd < 0)
            return;
        const bool sent = PipeClient::writeAll(fd, batch);
        QDeadlineTimer deadline(30000);
        while (sent && transfers() < 5 && !deadline.hasExpired())
            QThread::msleep(1);
        ::close(fd);
        atLeave = transfers();
    });
    QVERIFY(atLeave >= 5);
    const auto notRun = [&spy] {
        for (const QList<QVariant> &entry : std::as_const(spy)) {
            if (entry.at(0).toInt() == LogType::Warning &&
                entry.at(1).toString().contains(QLatin1String("did not run")))
                return entry.at(1).toString();
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!notRun().isEmpty(), 30000);
    // the transfer running when it left is the last one the board gets
    const int after = transfers();
    QVERIFY2(after <= atLeave + 1, qPrintable(QStringLiteral("%1 transfers after the client left")
                                                      .arg(after - atLeave)));
    QVERIFY(mainApp->isConnected());
}

void TestPipeBoard::readmeShellLine_answersEveryKindOfRequest_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("command");

    // the line as the README has it, then the same line with each kind of request of its table
    QTest::newRow("as written") << QString() << QByteArray("f1000") << QByteArray();
    QTest::newRow("set") << QStringLiteral("set\\tSpiK847.NXTPulse\\ti1\\n") << QByteArray("ok\n")
                         << QByteArray("set PWM0START");
    QTest::newRow("get") << QStringLiteral("get\\tSpiRaw.SPIFreq\\n") << QByteArray("f300")
                         << QByteArray();
    QTest::newRow("run") << QStringLiteral("run\\tSpiK847.ReadAll\\n") << QByteArray("i0")
                         << QByteArray("set SPI0CS0DATA");
    QTest::newRow("run with an argument") << QStringLiteral("run\\tSpiRaw.Transfer\\ti0\\n")
                                          << QByteArray("i1") << QByteArray("get SPI0CS0DATA");
}

void TestPipeBoard::readmeShellLine_answersEveryKindOfRequest()
{
    QFETCH(QString, request);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, command);
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        QSKIP("socat is missing: scripts/deps.sh installs it");
    QString line = readmeShellLine();
    QVERIFY2(!line.isEmpty(), "the README shows no socat line");
    if (!request.isEmpty()) {
        line.replace(QRegularExpression(QStringLiteral("printf '[^']*'")),
                     QStringLiteral("printf '%1'").arg(request));
    }

    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    QVERIFY(shell.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(shell.state() == QProcess::NotRunning, 30000);
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
             shell.readAllStandardError().constData());
    QCOMPARE(shell.readAllStandardOutput(), reply);
    if (!command.isEmpty())
        QVERIFY2(m_emulator->waitForCommand(command, 10000),
                 m_emulator->commands().join('|').constData());
}

QByteArray TestPipeBoard::ask(const QByteArray &request)
{
    QByteArray answer;
    const QString path = LocalServer::instance()->pipeName();
    PipeClient::runBesideEventLoop(
            [&] { answer = PipeClient::exchangeHalfClosed(path, request, 30000); });
    return answer;
}

QList<QByteArray> TestPipeBoard::commandsBeyondPoll() const
{
    QList<QByteArray> commands = m_emulator->commands();
    commands.removeIf([](const QByteArray &command) { return command.startsWith("get DIO21"); });
    return commands;
}

void TestPipeBoard::refusedRequest_answersErr_changesNothing_data()
{
    QTest::addColumn<QByteArray>("setUp");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("readBack");
    QTest::addColumn<QByteArray>("value");

    // a value its field cannot hold, which a plain write would cut to the field's bits
    QTest::newRow("KDM20841 StTo 300")
            << QByteArray("set\tSpiK841.REG04K841[StTo]\ti7\n")
            << QByteArray("set\tSpiK841.REG04K841[StTo]\ti300\n")
            << QByteArray("get\tSpiK841.REG04K841[StTo]\n") << QByteArray("i7");
    QTest::newRow("KDM20841 StTo -1")
            << QByteArray("set\tSpiK841.REG04K841[StTo]\ti7\n")
            << QByteArray("set\tSpiK841.REG04K841[StTo]\ti-1\n")
            << QByteArray("get\tSpiK841.REG04K841[StTo]\n") << QByteArray("i7");
    QTest::newRow("KDM20846 MSP 300")
            << QByteArray("set\tSpiK846.REG04K846[MSP]\ti5\n")
            << QByteArray("set\tSpiK846.REG04K846[MSP]\ti300\n")
            << QByteArray("get\tSpiK846.REG04K846[MSP]\n") << QByteArray("i5");
    QTest::newRow("KDM20847 BemfGain 5")
            << QByteArray("set\tSpiK847.REG03K847[BemfGain]\ti0\n")
            << QByteArray("set\tSpiK847.REG03K847[BemfGain]\ti5\n")
            << QByteArray("get\tSpiK847.REG03K847[BemfGain]\n") << QByteArray("i0");
    QTest::newRow("raw SPI word 70000")
            << QByteArray("set\tSpiRaw.SpiIn[]\ti4660\n")
            << QByteArray("set\tSpiRaw.SpiIn[]\ti70000\n") << QByteArray("get\tSpiRaw.SpiIn[]\n")
            << QByteArray("i4660");
    QTest::newRow("raw SPI word 2^32")
            << QByteArray("set\tSpiRaw.SpiIn[]\ti4660\n")
            << QByteArray("set\tSpiRaw.SpiIn[]\ti4294967296\n")
            << QByteArray("get\tSpiRaw.SpiIn[]\n") << QByteArray("i4660");
    // a number field that holds no number
    QTest::newRow("digits then letters")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\n")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti7abc\n")
            << QByteArray("get\tSpiK847.REG01K847[MOTEN]\n") << QByteArray("i1");
    QTest::newRow("fraction as integer")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\n")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1.5\n")
            << QByteArray("get\tSpiK847.REG01K847[MOTEN]\n") << QByteArray("i1");
    QTest::newRow("bare i") << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\n")
                            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti\n")
                            << QByteArray("get\tSpiK847.REG01K847[MOTEN]\n") << QByteArray("i1");
    QTest::newRow("real then letters")
            << QByteArray("set\tSpiK847.NXTFreqVal\tf1000\n")
            << QByteArray("set\tSpiK847.NXTFreqVal\tf12abc\n")
            << QByteArray("get\tSpiK847.NXTFreqVal\n") << QByteArray("f1000");
    QTest::newRow("bare f") << QByteArray("set\tSpiK847.NXTFreqVal\tf1000\n")
                            << QByteArray("set\tSpiK847.NXTFreqVal\tf\n")
                            << QByteArray("get\tSpiK847.NXTFreqVal\n") << QByteArray("f1000");
    // bytes that read as no number, as the same text typed into the field does
    for (const char *bytes : {"0a", "20", "09"}) {
        QTest::addRow("bytes x%s", bytes) << QByteArray("set\tSpiK847.NXTFreqVal\tf1000\n")
                                          << "set\tSpiK847.NXTFreqVal\tx" + QByteArray(bytes) + '\n'
                                          << QByteArray("get\tSpiK847.NXTFreqVal\n")
                                          << QByteArray("f1000");
    }
    // a pulse count the board cannot take, which the burst would have cut to a whole count
    for (const char *panel : {"SpiK847", "SpiK846", "SpiK844", "SpiK841"}) {
        for (const char *count : {"1.5", "0.5", "2.000001"}) {
            const QByteArray name = QByteArray(panel) + ".BurstVal";
            QTest::addRow("%s BurstVal %s", panel, count) << "set\t" + name + "\tf3\n"
                                                          << "set\t" + name + "\tf" + count + '\n'
                                                          << "get\t" + name + '\n'
                                                          << QByteArray("f3");
        }
    }
    // a whole-number setting, and the choices a box offers, take nothing else
    QTest::newRow("SPI clock 300.7") << QByteArray("set\tSpiRaw.SPIFreq\ti300\n")
                                     << QByteArray("set\tSpiRaw.SPIFreq\tf300.7\n")
                                     << QByteArray("get\tSpiRaw.SPIFreq\n") << QByteArray("f300");
    for (const char *mode : {"f0", "f16.5", "f3", "f64", "i-32"}) {
        QTest::addRow("step mode %s", mode) << QByteArray("set\tProfileMotion.SM\ti16\n")
                                            << "set\tProfileMotion.SM\t" + QByteArray(mode) + '\n'
                                            << QByteArray("get\tProfileMotion.SM\n")
                                            << QByteArray("f16");
    }
    // a speed below one full step per second, and limits of a typed speed that would let one in
    for (const char *speed : {"f-5", "f0", "f0.5", "fnan", "f-inf", "i-5"}) {
        QTest::addRow("speed %s", speed)
                << QByteArray("set\tProfileMotion.Freq1\tf25\n")
                << "set\tProfileMotion.Freq1\t" + QByteArray(speed) + '\n'
                << QByteArray("get\tProfileMotion.Freq1\n") << QByteArray("f25");
    }
    QTest::newRow("lowest typed speed, negative")
            << QByteArray("set\tProfileMotion.Freqmin\tf1\n")
            << QByteArray("set\tProfileMotion.Freqmin\tf-100\n")
            << QByteArray("get\tProfileMotion.Freqmin\n") << QByteArray("f1");
    QTest::newRow("lowest typed speed above the highest")
            << QByteArray("set\tProfileMotion.Freqmin\tf1\n")
            << QByteArray("set\tProfileMotion.Freqmin\tf1001\n")
            << QByteArray("get\tProfileMotion.Freqmin\n") << QByteArray("f1");
    QTest::newRow("highest typed speed, zero")
            << QByteArray("set\tProfileMotion.Freqmax\tf1000\n")
            << QByteArray("set\tProfileMotion.Freqmax\tf0\n")
            << QByteArray("get\tProfileMotion.Freqmax\n") << QByteArray("f1000");
    QTest::newRow("length 2^32") << QByteArray("set\tProfileMotion.pos1\ti10\n")
                                 << QByteArray("set\tProfileMotion.pos1\tf4294967296\n")
                                 << QByteArray("get\tProfileMotion.pos1\n") << QByteArray("f10");
    QTest::newRow("device 1.5") << QByteArray("set\tCharacteristic.Device\ti1\n")
                                << QByteArray("set\tCharacteristic.Device\tf1.5\n")
                                << QByteArray("get\tCharacteristic.Device\n") << QByteArray("f1");
    // a text read as the field reads it, and refused as it would be there
    QTest::newRow("text too wide for the field")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\n")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ts0x2\n")
            << QByteArray("get\tSpiK847.REG01K847[MOTEN]\n") << QByteArray("i1");
    QTest::newRow("text of a fraction") << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ti1\n")
                                        << QByteArray("set\tSpiK847.REG01K847[MOTEN]\ts0.5\n")
                                        << QByteArray("get\tSpiK847.REG01K847[MOTEN]\n")
                                        << QByteArray("i1");
    // the chip's own status bits
    QTest::newRow("read-only field")
            << QByteArray() << QByteArray("set\tSpiK847.REG05K847[Stall]\ti1\n")
            << QByteArray("get\tSpiK847.REG05K847[Stall]\n") << QByteArray();
    QTest::newRow("status register whole")
            << QByteArray() << QByteArray("set\tSpiK847.REG05K847[]\ti1023\n")
            << QByteArray("get\tSpiK847.REG05K847[]\n") << QByteArray();
    // what the register does not have, and functions the panel does not know
    QTest::newRow("get of a field the register lacks")
            << QByteArray() << QByteArray("get\tSpiK847.REG03K847[junk]\n")
            << QByteArray("get\tSpiK847.REG03K847[BemfGain]\n") << QByteArray();
    QTest::newRow("run of an unknown function")
            << QByteArray() << QByteArray("run\tSpiK841.NoSuchFunction\n")
            << QByteArray("get\tSpiK841.REG04K841[StTo]\n") << QByteArray();
    QTest::newRow("run of a name with brackets")
            << QByteArray() << QByteArray("run\tSpiK847.ReadAll()\n")
            << QByteArray("get\tSpiK847.REG03K847[BemfGain]\n") << QByteArray();
    QTest::newRow("run with an argument that is no number")
            << QByteArray() << QByteArray("run\tSpiK847.ReadAll\ti#1;x\n")
            << QByteArray("get\tSpiK847.REG03K847[BemfGain]\n") << QByteArray();
}

void TestPipeBoard::refusedRequest_answersErr_changesNothing()
{
    QFETCH(QByteArray, setUp);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, readBack);
    QFETCH(QByteArray, value);
    if (!setUp.isEmpty())
        QCOMPARE(ask(setUp), QByteArray("ok\n"));
    const QByteArray before = ask(readBack);
    if (!value.isEmpty())
        QCOMPARE(before, value);
    m_emulator->clearRecord();
    m_chip->clearFrames();

    QCOMPARE(ask(request), QByteArray("err\n"));
    QCOMPARE(ask(readBack), before);
    // nothing of it went to the board, and no word to the chip
    QCOMPARE(commandsBeyondPoll(), QList<QByteArray>());
    QVERIFY(m_chip->frames().isEmpty());
}

void TestPipeBoard::set_valueTheItemDoesNotTake_errAndOneLine_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("line");
    QTest::newRow("SPI clock, fraction")
            << QByteArray("set\tSpiRaw.SPIFreq\tf300.7\n")
            << "Error SET:SpiRaw.SPIFreq (SPIFreq takes a whole number, not 300.7)";
    QTest::newRow("step mode, none of the box")
            << QByteArray("set\tProfileMotion.SM\tf0\n")
            << "Error SET:ProfileMotion.SM (SM takes 32, 16, 8, 4, 2 or 1, not 0)";
    QTest::newRow("speed, negative")
            << QByteArray("set\tProfileMotion.Freq1\tf-5\n")
            << "Error SET:ProfileMotion.Freq1 (Freq1 holds 1 or more, not -5)";
    QTest::newRow("lowest typed speed, negative")
            << QByteArray("set\tProfileMotion.Freqmin\tf-100\n")
            << "Error SET:ProfileMotion.Freqmin (Freqmin holds 1 to 1000, not -100)";
    QTest::newRow("length, beyond 32 bits")
            << QByteArray("set\tProfileMotion.pos5\ti4294967296\n")
            << "Error SET:ProfileMotion.pos5 (pos5 holds 0 to 4294967295, not 4294967296)";
    QTest::newRow("device, fraction")
            << QByteArray("set\tCharacteristic.Device\tf0.5\n")
            << "Error SET:Characteristic.Device (Device takes a whole number, not 0.5)";
}

// A value the item cannot take as it is answers err, with one line in the log that says why.
void TestPipeBoard::set_valueTheItemDoesNotTake_errAndOneLine()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, line);
    QStringList lines;
    const QMetaObject::Connection watch =
            connect(mainApp, &MainApp::signal_log, this, [&lines](int type, const QString &text) {
                if (type == LogType::Error)
                    lines << text;
            });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });

    QCOMPARE(ask(request), QByteArray("err\n"));
    QCOMPARE(lines, QStringList {line});
}

void TestPipeBoard::set_textAsItsFieldReadsIt_taken_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("readBack");
    QTest::addColumn<QByteArray>("value");
    // a text or bytes read as the same text typed into the item's field
    QTest::newRow("field, hexadecimal text")
            << QByteArray("set\tSpiK847.REG01K847[IMOT]\ts0x3\n")
            << QByteArray("get\tSpiK847.REG01K847[IMOT]\n") << QByteArray("i3");
    QTest::newRow("field, binary text")
            << QByteArray("set\tSpiK847.REG01K847[IMOT]\ts0b101\n")
            << QByteArray("get\tSpiK847.REG01K847[IMOT]\n") << QByteArray("i5");
    QTest::newRow("field, bytes of a hexadecimal text")
            << QByteArray("set\tSpiK847.REG01K847[IMOT]\tx307836\n")
            << QByteArray("get\tSpiK847.REG01K847[IMOT]\n") << QByteArray("i6");
    QTest::newRow("field, decimal text")
            << QByteArray("set\tSpiK847.REG01K847[IMOT]\ts 4 \n")
            << QByteArray("get\tSpiK847.REG01K847[IMOT]\n") << QByteArray("i4");
    QTest::newRow("variable, hexadecimal text")
            << QByteArray("set\tSpiK847.NXTFreqVal\ts0x10\n")
            << QByteArray("get\tSpiK847.NXTFreqVal\n") << QByteArray("f16");
    QTest::newRow("SPI clock, hexadecimal text")
            << QByteArray("set\tSpiRaw.SPIFreq\ts0x3E8\n") << QByteArray("get\tSpiRaw.SPIFreq\n")
            << QByteArray("f1000");
    QTest::newRow("step mode") << QByteArray("set\tProfileMotion.SM\tf8\n")
                               << QByteArray("get\tProfileMotion.SM\n") << QByteArray("f8");
}

void TestPipeBoard::set_textAsItsFieldReadsIt_taken()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, readBack);
    QFETCH(QByteArray, value);
    QCOMPARE(ask(request), QByteArray("ok\n"));
    QCOMPARE(ask(readBack), value);
}

void TestPipeBoard::set_variableFromBytes_readAsTheSameTextTypedIntoItsField_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("held");
    // the text's prefix names the base of its digits, as it does in the field
    QTest::newRow("0x10") << QByteArray("30783130") << QByteArray("f16");
    QTest::newRow("0xFF, blank after") << QByteArray("3078464620") << QByteArray("f255");
    QTest::newRow("0b101") << QByteArray("3062313031") << QByteArray("f5");
    QTest::newRow("0d25") << QByteArray("30643235") << QByteArray("f25");
    QTest::newRow("decimal fraction") << QByteArray("3132352e35") << QByteArray("f125.5");
}

// A client's bytes for a variable are the text a user types into its field, read the same way.
void TestPipeBoard::set_variableFromBytes_readAsTheSameTextTypedIntoItsField()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, held);
    QCOMPARE(ask("set\tSpiK847.NXTFreqVal\tf1000\n"), QByteArray("ok\n"));

    QCOMPARE(ask("set\tSpiK847.NXTFreqVal\tx" + bytes + '\n'), QByteArray("ok\n"));
    QCOMPARE(ask("get\tSpiK847.NXTFreqVal\n"), held);
}

void TestPipeBoard::set_bytesThatAreNoNumber_refusalLineNamesThemEscaped_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QTest::newRow("field, a line feed")
            << QByteArray("SpiK847.REG01K847[MOTEN]") << QByteArray("0a")
            << "REG01K847[MOTEN] takes a whole number, not x0a";
    QTest::newRow("field, line ends among digits")
            << QByteArray("SpiK847.REG01K847[MOTEN]") << QByteArray("310d0a32")
            << "REG01K847[MOTEN] takes a whole number, not x310d0a32";
    QTest::newRow("variable, a line feed") << QByteArray("SpiK847.NXTFreqVal") << QByteArray("0a")
                                           << "NXTFreqVal takes a number, not x0a";
    QTest::newRow("variable, a line feed among digits")
            << QByteArray("SpiK847.NXTFreqVal") << QByteArray("310a32")
            << "NXTFreqVal takes a number, not x310a32";
}

// The refusal's one line names the bytes as the client wrote them: a line feed among them would
// break the line in the log and in the day's log file.
void TestPipeBoard::set_bytesThatAreNoNumber_refusalLineNamesThemEscaped()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    QStringList failures;
    const QMetaObject::Connection watch = connect(mainApp, &MainApp::signal_log, this,
                                                  [&failures](int type, const QString &text) {
                                                      if (type == LogType::Error)
                                                          failures << text;
                                                  });
    const auto unwatch = qScopeGuard([&watch] { disconnect(watch); });

    QCOMPARE(ask("set\t" + name + "\tx" + bytes + '\n'), QByteArray("err\n"));
    QCOMPARE(failures,
             QStringList {QStringLiteral("Error SET:%1 (%2)")
                                  .arg(QString::fromLatin1(name), why.toHtmlEscaped())});
}

void TestPipeBoard::refusedRequest_oneLineNamesItAndSaysWhy_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("line");
    const QString untyped = QStringLiteral("Pipe: set SpiK847.NXTFreqVal %1 refused: \"%1\" has no "
                                           "type letter before its value (i5, f2.5, sText, x0a0b)");
    // a value the pipe reads as none: the set would have nothing to write
    QTest::newRow("number without its letter")
            << QByteArray("set\tSpiK847.NXTFreqVal\t300\n") << untyped.arg("300");
    QTest::newRow("empty value") << QByteArray("set\tSpiK847.NXTFreqVal\t\n") << untyped.arg("");
    QTest::newRow("no such letter")
            << QByteArray("set\tSpiK847.NXTFreqVal\tq5\n") << untyped.arg("q5");
    QTest::newRow("upper-case letter")
            << QByteArray("set\tSpiK847.NXTFreqVal\tF5\n") << untyped.arg("F5");
    QTest::newRow("None") << QByteArray("set\tSpiK847.NXTFreqVal\tNone\n")
                          << "Pipe: set SpiK847.NXTFreqVal None refused: None is no value to write";
    // requests of no form the pipe serves
    QTest::newRow("blanks for TABs")
            << QByteArray("set SpiK847.NXTFreqVal f300\n")
            << "Pipe: set SpiK847.NXTFreqVal f300 refused: its fields are separated by blanks; the "
               "pipe takes TABs between them";
    QTest::newRow("set without value")
            << QByteArray("set\tSpiK847.NXTFreqVal\n")
            << "Pipe: set SpiK847.NXTFreqVal refused: set takes a name and a value, a TAB before "
               "each";
    QTest::newRow("get with a value")
            << QByteArray("get\tSpiK847.NXTFreqVal\tf1\n")
            << "Pipe: get SpiK847.NXTFreqVal f1 refused: get takes a name, a TAB before it";
    QTest::newRow("run alone")
            << QByteArray("run\n")
            << "Pipe: run refused: run takes a name and up to five values, a TAB before each";
    QTest::newRow("other keyword") << QByteArray("put\tSpiK847.NXTFreqVal\tf1\n")
                                   << "Pipe: put SpiK847.NXTFreqVal f1 refused: \"put\" is no "
                                      "request (set, get or run)";
    // a number too close to 0 for a double is refused alike, as real or as text
    QTest::newRow("real below a double's reach")
            << QByteArray("set\tSpiK847.NXTFreqVal\tf1e-400\n")
            << "Pipe: set SpiK847.NXTFreqVal f1e-400 refused: f1e-400 is no number its type can "
               "hold";
    QTest::newRow("text below a double's reach")
            << QByteArray("set\tSpiK847.NXTFreqVal\ts1e-400\n")
            << "Error SET:SpiK847.NXTFreqVal (NXTFreqVal takes a number, not \"1e-400\")";
    // the value named as it came: an empty text seen as such, a number with its every digit
    QTest::newRow("empty text") << QByteArray("set\tSpiK847.NXTFreqVal\ts\n")
                                << "Error SET:SpiK847.NXTFreqVal (NXTFreqVal takes a number, not "
                                   "\"\")";
    QTest::newRow("just above the largest count")
            << QByteArray("set\tSpiK847.BurstVal\tf10000000.00000001\n")
            << "Error SET:SpiK847.BurstVal (BurstVal holds 1 to 10000000, not 10000000.00000001)";
    QTest::newRow("just above a whole count")
            << QByteArray("set\tSpiK847.BurstVal\tf7.000000000000001\n")
            << "Error SET:SpiK847.BurstVal (BurstVal takes a whole number, not 7.000000000000001)";
    QTest::newRow("just above a step mode")
            << QByteArray("set\tProfileMotion.SM\tf16.000000000000004\n")
            << "Error SET:ProfileMotion.SM (SM takes 32, 16, 8, 4, 2 or 1, not "
               "16.000000000000004)";
    QTest::newRow("register field, far beyond 64 bits")
            << QByteArray("set\tSpiK847.REG01K847[MOTEN]\tf1e30\n")
            << "Error SET:SpiK847.REG01K847[MOTEN] (REG01K847[MOTEN] holds 0 to 1, not 1e+30)";
    // a text or bytes named as they came, not as the 64-bit number they stand nearest to
    QTest::newRow("register field, a text beyond 64 bits")
            << QByteArray("set\tSpiK847.REG04K847[MSP]\ts1e308\n")
            << "Error SET:SpiK847.REG04K847[MSP] (REG04K847[MSP] holds 0 to 63, not \"1e308\")";
    QTest::newRow("register field, bytes of a text beyond 64 bits")
            << QByteArray("set\tSpiK847.REG04K847[MSP]\tx3165333038\n")
            << "Error SET:SpiK847.REG04K847[MSP] (REG04K847[MSP] holds 0 to 63, not x3165333038)";
    QTest::newRow("register field, a text beyond its bits")
            << QByteArray("set\tSpiK847.REG04K847[MSP]\ts0x40\n")
            << "Error SET:SpiK847.REG04K847[MSP] (REG04K847[MSP] holds 0 to 63, not \"0x40\")";
    // a list, which no item holds, named as the pipe writes it
    QTest::newRow("register field, a list")
            << QByteArray("set\tSpiK847.REG04K847[MSP]\ti#1;2\n")
            << "Error SET:SpiK847.REG04K847[MSP] (REG04K847[MSP] takes a whole number, not #1;2)";
    QTest::newRow("variable, a list of reals")
            << QByteArray("set\tSpiK847.NXTFreqVal\tf#0.5;2\n")
            << "Error SET:SpiK847.NXTFreqVal (NXTFreqVal takes a number, not #0.5;2)";
    // a slice as the help window shows a register's bits: the pipe writes it with a colon
    const QString slice = QStringLiteral("Pipe: %1 refused: the pipe writes a slice with a colon, %2");
    QTest::newRow("get of a slice written as the help window shows it")
            << QByteArray("get\tSpiK847.REG01K847[7..0]\n")
            << slice.arg("get SpiK847.REG01K847[7..0]", "SpiK847.REG01K847[7:0]");
    QTest::newRow("get of the status bits written so")
            << QByteArray("get\tSpiK847.InfoRWK847[21..0]\n")
            << slice.arg("get SpiK847.InfoRWK847[21..0]", "SpiK847.InfoRWK847[21:0]");
    QTest::newRow("set of a slice written so")
            << QByteArray("set\tSpiK847.REG01K847[7..0]\ti1\n")
            << slice.arg("set SpiK847.REG01K847[7..0] i1", "SpiK847.REG01K847[7:0]");
    // a name that addresses no item
    const QString noItem = QStringLiteral("Pipe: %1 refused: a name is an applet's and its item's, "
                                          "one dot between them (SpiK847.NXTFreqVal)");
    QTest::newRow("run of a slice written so")
            << QByteArray("run\tSpiK847.REG01K847[7..0]\n")
            << noItem.arg("run SpiK847.REG01K847[7..0]");
    QTest::newRow("get of a name with two dots")
            << QByteArray("get\tSpiK847.NXTFreqVal.x\n") << noItem.arg("get SpiK847.NXTFreqVal.x");
    QTest::newRow("set of a name without a dot")
            << QByteArray("set\tNXTFreqVal\tf5\n") << noItem.arg("set NXTFreqVal f5");
    QTest::newRow("get of an empty name") << QByteArray("get\t\n") << noItem.arg("get ");
    // a name the applet does not carry
    QTest::newRow("set of no such name")
            << QByteArray("set\tSpiK847.NoSuchVar\tf5\n")
            << "Error SET:SpiK847.NoSuchVar (SpiK847 has no register or variable \"NoSuchVar\")";
    QTest::newRow("get of no such name")
            << QByteArray("get\tSpiK847.NoSuchVar\n")
            << "Error GET SpiK847.NoSuchVar (SpiK847 has no register or variable \"NoSuchVar\")";
    QTest::newRow("get of no such applet")
            << QByteArray("get\tSpiK8477.NXTFreqVal\n")
            << "Error GET SpiK8477.NXTFreqVal (no applet is named \"SpiK8477\")";
    QTest::newRow("run of no such function")
            << QByteArray("run\tSpiK847.NoSuchFunction\n")
            << "Error RUN:SpiK847.NoSuchFunction (SpiK847 has no function NoSuchFunction)";
}

// A request answered err says why in one line that names it, and in no more than one: an error
// line, listed and counted while Log is clear, as a script's author runs.
void TestPipeBoard::refusedRequest_oneLineNamesItAndSaysWhy()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, line);
    auto *logBox = mainApp->mainWindow()->findChild<QCheckBox *>(QStringLiteral("logCheck"));
    QVERIFY(logBox);
    logBox->setChecked(false);
    LogList *list = logsApplet->messageList();
    list->flush();
    const int rows = list->rowCount();
    const int errors = logsApplet->errorCount;
    QStringList lines;
    const auto keep = [&lines](int type, const QString &text) {
        if (type == LogType::Info || type == LogType::Warning || type == LogType::Failure)
            lines << QStringLiteral("type %1: %2").arg(type).arg(text);
        else if (type == LogType::Error)
            lines << text;
    };
    const QMetaObject::Connection fromController =
            connect(mainApp, &MainApp::signal_log, this, keep);
    const QMetaObject::Connection fromPipe =
            connect(LocalServer::instance(), &LocalServer::log, this, keep);
    const auto unwatch = qScopeGuard([&] {
        disconnect(fromController);
        disconnect(fromPipe);
    });

    QCOMPARE(ask(request), QByteArray("err\n"));
    QCOMPARE(lines, QStringList {line.toHtmlEscaped()});
    QCOMPARE(logsApplet->errorCount, errors + 1);
    list->flush();
    QCOMPARE(list->rowCount(), rows + 1);
    // as the list shows it, blanks run together
    QCOMPARE(Logs::visibleText(list->rowText(rows)), line.simplified());
}

void TestPipeBoard::run_everyBoardExchangeFailed_answersErr_data()
{
    QTest::addColumn<bool>("pulled");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("readBack");

    QTest::newRow("read all, chip refuses") << false << QByteArray("run\tSpiK847.ReadAll\n")
                                            << QByteArray("get\tSpiK847.REG05K847[]\n");
    QTest::newRow("read one, chip refuses") << false << QByteArray("run\tSpiK847.ReadREG05K847\n")
                                            << QByteArray("get\tSpiK847.REG05K847[]\n");
    QTest::newRow("write one, chip refuses") << false << QByteArray("run\tSpiK847.WriteREG03K847\n")
                                             << QByteArray("get\tSpiK847.REG03K847[]\n");
    QTest::newRow("raw transfer, chip refuses") << false << QByteArray("run\tSpiRaw.Transfer\n")
                                                << QByteArray("get\tSpiRaw.SpiOut[]\n");
    QTest::newRow("read all, board pulled") << true << QByteArray("run\tSpiK847.ReadAll\n")
                                            << QByteArray("get\tSpiK847.REG05K847[]\n");
    QTest::newRow("update all, board pulled") << true << QByteArray("run\tSpiK847.UpdateAll\n")
                                              << QByteArray("get\tSpiK847.REG03K847[]\n");
    QTest::newRow("set frequency, board pulled") << true << QByteArray("run\tSpiK847.NXTFreq\n")
                                                 << QByteArray("get\tSpiK847.NXTFreqVal\n");
}

void TestPipeBoard::run_everyBoardExchangeFailed_answersErr()
{
    QFETCH(bool, pulled);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, readBack);
    // a status register the chip holds otherwise, so a read that went through would show
    m_chip->presetRegister(5, 0x155);
    // a get needs the board, so the value is read before the board goes
    const QByteArray before = ask(readBack);
    const auto restore = qScopeGuard([this] {
        m_chip->refuseSets(0);
        m_chip->presetRegister(5, 0);
        if (!mainApp->isConnected())
            reconnect();
    });
    if (pulled) {
        mainApp->disconnectBoard();
        QVERIFY(!mainApp->isConnected());
    } else {
        m_chip->refuseSets(-1);
    }

    QCOMPARE(ask(request), QByteArray("err\n"));

    m_chip->refuseSets(0);
    if (pulled)
        QVERIFY(reconnect());
    QCOMPARE(ask(readBack), before);
}

// A profile whose speed is one, but more hertz than the board counts once times the step mode,
// is refused before anything goes out: err, one line that names the speed, and the board and the
// panels as they were (the KDM20847 panel's generator goes on running).
void TestPipeBoard::sendProfile_speedTheBoardCannotRun_errOneLineBoardAndPanelsAsTheyWere()
{
    restoreGenerator();
    QCOMPARE(ask("set\tSpiK847.NXTPulse\tf1\n"), QByteArray("ok\n"));
    const auto restore = qScopeGuard(
            [this] { ask("set\tProfileMotion.Freq2\tf25\nset\tSpiK847.NXTPulse\ti0\n"); });
    QCOMPARE(ask("set\tProfileMotion.Freq2\tf1e8\nset\tProfileMotion.SM\tf32\n"),
             QByteArray("ok\nok\n"));
    QVERIFY(m_generator->state().running);
    QStringList lines;
    const auto unwatch = recordProfileFailures(&lines);
    m_emulator->clearRecord();

    QCOMPARE(ask("run\tProfileMotion.sendProfile\n"), QByteArray("err\n"));

    QCOMPARE(lines,
             QStringList {QStringLiteral("Motion profile not sent: STEPPERFREQ2 = Freq2 × "
                                         "SM = 3200000000 is no whole number the board can "
                                         "take")});
    // nothing of the profile went out (the link may meanwhile have sent its own, such as what a
    // reconnection before left to do)
    const QByteArray sent = commandsBeyondPoll().join(" | ");
    for (const char *word : {"PWM0FREQ", "STEPPER", "PWM0STOP", "PWM0START"})
        QVERIFY2(!sent.contains(word), sent.constData());
    QVERIFY(m_generator->state().running);
    QCOMPARE(ask("get\tSpiK847.NXTPulse\n"), QByteArray("f1"));
}

void TestPipeBoard::sendProfile_boardRefusesOneItem_errAndOneLine_notStarted_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("a position") << QByteArray("STEPPERPOS3");
    QTest::newRow("a speed") << QByteArray("STEPPERFREQ2");
    QTest::newRow("the start") << QByteArray("PWMSTEPPERPROFILE0");
}

// The board answers one item of the profile NAME:err: the other settings still go out, the
// profile's start does not, and the client gets err with one line that names the command and
// says the profile was not started (an error, listed while Log is clear).
void TestPipeBoard::sendProfile_boardRefusesOneItem_errAndOneLine_notStarted()
{
    QFETCH(QByteArray, name);
    if (!mainApp->isConnected())
        QVERIFY(reconnect());
    const auto restore = qScopeGuard([&] { m_emulator->setFailing(name, false); });
    QVERIFY(!mainApp->isLogOn());
    const int rows = logsApplet->messageList()->rowCount();
    QStringList lines;
    const auto unwatch = recordProfileFailures(&lines);
    m_emulator->setFailing(name, true);
    m_emulator->clearRecord();
    const int started = m_generator->state().profilesStarted;

    QCOMPARE(ask("run\tProfileMotion.sendProfile\n"), QByteArray("err\n"));

    const QList<QByteArray> sent = commandsBeyondPoll();
    const auto refused = std::find_if(sent.cbegin(), sent.cend(), [&](const QByteArray &line) {
        return line.startsWith("set " + name);
    });
    QVERIFY2(refused != sent.cend(), sent.join(" | ").constData());
    const QString line = QStringLiteral("Motion profile not started: the board did not take \"%1\"")
                                 .arg(QString::fromLatin1(*refused));
    QCOMPARE(lines, QStringList({line.toHtmlEscaped()}));
    QCOMPARE(logsApplet->messageList()->rowCount(), rows + 1);
    QCOMPARE(CustomControls::HtmlTextItemDelegate::plainText(
                     logsApplet->messageList()->rowText(rows)),
             line);
    // the settings went out, the start only where it was the item refused
    QCOMPARE(sent.count("set PWMSTEPPERPROFILE0"), name == "PWMSTEPPERPROFILE0" ? 1 : 0);
    QVERIFY2(sent.size() >= 11, sent.join(" | ").constData());
    QCOMPARE(m_generator->state().profilesStarted, started);

    // the board that takes the item again takes the same profile, and starts it
    m_emulator->setFailing(name, false);
    QCOMPARE(ask("run\tProfileMotion.sendProfile\n"), QByteArray("i0"));
    QCOMPARE(m_generator->state().profilesStarted, started + 1);
}

// The motion profile's speeds and step mode set by a pipe client or loaded from a workspace are
// what its window shows, open or closed at the time (opened afterwards): both fields of each
// speed, its sliders as far as their range goes, the f NXT labels, the step-mode box and the
// accelerations. Showing them changes none: get answers what was set, and Send profile sends it.
void TestPipeBoard::profileSpeedsFromOutside_windowShowsThem_data()
{
    QTest::addColumn<bool>("workspace");
    QTest::addColumn<bool>("open");
    QTest::newRow("pipe set, window open") << false << true;
    QTest::newRow("pipe set, window closed") << false << false;
    QTest::newRow("workspace, window open") << true << true;
    QTest::newRow("workspace, window closed") << true << false;
}

void TestPipeBoard::profileSpeedsFromOutside_windowShowsThem()
{
    QFETCH(bool, workspace);
    QFETCH(bool, open);
    if (!mainApp->isConnected())
        QVERIFY(reconnect());
    Applet *profile = MainApp::findApplet(QStringLiteral("ProfileMotion"), MainApp::ByName);
    QVERIFY(profile);
    const QList<std::pair<QByteArray, QByteArray>> values {
            {"SM", "f16"}, {"Freq1", "f2.5"}, {"Freq2", "f5000"}, {"Freq3", "f300"}};
    QList<std::pair<QByteArray, QByteArray>> before;
    for (const auto &[name, value] : values)
        before.append({name, ask("get\tProfileMotion." + name + '\n')});
    const auto restore = qScopeGuard([&] {
        profile->hideWindow();
        for (const auto &[name, value] : std::as_const(before))
            ask("set\tProfileMotion." + name + '\t' + value + '\n');
    });
    if (open)
        profile->showWindow();
    else
        profile->hideWindow();
    QCOMPARE(profile->isWindowVisible(), open);

    if (workspace) {
        QByteArray block = "ProfileMotion\n{\n";
        for (const auto &[name, value] : values)
            block += name + ':' + value.mid(1) + '\n' + value.mid(1) + '\n';
        const QString path = m_dir->filePath(QStringLiteral("profile.brixel"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(block + "}\n");
        file.close();
        mainApp->loadWorkspace(path);
    } else {
        for (const auto &[name, value] : values)
            QCOMPARE(ask("set\tProfileMotion." + name + '\t' + value + '\n'),
                     QByteArray("ok\n"));
    }

    const auto shows = [&] {
        const QList<QByteArray> speeds {"2.5", "2.5", "5000", "5000", "300", "300"};
        // the sliders reach 1000 once a board is connected
        const QList<int> positions {2, 2, 1000, 1000, 300, 300};
        const QList<QByteArray> labels {"40", "40", "80000", "80000", "4800", "4800"};
        for (int k = 1; k <= 6; ++k) {
            const QString n = QString::number(k);
            QCOMPARE(profile->findChild<QLineEdit *>("leFreq" + n)->text().toLatin1(),
                     speeds.at(k - 1));
            QCOMPARE(profile->findChild<QSlider *>("hsFreq" + n)->value(), positions.at(k - 1));
            QCOMPARE(profile->findChild<QLabel *>("labelFreq" + n)->text().toLatin1(),
                     labels.at(k - 1));
        }
        QCOMPARE(profile->findChild<QComboBox *>(QStringLiteral("comboBox_6"))->currentText(),
                 QStringLiteral("SM 1/16"));
        // (5000² - 2.5²) / (2 × pos2) and (300² - 5000²) / (2 × pos4), as the window works them out
        const double pos2 = profile->get(QStringLiteral("pos2")).toDouble();
        const double pos4 = profile->get(QStringLiteral("pos4")).toDouble();
        QCOMPARE(profile->findChild<QLineEdit *>(QStringLiteral("leACC1"))->text(),
                 QString::number((5000.0 * 5000 - 2.5 * 2.5) / (2 * pos2), 'g', 6));
        QCOMPARE(profile->findChild<QLineEdit *>(QStringLiteral("leACC2"))->text(),
                 QString::number((300.0 * 300 - 5000.0 * 5000) / (2 * pos4), 'g', 6));
        for (const auto &[name, value] : values)
            QCOMPARE(ask("get\tProfileMotion." + name + '\n'), value);
    };
    shows();
    if (QTest::currentTestFailed())
        return;
    if (!open) {
        profile->showWindow();
        shows();
        if (QTest::currentTestFailed())
            return;
    }

    m_emulator->clearRecord();
    QCOMPARE(ask("run\tProfileMotion.sendProfile\n"), QByteArray("i0"));
    const QList<QByteArray> sent = commandsBeyondPoll();
    for (const QByteArray &command :
         {QByteArray("set STEPPERFREQ1=40"), QByteArray("set STEPPERFREQ2=80000"),
          QByteArray("set STEPPERFREQ3=4800"), QByteArray("set PWMSTEPPERPROFILE0")})
        QVERIFY2(sent.contains(command), sent.join(" | ").constData());
}

// What get answers is what the board is sent: a value a hair under a whole number, as a client
// computing in floats sends it (4.35 * 100 is 434.99999999999994), reads back as that number and
// goes to the board as it, from every function that sends it.
void TestPipeBoard::set_valueAHairUnderAWholeNumber_boardGetsWhatGetAnswers_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QByteArray>("command");
    const QByteArray frequency = "SpiK847.NXTFreqVal";
    const QByteArray setFreq = "SpiK847.NXTFreq";
    QTest::newRow("frequency a hair under 1500")
            << frequency << QByteArray("f1499.9999999999998") << QByteArray("f1500") << setFreq
            << QByteArray("set PWM0FREQ=1500");
    QTest::newRow("frequency a hair under 32000")
            << frequency << QByteArray("f31999.999999999996") << QByteArray("f32000") << setFreq
            << QByteArray("set PWM0FREQ=32000");
    QTest::newRow("frequency a hair under 1 Hz, not refused")
            << frequency << QByteArray("f0.99999999999999994") << QByteArray("f1") << setFreq
            << QByteArray("set PWM0FREQ=1");
    QTest::newRow("a client's 4.35 * 100")
            << frequency << QByteArray("f434.99999999999994") << QByteArray("f435") << setFreq
            << QByteArray("set PWM0FREQ=435");
    QTest::newRow("burst at a hair under 3 Hz")
            << frequency << QByteArray("f2.9999999999999996") << QByteArray("f3")
            << QByteArray("SpiK847.SendBurst") << QByteArray("set PWM0FREQ=3");
    QTest::newRow("profile speed a hair under 3 at SM 32")
            << QByteArray("ProfileMotion.Freq1") << QByteArray("f2.9999999999999996")
            << QByteArray("f3") << QByteArray("ProfileMotion.sendProfile")
            << QByteArray("set STEPPERFREQ1=96");
}

void TestPipeBoard::set_valueAHairUnderAWholeNumber_boardGetsWhatGetAnswers()
{
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, function);
    QFETCH(QByteArray, command);
    restoreGenerator();
    const QByteArray get = "get\t" + item + '\n';
    const QByteArray before = ask(get);
    const QByteArray stepMode = "set\tProfileMotion.SM\tf32\n";
    const auto restore =
            qScopeGuard([&] { ask(stepMode + "set\t" + item + '\t' + before + '\n'); });
    QCOMPARE(ask(stepMode + "set\t" + item + '\t' + value + '\n'), QByteArray("ok\nok\n"));
    QCOMPARE(ask(get), shown);
    QStringList lines;
    const auto record = [&lines](int type, const QString &text) {
        if (type == LogType::Failure || type == LogType::Error)
            lines << text;
    };
    const QList<QMetaObject::Connection> watches {
            connect(mainApp, &MainApp::signal_log, this, record),
            connect(spiK847Applet, &Applet::signal_log, this, record),
            connect(profileMotionApplet, &Applet::signal_log, this, record)};
    const auto unwatch = qScopeGuard([&watches] {
        for (const QMetaObject::Connection &watch : watches)
            disconnect(watch);
    });
    m_emulator->clearRecord();

    const QByteArray answer = ask("run\t" + function + '\n');

    QVERIFY2(answer != "err\n", qPrintable(lines.join('\n')));
    const QList<QByteArray> sent = commandsBeyondPoll();
    QVERIFY2(sent.contains(command), sent.join(" | ").constData());
    QCOMPARE(lines, QStringList());
}

bool TestPipeBoard::reconnect()
{
    // An idle probe that ran just before the disconnection may have its ACK come after the port
    // closed; a real port drops it, the pseudo-terminal keeps it for the next connection.
    return dropScanLeftovers(*m_emulator) && mainApp->connectBoard(m_emulator->devicePath());
}

bool TestPipeBoard::setBurstSeconds(int seconds)
{
    return ask("set\tSpiK847.NXTFreqVal\tf1\nset\tSpiK847.BurstVal\tf" +
               QByteArray::number(seconds) + '\n') == "ok\nok\n";
}

void TestPipeBoard::restoreGenerator()
{
    if (!mainApp->isConnected())
        QVERIFY(reconnect());
    QCOMPARE(ask("set\tSpiK847.NXTFreqVal\tf1000\nset\tSpiK847.BurstVal\tf1\n"),
             QByteArray("ok\nok\n"));
}

void TestPipeBoard::burst_otherRequestsWaitForItsEnd_boardHearsNothingMeanwhile()
{
    const QString path = LocalServer::instance()->pipeName();
    // three seconds of pulses
    QVERIFY(setBurstSeconds(3));
    const auto restore = qScopeGuard([this] { restoreGenerator(); });
    m_emulator->clearRecord();

    // The requests in the order the program serves them, and what the board had received when
    // the first reply, the burst's, was made.
    QStringList served;
    QList<QByteArray> boardAtFirstReply;
    const QMetaObject::Connection watch = connect(
            LocalServer::instance(), &LocalServer::log, this, [&](int type, const QString &text) {
                if (type == LogType::PipeRequest)
                    served << text;
                if (type == LogType::PipeReply && !served.contains(QStringLiteral("reply"))) {
                    boardAtFirstReply = m_emulator->commands();
                    served << QStringLiteral("reply");
                }
            });
    const auto unwatch = qScopeGuard([&watch] { disconnect(watch); });

    const QByteArrayList others = {"run\tSpiK847.WriteREG01K847\n", "run\tSpiK847.NXTFreq\n",
                                   "set\tSpiK847.NXTFreqVal\tf5\n"};
    QByteArray burst;
    QByteArrayList answers(others.size());
    std::atomic<bool> burstAnswered = false;
    std::atomic<int> readDuringBurst = 0;
    PipeClient::runBesideEventLoop([&] {
        std::thread burster([&] {
            burst = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.SendBurst\n", 60000);
            burstAnswered = true;
        });
        m_emulator->waitForCommand("set PWM0BURST=3", 30000);
        std::vector<std::thread> clients;
        for (qsizetype i = 0; i < others.size(); ++i) {
            clients.emplace_back([&, i] {
                const int fd = PipeClient::connectTo(path);
                if (fd < 0)
                    return;
                // the program has read the request while the pulses still go out
                if (PipeClient::writeAll(fd, others.at(i)) && PipeClient::waitUntilRead(fd) &&
                    !burstAnswered)
                    ++readDuringBurst;
                ::shutdown(fd, SHUT_WR);
                PipeClient::readToEnd(fd, 60000, &answers[i]);
                ::close(fd);
            });
        }
        for (std::thread &client : clients)
            client.join();
        burster.join();
    });

    QCOMPARE(burst, QByteArray("i0"));
    QCOMPARE(answers, QByteArrayList({"i0", "i0", "ok\n"}));
    QCOMPARE(readDuringBurst.load(), int(others.size()));
    // the burst's request was served first, and answered before any other was served
    QCOMPARE(served.size(), 5);
    QVERIFY2(served.at(0).contains(QLatin1String("SendBurst")), qPrintable(served.join('|')));
    QCOMPARE(served.at(1), QStringLiteral("reply"));
    // from the burst command to its end the board heard nothing, not even the error-pin poll
    const qsizetype burstAt = boardAtFirstReply.indexOf("set PWM0BURST=3");
    QVERIFY(burstAt >= 0);
    QCOMPARE(boardAtFirstReply.mid(burstAt + 1), QList<QByteArray>());
    // the waiting requests reached the board afterwards
    const QList<QByteArray> after = m_emulator->commands().mid(burstAt + 1);
    QVERIFY(std::any_of(after.cbegin(), after.cend(),
                        [](const QByteArray &c) { return c.startsWith("set SPI0CS0DATA"); }));
    QVERIFY(std::any_of(after.cbegin(), after.cend(),
                        [](const QByteArray &c) { return c.startsWith("set PWM0FREQ="); }));
    QCOMPARE(ask("get\tSpiK847.NXTFreqVal\n").left(2), QByteArray("f5"));
}

void TestPipeBoard::burst_cutShortByDisconnect_answersErr()
{
    const QString path = LocalServer::instance()->pipeName();
    // ten minutes of pulses
    QVERIFY(setBurstSeconds(600));
    const auto restore = qScopeGuard([this] { restoreGenerator(); });
    m_emulator->clearRecord();
    // the user disconnects once the pulses go out and the board is held for them, not while the
    // burst's own commands are still on their way
    bool heldAtDisconnect = false;
    QTimer unplug;
    connect(&unplug, &QTimer::timeout, mainApp, [&] {
        if (!mainApp->board()->isHeld())
            return;
        unplug.stop();
        heldAtDisconnect = true;
        mainApp->disconnectBoard();
    });
    unplug.start(10);
    QByteArray answer;
    PipeClient::runBesideEventLoop([&] {
        answer = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.SendBurst\n", 60000);
    });
    QVERIFY(heldAtDisconnect);
    QCOMPARE(answer, QByteArray("err\n"));
    QVERIFY(!mainApp->isConnected());
}

void TestPipeBoard::burst_boardRefusesACommand_answersErrAtOnce_nextRequestAtOnce_data()
{
    QTest::addColumn<QByteArray>("refused");
    QTest::newRow("burst refused") << QByteArray("PWM0BURST");
    QTest::newRow("frequency refused") << QByteArray("PWM0FREQ");
}

void TestPipeBoard::burst_boardRefusesACommand_answersErrAtOnce_nextRequestAtOnce()
{
    QFETCH(QByteArray, refused);
    const QString path = LocalServer::instance()->pipeName();
    // ten minutes of pulses, had the board taken them
    QVERIFY(setBurstSeconds(600));
    const auto restore = qScopeGuard([this] { restoreGenerator(); });
    m_emulator->setFailing(refused, true);
    const auto takeAgain = qScopeGuard([&] { m_emulator->setFailing(refused, false); });
    QStringList errors;
    const QMetaObject::Connection watch =
            connect(spiK847Applet, &Applet::signal_log, this, [&](int type, const QString &text) {
                if (type == LogType::Error)
                    errors << text;
            });
    const auto unwatch = qScopeGuard([&watch] { disconnect(watch); });
    m_emulator->clearRecord();

    QByteArray burst;
    QByteArray read;
    PipeClient::runBesideEventLoop([&] {
        burst = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.SendBurst\n", 60000);
        read = PipeClient::exchangeHalfClosed(path, "get\tSpiK847.BurstVal\n", 60000);
    });
    const bool heldAfterwards =
            mainApp->board()->isHeld() || mainApp->board()->isOperationRunning();
    // both answered within the minute of the clients' bound, not after the ten minutes
    QCOMPARE(burst, QByteArray("err\n"));
    QCOMPARE(read, QByteArray("f600"));
    QVERIFY(!heldAfterwards);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QLatin1String("set ") + QLatin1String(refused)),
             qPrintable(errors.first()));
    // after a refused frequency the burst is not sent; the board takes the next command at once
    QCOMPARE(m_emulator->commands().contains("set PWM0BURST=600"), refused == "PWM0BURST");
    QCOMPARE(ask("run\tSpiK847.ReadREG01K847\n"), QByteArray("i0"));
}

QMetaObject::Connection TestPipeBoard::watchServed(QStringList *served)
{
    return connect(LocalServer::instance(), &LocalServer::log, this,
                   [served](int type, const QString &text) {
                       if (type == LogType::PipeRequest)
                           served->append(text);
                       else if (type == LogType::PipeReply)
                           served->append(QStringLiteral("reply"));
                   });
}

void TestPipeBoard::burstThenBoardGoesQuiet(const QByteArray &waiting, QByteArray *burst,
                                            QByteArray *waited)
{
    const QString path = LocalServer::instance()->pipeName();
    PipeClient::runBesideEventLoop([&] {
        std::thread burster([&] {
            *burst = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.SendBurst\n", 120000);
        });
        m_emulator->waitForCommand("set PWM0BURST=600", 30000);
        const int fd = PipeClient::connectTo(path);
        if (fd >= 0) {
            if (PipeClient::writeAll(fd, waiting) && PipeClient::waitUntilRead(fd)) {
                m_emulator->setSilent(true);
                ::shutdown(fd, SHUT_WR);
                PipeClient::readToEnd(fd, 120000, waited);
            }
            ::close(fd);
        }
        burster.join();
    });
}

void TestPipeBoard::boardBackFromQuiet()
{
    m_emulator->setSilent(false);
    // the link finds the board again by itself and the program takes it up (the link's flag
    // comes first), or the test connects it
    if (!QTest::qWaitFor([] { return mainApp->isConnected() && spiK847Applet->isActive(); }, 30000))
        mainApp->disconnectBoard();
    restoreGenerator();
}

void TestPipeBoard::burst_boxOpenPastItsEnd_boardFreedWhenThePulsesEnd()
{
    const QString path = LocalServer::instance()->pipeName();
    // a second of pulses
    QVERIFY(setBurstSeconds(1));
    const auto restore = qScopeGuard([this] { restoreGenerator(); });
    m_emulator->clearRecord();

    // A box opened during the burst stays open until both clients have their replies (or half a
    // minute): far past the pulses' end.
    std::atomic<bool> boxOpen = false;
    std::atomic<bool> repliesIn = false;
    m_prompter->whileOpen = [&](const ScriptedPrompter::Asked &) {
        boxOpen = true;
        QEventLoop box;
        QTimer look;
        connect(&look, &QTimer::timeout, &box, [&] {
            if (repliesIn)
                box.quit();
        });
        look.start(10);
        QTimer::singleShot(30000, &box, &QEventLoop::quit);
        box.exec();
        boxOpen = false;
    };
    const auto closeBox = qScopeGuard([this] {
        m_prompter->whileOpen = nullptr;
        m_prompter->asked.clear();
    });
    // the user opens it once the pulses go out and the board is held for them
    QTimer open;
    connect(&open, &QTimer::timeout, mainApp, [&open] {
        if (!mainApp->board()->isHeld())
            return;
        open.stop();
        Prompter::instance()->information(QString(), QStringLiteral("About"));
    });
    open.start(10);
    QByteArray burst;
    QByteArray read;
    bool burstWhileOpen = false;
    bool readWhileOpen = false;
    PipeClient::runBesideEventLoop([&] {
        std::thread burster([&] {
            burst = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.SendBurst\n", 60000);
            burstWhileOpen = boxOpen;
        });
        for (int i = 0; i < 3000 && !boxOpen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // a request while the box is open and the pulses go out
        read = PipeClient::exchangeHalfClosed(path, "get\tSpiK847.NXTFreqVal\n", 60000);
        readWhileOpen = boxOpen;
        burster.join();
        repliesIn = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!boxOpen, 60000);
    QCOMPARE(burst, QByteArray("i0"));
    QCOMPARE(read, QByteArray("f1"));
    // both came when the pulses ended, while the box was still open
    QVERIFY(burstWhileOpen);
    QVERIFY(readWhileOpen);
    QVERIFY(!mainApp->board()->isHeld());
}

void TestPipeBoard::burst_waitingRequestsRunInTheOrderTheyCame()
{
    const QString path = LocalServer::instance()->pipeName();
    // two seconds of pulses each
    QVERIFY(setBurstSeconds(2));
    const auto restore = qScopeGuard([this] { restoreGenerator(); });
    m_emulator->clearRecord();
    QStringList served;
    const QMetaObject::Connection watch = watchServed(&served);
    const auto unwatch = qScopeGuard([&watch] { disconnect(watch); });

    // eight reads during the first burst, then a second burst: each is read by the program before
    // the next client connects
    QList<QByteArray> requests(8, "get\tSpiK847.NXTFreqVal\n");
    requests << "run\tSpiK847.SendBurst\n";
    QByteArray first;
    QByteArrayList answers(requests.size());
    PipeClient::runBesideEventLoop([&] {
        std::thread burster([&] {
            first = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.SendBurst\n", 60000);
        });
        m_emulator->waitForCommand("set PWM0BURST=2", 30000);
        std::vector<std::thread> readers;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const int fd = PipeClient::connectTo(path);
            if (fd < 0)
                break;
            if (!PipeClient::writeAll(fd, requests.at(i)) || !PipeClient::waitUntilRead(fd)) {
                ::close(fd);
                break;
            }
            readers.emplace_back([&answers, fd, i] {
                ::shutdown(fd, SHUT_WR);
                PipeClient::readToEnd(fd, 60000, &answers[i]);
                ::close(fd);
            });
        }
        for (std::thread &reader : readers)
            reader.join();
        burster.join();
    });

    QCOMPARE(first, QByteArray("i0"));
    QByteArrayList expected(8, "f1");
    expected << "i0";
    QCOMPARE(answers, expected);
    // served in the order the requests came: no read is overtaken by the later burst
    QStringList order {QStringLiteral("run SpiK847.SendBurst"), QStringLiteral("reply")};
    for (int i = 0; i < 8; ++i)
        order << QStringLiteral("get SpiK847.NXTFreqVal") << QStringLiteral("reply");
    order << QStringLiteral("run SpiK847.SendBurst") << QStringLiteral("reply");
    QCOMPARE(served, order);
}

void TestPipeBoard::burst_linkDropsByItself_burstAnsweredBeforeTheWaitingRequests()
{
    // ten minutes of pulses
    QVERIFY(setBurstSeconds(600));
    const auto restore = qScopeGuard([this] { boardBackFromQuiet(); });
    m_emulator->clearRecord();
    QStringList served;
    const QMetaObject::Connection watch = watchServed(&served);
    // The worker tells the GUI thread of its disconnection and only then clears the connected
    // flag. A busy machine may stop it in between for as long as it likes: here it waits there
    // until the GUI thread has gone on past what the burst's end set going.
    std::atomic<bool> guiWentOn = false;
    const QMetaObject::Connection goOn =
            connect(LocalServer::instance(), &LocalServer::log, this, [this, &guiWentOn](int type) {
                if (type != LogType::PipeReply)
                    return;
                QMetaObject::invokeMethod(
                        this,
                        [this, &guiWentOn] {
                            QMetaObject::invokeMethod(
                                    this, [&guiWentOn] { guiWentOn = true; }, Qt::QueuedConnection);
                        },
                        Qt::QueuedConnection);
            });
    QThread *gui = QThread::currentThread();
    const QMetaObject::Connection stall = connect(
            mainApp->board(), &ControlBoard::signal_disconnected, mainApp->board(),
            [gui, &guiWentOn] {
                if (QThread::currentThread() == gui)
                    return;
                const QDeadlineTimer limit(20000);
                while (!guiWentOn && !limit.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            Qt::DirectConnection);
    const auto unwatch = qScopeGuard([&watch, &goOn, &stall] {
        disconnect(watch);
        disconnect(goOn);
        disconnect(stall);
    });
    QByteArray burst;
    QByteArray waited;
    burstThenBoardGoesQuiet("get\tSpiK847.NXTFreqVal\n", &burst, &waited);
    QCOMPARE(burst, QByteArray("err\n"));
    QCOMPARE(waited, QByteArray("err\n"));
    // the burst's err went out before the waiting request was even served
    QCOMPARE(served,
             QStringList({QStringLiteral("run SpiK847.SendBurst"), QStringLiteral("reply"),
                          QStringLiteral("get SpiK847.NXTFreqVal"), QStringLiteral("reply")}));
}

void TestPipeBoard::burst_everyWindowHoldsItsBoardControls_aSwitchMovedMeanwhileGoesBack()
{
    const QString path = LocalServer::instance()->pipeName();
    // two seconds of pulses from the KDM20847 panel
    QVERIFY(setBurstSeconds(2));
    const auto restore = qScopeGuard([this] { restoreGenerator(); });
    // the other windows, opened as the user would
    const QList<Applet *> windows {spiK844Applet, spiK846Applet, spiRawApplet, profileMotionApplet,
                                   characteristicApplet};
    for (Applet *window : windows)
        window->ensureForm();
    const auto control = [](Applet *window, const char *name) {
        return window->findChild<QWidget *>(QLatin1String(name));
    };
    const QList<QWidget *> boardControls {control(spiK844Applet, "DIRpin"),
                                          control(spiK844Applet, "NXTPulse"),
                                          control(spiK844Applet, "NXText_2"),
                                          control(spiK844Applet, "pushButton_NXTburst"),
                                          control(spiK846Applet, "DIRPulse_1"),
                                          control(spiRawApplet, "pbTransfer"),
                                          control(profileMotionApplet, "pushButton_25"),
                                          control(characteristicApplet, "pushButton_launch")};
    QVERIFY(!boardControls.contains(nullptr));
    auto *dir = qobject_cast<QAbstractButton *>(control(spiK844Applet, "DIRpin"));
    auto *mcu = qobject_cast<QAbstractButton *>(control(spiK844Applet, "NXTPulse"));
    m_emulator->clearRecord();

    // once the pulses go out: what is on, and two switches moved some other way than a click
    QStringList onDuringBurst;
    bool looked = false;
    QTimer look;
    connect(&look, &QTimer::timeout, mainApp, [&] {
        if (!mainApp->board()->isHeld())
            return;
        look.stop();
        looked = true;
        for (QWidget *widget : boardControls)
            if (widget->isEnabled())
                onDuringBurst << widget->objectName();
        dir->setChecked(true);
        spiK844Applet->set(QStringLiteral("NXTPulse"), 1);
    });
    look.start(10);
    QByteArray burst;
    PipeClient::runBesideEventLoop([&] {
        burst = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.SendBurst\n", 60000);
    });
    QCOMPARE(burst, QByteArray("i0"));
    QVERIFY(looked);
    QCOMPARE(onDuringBurst, QStringList());
    // the board took neither switch: both show so, and were never sent
    QVERIFY(!dir->isChecked());
    QVERIFY(!mcu->isChecked());
    QCOMPARE(spiK844Applet->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
    const QList<QByteArray> received = commandsBeyondPoll();
    QVERIFY(!received.contains("set DIO23=1"));
    QVERIFY(!received.contains("set PWM0START"));
    // and every control is back
    for (QWidget *widget : boardControls)
        QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
}

void TestPipeBoard::set_boardRefusesTheSwitch_answersErr_switchStaysOff_data()
{
    QTest::addColumn<bool>("form");
    // the panel switches the generator as its switch would, whether its window was opened or not
    QTest::newRow("window never opened") << false;
    QTest::newRow("window open") << true;
}

void TestPipeBoard::set_boardRefusesTheSwitch_answersErr_switchStaysOff()
{
    QFETCH(bool, form);
    if (form)
        spiK844Applet->ensureForm();
    else if (spiK844Applet->hasForm())
        QSKIP("an earlier test opened the KDM20844 window");
    m_emulator->setFailing("PWM0START", true);
    const auto restore = qScopeGuard([this] {
        m_emulator->setFailing("PWM0START", false);
        ask("set\tSpiK844.NXTPulse\ti0\n");
    });

    QCOMPARE(ask("set\tSpiK844.NXTPulse\tf1\n"), QByteArray("err\n"));
    QVERIFY(m_emulator->commands().contains("set PWM0START"));
    QCOMPARE(ask("get\tSpiK844.NXTPulse\n"), QByteArray("f0"));
    if (form) {
        auto *mcu = spiK844Applet->findChild<QAbstractButton *>(QStringLiteral("NXTPulse"));
        QVERIFY(mcu && !mcu->isChecked());
    }
    // a value that only the program holds is set as ever
    QCOMPARE(ask("set\tSpiK844.NXTFreqVal\tf1000\n"), QByteArray("ok\n"));

    // once the board takes the command again, so does the same request
    m_emulator->setFailing("PWM0START", false);
    QCOMPARE(ask("set\tSpiK844.NXTPulse\tf1\n"), QByteArray("ok\n"));
    QCOMPARE(ask("get\tSpiK844.NXTPulse\n"), QByteArray("f1"));
}

void TestPipeBoard::boardAnswersWithoutAcknowledging_answersErr_oneLineNamesTheAnswer_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    for (const QByteArray &answer : QByteArrayList {"ERROR", "busy", "nak", "DIO99:ok"}) {
        QTest::addRow("frequency, %s", answer.constData())
                << QByteArray("run\tSpiK847.NXTFreq\n") << QByteArray("PWM0FREQ") << answer;
        QTest::addRow("generator switch, %s", answer.constData())
                << QByteArray("set\tSpiK847.NXTPulse\tf1\n") << QByteArray("PWM0START") << answer;
                QTest::addRow("burst, %s", answer.constData())
                << QByteArray("run\tSpiK847.SendBurst\n") << QByteArray("PWM0BURST") << answer;
        QTest::addRow("motion profile's start, %s", answer.constData())
                << QByteArray("run\tProfileMotion.sendProfile\n")
                << QByteArray("PWMSTEPPERPROFILE0") << answer;
    }
}

void TestPipeBoard::boardAnswersWithoutAcknowledging_answersErr_oneLineNamesTheAnswer()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    // a burst of one pulse, had the board taken it
    restoreGenerator();
    const auto restore = qScopeGuard([&] {
        m_emulator->setOddAnswer(name, QByteArray());
        ask("set\tSpiK847.NXTPulse\ti0\n");
    });
    QStringList errors;
    const QMetaObject::Connection watch = connect(mainApp->board(), &ControlBoard::signal_log, this,
                                                  [&](int type, const QString &text) {
                                                      if (type == LogType::Error)
                                                          errors << text;
                                                  });
    const auto unwatch = qScopeGuard([&watch] { disconnect(watch); });
    m_emulator->setOddAnswer(name, answer);

    QCOMPARE(ask(request), QByteArray("err\n"));
    QVERIFY(m_emulator->commands().contains(name) ||
            std::any_of(m_emulator->commands().cbegin(), m_emulator->commands().cend(),
                        [&](const QByteArray &line) { return line.startsWith("set " + name); }));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QString::fromLatin1("&quot;" + answer + "&quot;")),
             qPrintable(errors.first()));
    // the switch shows what the board has: its generator was not started
    if (name == "PWM0START")
        QCOMPARE(ask("get\tSpiK847.NXTPulse\n"), QByteArray("f0"));

    // the board that acknowledges it again takes the same request
    m_emulator->setOddAnswer(name, QByteArray());
    QVERIFY(ask(request) != "err\n");
}

void TestPipeBoard::burst_linkDrops_waitingRunFindsNoBoard_oneLineAndErr()
{
    // ten minutes of pulses
    QVERIFY(setBurstSeconds(600));
    const auto restore = qScopeGuard([this] { boardBackFromQuiet(); });
    // every failure line from the moment the waiting request is served
    QStringList lines;
    bool served = false;
    const auto note = [&lines, &served](int type, const QString &text) {
        if (served && (type == LogType::Failure || type == LogType::Error))
            lines << text;
    };
    const QList<QMetaObject::Connection> watches {
            connect(LocalServer::instance(), &LocalServer::log, this,
                    [&served](int type, const QString &text) {
                        if (type == LogType::PipeRequest && text.contains(QLatin1String("Read")))
                            served = true;
                    }),
            connect(mainApp, &MainApp::signal_log, this, note),
            connect(spiK847Applet, &Applet::signal_log, this, note),
            connect(spiRawApplet, &Applet::signal_log, this, note)};
    const auto unwatch = qScopeGuard([&watches] {
        for (const QMetaObject::Connection &watch : watches)
            disconnect(watch);
    });

    QByteArray burst;
    QByteArray waited;
    burstThenBoardGoesQuiet("run\tSpiK847.ReadREG05K847\n", &burst, &waited);
    QCOMPARE(burst, QByteArray("err\n"));
    QCOMPARE(waited, QByteArray("err\n"));
    // the one line any request gets while no board is connected, nothing of the read itself
    QCOMPARE(lines,
             QStringList {
                     QStringLiteral("Error RUN:SpiK847.ReadREG05K847 (no board is connected)")});

    // a function that needs no board still runs
    QVERIFY(!mainApp->isConnected());
    profileMotionApplet->hideWindow();
    QCOMPARE(ask("run\tSpiK847.MotionProfile\n"), QByteArray("i0"));
    QVERIFY(profileMotionApplet->isWindowVisible());
    profileMotionApplet->hideWindow();
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestPipeBoard test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pipeboard.moc"
