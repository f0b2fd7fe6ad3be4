#include "mainapp.h"

#include "applet.h"
#include "appletshell.h"
#include "applog.h"
#include "beeper.h"
#include "boardhost.h"
#include "bootloader.h"
#include "characteristic.h"
#include "controlboard.h"
#include "controlhost.h"
#include "dialogprogressbar.h"
#include "filewriter.h"
#include "keepawake.h"
#include "logs.h"
#include "logtype.h"
#include "mainwindow.h"
#include "messageboxprompter.h"
#include "peerapplets.h"
#include "profilemotion.h"
#include "scriptrunner.h"
#include "settings.h"
#include "spik841.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"
#include "spiraw.h"
#include "waitcursor.h"
#include "waitinputgate.h"
#include "windowplacement.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

MainApp *mainApp = nullptr;
Applet *applets[AppletCapacity] = {};
int appletCount = 0;
Logs *logsApplet = nullptr;
Applet *settingsApplet = nullptr;

namespace {

// The longest the input that came during a command is taken for, when more keeps coming.
constexpr int UserStopsMs = 50;

const QString logsName = QStringLiteral("Logs");
const QString settingsName = QStringLiteral("Settings");

// The Ctrl shortcuts handed out in table order to the applets that live in MDI sub-windows.
struct Shortcut
{
    int key;
    const char *label;
};
const Shortcut shortcutTable[] = {
        {Qt::Key_1, "(Ctrl+1)"}, {Qt::Key_2, "(Ctrl+2)"}, {Qt::Key_3, "(Ctrl+3)"},
        {Qt::Key_4, "(Ctrl+4)"}, {Qt::Key_5, "(Ctrl+5)"}, {Qt::Key_6, "(Ctrl+6)"},
        {Qt::Key_7, "(Ctrl+7)"}, {Qt::Key_8, "(Ctrl+8)"}, {Qt::Key_9, "(Ctrl+9)"},
        {Qt::Key_0, "(Ctrl+0)"}, {Qt::Key_Q, "(Ctrl+Q)"}, {Qt::Key_W, "(Ctrl+W)"},
        {Qt::Key_E, "(Ctrl+E)"}, {Qt::Key_R, "(Ctrl+R)"}, {Qt::Key_T, "(Ctrl+T)"},
        {Qt::Key_Y, "(Ctrl+Y)"}, {Qt::Key_U, "(Ctrl+U)"}, {Qt::Key_I, "(Ctrl+I)"},
        {Qt::Key_O, "(Ctrl+O)"}, {Qt::Key_P, "(Ctrl+P)"},
};
constexpr int shortcutCount = int(sizeof(shortcutTable) / sizeof(shortcutTable[0]));

QString redSpan(const QString &text)
{
    return QStringLiteral("<span style=\"background-color:#FF0000;\">%1</span>").arg(text);
}

} // namespace

// What the lower layers need of the shell, answered by the controller and its window.
class ShellHost : public BoardHost, public AppletShell
{
public:
    explicit ShellHost(MainApp *app) : m_app(app) { }

    QVariant option(const QString &key) override { return m_app->option(key); }
    void setOption(const QString &key, const QVariant &value) override
    {
        m_app->setOption(key, value);
    }
    void showBootloader() override { m_app->showBootloader(); }
    bool runScript(const QString &script, const QByteArray &command, QByteArray *output) override
    {
        return m_app->runScript(script, command, output);
    }
    bool canRunScripts(QString *why) override { return ScriptRunner::checkInterpreter(why); }
    void cancelScript() override { m_app->cancelScript(); }
    void addErrors(int count) override { m_app->addErrors(count); }

    void addLog(int type, const QString &text) override { m_app->slot_log(type, text); }
    bool isLogOn() override { return m_app->isLogOn(); }
    QMainWindow *mainWindow() override { return m_app->mainWindow(); }
    QMdiArea *mdiArea() override
    {
        return m_app->mainWindow() ? m_app->mainWindow()->mdiArea() : nullptr;
    }
    void addStatusWidget(QWidget *widget) override
    {
        if (m_app->mainWindow())
            m_app->mainWindow()->addStatusWidget(widget);
    }
    QStringList paths() override { return MainApp::paths(); }
    ControlBoard *board() override { return m_app->board(); }
    void addPath(const QString &dir) override { MainApp::addPath(dir); }
    void takeUserStops() override { m_app->takeUserStops(); }

private:
    MainApp *m_app;
};

