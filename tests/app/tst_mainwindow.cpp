// Covers the main window: its status bar and menus, the connection states, the activity LEDs,
// Ctrl+digit, the workspace menu, the title, the About box, the watermark and its place on screen,
// which panel a Ctrl+drag names, and a wheel turn that passes its port and speed boxes.
#include "application.h"
#include "boardemulator.h"
#include "bootloader.h"
#include "controlboard.h"
#include "keepawake.h"
#include "localserver.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "mdiarea.h"
#include "myswitch.h"
#include "scriptdrag.h"
#include "scriptedprompter.h"
#include "shellfixture.h"
#include "wheel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDrag>
#include <QLabel>
#include <QLocalSocket>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace ShellFixture;

namespace {

// Keeps the requests in the order they came, so a test can tell a repeated request from a single
// one. The state is not stored apart: it is the last request, and off before the first.
class RecordingKeepAwake : public KeepAwake
{
public:
    void setActive(bool on) override { requests << on; }
    // The emptiness test has to come first, as last() must not be called on an empty list.
    bool isActive() const override { return !requests.isEmpty() && requests.last(); }
    QList<bool> requests;
};

// A failed open marks the running test as failed but leaves just this function, so the caller goes
// on. An existing file is emptied first. The file is closed when the function returns, so its text
// is on disk before the caller's next step.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Separators become "-", so one list comparison covers their place too. The texts stay as the menu
// holds them, with "&" for the mnemonic and a tab before the shortcut, and expected lists must
// spell them that way.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Presses a key while its first box is open, as an impatient user does.
class PressingPrompter : public ScriptedPrompter
{
public:
    // The base class runs first and notes the box in asked, so the size is 1 during the first box.
    // The key is delivered inside this call, before the first box returns to its caller. Without
    // the size test, a window that did open a second box would press again from inside that one,
    // and so on without end.
    void information(const QString &title, const QString &text) override
    {
        ScriptedPrompter::information(title, text);
        if (target && asked.size() == 1)
            QTest::keyClick(target, Qt::Key_2, Qt::ControlModifier);
    }
    // Not owned. While it is null no key is pressed and the prompter acts like its base class.
    QWidget *target = nullptr;
};

// Filters by kind, so warnings or questions asked in between do not upset a count of information
// boxes. The order is the order of asking.
QStringList infoTexts(const ScriptedPrompter &prompter)
{
    QStringList texts;
    for (const ScriptedPrompter::Asked &asked : prompter.asked)
        if (asked.kind == QLatin1String("information"))
            texts << asked.text;
    return texts;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test, and again for each row that a function
// ending in _data supplies. The tests share the global mainApp, so each one starts the controller
// itself and cleanup() shuts it down.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void construction_statusBarAndMenusInOrder();
    void setConnected_switchesTheControls_data();
    void setConnected_switchesTheControls();
    void activityLeds_goDarkAfterTraffic();
    void stream_showsAndPutsBackTheConnectionLook();
    void neverSleep_requestsAndEndsAtOnce();
    void addApplet_placesWindowsAndEntries();
    void connectButton_mockupAndTypedDevicePath();
    void connectButton_failedConnect_staysDisconnected();
    void rescan_listsPseudoPortsAndExtraPaths();
    void speed_chosenBeforeConnect_appliesAfterIt();
    void statusBarBoxes_strayWheel_chooseNoPortOrSpeed();
    void ctrlDigit_notConnected_asksOncePerPress();
    void ctrlDigit_connected_bringsTheAppletToTheFront();
    void f1_nothingFocused_opensTheHelpOfThePanelInFront();
    void panelOpenedByShortcutOrMenu_takesTheKeyboard();
    void ctrlPress_onAPanel_dragsItsPathWhicheverWindowIsInFront_data();
    void ctrlPress_onAPanel_dragsItsPathWhicheverWindowIsInFront();
    void workspaceMenu_listsFilesAndLoadsByFullPath();
    void titleAndAbout_showProjectQtAndBuild();
    void serviceMenu_reachesUpdaterAndFirmwareWindow();
    void saveConfig_andWatchedFolder_rebuildTheMenu();
    void saveConfig_nameWithoutExtension_getsItAndIsListed_data();
    void saveConfig_nameWithoutExtension_getsItAndIsListed();
    void restoreLast_bringsBackTheWindowsOfTheLastDisconnect();
    void restartPipe_listensAgain();
    void watermark_scalesWithTheViewport_data();
    void watermark_scalesWithTheViewport();
    void placeWindow_staysOnThePrimaryScreen_data();
    void placeWindow_staysOnThePrimaryScreen();

private:
    void startController();
    // The controller started, its window shown and active, and connected to the mock-up.
    bool startConnectedInFront();
    // Asks mainApp on each call instead of keeping a pointer, so no test holds on to the window of
    // the test before it.
    MainWindow *window() const { return mainApp->mainWindow(); }
    template<typename T>
    T *child(const char *name) const
    {
        // Searches the whole tree below the window by object name and type, and gives null when
        // either does not match. Many callers use the result unchecked, so the object names are a
        // contract: a name changed in the window has to change here as well.
        return window()->findChild<T *>(QLatin1String(name));
    }
    CustomControls::MySwitch *led(const char *name) const
    {
        return child<CustomControls::MySwitch>(name);
    }

    // Declared before the prompter, so it is also the last of the two to go if cleanup() has not
    // released them.
    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

// Prepares the surroundings but does not start the controller. Tests that need files, search
// paths, an emulator or a keep-awake recorder in place beforehand set them up first and then call
// startController().
void TestMainWindow::init()
{
    m_dir = std::make_unique<WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_prompter = std::make_unique<ScriptedPrompter>();
    // A value inherited from the shell would add ports to the list, and the rescan test counts on
    // its device path being absent at the start.
    qunsetenv("MAROVIK_EXTRA_PORTS");
    mainApp = MainApp::instance();
}

void TestMainWindow::cleanup()
{
    // The controller goes down first, while the prompter and the directory it was started with
    // still exist.
    mainApp->shutdown();
    // Cleared here and not in the rescan test, because cleanup() also runs after a test that
    // stopped at a failed check.
    qunsetenv("MAROVIK_EXTRA_PORTS");
    m_prompter.reset();
    m_dir.reset();
}

// Hands over the test applets before init(), then starts. A failed init() skips start() but
// returns to the test, which carries on with the failure already recorded.
void TestMainWindow::startController()
{
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
}

// Returns a bool instead of checking by itself, so that the caller's QVERIFY ends the test. The
// connect is not tried when the window did not become active, since the focus checks that follow
// would mean nothing.
bool TestMainWindow::startConnectedInFront()
{
    startController();
    window()->show();
    QApplication::setActiveWindow(window());
    return QTest::qWaitForWindowActive(window()) &&
            mainApp->connectBoard(QStringLiteral("mockup"));
}

void TestMainWindow::construction_statusBarAndMenusInOrder()
{
    startController();
    QStatusBar *bar = window()->statusBar();
    // the status bar from left to right, as laid out on screen
    QList<QWidget *> widgets;
    // Direct children only, or the inner parts of the boxes would be listed too. isVisibleTo()
    // asks whether a widget would show if the bar did, which works here although the window is
    // never shown.
    for (QWidget *widget : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (widget->isVisibleTo(bar) && !widget->objectName().isEmpty())
            widgets << widget;
    // findChildren() gives the order of the child list, which need not be the order on screen, so
    // the horizontal position decides.
    std::sort(widgets.begin(), widgets.end(),
              [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QStringList names;
    for (QWidget *widget : std::as_const(widgets))
        names << widget->objectName();
    const QStringList expected {
            "connectButton",   "portCombo",     "rescanButton",     "baudCombo", "statusLabel",
            "connectionLabel", "connectionLed", "rxLabel",          "rxLed",     "txLabel",
            "txLed",           "logCheck",      "restoreLastButton"};
    // Compares the first 13 names, as many as expected holds. A named widget further to the right
    // does not fail the test.
    QCOMPARE(names.mid(0, expected.size()), expected);

    QCOMPARE(child<QPushButton>("connectButton")->text(), QString("Connect"));
    QVERIFY(child<QPushButton>("connectButton")->isCheckable());
    QCOMPARE(child<QPushButton>("rescanButton")->text(), QString());
    QCOMPARE(child<QLabel>("connectionLabel")->text(), QString("Connection"));
    QCOMPARE(child<QLabel>("rxLabel")->text(), QString(" rx "));
    QCOMPARE(child<QLabel>("txLabel")->text(), QString(" tx "));
    QCOMPARE(child<QCheckBox>("logCheck")->text(), QString("Log"));
    QVERIFY(!child<QCheckBox>("logCheck")->isChecked());
    QVERIFY(!window()->isLogOn());
    QCOMPARE(child<QPushButton>("restoreLastButton")->text(), QString("Restore last"));
    auto *speed = child<QComboBox>("baudCombo");
    QCOMPARE(speed->count(), 2);
    QCOMPARE(speed->itemText(0), QString("Normal"));
    // The rate travels as the item's data and the text is a mere label, so both are checked. The
    // first entry is the one chosen at the start, hence 115200 below.
    QCOMPARE(speed->itemData(0).toUInt(), 115200u);
    QCOMPARE(speed->itemText(1), QString("Turbo"));
    QCOMPARE(speed->itemData(1).toUInt(), 2304000u);
    QCOMPARE(window()->baudRate(), 115200u);
    // the port list takes a typed device path
    QVERIFY(child<QComboBox>("portCombo")->isEditable());
    // All three LEDs have the states 0, 1 and 2, the last one red; the connection LED takes state
    // 2 during a stream. Being read-only, they change by code and not by a click.
    for (const char *name : {"connectionLed", "rxLed", "txLed"}) {
        QCOMPARE(led(name)->stateCount(), 3);
        QCOMPARE(led(name)->state(2).image, QString(":/leds/img_led_red"));
        QVERIFY(led(name)->isReadOnly());
    }
    QCOMPARE(led("rxLed")->state(0).name, QString("1"));
    QCOMPARE(led("txLed")->state(0).name, QString());

    QStringList menus;
    for (QAction *action : window()->menuBar()->actions())
        menus << action->text();
    QCOMPARE(menus, QStringList({"&Service", "&Application", "&Project", "&Config"}));
    const QStringList service = actionTexts(child<QMenu>("serviceMenu")->actions());
    // Compares the first four entries, so that the menu may go on after them.
    QCOMPARE(service.mid(0, 4),
             QStringList({"About", "Update Software", "Update Firmware", "Never sleep"}));
    // The fresh directory holds no workspace files, so the menu ends at its separator. Workspace
    // entries therefore begin at index 3, which other tests rely on when they call mid(3) or
    // at(3).
    QCOMPARE(actionTexts(child<QMenu>("configMenu")->actions()),
             QStringList({"&Save config", "&Load config", "-"}));
}

void TestMainWindow::setConnected_switchesTheControls_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<int>("ledState");
    QTest::newRow("connected") << true << "Disconnect" << 1;
    QTest::newRow("not connected") << false << "Connect" << 0;
}

void TestMainWindow::setConnected_switchesTheControls()
{
    QFETCH(bool, connected);
    QFETCH(QString, buttonText);
    QFETCH(int, ledState);
    startController();
    // Sets the opposite state first, so that the second call is a real change whatever state the
    // window starts in. The "connected" row goes from false to true, the other row from true to
    // false.
    window()->setConnected(!connected);
    window()->setConnected(connected);
    auto *button = child<QPushButton>("connectButton");
    QCOMPARE(button->text(), buttonText);
    QCOMPARE(button->isChecked(), connected);
    QCOMPARE(child<QMenu>("applicationMenu")->isEnabled(), connected);
    // The port box and the rescan button run against the connection: the port cannot be changed
    // while it is in use.
    QCOMPARE(child<QComboBox>("portCombo")->isEnabled(), !connected);
    QCOMPARE(child<QPushButton>("rescanButton")->isEnabled(), !connected);
    QCOMPARE(led("connectionLed")->currentState(), ledState);
    QCOMPARE(child<QAction>("updateFirmwareAction")->isEnabled(), connected);
    // the speed can change in both states
    QVERIFY(child<QComboBox>("baudCombo")->isEnabled());
}

void TestMainWindow::activityLeds_goDarkAfterTraffic()
{
    startController();
    CustomControls::MySwitch *tx = led("txLed");
    CustomControls::MySwitch *rx = led("rxLed");
    auto *dimmer = child<QTimer>("ledTimer");
    QVERIFY(dimmer);
    // nothing lit, nothing to dim: the idle window is not woken
    QVERIFY(!dimmer->isActive());
    // Calling the slots directly keeps the event loop out of it, so the timer cannot tick by
    // itself between these lines and the states can be compared exactly.
    window()->slot_ActivityTx_LED();
    window()->slot_ActivityRx_LED();
    QCOMPARE(tx->currentState(), 1);
    QCOMPARE(rx->currentState(), 1);
    QVERIFY(dimmer->isActive());
    // two ticks look at both LEDs once; the first leaves rx lit, so the timer goes on
    window()->slot_supress_led();
    QVERIFY(dimmer->isActive());
    window()->slot_supress_led();
    QCOMPARE(tx->currentState(), 0);
    QCOMPARE(rx->currentState(), 0);
    QVERIFY(!dimmer->isActive());

    // the window's own timer does the same; traffic through the link lights them
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    // Connecting may have lit the LED, so the test waits for dark before it lights tx by hand. The
    // check for 1 follows without a return to the event loop, which leaves the timer no chance to
    // dim it.
    QTRY_COMPARE_WITH_TIMEOUT(tx->currentState(), 0, 10000);
    window()->slot_ActivityTx_LED();
    QCOMPARE(tx->currentState(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(tx->currentState(), 0, 10000);
    // The timer may need a further tick for the other LED after tx is dark, so its end is waited
    // for as well.
    QTRY_VERIFY_WITH_TIMEOUT(!dimmer->isActive(), 10000);
}

void TestMainWindow::stream_showsAndPutsBackTheConnectionLook()
{
    startController();
    auto *label = child<QLabel>("connectionLabel");
    CustomControls::MySwitch *connection = led("connectionLed");
    window()->setConnected(true);
    window()->slot_stream(true);
    QCOMPARE(label->text(), QString("Stream..."));
    QCOMPARE(connection->currentState(), 2);
    // a second start must not make the stream's look the one to go back to
    window()->slot_stream(true);
    // One end undoes both starts, as starts are not counted. The look kept at the first start is
    // "Connection" with state 1; had the second start overwritten it, the label would stay at
    // "Stream..." and the LED at 2.
    window()->slot_stream(false);
    QCOMPARE(label->text(), QString("Connection"));
    QCOMPARE(connection->currentState(), 1);

    // a disconnect during the stream shows at its end
    window()->slot_stream(true);
    window()->setConnected(false);
    // During a stream setConnected() changes the look to go back to, not the one on show. The LED
    // stays at 2 and goes to 0 at the end of the stream, although it was 1 when the stream began.
    QCOMPARE(connection->currentState(), 2);
    window()->slot_stream(false);
    QCOMPARE(connection->currentState(), 0);
    // an end without a start changes nothing
    window()->slot_stream(false);
    QCOMPARE(label->text(), QString("Connection"));
}

void TestMainWindow::neverSleep_requestsAndEndsAtOnce()
{
    RecordingKeepAwake keepAwake;
    // Installed before the controller starts, so a request made during the start would be recorded
    // as well. The list being exactly {true} after the first trigger shows that there was none.
    KeepAwake::install(&keepAwake);
    startController();
    QAction *neverSleep = child<QAction>("neverSleepAction");
    QVERIFY(neverSleep->isCheckable());
    QVERIFY(!neverSleep->isChecked());
    neverSleep->trigger();
    QCOMPARE(keepAwake.requests, QList<bool>({true}));
    // While the option is on, each timeout asks again, which is why the list grows to two equal
    // entries.
    window()->slot_timeout();
    QCOMPARE(keepAwake.requests, QList<bool>({true, true}));
    neverSleep->trigger();
    QCOMPARE(keepAwake.requests.last(), false);
    // The recorder is a local and is gone before cleanup() runs, so the controller is shut down
    // here, while the recorder still exists, and the recorder is then taken out. cleanup() calls
    // shutdown() once more, so a second call has to do no harm.
    mainApp->shutdown();
    KeepAwake::install(nullptr);
}

void TestMainWindow::addApplet_placesWindowsAndEntries()
{
    startController();
    // the MDI applets' entries show the key that brings them to the front
    const QStringList application = actionTexts(child<QMenu>("applicationMenu")->actions());
    QCOMPARE(application,
             QStringList(
                     {"SpiK847\tCtrl+1", "SpiK846\tCtrl+2", "SpiK844\tCtrl+3", "SpiRaw\tCtrl+4"}));
    QCOMPARE(actionTexts(child<QMenu>("projectMenu")->actions()),
             QStringList({"Logs", "Settings"}));
    // The two menus list six applets, and one of them, Logs, sits in a dock instead of the middle
    // area. That leaves five sub-windows.
    QCOMPARE(window()->mdiArea()->subWindowList().size(), 5);
    auto *dock = qobject_cast<QDockWidget *>(testApplet(QStringLiteral("Logs"))->container());
    QVERIFY(dock);
    QCOMPARE(window()->dockWidgetArea(dock), Qt::RightDockWidgetArea);

    // a menu beyond the three adds nothing, neither window nor entry
    auto *extra = new ShellTestApplet(QStringLiteral("Extra"));
    // The three menus are numbered 0 to 2, so 3 is the first value outside. The applet gets no
    // container and is not taken over, which is why the test deletes it itself.
    window()->addApplet(3, extra, true);
    QCOMPARE(extra->container(), nullptr);
    QCOMPARE(window()->mdiArea()->subWindowList().size(), 5);
    delete extra;
    // A null applet has to be passed over without a crash; reaching the next line is the whole
    // check.
    window()->addApplet(MainApp::ServiceMenu, nullptr, true);

    // every sub-window hidden: no applet is active
    for (QMdiSubWindow *sub : window()->mdiArea()->subWindowList())
        sub->hide();
    QCOMPARE(window()->activeSubWindowWidget(), nullptr);
}

void TestMainWindow::connectButton_mockupAndTypedDevicePath()
{
    BoardEmulator emulator;
    QVERIFY(emulator.start());
    startController();
    auto *ports = child<QComboBox>("portCombo");
    auto *button = child<QPushButton>("connectButton");
    QVERIFY(ports->findText(QStringLiteral("mockup")) >= 0);
    QVERIFY(ports->findText(QStringLiteral("script")) >= 0);

    // findText() gives -1 for a missing entry, and choosing index -1 would leave the box without a
    // choice. The two checks above rule that out.
    ports->setCurrentIndex(ports->findText(QStringLiteral("mockup")));
    button->click();
    QVERIFY(mainApp->isConnected());
    QCOMPARE(button->text(), QString("Disconnect"));
    QVERIFY(button->isChecked());
    QVERIFY(window()->statusText().contains(QLatin1String("!!! SIMULATION !!!")));
    button->click();
    QVERIFY(!mainApp->isConnected());
    QCOMPARE(button->text(), QString("Connect"));
    QVERIFY(!button->isChecked());
    // The simulation notice must go with the connection, or it would still stand there when
    // another board is connected next.
    QCOMPARE(window()->statusText(), QString());

    // a pseudo-terminal the probe did not list, typed in by hand
    ports->setEditText(emulator.devicePath());
    // The typed text counts as the port although no list entry matches it, so currentPort() must
    // not depend on the chosen index.
    QCOMPARE(window()->currentPort(), emulator.devicePath());
    button->click();
    QVERIFY(mainApp->isConnected());
    QVERIFY(window()->statusText().startsWith(QLatin1String("FW ")));
    QVERIFY(!ports->isEnabled());
    button->click();
    QVERIFY(!mainApp->isConnected());
    QVERIFY(ports->isEnabled());
}

void TestMainWindow::connectButton_failedConnect_staysDisconnected()
{
    startController();
    auto *ports = child<QComboBox>("portCombo");
    auto *button = child<QPushButton>("connectButton");
    ports->setEditText(m_dir->filePath(QStringLiteral("no-such-port")));
    // The button is checkable, so the click alone already checks it. Finding it unchecked
    // afterwards shows that the window put it back when the connect failed.
    button->click();
    QVERIFY(!mainApp->isConnected());
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QString("Connect"));
    QVERIFY(ports->isEnabled());
    QVERIFY(!child<QMenu>("applicationMenu")->isEnabled());
}

void TestMainWindow::rescan_listsPseudoPortsAndExtraPaths()
{
    BoardEmulator emulator;
    QVERIFY(emulator.start());
    startController();
    auto *ports = child<QComboBox>("portCombo");
    // The emulator is already running but its device is not listed, so the entry found later can
    // come from nowhere but the environment variable.
    QCOMPARE(ports->findText(emulator.devicePath()), -1);
    // Set after the start, so the variable has to be read again at each rescan and not just once.
    qputenv("MAROVIK_EXTRA_PORTS", emulator.devicePath().toLocal8Bit());
    child<QPushButton>("rescanButton")->click();
    QStringList items;
    for (int i = 0; i < ports->count(); ++i)
        items << ports->itemText(i);
    QVERIFY2(items.contains(emulator.devicePath()), qPrintable(items.join(' ')));
    // The two pseudo ports close the list. Real ports of the machine may stand before them, so the
    // test counts from the end and does not expect a fixed list.
    QCOMPARE(items.mid(items.size() - 2), QStringList({"mockup", "script"}));
    QCOMPARE(window()->currentPort(), items.first());
}

void TestMainWindow::speed_chosenBeforeConnect_appliesAfterIt()
{
    BoardEmulator emulator;
    QVERIFY(emulator.start());
    startController();
    auto *speed = child<QComboBox>("baudCombo");
    speed->setCurrentIndex(1);
    QCOMPARE(window()->baudRate(), 2304000u);
    // not connected: nothing goes to a board
    QVERIFY(emulator.commands().isEmpty());
    QVERIFY(mainApp->connectBoard(emulator.devicePath()));
    // The command reaches the emulator some time after the connect returns, so the test waits for
    // it, up to ten seconds.
    QVERIFY(emulator.waitForCommand("set baudrate=2304000", 10000));
    // The emulator is a local and ends with this function, before cleanup() runs, so the
    // connection to it is closed here.
    mainApp->disconnectBoard();
}

void TestMainWindow::statusBarBoxes_strayWheel_chooseNoPortOrSpeed()
{
    startController();
    window()->show();
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    auto *ports = child<QComboBox>("portCombo");
    auto *speed = child<QComboBox>("baudCombo");
    // With a single port a wheel step could not change the choice, and the check further down
    // would pass without proving anything.
    QVERIFY(ports->count() > 1);
    auto *connect = child<QPushButton>("connectButton");
    // Puts the focus on the button, so that it is certain neither box has it when the wheel turns.
    connect->setFocus(Qt::TabFocusReason);
    QVERIFY(connect->hasFocus());
    const QString port = window()->currentPort();

    // not taken, so it goes on to the window
    QVERIFY(!turnWheel(ports, -120));
    QVERIFY(!turnWheel(speed, -120));
    QCOMPARE(window()->currentPort(), port);
    QCOMPARE(window()->baudRate(), 115200u);

    // the box the user tabbed into takes the wheel
    speed->setFocus(Qt::TabFocusReason);
    // One notch moves the choice from index 0 to index 1, from 115200 to 2304000. This also shows
    // that the same turn above had an effect to hold back.
    QVERIFY(turnWheel(speed, -120));
    QCOMPARE(window()->baudRate(), 2304000u);
}

void TestMainWindow::ctrlDigit_notConnected_asksOncePerPress()
{
    startController();
    // deep in the window: the box passes the key on to the status bar, which passes it on to
    // the window
    auto *box = child<QCheckBox>("logCheck");
    // No applet carries the digit 8, yet the box appears: without a connection the digit is not
    // looked up first. Once connected, the same key does nothing, as the next test shows.
    QTest::keyClick(box, Qt::Key_8, Qt::ControlModifier);
    QCOMPARE(infoTexts(*m_prompter), QStringList({"Connect board before window open."}));
    QCOMPARE(m_prompter->asked.last().title, QString());
    // a second press is served again
    QTest::keyClick(box, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(infoTexts(*m_prompter).size(), 2);

    // a letter with Ctrl, or a digit alone, is not a shortcut
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_1);
    QCOMPARE(infoTexts(*m_prompter).size(), 2);

    // a press while the box is open opens no second box on top of it
    PressingPrompter pressing;
    pressing.target = box;
    // The key opens a box, and from inside it the prompter sends Ctrl+2 to the same widget. A
    // window that served the inner press would leave two entries in asked instead of one.
    QTest::keyClick(box, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(infoTexts(pressing).size(), 1);
}

void TestMainWindow::ctrlDigit_connected_bringsTheAppletToTheFront()
{
    startController();
    window()->show();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    // Connecting may ask something by itself, so the number is taken afterwards. At the end it
    // must be the same, which shows that no key press here opened a box.
    const int asked = int(m_prompter->asked.size());
    auto *box = child<QCheckBox>("logCheck");
    QTest::keyClick(box, Qt::Key_2, Qt::ControlModifier);
    ShellTestApplet *k846 = testApplet(QStringLiteral("SpiK846"));
    QVERIFY(k846->container()->isVisible());
    QCOMPARE(window()->activeSubWindowWidget(), k846);

    // further modifiers do not matter as long as the key is a digit
    QTest::keyClick(box, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
    // Shift is held as well, yet the front changes from SpiK846 to SpiK847. A comparison with Ctrl
    // as the sole modifier would have missed this press.
    QCOMPARE(window()->activeSubWindowWidget(), testApplet(QStringLiteral("SpiK847")));
    // a digit no applet carries does nothing
    QTest::keyClick(box, Qt::Key_8, Qt::ControlModifier);
    QCOMPARE(window()->activeSubWindowWidget(), testApplet(QStringLiteral("SpiK847")));
    QCOMPARE(int(m_prompter->asked.size()), asked);
}

void TestMainWindow::ctrlPress_onAPanel_dragsItsPathWhicheverWindowIsInFront_data()
{
    // The press on a panel of an inactive main window comes before the window system activates
    // it, so the panel's sub-window is not yet the active one.
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("active");
    // another program takes the activation from the whole program: no sub-window is active
    QTest::newRow("another program") << QString() << "program";
    // another window of the program (a help window) leaves the other panel's sub-window active
    QTest::newRow("another window, another panel in front") << "SpiK846"
                                                            << "window";
    QTest::newRow("its own panel in front") << "SpiK847"
                                            << "main";
}

void TestMainWindow::ctrlPress_onAPanel_dragsItsPathWhicheverWindowIsInFront()
{
    QFETCH(QString, front);
    QFETCH(QString, active);
    startController();
    window()->show();
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    ShellTestApplet *k847 = testApplet(QStringLiteral("SpiK847"));
    k847->showWindow();
    testApplet(QStringLiteral("SpiK846"))->showWindow();
    if (!front.isEmpty())
        window()->mdiArea()->setActiveSubWindow(
                qobject_cast<QMdiSubWindow *>(testApplet(front)->container()));
    QWidget helpWindow;
    if (active == QLatin1String("program")) {
        // No other program takes part in the test, so the event that would announce its activation
        // is sent by hand.
        QEvent away(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &away);
        QApplication::setActiveWindow(nullptr);
    } else if (active == QLatin1String("window")) {
        helpWindow.show();
        QApplication::setActiveWindow(&helpWindow);
        QVERIFY(QTest::qWaitForWindowActive(&helpWindow));
    }
    // The change of activation may arrive through the event loop, so the starting position is
    // waited for. A press before that would test a different case from the one the row names.
    QTRY_COMPARE(window()->activeSubWindowWidget(),
                 front.isEmpty() ? nullptr : testApplet(front));
    QStringList paths;
    // Takes the place of the real drag, which would run its own event loop until a drop. The path
    // is read from the mime data and nothing is moved.
    CustomControls::setDragRunner([&paths](QDrag *drag) {
        paths << QString::fromLatin1(drag->mimeData()->data(QStringLiteral("ControlPath")));
    });
    // The runner holds a reference to the local list of paths, so it must be gone before the list
    // is. The guard sees to that on an early return from a failed check too.
    const auto noRunner = qScopeGuard([] { CustomControls::setDragRunner(nullptr); });

    QTest::mousePress(k847->pulseBox, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseRelease(k847->pulseBox, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));

    // Exactly one path, and it names the panel that was pressed. In the second row SpiK846 is in
    // front, and the path still has to begin with SpiK847.
    QCOMPARE(paths, QStringList {QStringLiteral("SpiK847.NXTPulse")});
}

void TestMainWindow::f1_nothingFocused_opensTheHelpOfThePanelInFront()
{
    QVERIFY(startConnectedInFront());
    auto *box = child<QCheckBox>("logCheck");
    QTest::keyClick(box, Qt::Key_2, Qt::ControlModifier);
    ShellTestApplet *k846 = testApplet(QStringLiteral("SpiK846"));
    QCOMPARE(window()->activeSubWindowWidget(), k846);

    // a control of the main window's own keeps F1 to itself
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Sent to the native window and not to a widget, so that Qt finds the receiver by focus, as it
    // does for a real key. That is the one way to test the case without any focused widget further
    // down.
    QTest::keyClick(window()->windowHandle(), Qt::Key_F1);
    QVERIFY(!k846->helpWidget());

    // as an edit leaves it that got the focus without a click
    box->clearFocus();
    QVERIFY(!QApplication::focusWidget());
    QTest::keyClick(window()->windowHandle(), Qt::Key_F1);
    QVERIFY(k846->helpWidget());
    QVERIFY(k846->helpWidget()->isVisible());
    ShellTestApplet *k847 = testApplet(QStringLiteral("SpiK847"));
    QVERIFY(!k847->helpWidget());

    // the empty middle area, which keeps the keyboard once the last window there closed, and
    // then a panel shown without taking it (as a workspace load shows them)
    k846->helpWidget()->hide();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    k846->takeKeyboard();
    QCOMPARE(QApplication::focusWidget(), k846->pulseBox);
    k846->hideWindow();
    QCOMPARE(QApplication::focusWidget(), window()->mdiArea());
    k847->showWindow();
    // Makes the panel the active one and then gives the focus back to the middle area. F1 thus has
    // to find the panel by its being in front, not by the focus.
    window()->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(k847->container()));
    window()->mdiArea()->setFocus();
    QTest::keyClick(window()->windowHandle(), Qt::Key_F1);
    QVERIFY(k847->helpWidget());
}

void TestMainWindow::panelOpenedByShortcutOrMenu_takesTheKeyboard()
{
    QVERIFY(startConnectedInFront());
    auto *box = child<QCheckBox>("logCheck");
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());

    // from the menu
    ShellTestApplet *k847 = testApplet(QStringLiteral("SpiK847"));
    // Hidden first, so the menu entry really has to show it. The focus was put on the check box
    // before, so finding it in the panel is the work of the menu entry.
    k847->hideWindow();
    k847->action()->trigger();
    QVERIFY(k847->container()->isVisible());
    QCOMPARE(QApplication::focusWidget(), k847->pulseBox);
    QCOMPARE(window()->activeSubWindowWidget(), k847);

    // by its shortcut, from a control of the main window's own: F1 then reaches the panel at once
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_2, Qt::ControlModifier);
    ShellTestApplet *k846 = testApplet(QStringLiteral("SpiK846"));
    QCOMPARE(QApplication::focusWidget(), k846->pulseBox);
    // The key goes to whichever widget has the focus, with no click or activation in between.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QVERIFY(k846->helpWidget());
}

void TestMainWindow::workspaceMenu_listsFilesAndLoadsByFullPath()
{
    // Each file holds a different value, so the value found after a load tells which file was
    // read. The names are written out of order and in mixed case to test the sorting.
    writeFile(m_dir->filePath(QStringLiteral("b.brixel")), "SpiK847\n{\nNXTFreqVal:2\n}\n");
    writeFile(m_dir->filePath(QStringLiteral("A.brixel")), "SpiK847\n{\nNXTFreqVal:1\n}\n");
    // the file a menu text rebuilt into a path would load instead
    writeFile(m_dir->filePath(QStringLiteral("rig.brixel.old.brixel")),
              "SpiK847\n{\nNXTFreqVal:3\n}\n");
    // Removing every ".brixel" from "rig.brixel.old.brixel" gives "rig.old", the name of this
    // file. A menu that works by such names would load 4 where 3 is expected.
    writeFile(m_dir->filePath(QStringLiteral("rig.old.brixel")), "SpiK847\n{\nNXTFreqVal:4\n}\n");
    writeFile(m_dir->filePath(QStringLiteral("UPPER.BRIXEL")), "SpiK847\n{\nNXTFreqVal:5\n}\n");
    writeFile(m_dir->filePath(QStringLiteral("notes.txt")), "SpiK847\n{\nNXTFreqVal:6\n}\n");
    const QString more = m_dir->filePath(QStringLiteral("more"));
    QVERIFY(QDir().mkpath(more));
    writeFile(more + QStringLiteral("/c&d.brixel"), "SpiK847\n{\nNXTFreqVal:7\n}\n");
    MainApp::addPath(more);
    // A search path that does not exist must add no entries and must not keep the others from
    // being listed.
    MainApp::addPath(m_dir->filePath(QStringLiteral("gone")));
    startController();

    QMenu *config = child<QMenu>("configMenu");
    QList<QAction *> files = config->actions().mid(3);
    // Within a folder the order ignores case, so "A", "b" and "UPPER" stand where a reader looks
    // for them; the added folder follows. One "&" in a menu text would mark a mnemonic, so it is
    // doubled, and notes.txt is left out.
    QCOMPARE(actionTexts(files),
             QStringList({"A", "b", "rig.brixel.old", "rig.old", "UPPER", "c&&d"}));
    QCOMPARE(files.at(5)->toolTip(), more);
    QCOMPARE(files.at(5)->statusTip(),
             QStringLiteral("Configuration file c&d.brixel located %1").arg(more));

    // Each pair is an index in the list above and the value in that file: index 2 is
    // rig.brixel.old with 3, index 5 is the file from the other folder with 7. Neighbouring values
    // differ, so a load that did nothing would show.
    const QList<QPair<int, double>> loads {{2, 3.0}, {4, 5.0}, {5, 7.0}, {3, 4.0}};
    for (const auto &[index, value] : loads) {
        files.at(index)->trigger();
        QCOMPARE(testApplet(QStringLiteral("SpiK847"))->freq.value(), value);
    }

    // a new file shows after a rebuild; the old entries are not doubled
    writeFile(m_dir->filePath(QStringLiteral("new.brixel")), "SpiK847\n{\nNXTFreqVal:8\n}\n");
    window()->updateWorkspaceMenu();
    // The entries are fetched anew, because the rebuild may have replaced the actions held in the
    // old list. Seven names in all, each once, show that the former ones were removed.
    files = config->actions().mid(3);
    QCOMPARE(actionTexts(files),
             QStringList({"A", "b", "new", "rig.brixel.old", "rig.old", "UPPER", "c&&d"}));
}

void TestMainWindow::titleAndAbout_showProjectQtAndBuild()
{
    startController();
    // Fixes the form of the title: a month of three letters, a day of one or two digits after a
    // single space, the year, a comma and the time. The exact date and time are compared at the
    // end of the test.
    const QRegularExpression title(QStringLiteral(
            "^Quorvex SPI Stepper Driver EVK <<< Marovik >> [A-Z][a-z]{2} \\d{1,2} \\d{4},"
            "\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(title.match(window()->windowTitle()).hasMatch(), qPrintable(window()->windowTitle()));

    child<QAction>("aboutAction")->trigger();
    QCOMPARE(m_prompter->asked.size(), 1);
    const ScriptedPrompter::Asked about = m_prompter->asked.first();
    QCOMPARE(about.kind, QString("information"));
    QCOMPARE(about.title, QString("About"));
    const QString year = MainWindow::buildDate().right(4);
    QVERIFY2(about.text.startsWith(QStringLiteral("<h1> Project: Marovik </h1><p> Based on Qt %1 "
                                                  "</p><p> Build on: %2 %3 </p>")
                                           .arg(QLatin1String(QT_VERSION_STR),
                                                MainWindow::buildDate(), MainWindow::buildTime())),
             qPrintable(about.text));
    QVERIFY(about.text.contains(QStringLiteral("Copyright &copy; %1").arg(year)));
    // Two of the six paragraphs belong to the beginning compared above, so four more follow it.
    QCOMPARE(about.text.count(QLatin1String("<p>")), 6);
    QVERIFY(window()->windowTitle().contains(MainWindow::buildDate() + QLatin1Char(',') +
                                             MainWindow::buildTime()));
}

void TestMainWindow::serviceMenu_reachesUpdaterAndFirmwareWindow()
{
    startController();
    // no updater at the default place: the user is asked for one, and told when none starts
    m_prompter->answerText(QString());
    child<QAction>("updateSoftwareAction")->trigger();
    QCOMPARE(m_prompter->asked.size(), 2);
    QCOMPARE(m_prompter->asked.at(0).kind, QString("text"));
    QCOMPARE(m_prompter->asked.at(1).kind, QString("warning"));

    QAction *firmware = child<QAction>("updateFirmwareAction");
    QVERIFY(!firmware->isEnabled());
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    QVERIFY(firmware->isEnabled());
    firmware->trigger();
    QVERIFY(mainApp->bootloader());
    QVERIFY(mainApp->bootloader()->isVisible());
    // a window of its own, all of it on the screen's work area
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Uses the frame geometry, so the title bar and borders have to fit on the work area too, not
    // just the contents.
    QVERIFY(area.contains(mainApp->bootloader()->frameGeometry()));
}

void TestMainWindow::saveConfig_andWatchedFolder_rebuildTheMenu()
{
    startController();
    QMenu *config = child<QMenu>("configMenu");
    QCOMPARE(config->actions().size(), 3);
    // Both answers are laid ready first: the choice of applets and the file name are asked for
    // inside trigger(), which returns when the file is written.
    m_prompter->answerChoice({QStringLiteral("SpiK847")});
    m_prompter->answerFile(m_dir->filePath(QStringLiteral("saved.brixel")));
    child<QAction>("saveConfigAction")->trigger();
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("saved.brixel"))));
    // Checked without waiting, so the save itself has to rebuild the menu. The copied file further
    // down is noticed through the event loop and is therefore waited for.
    QCOMPARE(actionTexts(config->actions().mid(3)), QStringList({"saved"}));

    // a file that appears in a watched folder shows without being saved from here
    writeFile(m_dir->filePath(QStringLiteral("copied.brixel")), "SpiK847\n{\nNXTFreqVal:2\n}\n");
    QTRY_COMPARE_WITH_TIMEOUT(actionTexts(config->actions().mid(3)),
                              QStringList({"copied", "saved"}), 20000);
}

void TestMainWindow::saveConfig_nameWithoutExtension_getsItAndIsListed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("entry");
    // Each row gives the name typed, the file expected on disk and the menu entry. The extension
    // is added unless it is there already in any case, and the entry drops just that one:
    // "bench.txt" becomes "bench.txt.brixel" and is listed as "bench.txt".
    QTest::newRow("no extension") << "bench" << "bench.brixel" << "bench";
    QTest::newRow("another extension") << "bench.txt" << "bench.txt.brixel" << "bench.txt";
    QTest::newRow("the extension in capitals") << "Bench.BRIXEL" << "Bench.BRIXEL" << "Bench";
}

void TestMainWindow::saveConfig_nameWithoutExtension_getsItAndIsListed()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, entry);
    startController();
    QMenu *config = child<QMenu>("configMenu");
    m_prompter->answerChoice({QStringLiteral("SpiK847")});
    m_prompter->answerFile(m_dir->filePath(typed));
    child<QAction>("saveConfigAction")->trigger();
    // The filter finds all files whose name contains the typed text. For "bench.txt" it would find
    // a file written under the bare name as well, so a single result shows that just the completed
    // name was used.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).filter(typed, Qt::CaseInsensitive),
             QStringList {written});
    QCOMPARE(actionTexts(config->actions().mid(3)), QStringList {entry});
    // and the entry loads it
    testApplet(QStringLiteral("SpiK847"))->freq.setValue(7);
    config->actions().at(3)->trigger();
    QCOMPARE(testApplet(QStringLiteral("SpiK847"))->freq.value(), 1000.0);
}

