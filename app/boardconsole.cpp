/*
 * Builds the main window in code and passes what the user does on to the global controller, which
 * may be null, so the handlers test it first. News comes back the other way: setConnected,
 * setPorts, slot_stream and slot_log change what is shown, and the window holds no connection
 * state of its own. Applets join through addApplet, which gives each a place in the window and an
 * entry in a menu. Closing the window, also by the Exit entry, cancels a script, disconnects the
 * board and then quits, in that order.
 */
#include "boardconsole.h"

#include "applet.h"
#include "controlboard.h"
#include "htmllistbox.h"
#include "logs.h"
#include "logtype.h"
#include "mainapp.h"
#include "myswitch.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The state numbers are what the callers pass to setCurrentState: 0 gray, 1 green, 2 red.
// Read-only keeps a click from changing the state.
CustomControls::MySwitch *makeLed(QWidget *parent, const QString &tip)
{
    auto *led = new CustomControls::MySwitch(parent);
    led->addState(QStringLiteral("gray"), QStringLiteral(":/leds/img_led_gray"), 0);
    led->addState(QStringLiteral("green"), QStringLiteral(":/leds/img_led_green"), 1);
    led->addState(QStringLiteral("red"), QStringLiteral(":/leds/img_led_red"), 2);
    led->setCurrentState(0);
    led->setReadOnly(true);
    led->setFixedSize(20, 20);
    led->setToolTip(tip);
    return led;
}

// An activity LED lights for a moment on each burst of traffic.
void flash(CustomControls::MySwitch *led)
{
    led->setCurrentState(1);
    // The LED is the timer's context object, so a pending call is dropped if the LED is destroyed
    // first. Each burst has its own timer and the first to run out darkens the LED: with bursts at
    // 0 and 40 ms it goes gray at 60 ms.
    QTimer::singleShot(60, led, [led] { led->setCurrentState(0); });
}

} // namespace

BoardConsole::BoardConsole(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Marovik"));

    // The MainApp constants are used as indexes into an array of three, and addApplet indexes it
    // with its menu number, so both must keep to 0, 1 and 2.
    m_menus[MainApp::ServiceMenu] = menuBar()->addMenu(QStringLiteral("&Service"));
    m_menus[MainApp::ApplicationMenu] = menuBar()->addMenu(QStringLiteral("&Application"));
    m_menus[MainApp::ProjectMenu] = menuBar()->addMenu(QStringLiteral("&Project"));
    QMenu *project = m_menus[MainApp::ProjectMenu];
    project->addAction(QStringLiteral("&Save config"), this, [] {
        if (mainApp)
            mainApp->saveWorkspace();
    });
    project->addAction(QStringLiteral("&Load config"), this, [] {
        if (mainApp)
            mainApp->loadWorkspace(QString());
    });
    project->addAction(QStringLiteral("Restore last"), this, [] {
        if (mainApp)
            mainApp->restoreState();
    });
    project->addSeparator();
    // Exit goes through close(), so closeEvent does its clean-up here too.
    project->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    // Entries that addApplet puts into this menu later come below this separator, after Exit.
    project->addSeparator();

    auto *bar = addToolBar(QStringLiteral("Board"));
    // QMainWindow's saveState and restoreState identify toolbars and docks by object name; a
    // changed name no longer matches a layout saved before.
    bar->setObjectName(QStringLiteral("boardToolBar"));
    bar->setMovable(false);
    m_ports = new QComboBox(bar);
    m_ports->setEditable(true); // a device path (a board emulator's pseudo-terminal) can be typed
    m_ports->setMinimumWidth(200);
    m_speed = new QComboBox(bar);
    // Each rate is stored twice, as the text shown and as the item's data, which baudRate() reads
    // back as a number.
    for (int rate : {115200, 230400, 460800, 921600})
        m_speed->addItem(QString::number(rate), rate);
    m_connect = new QPushButton(QStringLiteral("Connect"), bar);
    auto *rescan = new QPushButton(QStringLiteral("Refresh ports"), bar);
    bar->addWidget(new QLabel(QStringLiteral(" Port: "), bar));
    bar->addWidget(m_ports);
    bar->addWidget(m_speed);
    bar->addWidget(m_connect);
    bar->addWidget(rescan);

    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);

    auto *console = new QWidget(this);
    auto *layout = new QVBoxLayout(console);
    layout->setContentsMargins(2, 2, 2, 2);
    m_log = new CustomControls::HtmlListBox(console);
    layout->addWidget(m_log, 1);
    m_command = new QLineEdit(console);
    m_command->setPlaceholderText(QStringLiteral("Board command, e.g. get NAME (Return sends)"));
    m_command->setEnabled(false);
    layout->addWidget(m_command);
    auto *dock = new QDockWidget(QStringLiteral("Console"), this);
    dock->setObjectName(QStringLiteral("consoleDock"));
    dock->setWidget(console);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    m_console = dock;

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::RichText);
    m_errors = new QLabel(QStringLiteral("Errors: 0"), this);
    m_logOn = new QCheckBox(QStringLiteral("Log"), this);
    // Ticked before toggled is connected further down, so setting the initial state does not open
    // the log applet.
    m_logOn->setChecked(true);
    m_linkLed = makeLed(this, QStringLiteral("Connection"));
    m_rxLed = makeLed(this, QStringLiteral("Receive"));
    m_txLed = makeLed(this, QStringLiteral("Transmit"));
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_errors);
    statusBar()->addPermanentWidget(m_logOn);
    statusBar()->addPermanentWidget(m_linkLed);
    statusBar()->addPermanentWidget(m_rxLed);
    statusBar()->addPermanentWidget(m_txLed);

    connect(m_connect, &QPushButton::clicked, this, &BoardConsole::slot_connectClicked);
    connect(rescan, &QPushButton::clicked, this, &BoardConsole::slot_rescan);
    connect(m_command, &QLineEdit::returnPressed, this, &BoardConsole::slot_sendCommand);
    // the "Log" box shows and hides the log applet
    connect(m_logOn, &QCheckBox::toggled, this, [](bool on) {
        if (!logsApplet)
            return;
        if (on)
            logsApplet->showWindow();
        else
            logsApplet->hideWindow();
    });
    // Gives the controls their disconnected look in one place. It touches the menus, the link LED,
    // the boxes and the command line, so it must come after all of them are created.
    setConnected(0);
}