MainApp *MainApp::instance()
{
    static MainApp *controller = new MainApp;
    return controller;
}

MainApp::MainApp()
    : QObject(nullptr), m_inputGate(new WaitInputGate(this)),
      m_host(std::make_unique<ShellHost>(this)), m_stateWriter(std::make_unique<FileWriter>())
{
    appletCount = 0;
    // What the user did during a wait is done once the board is free, not inside the next
    // command's wait, where a click that sends a command would be refused.
    m_inputGate->setHeldBack([this] { return m_board && m_board->isBusy(); });
    // The state file is written on a thread of its own; a disk full or a folder that takes no
    // file must show where the user looks, not only in the day's log file.
    m_stateWriter->setFailureHandler([this](const QString &path, const QString &reason) {
        QMetaObject::invokeMethod(
                this,
                [this, path, reason] {
                    emit signal_log(LogType::Error,
                                    tr("%1 not saved: %2")
                                            .arg(QDir::toNativeSeparators(path), reason)
                                            .toHtmlEscaped());
                },
                Qt::QueuedConnection);
    });
}

MainApp::~MainApp()
{
    shutdown();
    delete m_mainWindow;
}

QList<MainApp::AppletSlot> MainApp::standardAppletSlots()
{
    // Every applet of the program, in the order in which they are created, initialised and
    // resumed when the board connects.
    QList<AppletSlot> table;
    table.append({logsName, ProjectMenu, true, true, [] { return new Logs(nullptr); },
                  [](Applet *applet) { logsApplet = static_cast<Logs *>(applet); }});
    // the settings list is read when its window opens, not by Applet::initialize at start
    table.append({settingsName, ProjectMenu, false, false, [] { return new Settings; }, {}});
    // The KDM20847 panel comes before the KDM20846 one: its board set-up on connect serves both.
    table.append({QStringLiteral("SpiK847"), ApplicationMenu, false, true,
                  [] { return new SpiK847; },
                  [](Applet *applet) { spiK847Applet = static_cast<SpiK847 *>(applet); }});
    table.append({QStringLiteral("SpiK846"), ApplicationMenu, false, true,
                  [] { return new SpiK846; },
                  [](Applet *applet) { spiK846Applet = static_cast<SpiK846 *>(applet); }});
    table.append({QStringLiteral("SpiK844"), ApplicationMenu, false, true,
                  [] { return new SpiK844; },
                  [](Applet *applet) { spiK844Applet = static_cast<SpiK844 *>(applet); }});
    table.append({QStringLiteral("SpiK841"), ApplicationMenu, false, true,
                  [] { return new SpiK841; },
                  [](Applet *applet) { spiK841Applet = static_cast<SpiK841 *>(applet); }});
    table.append(
            {QStringLiteral("ProfileMotion"), ApplicationMenu, false, true,
             [] { return new ProfileMotion; },
             [](Applet *applet) { profileMotionApplet = static_cast<ProfileMotion *>(applet); }});
    table.append(
            {QStringLiteral("Characteristic"), ApplicationMenu, false, true,
             [] { return new Characteristic; },
             [](Applet *applet) { characteristicApplet = static_cast<Characteristic *>(applet); }});
    table.append({QStringLiteral("SpiRaw"), ApplicationMenu, false, true, [] { return new SpiRaw; },
                  [](Applet *applet) { spiRawApplet = static_cast<SpiRaw *>(applet); }});
    return table;
}

QList<MainApp::AppletSlot> MainApp::appletSlots() const
{
    return m_slotsReplaced ? m_slots : standardAppletSlots();
}

void MainApp::setAppletSlots(const QList<AppletSlot> &table)
{
    m_slots = table;
    m_slotsReplaced = !table.isEmpty();
}

void MainApp::useMessageBoxes()
{
    static MessageBoxPrompter prompter;
    Prompter::install(&prompter);
}

