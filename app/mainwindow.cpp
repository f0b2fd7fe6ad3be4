#include "mainwindow.h"

#include "applet.h"
#include "controlboard.h"
#include "keyboardhandover.h"
#include "localserver.h"
#include "logs.h"
#include "mainapp.h"
#include "mdiarea.h"
#include "myswitch.h"
#include "picturefile.h"
#include "prompter.h"
#include "waitcursor.h"
#include "wheelguard.h"
#include "windowplacement.h"
#include "workspacefile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int LedTimerMs = 100;
constexpr int NeverSleepMs = 200000;
constexpr int LedOff = 0;
constexpr int LedOn = 1;
constexpr int LedStream = 2;
// how far right of the work area's left edge the window opens
constexpr int PlaceLeft = 200;
// the size the window opens with before a state file restores the user's own: room for the
// widest panel beside the log dock, where the screen has it
constexpr int DefaultWidth = 1400;
constexpr int DefaultHeight = 900;
// Room for the window manager's frame before it is known: a title bar and thin borders, as most
// window managers draw them. The frame it then draws is fitted in as soon as it is there.
constexpr QMargins TypicalFrame(4, 32, 4, 4);
// How long after the window shows a frame from the window manager is waited for; a session
// without one never sends it.
constexpr int FrameWaitMs = 5000;

CustomControls::MySwitch *makeLed(const QString &name, bool namedStates)
{
    auto *led = new CustomControls::MySwitch;
    led->setObjectName(name);
    const char *images[] = {":/leds/img_led_gray", ":/leds/img_led_green", ":/leds/img_led_red"};
    for (int value = 0; value < 3; ++value)
        led->addState(namedStates ? QString::number(value + 1) : QString(),
                      QString::fromLatin1(images[value]), value);
    led->setCurrentState(LedOff);
    led->setReadOnly(true);
    led->setFixedSize(20, 20);
    led->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return led;
}

void dimLed(CustomControls::MySwitch *led)
{
    if (led->currentState() != LedOff)
        led->setCurrentState(LedOff);
}

