// Covers the controller's life cycle with test applets: start-up order and shortcuts, a failed
// start, connect and disconnect with their status texts, power events and shutdown.
#include "appletshell.h"
#include "application.h"
#include "boardemulator.h"
#include "characteristic.h"
#include "controlboard.h"
#include "keepawake.h"
#include "loglist.h"
#include "logs.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "powerevents.h"
#include "profilemotion.h"
#include "scriptedprompter.h"
#include "settings.h"
#include "shellfixture.h"
#include "spik841.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"
#include "spiraw.h"
#include "textfiles.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace ShellFixture;

namespace {

// Compared with the whole of statusText(), so the markup has to match character for character.
const QString simulationBanner =
        QStringLiteral("<span style=\"background-color:#FF0000;\">!!! SIMULATION !!!</span>");

// The controller's lines of the start-up, without the applets' own.
QStringList startLines()
{
    // The lines keep their recorded order, so a caller that compares the list checks the sequence
    // as well. The escaped quotes are part of the recorded text. The "init" and "Using Controller"
    // lines match by prefix because they end in a varying part; the others must match whole.
    QStringList lines;
    for (const QString &line : debugLines())
        if (line.startsWith(QLatin1String("\"init ")) || line == QLatin1String("Ok") ||
            line == QLatin1String("Error") || line == QLatin1String("Register specific") ||
            line.startsWith(QLatin1String("Using Controller")))
            lines << line;
    return lines;
}

// Compares whole lines, including quotes that belong to the recorded text, and gives -1 when
// nothing matches. The callers test for >= 0, because a match in the first line gives 0. A start
// beyond the end also gives -1; a negative one is not allowed.
int indexOf(const QStringList &lines, const QString &line, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines.at(i) == line)
            return i;
    return -1;
}

// Keeps each request as it comes, repeats included, so a test can tell "asked twice" from "asked
// once". After true, true, false the list has three entries and isActive() is false.
class RecordingKeepAwake : public KeepAwake
{
public:
    void setActive(bool on) override { requests << on; }
    // The test for an empty list has to come first: last() must not be called on an empty QList.
    bool isActive() const override { return !requests.isEmpty() && requests.last(); }
    QList<bool> requests;
};

} // namespace

// QtTest calls init() before and cleanup() after each test function, and for each row of a
// data-driven one. The tests share the one controller behind mainApp, so they rely on cleanup()
// shutting it down and on init() giving them a new directory, a new prompter and an empty debug
// record.
class TestMainApp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void init_buildsTableInOrder_withShortcutsAndDebugLines();
    void init_failingApplet_tearsEverythingDownAndWritesNothing();
    void connectMockup_showsBannerAndResumesEveryApplet();
    void disconnect_suspendsAndHidesAllButLogs_once();
    void connectBoard_statusShowsFirmware_data();
    void connectBoard_statusShowsFirmware();
    void scriptAfterBoard_statusShowsNoFirmwareOnRed();
    void linkLosesBoard_suspendsLikeTheUser();
    void linkLosesBoard_layoutKeptForRestoreLast_data();
    void linkLosesBoard_layoutKeptForRestoreLast();
    void powerEvents_suspendDisconnectsAndResumeLeavesItDown();
    void keepAwake_goesToThePlatformLayer();
    void shutdown_twice_runsOnceAndNullsEveryPointer();
    void standardTable_builtApplets_takeTheirPlaces();
    void closingTheWindow_keepsTheVisibleAppletsInTheStateFile();

private:
    void startController(int failingIndex = -1);

    // The tests look for options.ini and Marovik.state in here. A new directory for each test is
    // what makes the "file does not exist" checks meaningful.
    std::unique_ptr<WorkingDirectory> m_dir;
    // Answers the prompts in the user's place and keeps what was asked, so a test can count the
    // questions or prepare a file name.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // The message handler found by init(); cleanup() puts it back.
    QtMessageHandler m_previous = nullptr;
};

void TestMainApp::init()
{
    m_dir = std::make_unique<WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_prompter = std::make_unique<ScriptedPrompter>();
    // The record outlives a single test, so the previous test's lines have to go before the
    // handler starts adding this one's.
    debugLines().clear();
    m_previous = qInstallMessageHandler(recordMessage);
    mainApp = MainApp::instance();
}