void MainApp::installSeams()
{
    BoardHost::install(m_host.get());
    AppletShell::install(m_host.get());
    // the panels look each other up twice a second (the error pin's poll): in the table, not
    // among all the program's widgets
    PeerApplets::install(
            [](const QString &name) { return MainApp::findApplet(name, MainApp::ByName); });
    CustomControls::setActiveSubWindowProvider([this]() -> QWidget * {
        return m_mainWindow ? m_mainWindow->activeSubWindowWidget() : nullptr;
    });
    CustomControls::setHoldingAppletProvider([](QWidget *widget) -> QWidget * {
        for (QWidget *w = widget; w; w = w->parentWidget()) {
            if (auto *applet = qobject_cast<Applet *>(w))
                return applet;
        }
        return nullptr;
    });
}

void MainApp::removeSeams()
{
    BoardHost::install(nullptr);
    AppletShell::install(nullptr);
    PeerApplets::install({});
    CustomControls::setActiveSubWindowProvider({});
    CustomControls::setHoldingAppletProvider({});
}

void MainApp::splashProgress(int value)
{
    // the dialog lets pending events run, so it repaints during the long initialisation
    if (m_splash)
        m_splash->setProgress(value, 100);
}

void MainApp::splashText(const QString &text)
{
    if (m_splash)
        m_splash->setText(text);
}

bool MainApp::appendApplet(Applet *applet)
{
    // the table never grows past its room
    if (appletCount >= AppletCapacity) {
        qCWarning(lcApp) << "Applet table is full, applet not added";
        delete applet;
        return false;
    }
    applets[appletCount++] = applet;
    return true;
}

bool MainApp::init()
{
    m_shutDown = false;
    m_started = false;
    tearDown();
    installSeams();

    delete m_splash;
    // the maker's logo from the working directory; without it the window shows no picture
    m_splash = new DialogProgressBar(nullptr, QPixmap(QStringLiteral("Quorvex_Logo.png")));
    m_splash->setWindowTitle(QStringLiteral("Marovik"));
    m_splash->show();
    splashProgress(0);
    splashText(QStringLiteral("Initializing ..."));
    splashProgress(10);

    if (!startPipeServer()) {
        tearDown();
        delete m_splash;
        m_splash = nullptr;
        removeSeams();
        m_shutDown = true;
        return false;
    }

    delete m_mainWindow;
    m_mainWindow = new MainWindow;
    m_mainWindow->placeWindow();

    // a session opens few of the panels: each builds its form when first shown
    Applet::setFormsBuiltOnFirstShow(true);
    bool ok = true;
    try {
        const QList<AppletSlot> table = appletSlots();
        for (int i = 0; i < table.size(); ++i) {
            const AppletSlot &slot = table.at(i);
            if (i > 0 && table.at(i - 1).name == settingsName)
                qCDebug(lcApp) << "Register specific";
            Applet *applet = slot.create ? slot.create() : nullptr;
            if (applet && applet->objectName().isEmpty())
                applet->setObjectName(slot.name);
            if (!appendApplet(applet))
                applet = nullptr;
            // placed at once, before the progress dialog lets events run: a panel polished where
            // it was built would be polished all over again on the move into its window
            if (applet && m_mainWindow && slot.menu >= ServiceMenu && slot.menu <= ProjectMenu)
                m_mainWindow->placeApplet(applet, !slot.dock);
            if (slot.publish)
                slot.publish(applet);
            if (slot.name == settingsName)
                settingsApplet = applet;
            // the log applet's pipe connection is made by the pipe server's place above
        }

        // the log applet is initialised first, so the others' lines have somewhere to go
        for (int i = 0; i < appletCount; ++i)
            if (applets[i] && applets[i]->objectName() == logsName)
                applets[i]->initialize();
        splashProgress(20);

        int progress = 20;
        int shortcut = 0;
        for (int i = 0; i < appletCount; ++i) {
            Applet *applet = applets[i];
            const bool skipped = !applet || applet->objectName() == logsName ||
                    applet->objectName() == settingsName ||
                    (i < table.size() && !table.at(i).initialize);
            if (!skipped) {
                splashText(applet->objectName());
                qCDebug(lcApp) << QStringLiteral("init %1 %2").arg(i).arg(applet->objectName());
                const bool initialised = applet->initialize();
                if (applet->windowMode() == Applet::MdiWindow && shortcut < shortcutCount) {
                    applet->setShortcutKey(shortcutTable[shortcut].key);
                    applet->setTitle(applet->title() +
                                     QLatin1String(shortcutTable[shortcut].label));
                    ++shortcut;
                }
                if (initialised) {
                    qCDebug(lcApp) << "Ok";
                } else {
                    qCDebug(lcApp) << "Error";
                    ok = false;
                    break;
                }
            }
            progress += i;
            splashProgress(progress);
        }

        connect(this, &MainApp::signal_log, this, &MainApp::slot_log, Qt::UniqueConnection);
        qCDebug(lcApp) << "Using Controller QuorvexMcu ";

        m_board = new ControlBoard;
        if (logsApplet)
            logsApplet->setBoard(m_board);
        connect(m_board, &ControlBoard::signal_log, this, &MainApp::slot_log);
        connect(m_board, &ControlBoard::signal_tx, m_mainWindow, &MainWindow::slot_ActivityTx_LED);
        connect(m_board, &ControlBoard::signal_rx, m_mainWindow, &MainWindow::slot_ActivityRx_LED);
        connect(m_board, &ControlBoard::signal_stream, m_mainWindow, &MainWindow::slot_stream);
        connect(m_board, &ControlBoard::signal_disconnected, this, &MainApp::slot_disconnected);
        connect(m_board, &ControlBoard::signal_connected, this, &MainApp::slot_connected);
        connectPipeToBoard();
        connect(m_board, &ControlBoard::signal_free, m_inputGate, &WaitInputGate::resume);

        m_watcher = new QFileSystemWatcher;
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                &MainApp::slot_DirectoryChanged);
    } catch (...) {
        qCDebug(lcApp) << "Error initialize applets";
        ok = false;
    }

    if (!ok) {
        // nothing of a failed start may stay behind, least of all the link's thread and the pipe
        stopPipeServer();
        tearDown();
        delete m_splash;
        m_splash = nullptr;
        delete m_mainWindow;
        m_mainWindow = nullptr;
        removeSeams();
        m_shutDown = true;
    }
    return ok;
}