// A workspace file's menu text: its name without the extension, '&' shown as it stands.
QString workspaceActionText(const QString &fileName)
{
    QString base = fileName;
    if (base.endsWith(WorkspaceFile::Suffix, Qt::CaseInsensitive))
        base.chop(WorkspaceFile::Suffix.size());
    return base.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// An applet's menu entry: its title, and the key that brings it to the front in the shortcut
// column (only shown: the key itself is served by the window's filter).
QString appletActionText(Applet *applet)
{
    QString title = applet->title();
    if (applet->shortcutKey() == 0)
        return title;
    const QString keys = QKeySequence(int(Qt::CTRL) | applet->shortcutKey())
                                 .toString(QKeySequence::PortableText);
    const QString label = QStringLiteral("(%1)").arg(keys);
    if (title.endsWith(label))
        title.chop(label.size());
    return title.trimmed() + QLatin1Char('\t') + keys;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    m_neverSleepTimer = new QTimer(this);
    setWindowTitle(titleText());

    m_mdi = new MdiArea;
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_ledTimer = new QTimer(this);
    m_ledTimer->setObjectName(QStringLiteral("ledTimer"));
    m_ledTimer->setInterval(LedTimerMs);
    setCentralWidget(m_mdi);

    statusBar();
    m_serviceMenu = menuBar()->addMenu(QStringLiteral("&Service"));
    m_serviceMenu->setObjectName(QStringLiteral("serviceMenu"));
    m_applicationMenu = menuBar()->addMenu(QStringLiteral("&Application"));
    m_applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_projectMenu = menuBar()->addMenu(QStringLiteral("&Project"));
    m_projectMenu->setObjectName(QStringLiteral("projectMenu"));
    m_configMenu = menuBar()->addMenu(QStringLiteral("&Config"));
    m_configMenu->setObjectName(QStringLiteral("configMenu"));
    m_applicationMenu->setEnabled(false);

    QAction *saveConfig =
            m_configMenu->addAction(CustomControls::pictureIcon(QStringLiteral(":/buttons/export")),
                                    QStringLiteral("&Save config"));
    saveConfig->setObjectName(QStringLiteral("saveConfigAction"));
    QAction *loadConfig =
            m_configMenu->addAction(CustomControls::pictureIcon(QStringLiteral(":/buttons/import")),
                                    QStringLiteral("&Load config"));
    loadConfig->setObjectName(QStringLiteral("loadConfigAction"));
    m_configMenu->addSeparator();

    QAction *about = m_serviceMenu->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("aboutAction"));
    m_updateSoftware = m_serviceMenu->addAction(QStringLiteral("Update Software"));
    m_updateSoftware->setObjectName(QStringLiteral("updateSoftwareAction"));
    m_updateFirmware = m_serviceMenu->addAction(QStringLiteral("Update Firmware"));
    m_updateFirmware->setObjectName(QStringLiteral("updateFirmwareAction"));
    m_neverSleep = m_serviceMenu->addAction(
            CustomControls::pictureIcon(QStringLiteral(":/buttons/monitor")),
            QStringLiteral("Never sleep"));
    m_neverSleep->setObjectName(QStringLiteral("neverSleepAction"));
    m_neverSleep->setCheckable(true);
    m_neverSleep->setChecked(false);

    m_contextMenu = new QMenu;

    connect(saveConfig, &QAction::triggered, this, &MainWindow::slot_SaveConfig);
    connect(loadConfig, &QAction::triggered, this, &MainWindow::slot_LoadConfig);
    connect(about, &QAction::triggered, this, &MainWindow::slot_AboutApp);
    connect(m_updateSoftware, &QAction::triggered, this, &MainWindow::slot_UpdateBrixelSoftware);
    connect(m_updateFirmware, &QAction::triggered, this, &MainWindow::slot_UpdateFirmware);
    connect(m_neverSleep, &QAction::toggled, this, &MainWindow::slot_pbDontSleep);
    connect(m_ledTimer, &QTimer::timeout, this, &MainWindow::slot_supress_led);
    connect(m_neverSleepTimer, &QTimer::timeout, this, &MainWindow::slot_timeout);
    updateWorkspaceMenu();

    buildStatusBar();
    QSize initial(DefaultWidth, DefaultHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        initial = initial.boundedTo(screen->availableGeometry().size());
    resize(initial);
    qApp->installEventFilter(this);
    // filters run latest first: a key left on a closed window is moved before the shortcuts
    // above see it
    m_keyboard = new KeyboardHandover(m_mdi);
}

MainWindow::~MainWindow()
{
    // the windows that go with this one hand the keyboard to no one
    delete m_keyboard;
    if (qApp)
        qApp->removeEventFilter(this);
    // the log dock is hidden as the window's widgets go, and the "Log" box that follows it must
    // not call back into a window that is no longer one
    disconnect(m_logOn, nullptr, this, nullptr);
    delete m_contextMenu;
}

void MainWindow::buildStatusBar()
{
    m_ports = new QComboBox;
    m_ports->setObjectName(QStringLiteral("portCombo"));
    m_ports->setFixedSize(150, 20);
    // a port the probe does not find (a board emulator's pseudo-terminal) can be typed in
    m_ports->setEditable(true);
    m_ports->setInsertPolicy(QComboBox::NoInsert);
    m_ports->setToolTip(QStringLiteral("Port of the board, or a device path typed in"));

    m_speed = new QComboBox;
    m_speed->setObjectName(QStringLiteral("baudCombo"));
    m_speed->setFixedSize(100, 20);
    m_speed->addItem(QStringLiteral("Normal"), 115200u);
    m_speed->addItem(QStringLiteral("Turbo"), 2304000u);
    m_speed->setCurrentIndex(0);
    // a turn of the wheel on its way past must not choose another port or speed
    CustomControls::guardWheel(m_ports);
    CustomControls::guardWheel(m_speed);

    m_connect = new QPushButton(QStringLiteral("Connect"));
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setCheckable(true);
    m_connect->setFixedSize(100, 20);

    m_connectionLed = makeLed(QStringLiteral("connectionLed"), true);
    m_rxLed = makeLed(QStringLiteral("rxLed"), true);
    m_txLed = makeLed(QStringLiteral("txLed"), false);

    m_rescan = new QPushButton(CustomControls::pictureIcon(QStringLiteral(":/buttons/refresh")),
                               QString());
    m_rescan->setObjectName(QStringLiteral("rescanButton"));
    m_rescan->setFixedSize(20, 20);
    m_rescan->setToolTip(QStringLiteral("Look for boards again"));

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setFixedWidth(250);
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_status->setWordWrap(true);

    m_logOn = new QCheckBox(QStringLiteral("Log"));
    m_logOn->setObjectName(QStringLiteral("logCheck"));
    m_logOn->setChecked(false);

    setConnected(false);

    QStatusBar *bar = statusBar();
    bar->addWidget(m_connect);
    bar->addWidget(m_ports);
    bar->addWidget(m_rescan);
    bar->addWidget(m_speed);
    bar->addWidget(m_status);
    m_connectionLabel = new QLabel(QStringLiteral("Connection"));
    m_connectionLabel->setObjectName(QStringLiteral("connectionLabel"));
    bar->addWidget(m_connectionLabel);
    bar->addWidget(m_connectionLed);
    auto *rx = new QLabel(QStringLiteral(" rx "));
    rx->setObjectName(QStringLiteral("rxLabel"));
    bar->addWidget(rx);
    bar->addWidget(m_rxLed);
    auto *tx = new QLabel(QStringLiteral(" tx "));
    tx->setObjectName(QStringLiteral("txLabel"));
    bar->addWidget(tx);
    bar->addWidget(m_txLed);
    bar->addWidget(m_logOn);
    m_restoreLast = new QPushButton(QStringLiteral("Restore last"));
    m_restoreLast->setObjectName(QStringLiteral("restoreLastButton"));
    bar->addWidget(m_restoreLast);

    connect(m_connect, &QPushButton::clicked, this, &MainWindow::slot_pbConnectBoard_click);
    connect(m_rescan, &QPushButton::clicked, this, &MainWindow::slot_Rescan);
    connect(m_speed, &QComboBox::currentIndexChanged, this,
            &MainWindow::slot_ChangeConenctionSpeed);
    connect(m_logOn, &QCheckBox::toggled, this, &MainWindow::slot_LogOn);
    connect(m_restoreLast, &QPushButton::clicked, this, &MainWindow::slot_RestorePreviousWorkspace);
}

void MainWindow::placeWindow()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QMargins frame = CustomControls::frameMargins(this);
    if (frame.isNull())
        frame = TypicalFrame;
    // a window larger than the work area would hang over its edges, its frame included
    resize(size().boundedTo(area.size().shrunkBy(frame).expandedTo(QSize(1, 1))));
    // the bottom edge at the middle of the work area, but never above its top; the position is
    // the frame's
    const int y = qMax(area.top(), area.top() + (area.height() - 1) / 2 - height());
    const int rightmost = area.right() + 1 - width() - frame.left() - frame.right();
    const int x = qBound(area.left(), area.left() + PlaceLeft, qMax(area.left(), rightmost));
    move(x, y);
    m_fitFrame = true;
}

