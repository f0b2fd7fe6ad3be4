#include "boardconsole.h"

#include "controlboard.h"
#include "htmllistbox.h"
#include "logtype.h"
#include "myswitch.h"
#include "scriptrunner.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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
    QTimer::singleShot(60, led, [led] { led->setCurrentState(0); });
}

} // namespace

BoardConsole::BoardConsole(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Marovik"));
    BoardHost::install(this);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    m_ports = new QComboBox(central);
    m_ports->setMinimumWidth(200);
    m_connect = new QPushButton(QStringLiteral("Connect"), central);
    auto *rescan = new QPushButton(QStringLiteral("Refresh ports"), central);
    bar->addWidget(new QLabel(QStringLiteral("Port:"), central));
    bar->addWidget(m_ports);
    bar->addWidget(m_connect);
    bar->addWidget(rescan);
    bar->addStretch(1);
    layout->addLayout(bar);

    m_log = new CustomControls::HtmlListBox(central);
    layout->addWidget(m_log, 1);
    m_command = new QLineEdit(central);
    m_command->setPlaceholderText(QStringLiteral("Board command, e.g. get NAME (Return sends)"));
    m_command->setEnabled(false);
    layout->addWidget(m_command);
    setCentralWidget(central);

    m_firmware = new QLabel(QStringLiteral("Not connected"), this);
    m_errors = new QLabel(QStringLiteral("Errors: 0"), this);
    m_linkLed = makeLed(this, QStringLiteral("Connection"));
    m_rxLed = makeLed(this, QStringLiteral("Receive"));
    m_txLed = makeLed(this, QStringLiteral("Transmit"));
    statusBar()->addWidget(m_firmware, 1);
    statusBar()->addPermanentWidget(m_errors);
    statusBar()->addPermanentWidget(m_linkLed);
    statusBar()->addPermanentWidget(m_rxLed);
    statusBar()->addPermanentWidget(m_txLed);

    m_scriptRunner = new ScriptRunner(this);
    connect(m_scriptRunner, &ScriptRunner::signal_log, this, &BoardConsole::slot_log);

    m_board = new ControlBoard;
    connect(m_board, &ControlBoard::signal_log, this, &BoardConsole::slot_log);
    connect(m_board, &ControlBoard::signal_rx, this, [this] { flash(m_rxLed); });
    connect(m_board, &ControlBoard::signal_tx, this, [this] { flash(m_txLed); });
    connect(m_board, &ControlBoard::signal_connected, this, &BoardConsole::slot_connected);
    connect(m_board, &ControlBoard::signal_disconnected, this, &BoardConsole::slot_disconnected);

    connect(m_connect, &QPushButton::clicked, this, &BoardConsole::slot_connectClicked);
    connect(rescan, &QPushButton::clicked, this, &BoardConsole::refreshPorts);
    connect(m_command, &QLineEdit::returnPressed, this, &BoardConsole::slot_sendCommand);
    refreshPorts();
    resize(900, 600);
}

BoardConsole::~BoardConsole()
{
    if (m_board->isConnected())
        m_board->disconnectBoard(ControlBoard::DisconnectByUser);
    delete m_board;
    BoardHost::install(nullptr);
}

QVariant BoardConsole::option(const QString &)
{
    return QVariant();
}

void BoardConsole::showBootloader() { }

bool BoardConsole::runScript(const QString &script, const QByteArray &command, QByteArray *output)
{
    return m_scriptRunner->run(script, command, output);
}

void BoardConsole::cancelScript()
{
    m_scriptRunner->cancel();
}

void BoardConsole::closeEvent(QCloseEvent *event)
{
    // a script transaction waits in an event loop of its own; the window closing ends it, or the
    // program could not quit until the script did
    m_scriptRunner->cancel();
    QMainWindow::closeEvent(event);
}

void BoardConsole::addErrors(int count)
{
    m_errorCount += count;
    m_errors->setText(QStringLiteral("Errors: %1").arg(m_errorCount));
}

void BoardConsole::slot_log(int type, const QString &text)
{
    if (type == LogType::Error || type == LogType::Warning)
        m_log->appendRow(QStringLiteral("<font color=red>%1</font>").arg(text.toHtmlEscaped()));
    else if (type == LogType::Info)
        m_log->appendRow(text.toHtmlEscaped());
    else
        m_log->appendRow(text); // the link's traffic lines are HTML already
    // the list lays its rows out only when asked, not on resizes
    m_log->doItemsLayout();
    m_log->scrollToBottom();
}

void BoardConsole::slot_connectClicked()
{
    if (m_board->isConnected()) {
        m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        return;
    }
    const QString port = m_ports->currentText();
    if (!port.isEmpty() && !m_board->connectBoard(port, true))
        slot_log(LogType::Error, QStringLiteral("Could not connect to %1").arg(port));
}

void BoardConsole::slot_sendCommand()
{
    const QString text = m_command->text();
    if (text.isEmpty())
        return;
    m_board->transfer(text.toUtf8());
    m_command->clear();
}

void BoardConsole::slot_connected()
{
    QString text = QStringLiteral("%1 v%2 (%3)")
                           .arg(m_board->firmwareType())
                           .arg(m_board->firmwareVersion(), 0, 16)
                           .arg(m_board->firmwareBuildDate());
    const bool simulated = m_board->portName() == QLatin1String("mockup");
    if (simulated)
        text = QStringLiteral("Simulation: communication is simulated");
    m_firmware->setText(text);
    m_firmware->setStyleSheet(simulated || m_board->isFirmwareCompatible()
                                      ? QString()
                                      : QStringLiteral("background:red"));
    m_linkLed->setCurrentState(1);
    m_connect->setText(QStringLiteral("Disconnect"));
    m_ports->setEnabled(false);
    m_command->setEnabled(true);
}

void BoardConsole::slot_disconnected()
{
    m_firmware->setText(QStringLiteral("Not connected"));
    m_firmware->setStyleSheet(QString());
    m_linkLed->setCurrentState(0);
    m_connect->setText(QStringLiteral("Connect"));
    m_ports->setEnabled(true);
    m_command->setEnabled(false);
}

void BoardConsole::refreshPorts()
{
    if (m_board->isConnected())
        return;
    QStringList ports;
    m_board->listPorts(ports);
    m_ports->clear();
    m_ports->addItems(ports);
    const int mockup = ports.indexOf(QStringLiteral("mockup"));
    if (ports.size() == 2 && mockup >= 0)
        m_ports->setCurrentIndex(mockup); // no board: the simulation is the useful choice
}
