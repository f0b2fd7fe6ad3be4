#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <unordered_map>

class AppletHelper;
class FileLineReport;
class QAction;
class QCloseEvent;
class QDockWidget;
class QKeyEvent;
class QMdiSubWindow;
class QShowEvent;
class Register;
class Variable;

namespace CustomControls {
class UniversalControl;
}

// What one bound name stands for: a register, a variable, or (kind None) only the controls that
// carry the name. The applet owns the record; the register, variable and controls it points to
// belong to the subclass and the form.
struct Binding
{
    enum Kind { None = 0, RegisterKind = 1, VariableKind = 2 };

    int kind = None;
    Register *reg = nullptr;
    Variable *var = nullptr;
    QList<CustomControls::UniversalControl *> controls;
};

// The help texts of one applet function, shown by the browser and help window and, for the
// description, as the tooltip of a button bound to the function.
struct FunctionHelp
{
    QString description;
    QString parameters;
    QString returns;
};

// Where an applet's state text comes from, for the lines that tell what of it was not loaded: the
// text they begin with (the applet's object name when empty), the number of the text's first line
// in its file, and the names the file leaves as they are.
struct StateSource
{
    QString name;
    int firstLine = 1;
    QStringList leftAsTheyAre;
};

// A line of a file that set a name: its number in the file and its text as the file's report
// quotes it.
struct FileLine
{
    QString name;
    int number = 0;
    QString text;
};

// The base of every panel of the program. A subclass builds its form on itself, defines its
// registers and variables in init() and its functions in run(); the base binds the form's controls
// to that data by name, keeps controls, data and board in step, answers set/get/run by name, saves
// and loads its state, and lives in an MDI sub-window or a dock of the main window.
class Applet : public QWidget
{
    Q_OBJECT

public:
    enum Direction { Write = 0, Read = 1 };
    enum WindowMode { MdiWindow = 0, DockWindow = 1 };

    explicit Applet(QWidget *parent = nullptr);
    ~Applet() override;

    // Called once by the controller after construction: init(), the function help, the control
    // binding, the log connection and the form's slots by name; leaves the applet inactive.
    // Returns what init() returned.
    bool initialize();