void MainWindow::fitFrameIntoArea()
{
    if (!m_fitFrame || !isVisible() ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QMargins frame = CustomControls::frameMargins(this);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (frame.isNull() || !screen)
        return;
    m_fitFrame = false;
    const QRect fitted =
            CustomControls::fitIntoWorkArea(geometry(), frame, screen->availableGeometry());
    if (fitted != geometry())
        setGeometry(fitted);
}

bool MainWindow::event(QEvent *event)
{
    const bool done = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (m_fitFrame)
            QTimer::singleShot(FrameWaitMs, this, [this] { m_fitFrame = false; });
        fitFrameIntoArea();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // the window manager's framing moves the window: its frame is known from then on
        fitFrameIntoArea();
        break;
    default:
        break;
    }
    return done;
}

void MainWindow::addApplet(int menu, Applet *applet, bool mdi)
{
    if (!applet)
        return;
    QMenu *target = nullptr;
    switch (menu) {
    case MainApp::ServiceMenu:
        target = m_serviceMenu;
        break;
    case MainApp::ApplicationMenu:
        target = m_applicationMenu;
        break;
    case MainApp::ProjectMenu:
        target = m_projectMenu;
        break;
    default:
        return;
    }
    placeApplet(applet, mdi);
    if (QAction *action = applet->action()) {
        // the applet may have made its action before the controller gave it its shortcut
        if (applet->windowMode() == Applet::MdiWindow)
            action->setText(appletActionText(applet));
        target->addAction(action);
        // The "Log" box says whether the log dock is open, and lines other than errors are
        // listed only while it is ticked; so it follows the dock whatever opens or closes it
        // ("Restore last", the dock's own close button, its menu entry).
        if (applet == logsApplet)
            connect(action, &QAction::toggled, m_logOn, &QCheckBox::setChecked,
                    Qt::UniqueConnection);
    }
}