BoardConsole::~BoardConsole() = default;

void BoardConsole::placeWindow()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(qMin(1100, area.width()), qMin(760, area.height()));
    // rect() has the new size by now, so the two centres fall together. In an area of 1920 by 1040
    // at 0,0 the window is 1100 by 760, the centres are 959,519 and 549,379, and it moves to
    // 410,140.
    move(area.center() - rect().center());
}

void BoardConsole::addApplet(int menu, Applet *applet, bool mdi)
{
    if (!applet)
        return;
    // createWindow gets 0 for a sub-window and 1 for a dock. A window of another kind fails the
    // cast and is not placed, but the applet still gets its menu entry below.
    if (mdi) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(applet->createWindow(0, this)))
            m_mdi->addSubWindow(sub);
    } else if (auto *dock = qobject_cast<QDockWidget *>(applet->createWindow(1, this))) {
        addDockWidget(Qt::RightDockWidgetArea, dock);
    }
    // A menu number outside 0 to 2 leaves the applet without an entry and keeps the index inside
    // the array.
    if (menu >= 0 && menu < 3 && applet->action())
        m_menus[menu]->addAction(applet->action());
}

void BoardConsole::setPorts(const QStringList &ports)
{
    m_ports->clear();
    m_ports->addItems(ports);
    const int mockup = ports.indexOf(QStringLiteral("mockup"));
    // Only a list of exactly two entries with the mockup among them counts as having no board; a
    // list of three keeps the selection that filling the box gave it.
    if (ports.size() == 2 && mockup >= 0)
        m_ports->setCurrentIndex(mockup); // no board: the simulation is the useful choice
}

QString BoardConsole::currentPort() const
{
    // Reads the edit field and not the selected item, so a typed device path counts as well as a
    // listed port.
    return m_ports->currentText();
}

int BoardConsole::baudRate() const
{
    return m_speed->currentData().toInt();
}