void TestMainApp::cleanup()
{
    // Goes first because a shutdown can still write the settings and the state file, which needs
    // the working directory, and can still log through the recording handler. Tests that have shut
    // down themselves get here too; the second call does nothing.
    mainApp->shutdown();
    qInstallMessageHandler(m_previous);
    m_prompter.reset();
    m_dir.reset();
}

// The table is handed over before init(), which builds the applets from it, and start() follows
// once init() has succeeded. The default -1 matches no place, so no applet fails. The test of a
// failing start calls init() itself, because this helper insists on success.
void TestMainApp::startController(int failingIndex)
{
    mainApp->setAppletSlots(testTable(failingIndex));
    QVERIFY(mainApp->init());
    mainApp->start();
}

void TestMainApp::init_buildsTableInOrder_withShortcutsAndDebugLines()
{
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());

    // Counts the places of the table, not the applets: place 5 is empty and still counts, so six
    // applets give 7. Code that walks the table has to expect a null pointer.
    QCOMPARE(appletCount, 7);
    QStringList names;
    for (int i = 0; i < appletCount; ++i)
        names << (applets[i] ? applets[i]->objectName() : QStringLiteral("-"));
    QCOMPARE(names,
             QStringList({"Logs", "Settings", "SpiK847", "SpiK846", "SpiK844", "-", "SpiRaw"}));
    QCOMPARE(settingsApplet, applets[1]);

    // shortcuts go to the initialised MDI applets in table order; a missing applet takes none
    const QList<int> keys {0, 0, Qt::Key_1, Qt::Key_2, Qt::Key_3, -1, Qt::Key_4};
    // A 0 stands for "no shortcut", and the -1 at place 5 is a filler that is not compared, since
    // that place is null. SpiRaw at place 6 therefore gets Ctrl+4: the numbers run over the
    // applets present, not over the places.
    for (int i = 0; i < appletCount; ++i)
        if (applets[i])
            QCOMPARE(applets[i]->shortcutKey(), keys.at(i));
    QCOMPARE(testApplet("SpiK847")->title(), QString("SpiK847(Ctrl+1)"));
    QCOMPARE(testApplet("SpiRaw")->title(), QString("SpiRaw(Ctrl+4)"));
    QCOMPARE(testApplet("Logs")->title(), QString("Logs"));
    QCOMPARE(MainApp::findApplet(int(Qt::Key_1), MainApp::ByShortcut), applets[2]);
    QCOMPARE(MainApp::findApplet(int(Qt::Key_8), MainApp::ByShortcut), nullptr);
    QCOMPARE(MainApp::findApplet(QVariant(), MainApp::First), applets[0]);
    // The name does exist in this table, so it is the search mode 7 that makes this come back
    // null.
    QCOMPARE(MainApp::findApplet(QStringLiteral("SpiK847"), 7), nullptr);

    // the log applet is initialised, the settings applet is not; nothing is active yet
    QCOMPARE(testApplet("Logs")->initCount, 1);
    QCOMPARE(testApplet("Settings")->initCount, 0);
    QCOMPARE(testApplet("SpiRaw")->initCount, 1);
    QVERIFY(!testApplet("SpiK847")->isActive());
    // The link exists and runs after init() alone, before start() and before a board is connected.
    QVERIFY(mainApp->board());
    QVERIFY(mainApp->board()->isRunning());

    // The number in an "init" line is the place in the table, hence the jump from 4 to 6. Logs is
    // initialised too but leaves no such line. The blank after QuorvexMcu is part of the expected
    // text.
    QCOMPARE(startLines(),
             QStringList({"Register specific", "\"init 2 SpiK847\"", "Ok", "\"init 3 SpiK846\"",
                          "Ok", "\"init 4 SpiK844\"", "Ok", "\"init 6 SpiRaw\"", "Ok",
                          "Using Controller QuorvexMcu "}));
}