void MainWindow::placeApplet(Applet *applet, bool mdi)
{
    if (!applet)
        return;
    if (mdi) {
        auto *sub = qobject_cast<QMdiSubWindow *>(applet->createWindow(Applet::MdiWindow, this));
        if (sub && sub->mdiArea() != m_mdi)
            m_mdi->addSubWindow(sub);
    } else if (auto *dock = qobject_cast<QDockWidget *>(
                       applet->createWindow(Applet::DockWindow, this))) {
        if (dockWidgetArea(dock) == Qt::NoDockWidgetArea)
            addDockWidget(Qt::RightDockWidgetArea, dock);
    }
}

QWidget *MainWindow::connectButton() const
{
    return m_connect;
}

void MainWindow::setPorts(const QStringList &ports)
{
    m_ports->clear();
    m_ports->addItems(ports);
}

QString MainWindow::currentPort() const
{
    return m_ports->currentText().trimmed();
}

unsigned int MainWindow::baudRate() const
{
    return m_speed->currentData().toUInt();
}

void MainWindow::setConnected(bool connected)
{
    m_connect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    m_connect->setChecked(connected);
    m_applicationMenu->setEnabled(connected);
    m_ports->setEnabled(!connected);
    m_rescan->setEnabled(!connected);
    // while a stream runs its LED stays red; the stream's end shows the state as it is then
    if (m_streaming)
        m_streamSavedState = connected ? LedOn : LedOff;
    else
        m_connectionLed->setCurrentState(connected ? LedOn : LedOff);
    m_updateFirmware->setEnabled(connected);
}

void MainWindow::setStatusText(const QString &text)
{
    m_status->setText(text);
}

QString MainWindow::statusText() const
{
    return m_status->text();
}

void MainWindow::updateWorkspaceMenu()
{
    for (QAction *action : std::as_const(m_workspaceActions)) {
        m_configMenu->removeAction(action);
        delete action;
    }
    m_workspaceActions.clear();

    for (const QString &folder : MainApp::paths()) {
        const QDir dir(folder);
        const QStringList names = WorkspaceFile::fileNames(dir);
        for (const QString &name : names) {
            auto *action = new QAction(workspaceActionText(name), this);
            action->setToolTip(folder);
            action->setStatusTip(
                    QStringLiteral("Configuration file %1 located %2").arg(name, folder));
            // the file is loaded by its path as found, never by one rebuilt from the menu text
            action->setData(dir.filePath(name));
            m_workspaceActions.append(action);
            connect(action, &QAction::triggered, this, &MainWindow::slot_LoadConfigName);
            m_configMenu->addAction(action);
        }
    }
}

bool MainWindow::isLogOn() const
{
    return m_logOn->isChecked();
}