void MainApp::start()
{
    qCDebug(lcApp) << "MainApp Starting...";
    removeSaveLeftovers();
    setDefaultOptions();
    loadOptions();
    checkSettingsFile();

    splashText(QStringLiteral("Starting mainwindow"));
    int progress = 90;
    splashProgress(progress);
    const QList<AppletSlot> table = appletSlots();
    for (int i = 0; i < appletCount; ++i) {
        progress += i;
        splashProgress(progress);
        Applet *applet = applets[i];
        if (!applet || !m_mainWindow)
            continue;
        const bool dock = i < table.size() && table.at(i).dock;
        const int menu = i < table.size() ? table.at(i).menu : ApplicationMenu;
        m_mainWindow->addApplet(menu, applet, !dock);
    }
    splashText(QStringLiteral("Initializing channel connection..."));
    qCDebug(lcApp) << "Add applets to MainWindow...\n";

    initConnection();

    if (m_splash) {
        m_splash->hide();
        delete m_splash;
        m_splash = nullptr;
    }
    if (m_mainWindow) {
        m_mainWindow->show();
        if (logsApplet && m_mainWindow->isLogOn())
            logsApplet->showWindow();
    }

    if (m_watcher) {
        for (const QString &dir : paths())
            if (QDir(dir).exists())
                m_watcher->addPath(dir);
    }
    autoloadWorkspaces();
    m_started = true;
    // from the event loop, which is what a close needs to end the program
    if (std::exchange(m_endRequested, false))
        QTimer::singleShot(0, this, &MainApp::requestEnd);
}

void MainApp::requestEnd()
{
    if (m_shutDown)
        return;
    if (!m_started || !m_mainWindow) {
        m_endRequested = true;
        return;
    }
    // as the window's own close button does; a box that is open goes with it
    m_mainWindow->close();
    // A window that will not close yet (the firmware window during a flash) keeps a close from
    // ending the event loop; asked from outside, the program ends all the same.
    QCoreApplication::exit(0);
}

