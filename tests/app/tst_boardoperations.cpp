// Covers the one operation of many commands that the board runs at a time, in the whole program
// on the board emulator: a burst, a BEMF sweep, a firmware flash, the motion profile, a panel's
// Read All and Update All, a register-set import and a bulk write are each refused with one line
// that names what runs, and send nothing, while any of them runs, also when a pipe client asks for
// the burst, the profile or Read All; a burst asked for through the
// pipe between a sweep's steps is refused and the sweep's file comes out whole; a pipe request
// that comes while the motion profile goes out runs once the whole profile has gone out; and while
// the firmware is flashed, pipe requests that would reach the board are refused, one that does
// not runs, and the image is flashed whole.
#include "applethelper.h"
#include "application.h"
#include "boardemulatorflash.h"
#include "boardholds.h"
#include "bootloader.h"
#include "characteristic.h"
#include "controlboard.h"
#include "emulatedboard.h"
#include "hexwriter.h"
#include "localserver.h"
#include "logtype.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "paritychipmodel.h"
#include "pipeclient.h"
#include "profilemotion.h"
#include "programstart.h"
#include "pulsegeneratormodel.h"
#include "repeatingclients.h"
#include "scriptedprompter.h"
#include "shellfixture.h"
#include "spik846.h"
#include "spik847.h"
#include "textfiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace {

// A line of the program's log: its type and text.
using LogLine = QPair<int, QString>;
using LogLines = QList<LogLine>;

// The operations of many commands, each as the user or a client starts it.
// The Pipe ones are asked for by a pipe client's run (MainApp::run), which adds its own line for a
// function that failed rather than was refused.
enum class Operation {
    Burst,
    Sweep,
    Flash,
    Profile,
    ReadAll,
    UpdateAll,
    Import,
    BulkWrite,
    PipeBurst,
    PipeProfile,
    PipeReadAll
};

const QList<Operation> Operations {Operation::Burst,   Operation::Sweep,    Operation::Flash,
                                   Operation::Profile, Operation::ReadAll,  Operation::UpdateAll,
                                   Operation::Import,  Operation::BulkWrite};
const QList<Operation> PipeOperations {Operation::PipeBurst, Operation::PipeProfile,
                                       Operation::PipeReadAll};

// How a row names the operation, what the log names while it runs, and what it names when it is
// refused; in the order of Operation.
struct Names
{
    const char *row;
    const char *running;
    const char *refused;
};
const Names OperationNames[] = {
        {"burst", "a burst goes out", "SendBurst"},
        {"sweep", "a BEMF sweep runs", "KDM20847 sweep"},
        {"flash", "the firmware is flashed", "firmware flash"},
        {"profile", "the motion profile is sent", "motion profile"},
        {"Read All", "SpiK847.ReadAll runs", "ReadAll"},
        {"Update All", "SpiK847.UpdateAll runs", "UpdateAll"},
        {"import", "a register set is written to SpiK847", "import of set.101.SpiK847"},
        {"bulk write", "a register set is written to SpiK847", "write of SpiK847's items"},
        {"pipe burst", "a burst goes out", "SendBurst"},
        {"pipe profile", "the motion profile is sent", "motion profile"},
        {"pipe Read All", "SpiK847.ReadAll runs", "ReadAll"},
};

const Names &names(Operation operation)
{
    return OperationNames[int(operation)];
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

// The lines of a sweep's file after its header, grouped by frequency: each group's CNT column.
QList<QPair<QString, QStringList>> sweepRows(const QString &path)
{
    QList<QPair<QString, QStringList>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    file.readLine();
    while (!file.atEnd()) {
        const QStringList fields = QString::fromLatin1(file.readLine()).split(QLatin1Char(';'));
        if (fields.size() < 3)
            continue;
        if (groups.isEmpty() || groups.last().first != fields.at(1))
            groups.append({fields.at(1), {}});
        groups.last().second << fields.at(2);
    }
    return groups;
}

} // namespace