QWidget *MainWindow::activeSubWindowWidget() const
{
    // the area keeps the last active sub-window as active after it was hidden
    const QMdiSubWindow *sub = m_mdi->activeSubWindow();
    return sub && !sub->isHidden() ? sub->widget() : nullptr;
}

QMdiArea *MainWindow::mdiArea() const
{
    return m_mdi;
}

void MainWindow::addStatusWidget(QWidget *widget)
{
    if (widget)
        statusBar()->addWidget(widget, 0);
}

QString MainWindow::titleText()
{
    return QStringLiteral("Quorvex SPI Stepper Driver EVK <<< %1 >> %2,%3")
            .arg(MdiArea::watermarkText(), buildDate(), buildTime());
}

QString MainWindow::aboutText()
{
    const QString year = buildDate().section(QLatin1Char(' '), -1);
    return QStringLiteral("<h1> Project: %1 </h1><p> Based on Qt %2 </p><p> Build on: %3 </p>")
                   .arg(MdiArea::watermarkText(), QStringLiteral(QT_VERSION_STR),
                        buildDate() + QLatin1Char(' ') + buildTime()) +
            QStringLiteral("<p> Copyright &copy; %1 Quorvex. All rights reserved. </p>").arg(year) +
            QStringLiteral("<p> This program is licensed to users of the Quorvex stepper driver "
                           "evaluation kit; the full terms are at "
                           "<a href=\"https://quorvex.example/evk/licence\">"
                           "quorvex.example/evk/licence</a>. </p>") +
            QStringLiteral("<p> The source code can be obtained from "
                           "<a href=\"https://quorvex.example/evk/source\">"
                           "quorvex.example/evk/source</a>. </p>") +
            QStringLiteral("<p> The program is provided as is, without warranty of any kind, "
                           "express or implied. </p>");
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || key->key() < Qt::Key_0 ||
        key->key() > Qt::Key_9)
        return false;
    // A key the focus widget leaves alone goes on to its parent, the next and the next, and
    // the filter sees it at each of them: serve it at the first only.
    auto *widget = static_cast<QWidget *>(watched);
    if (event == m_servedEvent && key->timestamp() == m_servedTimestamp && m_servedReceiver &&
        widget->isAncestorOf(m_servedReceiver)) {
        m_servedReceiver = widget;
        return false;
    }
    // a press while the box of an earlier one is still open would stack a second box on it
    if (m_servingShortcut)
        return false;
    m_servedEvent = event;
    m_servedTimestamp = key->timestamp();
    m_servedReceiver = widget;
    m_servingShortcut = true;
    serveShortcut(key->key());
    m_servingShortcut = false;
    return false;
}

void MainWindow::serveShortcut(int key)
{
    if (!mainApp || !mainApp->isConnected()) {
        Prompter::instance()->information(QString(),
                                          QStringLiteral("Connect board before window open."));
        return;
    }
    Applet *applet = MainApp::findApplet(key, MainApp::ByShortcut);
    if (!applet)
        return;
    auto *sub = qobject_cast<QMdiSubWindow *>(applet->container());
    // a window open already gets the keyboard back where the user left it
    const bool open = sub && sub->isVisible();
    applet->showWindow();
    if (sub)
        m_mdi->setActiveSubWindow(sub);
    if (open)
        m_keyboard->giveBack(sub);
    else
        applet->takeKeyboard();
}

void MainWindow::slot_pbConnectBoard_click()
{
    if (!mainApp)
        return;
    if (m_connect->isChecked()) {
        setConnected(mainApp->connectBoard(currentPort()));
    } else {
        mainApp->disconnectBoard();
        setConnected(false);
    }
}

void MainWindow::slot_Rescan()
{
    WaitCursor wait;
    m_ports->clear();
    if (mainApp)
        mainApp->initConnection();
}

void MainWindow::slot_ChangeConenctionSpeed()
{
    if (mainApp && mainApp->board())
        mainApp->board()->setBaudRate(int(baudRate()));
}