void TestMainApp::init_failingApplet_tearsEverythingDownAndWritesNothing()
{
    // Place 4 is SpiK844: its "init 4" line is followed by "Error", and SpiRaw at place 6 is not
    // reached.
    mainApp->setAppletSlots(testTable(4));
    QVERIFY(!mainApp->init());

    // the later applets are not initialised; the link is made, and then taken down again
    QCOMPARE(startLines(),
             QStringList({"Register specific", "\"init 2 SpiK847\"", "Ok", "\"init 3 SpiK846\"",
                          "Ok", "\"init 4 SpiK844\"", "Error", "Using Controller QuorvexMcu "}));

    // the link's thread is gone with the link, and no pointer outlives its applet
    QCOMPARE(mainApp->board(), nullptr);
    QCOMPARE(mainApp->mainWindow(), nullptr);
    QCOMPARE(appletCount, 0);
    // Runs to the capacity because appletCount is already 0 here; a loop up to appletCount would
    // check nothing.
    for (int i = 0; i < AppletCapacity; ++i)
        QCOMPARE(applets[i], nullptr);
    QCOMPARE(settingsApplet, nullptr);
    QVERIFY(!mainApp->isStarted());

    // A shutdown after a failed start must not save either: the half-built controller has no
    // settings or layout worth keeping.
    mainApp->shutdown();
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("options.ini"))));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Marovik.state"))));
}

void TestMainApp::connectMockup_showsBannerAndResumesEveryApplet()
{
    startController();
    QVERIFY(mainApp->isStarted());
    QVERIFY(mainApp->mainWindow()->isVisible());
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    QCOMPARE(mainApp->mainWindow()->statusText(), simulationBanner);
    QCOMPARE(m_prompter->asked.size(), 1); // the link's own mock-up box

    for (int i = 0; i < appletCount; ++i) {
        auto *applet = qobject_cast<ShellTestApplet *>(applets[i]);
        // The empty place 5 ends here, as qobject_cast gives null for a null pointer. Logs and
        // Settings are test applets as well and must have been resumed once like the panels.
        if (!applet)
            continue;
        QCOMPARE(applet->resumeCount, 1);
        QVERIFY(applet->isActive());
    }
    QVERIFY(indexOf(debugLines(), QStringLiteral("\"Resume:SpiK847\"")) >= 0);
    QVERIFY(indexOf(debugLines(), QStringLiteral("\"Resume:Logs\"")) >= 0);
}

void TestMainApp::disconnect_suspendsAndHidesAllButLogs_once()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    // One window that must be hidden and one that must stay are both shown first; otherwise the
    // visibility checks below would prove nothing.
    testApplet("SpiK847")->showWindow();
    testApplet("Logs")->showWindow();

    mainApp->disconnectBoard();
    QVERIFY(!mainApp->isConnected());
    QCOMPARE(mainApp->mainWindow()->statusText(), QString());
    // written beside the event loop
    QTRY_VERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Marovik.state"))));
    ShellTestApplet *logs = testApplet("Logs");
    QVERIFY(logs->isActive());
    QCOMPARE(logs->suspendCount, 0);
    QVERIFY(logs->isWindowVisible());
    for (const char *name : {"Settings", "SpiK847", "SpiK846", "SpiK844", "SpiRaw"}) {
        ShellTestApplet *applet = testApplet(QString::fromLatin1(name));
        QCOMPARE(applet->suspendCount, 1);
        QVERIFY(!applet->isActive());
        QVERIFY(!applet->isWindowVisible());
    }
    QVERIFY(indexOf(debugLines(), QStringLiteral("\"Suspend:SpiK847\"")) >= 0);

    // without a board there is nothing to save and nobody to suspend
    QFile::remove(m_dir->filePath(QStringLiteral("Marovik.state")));
    mainApp->disconnectBoard();
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Marovik.state"))));
    // Still the 1 from the first disconnect.
    QCOMPARE(testApplet("SpiK847")->suspendCount, 1);
}

void TestMainApp::connectBoard_statusShowsFirmware_data()
{
    QTest::addColumn<QByteArray>("identity");
    QTest::addColumn<QString>("status");
    // The identity's second field is the type, the third the version in hexadecimal, the fourth
    // the build date. The version is shown in lower case, padded to ten characters after the "v":
    // five blanks before 1044c, seven before 105. The date Aug 26 10:00:00 2024 becomes 26.08.2024
    // 10:00.
    QTest::newRow("compatible") << QByteArray("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024")
                                << "FW STEPPER: v     1044c from 26.08.2024 10:00";
    QTest::newRow("incompatible, on red")
            << QByteArray("Quorvex,STEPPER,0x105,Mon Aug 26 10:00:00 2024")
            << "<span style=\"background-color:#FF0000;\">FW STEPPER: v       105 from "
               "26.08.2024 10:00</span>";
}

