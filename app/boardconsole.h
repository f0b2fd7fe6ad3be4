#pragma once

#include "boardhost.h"

#include <QMainWindow>

class ControlBoard;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ScriptRunner;

namespace CustomControls {
class HtmlListBox;
class MySwitch;
} // namespace CustomControls

// The program's window while the applets are not there yet: pick a port (or the mock-up),
// connect, type board commands and watch the traffic. It is also the link's host: it runs
// the scripts of script mode and counts the errors the link reports.
class BoardConsole : public QMainWindow, public BoardHost
{
    Q_OBJECT

public:
    explicit BoardConsole(QWidget *parent = nullptr);
    ~BoardConsole() override;

    ControlBoard *board() const { return m_board; }

    QVariant option(const QString &key) override;
    void showBootloader() override;
    bool runScript(const QString &script, const QByteArray &command, QByteArray *output) override;
    void addErrors(int count) override;
    void cancelScript() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void slot_log(int type, const QString &text);
    void slot_connectClicked();
    void slot_sendCommand();
    void slot_connected();
    void slot_disconnected();
    void refreshPorts();

    ControlBoard *m_board = nullptr;
    ScriptRunner *m_scriptRunner = nullptr;
    QComboBox *m_ports = nullptr;
    QPushButton *m_connect = nullptr;
    QLineEdit *m_command = nullptr;
    CustomControls::HtmlListBox *m_log = nullptr;
    CustomControls::MySwitch *m_linkLed = nullptr;
    CustomControls::MySwitch *m_rxLed = nullptr;
    CustomControls::MySwitch *m_txLed = nullptr;
    QLabel *m_firmware = nullptr;
    QLabel *m_errors = nullptr;
    int m_errorCount = 0;
};
