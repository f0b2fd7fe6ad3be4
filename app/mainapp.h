#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class Applet;
class Bootloader;
class DialogProgressBar;
class FileWriter;
class ControlBoard;
class Logs;
class MainWindow;
class QFileSystemWatcher;
class ScriptRunner;
class ShellHost;
class WaitInputGate;

// The applet table: room for 100, filled by MainApp::init in the order of appletSlots(). The order
// is the order of initialisation, of the menus, of the workspace and state files and of every loop
// over the applets.
constexpr int AppletCapacity = 100;
extern Applet *applets[AppletCapacity];
extern int appletCount;

// The log applet, receiver of every log line; null until MainApp::init creates it.
extern Logs *logsApplet;
extern Applet *settingsApplet;

class MainApp;
extern MainApp *mainApp;

// The controller: owns the board link, the applets, the main window and the options; runs the
// start-up and the shutdown; connects and disconnects the board; dispatches set/get/run by the name
// "applet.item"; keeps the options, settings, workspace and state files.
class MainApp : public QObject
{
    Q_OBJECT

public:
    // One entry of the applet table. create may be empty (a test's table leaves an applet out);
    // the entry keeps its place so the others keep theirs.
    struct AppletSlot
    {
        QString name;
        int menu = 1;      // the main window's menu: 0 "&Service", 1 "&Application", 2 "&Project"
        bool dock = false; // a dock window instead of an MDI sub-window
        bool initialize = true; // Applet::initialize at start (the settings applet has none)
        std::function<Applet *()> create;
        // Sets the applet's own global pointer (and back to null when the applet is deleted).
        std::function<void(Applet *)> publish;
    };

    // Menus of the main window.
    enum Menu { ServiceMenu = 0, ApplicationMenu = 1, ProjectMenu = 2 };
    // Modes of findApplet.
    enum FindMode { ByName = 0, ByShortcut = 1, First = 2 };

    static MainApp *instance();
    ~MainApp() override;

    // --- life cycle (main drives it) ---
    // False when the pipe server or an applet does not start; everything made so far is then
    // torn down again (the board link's thread included) and nothing is written.
    bool init();
    void start();
    // Disconnects (saving the state file when a board was connected), writes the options, deletes
    // the applets and the board link. A second call does nothing.
    void shutdown();
    // True from the end of start() until shutdown() begins.
    bool isStarted() const { return m_started; }
    // Asked from outside to end (SIGTERM, SIGINT): the program ends as closing its main window
    // ends it, from whatever wait it is in; asked before the event loop runs, once it runs.
    void requestEnd();
    // Installs real message boxes and file dialogs for every Prompter question (the program does
    // this; tests answer with their own prompter instead).
    void useMessageBoxes();

    // The applets of this build, in table order (the standard table when no test replaced it).
    QList<AppletSlot> appletSlots() const;
    static QList<AppletSlot> standardAppletSlots();
    // The start-up window while init() and start() run; null otherwise.
    DialogProgressBar *splashDialog() const { return m_splash; }
    // Tests replace the table before init(); an empty table goes back to the standard one.
    void setAppletSlots(const QList<AppletSlot> &table);

    // --- accessors ---
    ControlBoard *board() const { return m_board; }
    MainWindow *mainWindow() const { return m_mainWindow; }
    bool isConnected() const;
    bool isLogOn() const;
    int appletTableSize() const { return appletCount; }

    // --- the board ---
    bool connectBoard(const QString &port);
    // A sweep's generator is switched off before the board is let go. Asked for while a command
    // waits for the board, the rest follows once that command is done and the board is free.
    void disconnectBoard();
    bool initConnection();
    void resumeApplets();
    void suspendApplets();
    void hideAllApplets();
    // The machine is about to sleep / woke up again (the power layer calls these).
    void powerSuspend();
    void powerResume();
    void showBootloader();
    // The firmware window once shown, else null.
    Bootloader *bootloader() const;
    // Keeps the machine and the display awake while on ("Never sleep").
    static void keepAwake(bool on);

    // --- dispatch by "applet.item" ---
    static Applet *findApplet(const QVariant &key, int mode);

    // --- options ("options.ini") and settings ("marovik.ini") ---
    void setDefaultOptions();
    void loadOptions();
    // Written atomically: a failed write leaves the previous file as it was.
    bool saveOptions();
    // A missing key is added with an invalid value, which is returned.
    QVariant option(const QString &key);
    void setOption(const QString &key, const QVariant &value);
    static void writeSetting(const QString &group, const QString &key, const QVariant &value);
    // A missing key is written with the default first.
    static QVariant readSetting(const QString &group, const QString &key,
                                const QVariant &defaultValue);
    // readSetting in the group "General" with the key's own default.
    static QVariant setting(const QString &key);
    static QString defaultUpdaterPath();
    // The working directory, then the directories "_Path0", "_Path1", ... of the settings file up
    // to the first missing or empty one.
    static QStringList paths();
    static void addPath(const QString &dir);