void TestMainWindow::restoreLast_bringsBackTheWindowsOfTheLastDisconnect()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    testApplet(QStringLiteral("SpiK846"))->showWindow();
    // the disconnect keeps the windows in the state file and hides them
    child<QPushButton>("connectButton")->click();
    // The main window is never shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the panel itself was hidden.
    QVERIFY(!testApplet(QStringLiteral("SpiK846"))->container()->isVisibleTo(window()));
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    child<QPushButton>("restoreLastButton")->click();
    QVERIFY(testApplet(QStringLiteral("SpiK846"))->container()->isVisibleTo(window()));
    // SpiK847 was not open at the disconnect and must stay closed, so restoring is not the same as
    // showing every panel.
    QVERIFY(!testApplet(QStringLiteral("SpiK847"))->container()->isVisibleTo(window()));
}

void TestMainWindow::restartPipe_listensAgain()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    LocalServer *server = LocalServer::instance();
    QVERIFY(server->isListening());
    window()->slot_restartPipe();
    QVERIFY(server->isListening());
    // and answers on the same socket
    QLocalSocket client;
    client.connectToServer(server->pipeName());
    QVERIFY(client.waitForConnected(10000));
    // A request is one line: the command, a tab, the control's path and a newline.
    client.write("get\tSpiK847.NXTFreqVal\n");
    // the server reads the line on this very thread: it must be on its way first
    QVERIFY(client.waitForBytesWritten(10000));
    // The server lives on this thread and needs the event loop to answer. Blocking in
    // waitForReadyRead() would keep it from ever doing so, whereas this macro runs the loop
    // between its checks.
    QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() > 0, 20000);
    QCOMPARE(client.readAll(), QByteArray("f1000"));
}

