#pragma once

#include <QMainWindow>

class Applet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMenu;
class QPushButton;

namespace CustomControls {
class HtmlListBox;
class MySwitch;
} // namespace CustomControls

// The program's window until the real main window is built: applets in an MDI area and docks,
// menus for them, a port choice (a device path can be typed in), connect, a board command line
// with the traffic below it, the status text, an error count and the link LEDs. It offers the
// controller the calls of a main window under the same names.
class BoardConsole : public QMainWindow
{
    Q_OBJECT

public:
    explicit BoardConsole(QWidget *parent = nullptr);
    ~BoardConsole() override;

    // --- what the controller calls ---
    void placeWindow();
    // menu 0 "&Service", 1 "&Application", 2 "&Project"; mdi false puts the applet in a dock.
    void addApplet(int menu, Applet *applet, bool mdi);
    void setPorts(const QStringList &ports);
    QString currentPort() const;
    int baudRate() const;
    void setConnected(int state);
    void setStatusText(const QString &text);
    QString statusText() const;
    void updateWorkspaceMenu();
    bool isLogOn() const;
    QWidget *activeSubWindowWidget() const;
    QMdiArea *mdiArea() const { return m_mdi; }
    void addStatusWidget(QWidget *widget);
    void addErrors(int count);
    // The console dock (command line and traffic) of the window.
    void setConsoleVisible(bool visible);
    int errorCount() const { return m_errorCount; }

public slots:
    void slot_ActivityTx_LED();
    void slot_ActivityRx_LED();
    void slot_stream(bool on);
    // The console's list of log and traffic lines.
    void slot_log(int type, const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void slot_connectClicked();
    void slot_sendCommand();
    void slot_rescan();

    QMdiArea *m_mdi = nullptr;
    QMenu *m_menus[3] = {};
    QComboBox *m_ports = nullptr;
    QComboBox *m_speed = nullptr;
    QPushButton *m_connect = nullptr;
    QLineEdit *m_command = nullptr;
    CustomControls::HtmlListBox *m_log = nullptr;
    CustomControls::MySwitch *m_linkLed = nullptr;
    CustomControls::MySwitch *m_rxLed = nullptr;
    CustomControls::MySwitch *m_txLed = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_errors = nullptr;
    QCheckBox *m_logOn = nullptr;
    QWidget *m_console = nullptr;
    int m_errorCount = 0;
};