void TestMainApp::connectBoard_statusShowsFirmware()
{
    QFETCH(QByteArray, identity);
    QFETCH(QString, status);
    BoardEmulator emulator;
    emulator.setIdentity(identity);
    QVERIFY(emulator.start());
    startController();
    // the identification must not miss its answer on a loaded machine
    mainApp->board()->setTimeout(10000);
    QVERIFY(mainApp->connectBoard(emulator.devicePath()));
    QCOMPARE(mainApp->mainWindow()->statusText(), status);
    // Holds for both rows: incompatible firmware turns the status red, but the board is connected
    // and the applets are resumed.
    QVERIFY(testApplet("SpiK847")->isActive());
    // Lets go of the device before the emulator that provides it goes out of scope.
    mainApp->disconnectBoard();
}

void TestMainApp::scriptAfterBoard_statusShowsNoFirmwareOnRed()
{
    BoardEmulator emulator;
    // A real board comes first so that there is a firmware text which could wrongly survive into
    // script mode.
    emulator.setIdentity("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024");
    QVERIFY(emulator.start());
    startController();
    mainApp->board()->setTimeout(10000);
    QVERIFY(mainApp->connectBoard(emulator.devicePath()));
    QCOMPARE(mainApp->mainWindow()->statusText(),
             QStringLiteral("FW STEPPER: v     1044c from 26.08.2024 10:00"));
    mainApp->disconnectBoard();

    // script mode identifies nothing: the status line shows the firmware of no board
    QFile script(m_dir->filePath(QStringLiteral("board.py")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("print('ok')\n");
    script.close();
    // Connecting to "script" asks for the script file, so the answer has to be ready before
    // connectBoard().
    m_prompter->answerFile(script.fileName());
    QVERIFY(mainApp->connectBoard(QStringLiteral("script")));
    QCOMPARE(mainApp->mainWindow()->statusText(),
             QStringLiteral("<span style=\"background-color:#FF0000;\">FW UNKNOWN: v         0 from "
                            "01.01.1900 01:01</span>"));
    // The same link object served the board before, so these values show that its firmware data
    // went back to the defaults. Version 0 does not count as compatible, which explains the red
    // background.
    const ControlBoard *board = mainApp->board();
    QCOMPARE(board->firmwareType(), QStringLiteral("UNKNOWN"));
    QCOMPARE(board->firmwareVersion(), 0);
    QCOMPARE(board->firmwareBuildDate(), QStringLiteral("01.01.1900 01:01"));
    QVERIFY(!board->isFirmwareCompatible());
}

void TestMainApp::linkLosesBoard_suspendsLikeTheUser()
{
    BoardEmulator emulator;
    QVERIFY(emulator.start());
    startController();
    // The test sends nothing after connecting, so the loss is noticed by the link's own idle
    // probe. The short interval and the few reconnection tries keep the wait short.
    mainApp->board()->setIdleProbeInterval(100);
    mainApp->board()->setReconnectTiming(50, 2);
    QVERIFY(mainApp->connectBoard(emulator.devicePath()));
    ShellTestApplet *panel = testApplet("SpiK847");
    panel->showWindow();
    QVERIFY(panel->isActive());

    emulator.setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isActive(), 30000);
    QVERIFY(!panel->isWindowVisible());
    QVERIFY(testApplet("Logs")->isActive());
    // Waited for separately, since the text may be cleared later than the applets are suspended.
    QTRY_COMPARE_WITH_TIMEOUT(mainApp->mainWindow()->statusText(), QString(), 30000);
    // the link may still be reconnecting by the port's name: it ends before the emulator's
    // pseudo-terminal goes, whose number another test's emulator may get next
    mainApp->disconnectBoard();
}

void TestMainApp::linkLosesBoard_layoutKeptForRestoreLast_data()
{
    // whether the board answers again while the link tries to reconnect
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("unplugged: disconnect due to errors") << false;
    QTest::newRow("back: the link reconnects") << true;
}

// The board lost by the link (its reconnection, and at the end "Disconnect due to errors") hides
// the windows as a Disconnect does; the layout they had is what Restore last brings back, also
// after a second loss that found them hidden.
void TestMainApp::linkLosesBoard_layoutKeptForRestoreLast()
{
    QFETCH(bool, comesBack);
    BoardEmulator emulator;
    QVERIFY(emulator.start());
    startController();
    ControlBoard *board = mainApp->board();
    board->setIdleProbeInterval(100);
    // With 2 the link soon gives up, which the "unplugged" row needs; with 1000 it is still trying
    // when the board answers again.
    board->setReconnectTiming(50, comesBack ? 1000 : 2);
    QSignalSpy linkLog(board, &ControlBoard::signal_log);
    QVERIFY(mainApp->connectBoard(emulator.devicePath()));
    // the link may still be reconnecting by the port's name: it ends before the emulator's
    // pseudo-terminal goes, whose number another test's emulator may get next
    const auto letGo = qScopeGuard([] { mainApp->disconnectBoard(); });
    ShellTestApplet *panel = testApplet("SpiK847");
    panel->showWindow();
    // Unusual numbers that can be recognised in the state file: they come back as the row
    // "SpiK847,12,34,321,234,1", which is name, x, y, width, height and visibility.
    panel->container()->setGeometry(12, 34, 321, 234);
    testApplet("SpiRaw")->hideWindow();
    const QString path = m_dir->filePath(QStringLiteral("Marovik.state"));
    QVERIFY(!QFile::exists(path));
    // Silences the board and waits until the link has suspended the panel. In the "back" row it
    // then lets the board answer and waits for the panel to be resumed, so the board is connected
    // again on return.
    const auto loseBoard = [&] {
        emulator.setSilent(true);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isActive(), 30000);
        QVERIFY(!panel->isWindowVisible());
        if (comesBack) {
            emulator.setSilent(false);
            QTRY_VERIFY_WITH_TIMEOUT(panel->isActive(), 30000);
        }
    };

    loseBoard();
    if (!comesBack) {
        // The text is the second argument of signal_log. The whole record is searched, because
        // other messages may follow the one looked for.
        const auto gaveUp = [&linkLog] {
            for (const QList<QVariant> &entry : std::as_const(linkLog))
                if (entry.at(1).toString().contains(QLatin1String("Disconnect due to errors")))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(gaveUp(), 30000);
        // The board must answer again before the connection by hand, or its identification would
        // fail.
        emulator.setSilent(false);
        QVERIFY(mainApp->connectBoard(emulator.devicePath()));
    }
    QTRY_VERIFY(QFile::exists(path));
    // Connecting again resumes the applets but does not bring their windows back; that is left to
    // restoreState().
    QVERIFY(!panel->isWindowVisible());
    // the windows as they were when the board went
    const QByteArray saved = TextFiles::readFile(path);
    const QList<QByteArray> lines = saved.split('\n');
    QVERIFY2(lines.contains("SpiK847,12,34,321,234,1"), saved.constData());
    // The test gives SpiRaw no geometry, so only the name and the visibility at the end of its row
    // are checked.
    const auto spiRaw = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
        return line.startsWith("SpiRaw,");
    });
    QVERIFY2(spiRaw != lines.cend() && spiRaw->endsWith(",0"), saved.constData());
    if (comesBack) {
        // lost again before the windows were brought back: the file keeps them
        loseBoard();
        // The windows are hidden at this second loss. Saving them now would turn the panel's final
        // 1 into 0, so the file must be the same byte for byte.
        QCOMPARE(TextFiles::readFile(path), saved);
    }

    // Moves the panel away from the saved layout, so that the geometry checked below can only come
    // from the file.
    panel->container()->setGeometry(0, 0, 100, 100);
    mainApp->restoreState();
    QVERIFY(panel->isWindowVisible());
    QCOMPARE(panel->container()->geometry(), QRect(12, 34, 321, 234));
    QVERIFY(!testApplet("SpiRaw")->isWindowVisible());
}

