#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

class Applet;
class KeyboardHandover;
class MdiArea;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QPushButton;
class QTimer;

namespace CustomControls {
class MySwitch;
} // namespace CustomControls

// The program's one top-level window: the applets' sub-windows in the MDI area, the log applet
// docked at the right, the menus "&Service", "&Application", "&Project" and "&Config" (with the
// workspace files), and the status bar with the connection controls, the status text, the link
// LEDs, the "Log" box and "Restore last". It serves Ctrl+digit for the whole application, bringing
// the applet with that shortcut to the front.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Half up the primary screen's work area, and always wholly on it, the frame the window
    // manager puts around the window included: until the window has its frame, room is kept for
    // a typical one, and once it has it, the window is fitted again (see fitFrameIntoArea).
    void placeWindow();
    // menu: MainApp::ServiceMenu, ApplicationMenu or ProjectMenu (anything else adds nothing); mdi
    // false puts the applet in the right dock area.
    void addApplet(int menu, Applet *applet, bool mdi);
    // Puts the applet's window into the MDI area or the right dock area (addApplet does it when
    // it has not been done); the controller does it as soon as it has built the applet.
    void placeApplet(Applet *applet, bool mdi);
    void setPorts(const QStringList &ports);
    // The chosen port, or the device path typed into the port list.
    QString currentPort() const;
    unsigned int baudRate() const;
    void setConnected(bool connected);
    void setStatusText(const QString &text);
    QString statusText() const;
    void updateWorkspaceMenu();
    bool isLogOn() const;
    // The applet of the active sub-window; null when none is active.
    QWidget *activeSubWindowWidget() const;
    QMdiArea *mdiArea() const;
    void addStatusWidget(QWidget *widget);
    // The Connect button, which reads Disconnect while a board is connected.
    QWidget *connectButton() const;

    // The texts of the window title and the About box.
    static QString titleText();
    static QString aboutText();
    // Build date ("Aug 30 2024") and time ("11:48:26") of the program.
    static QString buildDate();
    static QString buildTime();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    bool event(QEvent *event) override;

public slots:
    void slot_pbConnectBoard_click();
    void slot_Rescan();
    void slot_ChangeConenctionSpeed();
    void slot_LogOn(bool on);
    void slot_RestorePreviousWorkspace();
    void slot_SaveConfig();
    void slot_LoadConfig();
    void slot_LoadConfigName();
    void slot_AboutApp();
    void slot_UpdateBrixelSoftware();
    void slot_UpdateFirmware();
    void slot_pbDontSleep(bool on);
    void slot_timeout();
    void slot_supress_led();
    void slot_ActivityTx_LED();
    void slot_ActivityRx_LED();
    void slot_stream(bool on);
    void slot_Connection_LED(bool on);
    void slot_restartPipe();
    void slot_LoadProjectData();

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildStatusBar();
    // Ctrl+digit: bring the applet with that shortcut to the front, or say a board is needed.
    void serveShortcut(int key);
    // Lights a traffic LED and makes sure the timer that dims it runs.
    void lightActivityLed(CustomControls::MySwitch *led);
    // Once placed and framed, fits the window with its frame into the work area (only once: the
    // user may move the window where he likes afterwards).
    void fitFrameIntoArea();

    KeyboardHandover *m_keyboard = nullptr;
    // runs only while a traffic LED is lit
    QTimer *m_ledTimer = nullptr;
    QTimer *m_neverSleepTimer = nullptr;
    MdiArea *m_mdi = nullptr;
    QMenu *m_serviceMenu = nullptr;
    QMenu *m_applicationMenu = nullptr;
    QMenu *m_projectMenu = nullptr;
    QMenu *m_configMenu = nullptr;
    QAction *m_updateSoftware = nullptr;
    QAction *m_updateFirmware = nullptr;
    QAction *m_neverSleep = nullptr;
    QMenu *m_contextMenu = nullptr;
    QList<QAction *> m_workspaceActions;

    QPushButton *m_connect = nullptr;
    QComboBox *m_ports = nullptr;
    QPushButton *m_rescan = nullptr;
    QComboBox *m_speed = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_connectionLabel = nullptr;
    CustomControls::MySwitch *m_connectionLed = nullptr;
    CustomControls::MySwitch *m_rxLed = nullptr;
    CustomControls::MySwitch *m_txLed = nullptr;
    QCheckBox *m_logOn = nullptr;
    QPushButton *m_restoreLast = nullptr;

    unsigned m_ledTicks = 0;
    // what the connection label and LED showed before a stream began
    QString m_streamSavedText;
    int m_streamSavedState = 0;
    bool m_streaming = false;
    // the key press the shortcut filter served last, and how far up the widgets it has travelled
    const QEvent *m_servedEvent = nullptr;
    quint64 m_servedTimestamp = 0;
    QPointer<QWidget> m_servedReceiver;
    bool m_servingShortcut = false;
    // placed, and waiting for the window manager's frame to be fitted into the work area
    bool m_fitFrame = false;
};