void TestMainWindow::watermark_scalesWithTheViewport_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QPoint>("baseline");
    // The rows agree with whole-number division: 1000 / 12 gives 83, 1000 / 4 gives 250, and 600 /
    // 2 + 83 / 2 gives 300 + 41 = 341. The odd height of the second row tests the rounding: 301 /
    // 2 + 41 / 2 gives 150 + 20 = 170.
    QTest::newRow("1000 x 600") << QSize(1000, 600) << 83 << QPoint(250, 341);
    QTest::newRow("500 x 301") << QSize(500, 301) << 41 << QPoint(125, 170);
    // too narrow for a pixel size: the default font size
    QTest::newRow("10 x 100") << QSize(10, 100) << 0 << QPoint(2, 50);
}

void TestMainWindow::watermark_scalesWithTheViewport()
{
    QFETCH(QSize, viewport);
    QFETCH(int, pixelSize);
    QFETCH(QPoint, baseline);
    const MdiArea::Watermark mark = MdiArea::watermark(viewport);
    QCOMPARE(mark.pixelSize, pixelSize);
    QCOMPARE(mark.baseline, baseline);

    // painted in grey: more pixels of that grey than in a plain area of the same size
    if (pixelSize < 20)
        return;
    const auto greyPixels = [viewport](QMdiArea *area) {
        area->resize(viewport + QSize(2, 2));
        QImage image(area->size(), QImage::Format_ARGB32);
        area->render(&image);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(167, 167, 167) ? 1 : 0;
        return count;
    };
    MdiArea area;
    QMdiArea plain;
    // The plain area shows how much of this grey is there without a watermark, so the result does
    // not depend on the style's background. The 50 pixels on top keep a few stray ones from
    // passing as text.
    QVERIFY(greyPixels(&area) > greyPixels(&plain) + 50);
}