void TestMainApp::powerEvents_suspendDisconnectsAndResumeLeavesItDown()
{
    // Works because main() creates an Application, not a plain QApplication.
    auto *application = qobject_cast<Application *>(qApp);
    QVERIFY(application);
    auto *power = new PowerEvents;
    application->setPowerEvents(power);
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));

    emit power->signal_suspend();
    // The disconnection is complete when the emit returns and is checked at once; the state file
    // is written later and has to be waited for.
    QVERIFY(!mainApp->isConnected());
    QTRY_VERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Marovik.state"))));
    QVERIFY(!testApplet("SpiK847")->isActive());

    emit power->signal_resume();
    QVERIFY(!mainApp->isConnected());

    emit power->signal_sessionEnd();
    QCOMPARE(debugLines().last(), QString("logout"));
    // a suspend without a board still goes through
    emit power->signal_suspend();
    QVERIFY(!mainApp->isConnected());
}

void TestMainApp::keepAwake_goesToThePlatformLayer()
{
    // Lives on the stack while the platform layer holds a plain pointer to it, so install(nullptr)
    // has to run before the test ends. Otherwise the shutdown in cleanup() would reach a destroyed
    // object.
    RecordingKeepAwake recorder;
    KeepAwake::install(&recorder);
    MainApp::keepAwake(true);
    MainApp::keepAwake(true);
    MainApp::keepAwake(false);
    // The repeated true arrives twice: the controller passes requests on unfiltered, and holding
    // just one inhibitor is left to the platform layer.
    QCOMPARE(recorder.requests, QList<bool>({true, true, false}));
    // shutdown lets go of a request still held
    MainApp::keepAwake(true);
    startController();
    mainApp->shutdown();
    QCOMPARE(recorder.requests.last(), false);
    KeepAwake::install(nullptr);
}