void MainWindow::slot_LogOn(bool on)
{
    if (!logsApplet)
        return;
    if (on)
        logsApplet->showWindow();
    else
        logsApplet->hideWindow();
}

void MainWindow::slot_RestorePreviousWorkspace()
{
    if (mainApp)
        mainApp->restoreState();
}

void MainWindow::slot_SaveConfig()
{
    if (mainApp)
        mainApp->saveWorkspace();
    updateWorkspaceMenu();
}

void MainWindow::slot_LoadConfig()
{
    if (mainApp)
        mainApp->loadWorkspace(QString());
}

void MainWindow::slot_LoadConfigName()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action && mainApp)
        mainApp->loadWorkspace(action->data().toString());
}

void MainWindow::slot_AboutApp()
{
    Prompter::instance()->information(QStringLiteral("About"), aboutText());
}

void MainWindow::slot_UpdateBrixelSoftware()
{
    if (mainApp)
        mainApp->startUpdater();
}

void MainWindow::slot_UpdateFirmware()
{
    if (mainApp)
        mainApp->showBootloader();
}

void MainWindow::slot_pbDontSleep(bool on)
{
    if (on) {
        m_neverSleepTimer->start(NeverSleepMs);
        MainApp::keepAwake(true);
    } else {
        m_neverSleepTimer->stop();
        MainApp::keepAwake(false);
    }
}

void MainWindow::slot_timeout()
{
    MainApp::keepAwake(true);
}

void MainWindow::slot_supress_led()
{
    // each LED is looked at every other tick, so it goes dark within two ticks of its last light
    dimLed(m_ledTicks % 2 == 0 ? m_txLed : m_rxLed);
    ++m_ledTicks;
    // with both dark there is nothing to dim: an idle program is not woken ten times a second
    if (m_txLed->currentState() == LedOff && m_rxLed->currentState() == LedOff)
        m_ledTimer->stop();
}

void MainWindow::lightActivityLed(CustomControls::MySwitch *led)
{
    led->setCurrentState(LedOn);
    if (!m_ledTimer->isActive())
        m_ledTimer->start();
}

void MainWindow::slot_ActivityTx_LED()
{
    lightActivityLed(m_txLed);
}

void MainWindow::slot_ActivityRx_LED()
{
    lightActivityLed(m_rxLed);
}

void MainWindow::slot_stream(bool on)
{
    if (on) {
        // a second start would remember the stream's own look
        if (!m_streaming) {
            m_streamSavedText = m_connectionLabel->text();
            m_streamSavedState = m_connectionLed->currentState();
        }
        m_streaming = true;
        m_connectionLabel->setText(QStringLiteral("Stream..."));
        m_connectionLed->setCurrentState(LedStream);
    } else if (m_streaming) {
        m_streaming = false;
        m_connectionLabel->setText(m_streamSavedText);
        m_connectionLed->setCurrentState(m_streamSavedState);
    }
}

void MainWindow::slot_Connection_LED(bool on)
{
    m_connectionLed->setCurrentState(on ? LedOn : LedOff);
}

void MainWindow::slot_restartPipe()
{
    LocalServer::instance()->shutdown();
    LocalServer::instance()->listen();
}

void MainWindow::slot_LoadProjectData() { }

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (mainApp) {
        // a script transaction waits in an event loop of its own: end it, or the program could
        // not quit
        mainApp->cancelScript();
        // disconnect while the windows still show, so the state file keeps what was on screen
        mainApp->disconnectBoard();
    }
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // An edit that gets the focus without a click gives it up again, and then nothing has it;
    // the empty middle area keeps the keyboard after the last window there closed. The key comes
    // here, and F1 is meant for the panel in front.
    const QWidget *focus = QApplication::focusWidget();
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier &&
        (!focus || focus == m_mdi)) {
        if (auto *applet = qobject_cast<Applet *>(activeSubWindowWidget())) {
            applet->slot_showHelp();
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // the menu has no entries yet; an empty one would open as a bare frame
    if (!m_contextMenu->isEmpty())
        m_contextMenu->popup(event->globalPos());
    event->accept();
}