    // --- workspace ("*.brixel") and state ("Marovik.state") files ---
    void saveWorkspace();
    // An empty path asks for the file.
    void loadWorkspace(const QString &path);
    void autoloadWorkspaces();
    // Hands the state file to a thread of its own to be written; it is on the disk by the end of
    // shutdown().
    void saveState();
    // saveState() when the board went by itself (unplugged, or the link reconnecting) and its
    // windows are about to hide: they are still as the user left them. A disconnect the program
    // asked for has saved the file, and suspended the applets, already; and windows that an
    // earlier loss hid, not brought back since, leave the file of that loss as it is.
    void saveStateOfLostBoard();
    void restoreState();
    // Names in a workspace block that stand for board actions rather than settings; their lines
    // are not loaded, so opening a workspace never starts or stops anything on the board.
    static QStringList boardActionNames();

    // --- what the board link needs of the shell ---
    bool runScript(const QString &script, const QByteArray &command, QByteArray *output);
    // Ends a script that runScript waits for; that runScript returns false.
    void cancelScript();
    void addErrors(int count);

    // --- what the applets need of the shell ---
    // Between two commands of an applet that sends them one after another (AppletShell): the
    // user's Disconnect and the main window's close act now; other input waits until the board
    // is free. Pipe requests wait meanwhile, as they do while a command waits for the board.
    void takeUserStops();
    bool isTakingUserStops() const { return m_takingUserStops; }

    // --- outside programs (app/mainappcommands.cpp) ---
    // Starts the updater program detached with the project name and the working directory,
    // asking for its path while none is found; the path that worked is kept in the settings.
    void startUpdater();
    // "shutdown", "close", "open" (argument: port; result: whether it connected), "set_timeout"
    // (argument: ms), "write" (argument: command bytes; result: the reply, only while connected).
    // Names are taken in any case; an unknown name leaves *result as it was.
    void command(const QString &name, const QVariant &argument, QVariant *result);
    // "version" gives the version text; anything else leaves *result as it was.
    static void query(const QString &name, QVariant *result);

public slots:
    bool set(const QString &name, const QVariant &value);
    bool get(const QString &name, QVariant *result);
    bool run(const QString &name, QVariant *result, const QVariant &p1 = QVariant(),
             const QVariant &p2 = QVariant(), const QVariant &p3 = QVariant(),
             const QVariant &p4 = QVariant(), const QVariant &p5 = QVariant());

    void slot_connected();
    void slot_disconnected();
    void slot_DirectoryChanged();
    // Every log line of the program ends here: the log applet, or the log file while there is no
    // log applet.
    void slot_log(int type, const QString &text);

signals:
    void signal_log(int type, QString text);

private:
    MainApp();

    // false when the table is full: the applet is then deleted
    bool appendApplet(Applet *applet);
    void splashProgress(int value);
    void splashText(const QString &text);
    // Deletes the applets and the board link; the table and every applet pointer end null.
    void tearDown();
    void installSeams();
    void removeSeams();

    // Places for the automation pipe server: started in init (false ends the start-up), stopped
    // first in shutdown and on a power suspend, listening again on a power resume.
    bool startPipeServer();
    // Requests that wait for the board run when it is free, a burst's own when its hold ends.
    void connectPipeToBoard();
    void stopPipeServer();
    void resumePipeServer();

    // Removes what killed saves of the working directory's own files left: temporaries
    // ("options.ini.XXXXXX") and lock files no running program holds.
    void removeSaveLeftovers();

    // Names in the log an INI file (what: "Options file", "Settings file") that is not read for
    // the reason given.
    void reportIniNotRead(const QString &what, const QString &path, const QString &reason);
    // Names a settings file that is too large to be read, or that refuses every write; into one
    // that takes them, writes the settings it lacks with their defaults.
    void checkSettingsFile();

    ControlBoard *m_board = nullptr;
    QPointer<Bootloader> m_bootloader;
    QHash<QString, QVariant> m_options;
    // The options whose value in options.ini could not be read: their lines are not written back
    // until the program sets them.
    QSet<QString> m_unreadOptions;
    // Why options.ini was not read at start (too large), else empty: then it is not written either.
    QString m_optionsNotRead;
    MainWindow *m_mainWindow = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    ScriptRunner *m_scriptRunner = nullptr;
    WaitInputGate *m_inputGate = nullptr;
    DialogProgressBar *m_splash = nullptr;
    std::unique_ptr<ShellHost> m_host;
    std::unique_ptr<FileWriter> m_stateWriter;
    QList<AppletSlot> m_slots;
    bool m_slotsReplaced = false;
    bool m_started = false;
    bool m_endRequested = false;
    bool m_takingUserStops = false;
    // a disconnection switches a sweep's generator off, which lets events in
    bool m_disconnecting = false;
    // Counts the connections and disconnections the controller has seen.
    quint64 m_linkChanges = 0;
    // nothing to shut down before a successful init()
    bool m_shutDown = true;
};