void MainApp::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_started = false;
    m_endRequested = false;
    stopPipeServer();
    disconnectBoard();
    saveOptions();
    tearDown();
    keepAwake(false);
    Beeper::stopAll();
    removeSeams();
    // the state file the last Disconnect saved is on the disk before the program ends
    m_stateWriter->waitForDone();
}

void MainApp::tearDown()
{
    const QList<AppletSlot> table = appletSlots();
    for (int i = 0; i < appletCount; ++i) {
        Applet *applet = applets[i];
        applets[i] = nullptr;
        if (i < table.size() && table.at(i).publish)
            table.at(i).publish(nullptr);
        delete applet;
    }
    appletCount = 0;
    logsApplet = nullptr;
    settingsApplet = nullptr;
    // the firmware window works on the link and goes with it
    delete m_bootloader;
    // the link's destructor ends its worker thread and closes the port
    delete m_board;
    m_board = nullptr;
    delete m_watcher;
    m_watcher = nullptr;
}

bool MainApp::isConnected() const
{
    return m_board && m_board->isConnected();
}

bool MainApp::isLogOn() const
{
    return m_mainWindow && m_mainWindow->isLogOn();
}

bool MainApp::connectBoard(const QString &port)
{
    if (!m_board)
        return false;
    WaitCursor wait;
    const bool connected = m_board->connectBoard(port, true);
    // the link connects at 115200 baud and only then moves to the chosen speed, so the applets'
    // resume traffic runs at 115200
    m_board->setBaudRate(m_mainWindow ? m_mainWindow->baudRate() : ControlBoard::DefaultBaudRate);
    // The applets' resume lets events in while it waits for the board (or a script): a Disconnect
    // among them has ended this connection already.
    return connected && m_board->isConnected() && !m_board->isDisconnecting();
}

void MainApp::disconnectBoard()
{
    if (!m_board)
        return;
    // Asked again while the generator's stop waits for its answer: the disconnection under way
    // goes on once it has come, or at once when a script keeps it waiting.
    if (m_disconnecting) {
        m_board->beginLettingGo();
        return;
    }
    const QScopedValueRollback<bool> disconnecting(m_disconnecting, true);
    WaitCursor wait;
    // saved when the disconnection was asked for, while the windows still show
    if (m_board->isConnected() && !m_board->isLettingGo())
        saveState();
    if (characteristicApplet && !characteristicApplet->endSweepBeforeLettingGo()) {
        // asked for from an event of a command's wait: let go once the board is free again
        m_board->awaitTurn(this, [this] {
            if (m_board && m_board->isLettingGo())
                disconnectBoard();
        });
        return;
    }
    suspendApplets();
    m_board->disconnectBoard(ControlBoard::DisconnectByUser);
}

void MainApp::slot_connected()
{
    QString text;
    if (m_board->linkMode() == ControlBoard::LinkMockup) {
        text = redSpan(QStringLiteral("!!! SIMULATION !!!"));
    } else {
        text = QStringLiteral("FW %1: v%2 from %3")
                       .arg(m_board->firmwareType())
                       .arg(m_board->firmwareVersion(), 10, 16, QLatin1Char(' '))
                       .arg(m_board->firmwareBuildDate());
        if (!m_board->isFirmwareCompatible())
            text = redSpan(text);
    }
    if (m_mainWindow) {
        m_mainWindow->setStatusText(text);
        m_mainWindow->setConnected(true);
    }
    ++m_linkChanges;
    resumeApplets();
}

void MainApp::slot_disconnected()
{
    ++m_linkChanges;
    if (m_mainWindow)
        m_mainWindow->setStatusText(QString());
    // the layout before the windows hide, for Restore last
    saveStateOfLostBoard();
    suspendApplets();
    if (m_mainWindow)
        m_mainWindow->setConnected(false);
}