class TestBoardOperations : public QObject
{
    Q_OBJECT

public:
    explicit TestBoardOperations(Application *app) : m_app(app) { }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void operation_whileAnotherRuns_isRefusedWithOneLine_data();
    void operation_whileAnotherRuns_isRefusedWithOneLine();
    void sweep_burstAskedThroughThePipeMidway_isRefused_everyRowWritten();
    void profile_requestAskedMeanwhile_runsOnceAllOfItHasGoneOut();
    void profile_clientsAskingAllAlong_noneOfTheirCommandsAmidIt();
    void flash_requestsBetweenBlocks_thoseThatReachTheBoardRefused_imageWhole();
    void flash_requestsThatNeedNoBoard_answeredAtTheBlocksPace();

private:
    // Starts the operation as the user or a client would; true when it did its work. first: it is
    // the one that runs (a sweep then gets its file name).
    bool start(Operation operation, bool first);
    // Every line the program logs from now until the connection goes.
    QList<QMetaObject::Connection> recordLog(LogLines *lines);
    // Sends request through the pipe from a client of its own once the board is sent a command
    // that holds trigger; the GUI thread goes on only once the request is written, so it comes
    // in at a known point. The answer lands in *answer when the client is joined.
    QMetaObject::Connection askWhenSent(const QString &trigger, const QByteArray &request,
                                        std::thread *client, QByteArray *answer);
    QString writeFile(const QString &name, const QByteArray &bytes) const;

    Application *m_app;
    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    std::unique_ptr<BoardEmulator> m_emulator;
    std::unique_ptr<ParityChipModel> m_chip;
    std::unique_ptr<PulseGeneratorModel> m_generator;
    std::unique_ptr<BoardEmulatorFlash> m_flash;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<AppletHelper> m_helper;
    Bootloader *m_window = nullptr;
    QByteArray m_image;
    QString m_registerSet;
    QString m_sweepFile;
};

void TestBoardOperations::initTestCase()
{
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_emulator = std::make_unique<BoardEmulator>();
    m_chip = std::make_unique<ParityChipModel>(ParityChipModel::Chip::KDM20847);
    m_generator = std::make_unique<PulseGeneratorModel>();
    QVERIFY(startEmulatedBoard(*m_emulator, *m_chip, m_generator.get()));
    // the boot code takes the flash commands, chip and generator the rest
    m_flash = std::make_unique<BoardEmulatorFlash>(
            *m_emulator, [this](const QByteArray &line, QByteArray *reply) {
                return m_chip->handleCommand(line, reply) ||
                        m_generator->handleCommand(line, reply);
            });
    m_prompter = std::make_unique<ScriptedPrompter>();
    QVERIFY(startProgram(*m_app, false));
    QVERIFY(dropScanLeftovers(*m_emulator));
    QVERIFY(mainApp->connectBoard(m_emulator->devicePath()));
    QVERIFY(mainApp->isConnected());

    // a sweep of one frequency with 20 samples, which waits for nothing
    Characteristic::setSleeper([](int) {});
    QVERIFY(characteristicApplet->set(QStringLiteral("FreqTest1"), 1234));
    QVERIFY(characteristicApplet->set(QStringLiteral("FreqTest2"), 1234));
    QVERIFY(characteristicApplet->set(QStringLiteral("PointsNum"), 0));
    m_sweepFile = m_dir->filePath(QStringLiteral("sweep.csv"));
    // an image of two blocks and a bit, in the firmware window
    m_image = pattern(600);
    mainApp->showBootloader();
    m_window = mainApp->bootloader();
    QVERIFY(m_window);
    m_window->loadHex(
            writeFile(QStringLiteral("image.hex"), HexWriter::imageAt(0x80050000u, m_image)));
    QCOMPARE(m_window->imageSize(), m_image.size());
    m_window->hide();
    m_registerSet = writeFile(QStringLiteral("set.101.SpiK847"),
                              "REG01K847::1000000000\nREG03K847::0100000000\n");
    m_helper = std::make_unique<AppletHelper>(spiK847Applet, QStringLiteral("HELP:KDM20847"));
}