void TestMainWindow::placeWindow_staysOnThePrimaryScreen_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("low") << 100;
    // 0 and -1 are not heights but marks. The test replaces them with three quarters and twice the
    // height of the work area, so the rows hold on any screen.
    QTest::newRow("taller than half the screen") << 0;
    QTest::newRow("taller than the screen") << -1;
}

void TestMainWindow::placeWindow_staysOnThePrimaryScreen()
{
    QFETCH(int, height);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (height == 0)
        height = area.height() * 3 / 4;
    else if (height < 0)
        height = area.height() * 2;
    // A window of its own, without a controller started, and it hides the window() helper inside
    // this function. placeWindow() must therefore work on a window that has no applets and was
    // never shown.
    MainWindow window;
    window.resize(window.width(), height);
    window.placeWindow();
    const QRect placed = window.geometry();
    QVERIFY2(placed.top() >= area.top() && placed.bottom() <= area.bottom(),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())));
    QVERIFY(placed.left() >= area.left());
    // room left for the window manager's frame, which it has not drawn yet
    QVERIFY(placed.height() + 36 <= area.height());
    QVERIFY(placed.right() + 8 <= area.right());
    if (height == 100) {
        // half up the screen, its lower edge on the middle
        QCOMPARE(placed.top(), area.top() + (area.height() - 1) / 2 - 100);
        // The wish is 200 pixels from the left, less if the window would reach too far right. On
        // an area 1000 wide from 0, a window of 900 leaves 1000 - 900 - 8 = 92, so it goes to 92.
        // The inner qMax keeps the result from falling left of the area.
        QCOMPARE(placed.left(), qMin(area.left() + 200,
                                     qMax(area.left(), area.right() + 1 - placed.width() - 8)));
    }
}

int main(int argc, char *argv[])
{
    // Written out instead of using Qt Test's ready-made main, so that the tests run under the
    // program's own application class.
    Application app(argc, argv);
    // Set before a window is built, so that font sizes and the layouts that depend on them do not
    // vary with the screen's resolution.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    // The result is the number of failed tests, so the process ends with 0 when all have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