    // --- the virtual interface ---
    // spec is a binding name with an optional field part: REG01[MOTEN], SpiIn[15:8], SpiIn[3],
    // SpiIn, or a variable name. A value that does not convert is refused without a write.
    virtual bool set(const QString &spec, const QVariant &value);
    // The selected bits as an unsigned int, or a variable's value as a double; asks the board
    // first through accessParameter(Read, name).
    virtual QVariant get(const QString &spec);
    // Runs an applet function. An override first fills functionHelp with every function it knows
    // (the call with "__" from initialize() does only that), then runs the named one.
    virtual QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                         const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                         const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant());
    // --- requests from outside the program (the automation pipe) ---
    // Each refuses, with the reason in *refusal, what the plain call would turn into something
    // the client did not ask for; a refused request writes nothing and reaches no board.
    // set(), but only for a value the item holds as it is: a register field takes a whole number
    // from 0 to its largest (the plain set drops the bits above the field), a variable a number
    // within its limits; a read-only item, a name the applet does not carry and a field its
    // register does not have are refused too.
    bool setFromClient(const QString &spec, const QVariant &value, QString *refusal = nullptr);
    // get(), but a field or bit the register does not have gives no value instead of 0.
    QVariant getFromClient(const QString &spec, QString *refusal = nullptr);
    // run(); false when the applet has no function of that name (nothing runs then) or the
    // function reported that its work failed. *result holds what run() gave; *refusal says why it
    // failed, and is empty for a function that was not started and has logged why itself.
    bool runFromClient(const QString &function, QVariant *result, const QVariant &a1 = QVariant(),
                       const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                       const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant(),
                       QString *refusal = nullptr);

    // --- values read from files (a register-set import, a workspace) ---
    // A file sets a name only as a typed value or a client's set of it is set (setFromClient);
    // these serve what no typed value stands for.
    // True for a name no file sets: a read-only variable, or a register with a read-only bit (a
    // status register, which shows what the chip holds).
    bool isKeptFromFiles(const QString &name);
    // Why a name this applet does not carry was refused, the name in quotes as it came.
    QString unknownNameText(const QString &name) const;
    // The register's bits from a text of '0' and '1', bit 0 first, without announcing the write:
    // the bits above a shorter text keep their values and characters beyond the register's width
    // are ignored, which *note then says (it stays empty for a text of the register's width).
    // Any other text, or a name isKeptFromFiles, changes nothing: false, with why in *refusal.
    bool setBitsFromFile(const QString &name, const QByteArray &bits, QString *refusal,
                         QString *note);
    // A file's lines go in one by one (a workspace block, a register-set import) between these
    // two: beginFileValues hears every name the file gives a value, before its first line;
    // endFileValues the lines that went in, in file order, after its last. An applet whose values
    // keep to each other judges them here as the file leaves them, rather than each against the
    // others in use; what it takes back it tells in report (which names the file and its lines)
    // and returns by name. The base does nothing.
    virtual void beginFileValues(const QStringList &names);
    virtual QStringList endFileValues(const QList<FileLine> &taken, FileLineReport &report);

    // The board-access hook: the value of name was just written (Write) and should go to the board,
    // or is about to be read (Read) and should come from it first. True when the access was done.
    virtual bool accessParameter(int direction, const QString &name);
    // Takes the value of one bound name to the board for a bulk write (writeParameters, which the
    // import of a register-set file runs). The base asks the hook; an applet whose hook leaves the
    // board alone says here how its data does reach the board. True when the name is written or
    // has nothing to write.
    virtual bool writeParameter(const QString &name);
    // True when writeParameter takes values to the board (a chip panel's registers).
    virtual bool bulkWriteReachesBoard() const { return false; }
    // True for a function of this applet that talks to the board; a request does not start it
    // while no board is connected.
    virtual bool functionReachesBoard(const QString &function);
    // While an operation of many commands runs on the board (a burst, a sweep, a flash ...) and a
    // bulk write of this applet would reach it: true, with one line in the log naming what runs
    // and operation, which is then not started.
    bool refuseBulkWrite(const QString &operation);
    // The board went away / is connected.
    virtual void suspend();
    virtual void resume();
    // The state text of the writable registers and variables, and loading it back.
    virtual QByteArray saveState();
    virtual bool loadState(const QByteArray &data, const StateSource &source = StateSource());
    // Defines and adds the registers and variables; false makes the program give up at start.
    virtual bool init();

    // --- the binding table ---
    // expectedSize below 1 takes any width.
    bool addRegister(Register *reg, int expectedSize);
    bool addRegister(const QString &name, Register *reg);
    bool addVariable(Variable *var);
    bool addVariable(const QString &name, Variable *var);
    void removeRegister(Register *reg);
    void removeVariable(Variable *var);
    void removeBinding(const QString &name);
    void unbindControls(const QString &name);

    // Null when nothing carries the name.
    Binding *binding(const QString &name) const;
    // Every bound name, in the order the names were first bound.
    QStringList bindingNames() const { return m_bindingOrder; }
    bool isReadOnly(const QString &name) const;
    const QMap<QString, FunctionHelp> &functionHelpMap() const { return functionHelp; }

    // --- control binding ---
    // announce: emit signal_RegisterChanged for each control bound (not for a form built late,
    // which adds controls to names whose data stay as they are)
    void bindAllControls(bool announce = true);
    void collectControls();
    bool bindControl(CustomControls::UniversalControl *control);
    // The whole binding text of every control found by the last search.
    QStringList boundSpecs() const;
    const QList<CustomControls::UniversalControl *> &collectedControls() const { return controls; }

    // --- update flow ---
    // accessParameter behind the guard that keeps one name from entering the hook twice.
    bool accessParameterGuarded(int direction, const QString &name);
    // Runs function with up to five arguments; more run nothing.
    QVariant runWithArguments(const QString &function, const QList<QVariant> &arguments);
    // names: ";"-separated, or empty, "all" or "*" for every bound name. Each failed name is
    // logged, and one warning box names them all; the result is false when any name failed. A
    // write that reaches the board is one operation on it, refused while another runs.
    bool readParameters(const QString &names);
    bool writeParameters(const QString &names);
    // Names whose write acts on the board at once (the pulse generator's run switch). Loading a
    // workspace and importing a register-set file leave them as they are, so that opening a file
    // never starts or stops anything on the board.
    static const QStringList &boardActionNames();
    void activate();
    void deactivate();
    bool isActive() const { return active; }
    // Enables or disables the form's widgets by their "profile:0/1;..." accessible descriptions.
    void applyEnableProfile(const QString &profile);

    // --- window ---
    // mode MdiWindow makes a hidden sub-window (parent unused: the main window adds it to its MDI
    // area), DockWindow a hidden dock with that parent; other modes make nothing and return null.
    QWidget *createWindow(int mode, QWidget *parent);
    QWidget *container() const;
    int windowMode() const { return mode; }
    // The menu action that shows and hides the window, created on first use; null without a mode.
    QAction *action();
    void releaseAction();
    // Without a container both do nothing.
    void showWindow();
    void hideWindow();
    // Gives the keyboard to the window just opened or raised for the user: its first number field
    // in tab order that takes typing, where a stray key starts nothing, else its first control
    // that keeps the focus, else the applet itself, so F1 and Tab work at once.
    void takeKeyboard();
    bool isWindowVisible() const;
    QString title() const;
    void setTitle(const QString &title);
    void setName(const QString &name);
    void setEnabled(bool enabled);
    // The Qt key code of the applet's Ctrl shortcut; 0 until the controller assigns one.
    int shortcutKey() const { return m_shortcutKey; }
    void setShortcutKey(int key) { m_shortcutKey = key; }
    // The browser and help window once F1 made it, else null. It dies with the applet.
    QWidget *helpWidget() const;

    // --- the form ---
    // While on, the panels that can wait build their form's widgets on their first show rather
    // than when they are made; their registers, variables and functions serve from the start.
    // The controller turns it on; a panel made while it is off builds its form at once.
    static void setFormsBuiltOnFirstShow(bool on);
    static bool formsBuiltOnFirstShow();
    // Whether the form's widgets exist.
    bool hasForm() const { return !m_formDeferred; }
    // Builds a form left for the first show now: its controls are bound and show the data.
    void ensureForm();

    // --- messages: a box while someone is there to answer it, else a line in the log ---
    int showWarning(const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    int showError(const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    int showInfo(const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    int lastMessageAnswer() const { return lastAnswer; }
    bool isQuiet() const { return quiet; }
    void setQuiet(bool on) { quiet = on; }

    // The name inside a set/get specification: REG01[MOTEN] gives REG01, a name that begins with a
    // letter or underscore is itself, anything else gives an empty text.
    static QString specName(const QString &spec);

signals:
    void signal_updateAllControls();
    void signal_HideWindow();
    void signal_RegisterChanged(QString name);
    void signal_log(int type, QString text);

private slots:
    void slot_ActionTriggered();
    void slot_SetInactiveWindow();
    void slot_ControlTriggered();
    // A bound edit's refused text was left: the edit shows the value in use again, and one error
    // line says what was refused and what is kept.
    void slot_ControlRefused(const QString &text, const QString &why);

public slots:
    // Opens the browser and help window, as F1 does anywhere in the applet's window.
    void slot_showHelp();
    void slot_updateSet(const QString &name);
    void slot_updateGet(const QString &name);
    void slot_updateControls(const QString &names);
    void slot_updateControls(const Register &reg);
    void slot_updateControls(const Variable &var);
    void slot_updateAllControls();
    void slot_adjustSize();
    virtual void slot_capturedData(QByteArray data);
    virtual void transferVecData(QByteArray &data);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Watches the container for F1 while the sub-window or dock itself has the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // One error line for a text the user left in a field that refused it, which shows the value
    // kept again: "<caption>: "<text>" <why>; it keeps <kept>".
    void logRefusedText(const QString &caption, const QString &text, const QString &why,
                        const QString &kept);

    // For a function while it runs: its work failed (a board exchange failed or was refused), so
    // a client that asked for it is told so, whatever run() returns.
    void reportRunFailure() { m_runFailed = true; }
    // The function was not started at all (another operation runs on the board), and the log has
    // said so in one line: a client is told it failed, without a second line that repeats it.
    void reportRunRefused()
    {
        m_runFailed = true;
        m_runRefused = true;
    }

    // For a subclass constructor: buildForm() runs now, or on the first show (or ensureForm())
    // while formsBuiltOnFirstShow(). size is the form's own size, which the window is made for.
    void buildFormWhenShown(const QSize &size);
    // Builds the form on the applet: setupUi and what the subclass hangs on the form's widgets.
    virtual void buildForm();
    // A form built late has been bound and shows the data; the subclass shows its own state on
    // it. Runs while isBuildingForm() is still true.
    virtual void formReady();
    // The controls of record's name would be refreshed now, but the form is not built yet.
    virtual void refreshWithoutForm(const Binding *record);
    // True while a late form is built, bound and refreshed: the form's slots that reach the
    // board show the state only, since the board already has it.
    bool isBuildingForm() const { return m_buildingForm; }

    QStringList busyNames;
    bool fixedHeight = false;
    bool fixedWidth = false;
    QMap<QString, FunctionHelp> functionHelp;
    bool quiet = false;
    int lastAnswer = 0;
    QMdiSubWindow *subWindow = nullptr;
    QDockWidget *dockWidget = nullptr;
    QAction *toggleAction = nullptr;
    bool active = false;
    int mode = MdiWindow;
    QList<CustomControls::UniversalControl *> controls;
    QList<QPointer<QWidget>> widgets;

private:
    void connectFormSlots();
    Binding *bindingOrCreate(const QString &name);
    bool addData(const QString &name, int kind, Register *reg, Variable *var);
    void bindRegisterControl(CustomControls::UniversalControl *control, Register *reg);
    void refreshName(const QString &name);
    void refreshRecord(const Binding *record);
    // failed gets the names whose transfer failed.
    bool transferParameters(const QString &names, int direction, QStringList *failed);
    bool transferList(const QStringList &names, int direction, QStringList *failed);
    // run() with its own failure report: *failed tells whether this call reported one (and
    // *refused whether that was a refusal that is logged already), and a run that starts while it
    // waits for the board keeps its report to itself.
    QVariant runReporting(const QString &function, const QVariant &a1, const QVariant &a2,
                          const QVariant &a3, const QVariant &a4, const QVariant &a5, bool *failed,
                          bool *refused = nullptr);
    // Why a client's write of value to spec cannot go ahead as asked; empty when it can.
    QString clientWriteRefusal(const QString &spec, const QVariant &value);
    // The hook call of a bulk read or write, behind the same guard as accessParameterGuarded.
    bool transferGuarded(int direction, const QString &name);
    // false for a line that changed nothing; report hears of every line not taken as it stands,
    // by its number in the file, and takenLines of every line that went in
    bool loadStateLine(const QByteArray &line, int number, const StateSource &source,
                       FileLineReport &report, QList<FileLine> *takenLines);

    // Every set and get of a pipe request looks a name up here; Qt's seeded string hash costs more
    // than the field access itself, and these names are ours, so a plain FNV-1a hash serves.
    struct NameHash
    {
        size_t operator()(const QString &name) const noexcept;
    };
    std::unordered_map<QString, std::unique_ptr<Binding>, NameHash> bindings;
    // counts removed bindings, so a record held across a subclass hook can be checked cheaply
    quint64 m_removedBindings = 0;
    QStringList m_bindingOrder;
    QPointer<AppletHelper> helpWindow;
    int m_shortcutKey = 0;
    bool m_ownsAction = false;
    bool m_initialized = false;
    bool m_formDeferred = false;
    bool m_buildingForm = false;
    // set by reportRunFailure() and reportRunRefused() during the run that runReporting() watches
    bool m_runFailed = false;
    bool m_runRefused = false;
};