void TestBoardOperations::cleanupTestCase()
{
    Characteristic::setSleeper({});
    m_helper.reset();
    stopProgram();
    qInstallMessageHandler(previousMessageHandler);
    qunsetenv("MAROVIK_EXTRA_PORTS");
    m_prompter.reset();
    m_flash.reset();
    m_chip.reset();
    m_generator.reset();
    m_emulator.reset();
    m_dir.reset();
}

void TestBoardOperations::init()
{
    QVERIFY(mainApp->isConnected());
    // an hour of pulses at 1 Hz: a burst holds the board until the test lets it go
    QVERIFY(spiK847Applet->set(QStringLiteral("NXTFreqVal"), 1));
    QVERIFY(spiK847Applet->set(QStringLiteral("BurstVal"), 3600));
    QFile::remove(m_sweepFile);
    m_emulator->clearRecord();
}

void TestBoardOperations::cleanup()
{
    if (mainApp->board()->isHeld())
        mainApp->board()->release();
    QVERIFY(!mainApp->board()->isOperationRunning());
    QCOMPARE(BoardHolds::instance()->state(), BoardHolds::Free);
    // no box came up: only a sweep's file dialog was asked
    const QList<ScriptedPrompter::Asked> asked = std::exchange(m_prompter->asked, {});
    for (const ScriptedPrompter::Asked &question : asked)
        QCOMPARE(question.kind, QStringLiteral("save"));
}

QString TestBoardOperations::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = m_dir->filePath(name);
    TextFiles::writeFile(path, bytes);
    return path;
}

bool TestBoardOperations::start(Operation operation, bool first)
{
    QVariant result;
    switch (operation) {
    case Operation::Burst:
        return spiK847Applet->runFromClient(QStringLiteral("SendBurst"), &result);
    case Operation::Sweep: {
        if (first)
            m_prompter->answerFile(m_sweepFile);
        characteristicApplet->sweepK847();
        // it goes on from the event loop
        if (!QTest::qWaitFor([] { return !characteristicApplet->isSweeping(); }, 60000))
            return false;
        const auto rows = sweepRows(m_sweepFile);
        return rows.size() == 1 && rows.first().second.size() == 20;
    }
    case Operation::Flash: {
        const int accepted = m_flash->acceptedCount();
        QMetaObject::invokeMethod(m_window, "slot_pbFlash_clicked");
        // three blocks and the end-of-image word
        return m_flash->acceptedCount() == accepted + 4 &&
                m_flash->memory().left(m_image.size()) == m_image;
    }
    case Operation::Profile:
        return profileMotionApplet->runFromClient(QStringLiteral("sendProfile"), &result);
    case Operation::ReadAll:
        return spiK847Applet->runFromClient(QStringLiteral("ReadAll"), &result);
    case Operation::UpdateAll:
        return spiK847Applet->runFromClient(QStringLiteral("UpdateAll"), &result);
    case Operation::Import:
        return m_helper->applyFile(m_registerSet);
    case Operation::BulkWrite:
        return spiK847Applet->writeParameters(QStringLiteral("*"));
    case Operation::PipeBurst:
        return mainApp->run(QStringLiteral("SpiK847.SendBurst"), &result);
    case Operation::PipeProfile:
        return mainApp->run(QStringLiteral("ProfileMotion.sendProfile"), &result);
    case Operation::PipeReadAll:
        return mainApp->run(QStringLiteral("SpiK847.ReadAll"), &result);
    }
    return false;
}

QList<QMetaObject::Connection> TestBoardOperations::recordLog(LogLines *lines)
{
    QList<QMetaObject::Connection> connections;
    const auto record = [lines](int type, const QString &text) { lines->append({type, text}); };
    connections << connect(mainApp->board(), &ControlBoard::signal_log, this, record);
    connections << connect(mainApp, &MainApp::signal_log, this, record);
    for (Applet *applet : applets) {
        if (applet)
            connections << connect(applet, &Applet::signal_log, this, record);
    }
    return connections;
}