void BoardConsole::setConnected(int state)
{
    const bool connected = state != 0;
    // Any nonzero state counts as connected. This also replaces a red left by slot_stream.
    m_linkLed->setCurrentState(connected ? 1 : 0);
    m_connect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    // Port and speed can be changed only while disconnected; the command line and the Application
    // menu are the reverse.
    m_ports->setEnabled(!connected);
    m_speed->setEnabled(!connected);
    m_command->setEnabled(connected);
    m_menus[MainApp::ApplicationMenu]->setEnabled(connected);
}

void BoardConsole::setStatusText(const QString &text)
{
    m_status->setText(text);
}

QString BoardConsole::statusText() const
{
    return m_status->text();
}

void BoardConsole::updateWorkspaceMenu() { }

bool BoardConsole::isLogOn() const
{
    return m_logOn->isChecked();
}

QWidget *BoardConsole::activeSubWindowWidget() const
{
    QMdiSubWindow *sub = m_mdi->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

void BoardConsole::addStatusWidget(QWidget *widget)
{
    // The status bar becomes the widget's parent and so deletes it with itself.
    statusBar()->addPermanentWidget(widget);
}

void BoardConsole::addErrors(int count)
{
    m_errorCount += count;
    m_errors->setText(QStringLiteral("Errors: %1").arg(m_errorCount));
}

void BoardConsole::setConsoleVisible(bool visible)
{
    m_console->setVisible(visible);
    m_errors->setVisible(visible); // the log applet counts errors itself
}

void BoardConsole::slot_ActivityTx_LED()
{
    flash(m_txLed);
}

void BoardConsole::slot_ActivityRx_LED()
{
    flash(m_rxLed);
}

void BoardConsole::slot_stream(bool on)
{
    // The colour after a stream is asked of the controller, not remembered, so a board that was
    // disconnected during the stream leaves the LED gray, not green.
    m_linkLed->setCurrentState(on ? 2 : (mainApp && mainApp->isConnected() ? 1 : 0));
}

void BoardConsole::slot_log(int type, const QString &text)
{
    // Errors and failures are listed even with Log unticked. A warning is not, although it is
    // shown in the same red.
    const bool error = type == LogType::Error || type == LogType::Failure;
    if (!error && !isLogOn())
        return;
    // Error, Warning and Info texts are plain and escaped here. A Failure text is inserted as
    // HTML, so its sender must escape whatever should be shown literally.
    if (type == LogType::Error || type == LogType::Warning)
        m_log->appendRow(QStringLiteral("<font color=red>%1</font>").arg(text.toHtmlEscaped()));
    else if (type == LogType::Info)
        m_log->appendRow(text.toHtmlEscaped());
    else if (type == LogType::Failure)
        m_log->appendRow(QStringLiteral("<font color=red>%1</font>").arg(text));
    else
        m_log->appendRow(text); // the link's traffic lines are HTML already
    // the list lays its rows out only when asked, not on resizes
    m_log->doItemsLayout();
    // This has to follow the layout: before it, the scroll range does not yet take in the new row.
    m_log->scrollToBottom();
}

void BoardConsole::closeEvent(QCloseEvent *event)
{
    // closing the main window ends the program; other top-level windows do not. A script
    // transaction waits in an event loop of its own: end it, or the program could not quit.
    if (mainApp) {
        mainApp->cancelScript();
        // disconnect while the windows still show, so the state file keeps what was on screen
        mainApp->disconnectBoard();
    }
    event->accept();
    QCoreApplication::quit();
}

void BoardConsole::slot_connectClicked()
{
    if (!mainApp)
        return;
    if (mainApp->isConnected()) {
        mainApp->disconnectBoard();
        return;
    }
    const QString port = currentPort();
    // An empty port does nothing and reports nothing. The port's text can go into the message as
    // it is, because slot_log escapes errors.
    if (!port.isEmpty() && !mainApp->connectBoard(port))
        slot_log(LogType::Error, QStringLiteral("Could not connect to %1").arg(port));
}

void BoardConsole::slot_sendCommand()
{
    const QString text = m_command->text();
    // When there is no controller or no board, the typed command stays in the field; it is cleared
    // only after it has been handed to the board.
    if (text.isEmpty() || !mainApp || !mainApp->board())
        return;
    mainApp->board()->transfer(text.toUtf8());
    m_command->clear();
}

void BoardConsole::slot_rescan()
{
    if (mainApp)
        mainApp->initConnection();
}