void TestMainApp::shutdown_twice_runsOnceAndNullsEveryPointer()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    mainApp->shutdown();

    // Checked without waiting, unlike after a disconnect: shutdown() returns once both files are
    // written.
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("options.ini"))));
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Marovik.state"))));
    QVERIFY(!mainApp->isStarted());
    QCOMPARE(mainApp->board(), nullptr);
    QCOMPARE(appletCount, 0);
    for (int i = 0; i < AppletCapacity; ++i)
        QCOMPARE(applets[i], nullptr);
    QCOMPARE(settingsApplet, nullptr);
    QCOMPARE(MainApp::findApplet(QStringLiteral("SpiK847"), MainApp::ByName), nullptr);

    // Removed so that a second run of the shutdown would betray itself by writing the file again.
    QFile::remove(m_dir->filePath(QStringLiteral("options.ini")));
    mainApp->shutdown();
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("options.ini"))));
    // what the shut-down controller is still asked answers safely
    QVERIFY(!mainApp->connectBoard(QStringLiteral("mockup")));
    QVariant result;
    QVERIFY(!mainApp->get(QStringLiteral("SpiK847.NXTFreqVal"), &result));
}

void TestMainApp::standardTable_builtApplets_takeTheirPlaces()
{
    // An empty table makes the controller use its standard one, with nine places.
    mainApp->setAppletSlots({});
    QVERIFY(mainApp->init());
    mainApp->start();
    QCOMPARE(appletCount, 9);
    QCOMPARE(applets[0], logsApplet);
    QVERIFY(logsApplet);
    QCOMPARE(applets[2], spiK847Applet);
    QVERIFY(spiK847Applet);
    QCOMPARE(applets[3], spiK846Applet);
    QVERIFY(spiK846Applet);
    QCOMPARE(applets[4], spiK844Applet);
    QVERIFY(spiK844Applet);
    QCOMPARE(spiK844Applet->objectName(), QStringLiteral("SpiK844"));
    QCOMPARE(applets[5], spiK841Applet);
    QVERIFY(spiK841Applet);
    QCOMPARE(spiK841Applet->objectName(), QStringLiteral("SpiK841"));
    QCOMPARE(applets[6], profileMotionApplet);
    QVERIFY(profileMotionApplet);
    QCOMPARE(profileMotionApplet->objectName(), QStringLiteral("ProfileMotion"));
    QCOMPARE(applets[7], characteristicApplet);
    QVERIFY(characteristicApplet);
    QCOMPARE(applets[8], spiRawApplet);
    QVERIFY(spiRawApplet);
    QCOMPARE(applets[1], settingsApplet);
    QVERIFY(qobject_cast<Settings *>(settingsApplet));
    // every place of the table is taken
    for (int i = 0; i < appletCount; ++i)
        QVERIFY(applets[i]);
    // shortcuts follow the table's order
    QCOMPARE(spiK847Applet->shortcutKey(), int(Qt::Key_1));
    QCOMPARE(spiK846Applet->shortcutKey(), int(Qt::Key_2));
    QCOMPARE(spiK844Applet->shortcutKey(), int(Qt::Key_3));
    QCOMPARE(spiK841Applet->shortcutKey(), int(Qt::Key_4));
    QCOMPARE(profileMotionApplet->shortcutKey(), int(Qt::Key_5));
    QCOMPARE(characteristicApplet->shortcutKey(), int(Qt::Key_6));
    QCOMPARE(spiRawApplet->shortcutKey(), int(Qt::Key_7));
    QVERIFY(spiRawApplet->title().endsWith(QLatin1String("(Ctrl+7)")));
    // the settings window has no shortcut and, once opened, lists the program's settings file,
    // which the start-up's reading of the directory list has made
    QCOMPARE(settingsApplet->shortcutKey(), 0);
    QCOMPARE(settingsApplet->title(), QStringLiteral("Settings"));
    settingsApplet->showWindow();
    // The static_cast relies on the qobject_cast check made above.
    QVERIFY(static_cast<Settings *>(settingsApplet)
                    ->keys()
                    .contains(QLatin1String("General/_Path0")));
    QCOMPARE(logsApplet->board(), mainApp->board());
    QCOMPARE(AppletShell::instance()->board(), mainApp->board());
    QCOMPARE(AppletShell::instance()->mainWindow(), mainApp->mainWindow());

    // the controller's failures and the link's traffic reach the log applet (listed while the
    // window's "Log" box is ticked)
    mainApp->mainWindow()->findChild<QCheckBox *>(QStringLiteral("logCheck"))->setChecked(true);
    QVERIFY(logsApplet->container()->isVisible());
    QVariant result;
    // No applet has this name, so the call fails, and the reason must show up as a row of the log.
    QVERIFY(!mainApp->run(QStringLiteral("Nobody.Echo"), &result));
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    QVERIFY(mainApp->board()->transfer("get AIN1"));
    LogList *list = logsApplet->messageList();
    // Brings messages still waiting into the list before its rows are counted.
    list->flush();
    QStringList rows;
    for (int i = 0; i < list->rowCount(); ++i)
        rows << Logs::visibleText(list->rowText(i));
    QVERIFY2(rows.contains(QStringLiteral("Error RUN:Nobody.Echo (no applet is named \"Nobody\")")),
             qPrintable(rows.join('\n')));
    QVERIFY(rows.join(QLatin1Char('\n')).contains(QLatin1String("AIN1=")));

    // a chip panel's "OpenChar" selects its chip in the characterisation window and shows it
    mainApp->run(QStringLiteral("SpiK844.OpenChar"), &result);
    // The result of run() is not checked; its effects are. The label is found by its object name,
    // so renaming that widget breaks this test.
    QCOMPARE(characteristicApplet->device.value(), 1.0);
    QCOMPARE(characteristicApplet->findChild<QLabel *>(QStringLiteral("label_5"))->text(),
             QStringLiteral("KDM20844"));
    QVERIFY(characteristicApplet->container()->isVisible());

    mainApp->shutdown();
    // The applets' global pointers must be null after the shutdown, as the objects they pointed to
    // are gone.
    QCOMPARE(logsApplet, nullptr);
    QCOMPARE(spiRawApplet, nullptr);
    QCOMPARE(profileMotionApplet, nullptr);
    QCOMPARE(spiK844Applet, nullptr);
    QCOMPARE(settingsApplet, nullptr);
}

void TestMainApp::closingTheWindow_keepsTheVisibleAppletsInTheStateFile()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    testApplet(QStringLiteral("SpiK847"))->showWindow();
    // Closing the window disconnects the board as well, and the layout saved is the one from
    // before the windows were hidden.
    QVERIFY(mainApp->mainWindow()->close());
    QVERIFY(!mainApp->isConnected());
    QFile state(m_dir->filePath(QStringLiteral("Marovik.state")));
    QTRY_VERIFY(state.exists());
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = state.readAll().split('\n');
    QCOMPARE(lines.size(), 8);
    QVERIFY2(lines.at(3).startsWith("SpiK847,") && lines.at(3).endsWith(",1"), lines.at(3));
    QVERIFY2(lines.at(4).startsWith("SpiK846,") && lines.at(4).endsWith(",0"), lines.at(4));
}

// Written out instead of using a QtTest macro because the power test needs the program's own
// Application class. The fixed 96 dpi keep sizes independent of the screen. The exit code is 0
// when no test failed.
int main(int argc, char *argv[])
{
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainapp.moc"