void TestBoardOperations::operation_whileAnotherRuns_isRefusedWithOneLine_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    for (Operation first : Operations) {
        for (Operation second : Operations + PipeOperations)
            QTest::addRow("%s, then %s", names(first).row, names(second).row)
                    << int(first) << int(second);
    }
}

void TestBoardOperations::operation_whileAnotherRuns_isRefusedWithOneLine()
{
    QFETCH(int, first);
    QFETCH(int, second);
    const auto running = Operation(first);
    const auto asked = Operation(second);
    ControlBoard *board = mainApp->board();

    // the second is asked for as soon as the first has sent its first command, from the events
    // the first lets in while it waits for the board's reply
    bool askedMeanwhile = false;
    bool secondDone = true;
    LogLines lines;
    const QMetaObject::Connection trigger =
            connect(board, &ControlBoard::signal_log, this, [&](int type) {
                if (type != LogType::Tx || askedMeanwhile)
                    return;
                askedMeanwhile = true;
                QMetaObject::invokeMethod(
                        this,
                        [&] {
                            const QList<QMetaObject::Connection> log = recordLog(&lines);
                            secondDone = start(asked, false);
                            for (const QMetaObject::Connection &connection : log)
                                disconnect(connection);
                        },
                        Qt::QueuedConnection);
            });
    const bool firstDone = start(running, true);
    disconnect(trigger);
    if (running == Operation::Burst) {
        QVERIFY(board->isHeld());
        board->expireHold();
    }

    QVERIFY(askedMeanwhile);
    // one line names what runs and what was not started, and nothing of it reached the board
    const LogLine refusal {
            LogType::Error,
            QStringLiteral("Not started while %1: %2")
                    .arg(QLatin1String(names(running).running), QLatin1String(names(asked).refused))
                    .toHtmlEscaped()};
    QCOMPARE(lines, LogLines {refusal});
    QVERIFY(!secondDone);
    // the first did its work undisturbed
    QVERIFY(firstDone);
}