void MainApp::resumeApplets()
{
    for (int i = 0; i < appletCount; ++i) {
        Applet *applet = applets[i];
        if (!applet)
            continue;
        qCDebug(lcApp) << QStringLiteral("Resume:%1").arg(applet->objectName());
        const quint64 changes = m_linkChanges;
        applet->activate();
        // A resume that talks to the board lets events in while it waits: a disconnection among
        // them suspended the applets while this one was not active yet, so it is suspended now
        // and those after it stay so (a connection made meanwhile has resumed them itself).
        if (m_linkChanges != changes) {
            if (!isConnected())
                suspendApplets();
            return;
        }
    }
}

void MainApp::suspendApplets()
{
    for (int i = 0; i < appletCount; ++i) {
        Applet *applet = applets[i];
        if (!applet || applet->objectName() == logsName || !applet->isActive())
            continue;
        qCDebug(lcApp) << QStringLiteral("Suspend:%1").arg(applet->objectName());
        applet->deactivate();
        applet->hideWindow();
    }
}

void MainApp::saveStateOfLostBoard()
{
    // a window that suspendApplets would hide
    for (int i = 0; i < appletCount; ++i) {
        const Applet *applet = applets[i];
        if (applet && applet->objectName() != logsName && applet->isActive() &&
            applet->isWindowVisible()) {
            saveState();
            return;
        }
    }
}

void MainApp::hideAllApplets()
{
    for (int i = 0; i < appletCount; ++i)
        if (applets[i])
            applets[i]->hideWindow();
}

bool MainApp::initConnection()
{
    qCDebug(lcApp) << "Initialize Connection...";
    qCDebug(lcApp) << "Controller";
    if (!m_board)
        return true;
    QStringList candidates;
    m_board->listPorts(candidates);
    QStringList found;
    m_board->scanPorts(candidates, found);
    if (m_mainWindow)
        m_mainWindow->setPorts(found);
    return true;
}

void MainApp::powerSuspend()
{
    disconnectBoard();
    stopPipeServer();
}

void MainApp::powerResume()
{
    resumePipeServer();
}

void MainApp::showBootloader()
{
    // one top-level window for the whole run, shown again on every call
    if (!m_bootloader)
        m_bootloader = new Bootloader(m_board);
    CustomControls::placeOnWorkArea(m_bootloader);
    m_bootloader->show();
    m_bootloader->raise();
}

Bootloader *MainApp::bootloader() const
{
    return m_bootloader;
}

void MainApp::keepAwake(bool on)
{
    KeepAwake::instance()->setActive(on);
}

bool MainApp::runScript(const QString &script, const QByteArray &command, QByteArray *output)
{
    if (!m_scriptRunner) {
        m_scriptRunner = new ScriptRunner(this);
        connect(m_scriptRunner, &ScriptRunner::signal_log, this, &MainApp::slot_log);
        m_scriptRunner->setInputGate(m_inputGate);
    }
    // A script that hangs can still be disconnected, or the program closed: by the main window of
    // this start, which init() makes anew.
    if (m_mainWindow)
        m_inputGate->setTaken(m_mainWindow->connectButton(), m_mainWindow);
    return m_scriptRunner->run(script, command, output);
}

void MainApp::takeUserStops()
{
    // inside a script's wait the gate is shut already, and the wait takes them itself
    if (!m_started || !m_mainWindow || m_inputGate->isShut())
        return;
    m_inputGate->setTaken(m_mainWindow->connectButton(), m_mainWindow);
    m_takingUserStops = true;
    m_inputGate->shut();
    // What came meanwhile, the window system's input among it, until nothing more is there; the
    // timers wait for the event loop, as they do inside a command's wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers,
                                    UserStopsMs);
    m_inputGate->open();
    m_takingUserStops = false;
}

void MainApp::cancelScript()
{
    if (m_scriptRunner)
        m_scriptRunner->cancel();
}

void MainApp::addErrors(int count)
{
    if (logsApplet)
        logsApplet->addErrors(count);
}

void MainApp::slot_log(int type, const QString &text)
{
    if (logsApplet)
        logsApplet->slot_addLog(type, text);
    else
        qCInfo(lcApp).noquote() << QStringLiteral("log[%1]: %2").arg(type).arg(text);
}

void MainApp::slot_DirectoryChanged()
{
    if (m_mainWindow)
        m_mainWindow->updateWorkspaceMenu();
}