QMetaObject::Connection TestBoardOperations::askWhenSent(const QString &trigger,
                                                         const QByteArray &request,
                                                         std::thread *client, QByteArray *answer)
{
    const QString path = LocalServer::instance()->pipeName();
    return connect(
            mainApp->board(), &ControlBoard::signal_log, this,
            [=](int type, const QString &text) {
                if (type != LogType::Tx || client->joinable() || !text.contains(trigger))
                    return;
                auto written = std::make_shared<std::atomic<bool>>(false);
                *client = std::thread([=] {
                    const int fd = PipeClient::connectTo(path);
                    const bool sent = fd >= 0 && PipeClient::writeAll(fd, request);
                    *written = true;
                    if (!sent)
                        return;
                    ::shutdown(fd, SHUT_WR);
                    PipeClient::readToEnd(fd, 60000, answer);
                    ::close(fd);
                });
                const QDeadlineTimer limit(30000);
                while (!*written && !limit.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            Qt::DirectConnection);
}

// Between two of the profile's commands the user's stops are taken (a Disconnect, a close); a
// pipe request is not, or it would send its command into the middle of the profile.
void TestBoardOperations::profile_requestAskedMeanwhile_runsOnceAllOfItHasGoneOut()
{
    // the KDM20846 panel's frequency command, which the profile never sends
    const QVariant frequency = spiK846Applet->get(QStringLiteral("NXTFreqVal"));
    QVERIFY(spiK846Applet->set(QStringLiteral("NXTFreqVal"), 777));
    const auto restore = qScopeGuard(
            [frequency] { spiK846Applet->set(QStringLiteral("NXTFreqVal"), frequency); });
    std::thread client;
    QByteArray answer;
    const QMetaObject::Connection ask =
            askWhenSent(QStringLiteral("STEPPERPOS3"), "run\tSpiK846.NXTFreq\n", &client, &answer);
    QVERIFY(start(Operation::Profile, true));
    disconnect(ask);
    QVERIFY(client.joinable());
    PipeClient::runBesideEventLoop([&client] { client.join(); });

    QCOMPARE(answer, QByteArray("i0"));
    QList<QByteArray> generator;
    for (const QByteArray &command : m_emulator->commands())
        if (command.startsWith("set PWM") || command.startsWith("set STEPPER"))
            generator << command;
    // the profile's twelve commands one after the other, then the request's
    QCOMPARE(generator.size(), 13);
    const QList<QByteArray> last {"set PWM0FREQ=6400", "set PWMSTEPPERPROFILE0",
                                  "set PWM0FREQ=777"};
    QCOMPARE(generator.mid(10), last);
}

// Clients that ask all along, each request one board command: the profile's user stops between its
// commands let the events in, the pipe's among them, and none of the clients' commands reaches
// the board between two of the profile's.
void TestBoardOperations::profile_clientsAskingAllAlong_noneOfTheirCommandsAmidIt()
{
    // the KDM20846 panel's frequency command, which the profile never sends
    const QVariant frequency = spiK846Applet->get(QStringLiteral("NXTFreqVal"));
    QVERIFY(spiK846Applet->set(QStringLiteral("NXTFreqVal"), 777));
    const QByteArray clientCommand("set PWM0FREQ=777");
    // a board slow enough for the clients' requests to come in between the profile's commands
    m_emulator->setReplyDelayMs(10);
    const auto restore = qScopeGuard([this, frequency] {
        m_emulator->setReplyDelayMs(0);
        spiK846Applet->set(QStringLiteral("NXTFreqVal"), frequency);
    });
    RepeatingClients clients("run\tSpiK846.NXTFreq\n");
    clients.start(4, LocalServer::instance()->pipeName());
    QVERIFY(QTest::qWaitFor([&] { return m_emulator->commands().count(clientCommand) >= 8; },
                            60000));
    QVERIFY(start(Operation::Profile, true));
    // and on after it
    const qsizetype after = m_emulator->commands().count(clientCommand);
    QVERIFY(QTest::qWaitFor(
            [&] { return m_emulator->commands().count(clientCommand) >= after + 4; }, 60000));
    clients.stop();

    QByteArrayList sets;
    for (const QByteArray &command : m_emulator->commands())
        if (command.startsWith("set "))
            sets << command;
    // from the profile's first frequency, just before its positions, to its start
    const qsizetype first =
            std::find_if(sets.cbegin(), sets.cend(),
                         [](const QByteArray &set) { return set.startsWith("set STEPPERPOS1="); }) -
            sets.cbegin();
    QVERIFY(first > 0 && first < sets.size());
    qsizetype last = first;
    while (last < sets.size() && sets.at(last) != "set PWMSTEPPERPROFILE0")
        ++last;
    QVERIFY(last < sets.size());
    QByteArrayList profile;
    for (qsizetype i = first - 1; i <= last; ++i)
        profile << sets.at(i);
    QCOMPARE(profile.size(), 11);
    QVERIFY2(!profile.contains(clientCommand), profile.join(", ").constData());
    QCOMPARE(clients.replies().keys(), QByteArrayList({QByteArrayLiteral("i0")}));
}

void TestBoardOperations::sweep_burstAskedThroughThePipeMidway_isRefused_everyRowWritten()
{
    // a long sweep, stopped once the burst has its answer; a burst that went out would hold the
    // board for most of a second
    QVERIFY(characteristicApplet->set(QStringLiteral("FreqTest1"), 1000));
    QVERIFY(characteristicApplet->set(QStringLiteral("FreqTest2"), 100000));
    QVERIFY(spiK847Applet->set(QStringLiteral("BurstVal"), 1000));
    const auto restore = qScopeGuard([] {
        characteristicApplet->set(QStringLiteral("FreqTest1"), 1234);
        characteristicApplet->set(QStringLiteral("FreqTest2"), 1234);
    });
    m_prompter->answerFile(m_sweepFile);
    characteristicApplet->ensureForm();
    auto *reset =
            characteristicApplet->findChild<QPushButton *>(QStringLiteral("pushButton_reset"));
    QVERIFY(reset);
    std::thread client;
    QByteArray answer;
    const QMetaObject::Connection ask = askWhenSent(QStringLiteral("set PWM0FREQ=1200"),
                                                    "run\tSpiK847.SendBurst\n", &client, &answer);
    const QMetaObject::Connection stop =
            connect(LocalServer::instance(), &LocalServer::log, this, [reset](int type) {
                if (type == LogType::PipeReply)
                    reset->click();
            });
    QTimer cap;
    cap.setSingleShot(true);
    connect(&cap, &QTimer::timeout, reset, &QPushButton::click);
    cap.start(120000);
    LogLines lines;
    const QList<QMetaObject::Connection> log = recordLog(&lines);

    characteristicApplet->sweepK847();
    QTRY_VERIFY_WITH_TIMEOUT(!characteristicApplet->isSweeping(), 180000);
    for (const QMetaObject::Connection &connection : log)
        disconnect(connection);
    disconnect(ask);
    disconnect(stop);
    QVERIFY(client.joinable());
    client.join();

    QCOMPARE(answer, QByteArray("err\n"));
    QVERIFY(!m_emulator->commands().contains("set PWM0BURST=1000"));
    // every frequency swept has its 20 rows, one after the other from the first
    const auto rows = sweepRows(m_sweepFile);
    QVERIFY2(rows.size() >= 3, qPrintable(QString::number(rows.size())));
    QStringList counts;
    for (int n = 1; n <= 20; ++n)
        counts << QString::number(n);
    for (int k = 0; k < rows.size(); ++k) {
        QCOMPARE(rows.at(k).first, QString::number(1000 + 100 * k));
        QCOMPARE(rows.at(k).second, counts);
    }
    QStringList refused;
    for (const auto &[type, text] : std::as_const(lines))
        if (type == LogType::Error || type == LogType::Failure)
            refused << text;
    QCOMPARE(refused,
             QStringList({QStringLiteral("Not started while a BEMF sweep runs: SendBurst")}));
}

void TestBoardOperations::flash_requestsBetweenBlocks_thoseThatReachTheBoardRefused_imageWhole()
{
    // an image of many blocks, and a client that asks once the third has gone out: a burst, the
    // generator started, and a register field, which only the panel holds
    const QByteArray image = pattern(64 * 256);
    m_window->loadHex(
            writeFile(QStringLiteral("long.hex"), HexWriter::imageAt(0x80050000u, image)));
    const auto restore = qScopeGuard([this] {
        m_window->loadHex(
                writeFile(QStringLiteral("image.hex"), HexWriter::imageAt(0x80050000u, m_image)));
    });
    QVERIFY(spiK847Applet->set(QStringLiteral("REG01K847[MOTEN]"), 0));
    QCOMPARE(spiK847Applet->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
    m_flash->clear();
    std::thread client;
    QByteArray answer;
    const QMetaObject::Connection ask =
            askWhenSent(QStringLiteral("set flash=80050200"),
                        "run\tSpiK847.SendBurst\nset\tSpiK847.NXTPulse\ti1\n"
                        "set\tSpiK847.REG01K847[MOTEN]\ti1\n",
                        &client, &answer);
    LogLines lines;
    const QList<QMetaObject::Connection> log = recordLog(&lines);

    QMetaObject::invokeMethod(m_window, "slot_pbFlash_clicked");
    for (const QMetaObject::Connection &connection : log)
        disconnect(connection);
    disconnect(ask);
    QVERIFY(client.joinable());
    client.join();

    // the image is whole, every block taken
    QCOMPARE(m_flash->acceptedCount(), 65);
    QCOMPARE(m_flash->memory().left(image.size()), image);
    QVERIFY(!m_window->endCommand().isEmpty());
    // the burst and the generator were refused with a line each, and the board heard neither;
    // the register field, which reaches no board, was set
    QCOMPARE(answer, QByteArray("err\nerr\nok\n"));
    QStringList refused;
    for (const auto &[type, text] : std::as_const(lines))
        if (type == LogType::Error || type == LogType::Failure)
            refused << text;
    QCOMPARE(
            refused,
            QStringList({QStringLiteral("Not started while the firmware is flashed: SendBurst"),
                         QStringLiteral("Not sent while the firmware is flashed: set PWM0START")}));
    // nothing but the blocks reached the board (the error-pin poll, which goes on beside, waits)
    for (const QByteArray &command : m_emulator->commands())
        QVERIFY2(command.startsWith("set flash=") || command == "get DIO21", command.constData());
    QCOMPARE(spiK847Applet->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
    QCOMPARE(spiK847Applet->get(QStringLiteral("REG01K847[MOTEN]")).toUInt(), 1u);
}

// Between two blocks the flash lets the events in, the user's input among them, with nothing
// waiting for the board: that is the input's round, and a batch of requests that need no board goes
// on line after line at the pace of the blocks, not a line each time the user's turn runs out.
void TestBoardOperations::flash_requestsThatNeedNoBoard_answeredAtTheBlocksPace()
{
    constexpr int Blocks = 400;
    constexpr int Lines = 10;
    const QByteArray image = pattern(Blocks * 256);
    m_window->loadHex(
            writeFile(QStringLiteral("long.hex"), HexWriter::imageAt(0x80050000u, image)));
    const auto restore = qScopeGuard([this] {
        m_window->loadHex(
                writeFile(QStringLiteral("image.hex"), HexWriter::imageAt(0x80050000u, m_image)));
    });
    m_flash->clear();
    // values the program holds, asked in turn (a line that repeats the one before has no reply)
    QByteArray batch;
    for (int i = 0; i < Lines; ++i)
        batch += i % 2 ? "get\tSpiK847.BurstVal\n" : "get\tSpiK847.NXTFreqVal\n";
    std::thread client;
    QByteArray answer;
    const QMetaObject::Connection ask =
            askWhenSent(QStringLiteral("set flash=80050200"), batch, &client, &answer);
    // the blocks the board had taken as the batch's first line ran, and as it was answered
    int firstAt = -1;
    int answeredAt = -1;
    const QMetaObject::Connection served =
            connect(LocalServer::instance(), &LocalServer::log, this, [&](int type) {
                if (type == LogType::PipeRequest && firstAt < 0)
                    firstAt = m_flash->acceptedCount();
                if (type == LogType::PipeReply)
                    answeredAt = m_flash->acceptedCount();
            });

    QMetaObject::invokeMethod(m_window, "slot_pbFlash_clicked");
    disconnect(ask);
    QVERIFY(client.joinable());
    PipeClient::runBesideEventLoop([&client] { client.join(); });
    disconnect(served);

    QCOMPARE(m_flash->acceptedCount(), Blocks + 1);
    QVariant frequency, pulses;
    QVERIFY(mainApp->get(QStringLiteral("SpiK847.NXTFreqVal"), &frequency));
    QVERIFY(mainApp->get(QStringLiteral("SpiK847.BurstVal"), &pulses));
    const QString pair = LocalServer::formatValue(frequency) + LocalServer::formatValue(pulses);
    QCOMPARE(answer, pair.toLatin1().repeated(Lines / 2));
    QVERIFY(firstAt >= 0);
    QVERIFY2(answeredAt >= 0 && answeredAt < Blocks,
             qPrintable(QStringLiteral("began after block %1, answered after block %2 of %3")
                                .arg(firstAt)
                                .arg(answeredAt)
                                .arg(Blocks)));
    // a block or two a line
    QVERIFY2(answeredAt - firstAt <= 4 * Lines,
             qPrintable(QStringLiteral("%1 lines took blocks %2 to %3")
                                .arg(Lines)
                                .arg(firstAt)
                                .arg(answeredAt)));
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestBoardOperations test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_boardoperations.moc"
