// Covers where the keyboard goes when a window closes, in the running program on the board
// emulator, under X11 with real clicks and keys (Xvfb, openbox, XTEST through xdotool): no key
// reaches a window that is off the screen, whichever window was closed (the settings, each
// panel, the help window, the log dock, the firmware window), also a key typed the instant a
// window of its own goes; the keyboard goes to the window of the middle area the user was in
// before, else to the main window; a panel the user comes back to, whichever way, has the keyboard
// on the control left in it; and closing the settings with nothing typed writes and says nothing.
// Exits with 77 (skipped) where Xvfb, openbox or xdotool is not installed.
#include "applet.h"
#include "bootloader.h"
#include "emulatedboard.h"
#include "logs.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "programstart.h"
#include "scriptedprompter.h"
#include "settings.h"
#include "shellfixture.h"
#include "xsession.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionTitleBar>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

constexpr int WaitMs = 30000;

bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
            key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

// Sees every key after the program's own filters: one that reaches a control no one sees, and the
// releases that reach the windows, by which a test knows its keys have all been taken.
class KeyWatch : public QObject
{
public:
    QStringList hiddenReceivers;
    int releases = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (!widget->isVisible())
                hiddenReceivers << QStringLiteral("%1 %2 in %3")
                                           .arg(QLatin1String(widget->metaObject()->className()),
                                                widget->objectName(),
                                                widget->window()->objectName());
        } else if (watched->isWindowType() && event->type() == QEvent::KeyRelease &&
                   !isModifier(key->key()) && !key->isAutoRepeat()) {
            ++releases;
        }
        return false;
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write(bytes) == bytes.size();
}

// Where a sub-window's title bar shows its close button, as the style lays the bar out.
QPoint closeButtonOf(const QMdiSubWindow *window)
{
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = window->windowFlags();
    option.titleBarState = int(window->windowState()) | QStyle::State_Active;
    option.state |= QStyle::State_Active;
    const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    option.rect = QRect(0, 0, window->width(), height);
    const QRect button = window->style()->subControlRect(QStyle::CC_TitleBar, &option,
                                                         QStyle::SC_TitleBarCloseButton, window);
    return window->mapToGlobal(button.center());
}

// Clicks into the control and waits until it has the keyboard.
bool clickInto(QWidget *control)
{
    return control && XSession::click(control) &&
            QTest::qWaitFor([control] { return control->hasFocus(); }, WaitMs);
}

bool holds(const QWidget *window, const QWidget *widget)
{
    return widget && (widget == window || window->isAncestorOf(widget));
}

Applet *applet(const QString &name)
{
    return MainApp::findApplet(name, MainApp::ByName);
}

} // namespace

class TestClosedWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void settingsClosed_typedKeysChangeNothing();
    void damagedSettingsOpenedAndClosed_saysNothingMore();
    void panelClosed_spaceSendsNothing();
    void panelOpened_spaceAndReturnSendNothing_data();
    void panelOpened_spaceAndReturnSendNothing();
    void windowClosed_keysGoToAVisibleWindow_data();
    void windowClosed_keysGoToAVisibleWindow();
    void subWindowClosed_theOneBeforeTakesTheKeyboard();
    void panelHiddenBehindTheHelpWindow_keyboardComesBackOnScreen();
    void keyLeftOnAHiddenControl_goesToAVisibleOne();
    void keyTypedAsItsWindowGoes_reachesNoHiddenControl_data();
    void keyTypedAsItsWindowGoes_reachesNoHiddenControl();
    void panelLeftAndBack_keyboardOnTheControlLeft_data();
    void panelLeftAndBack_keyboardOnTheControlLeft();

private:
    MainWindow *window() const { return mainApp->mainWindow(); }
    // Presses the keys (X names) and waits until the program has taken each of them.
    bool press(const QStringList &names);
    bool type(const QString &text);
    bool waitForReleases(int count);
    // Picks the entry of a menu of the menu bar with the pointer.
    bool choose(const char *menuName, QAction *action);
    // Shows an applet's window as the user does: by its shortcut, or from its menu (always for
    // one without a shortcut).
    QWidget *open(const QString &what, bool byMenu = false);
    // Closes it as the user does: a sub-window or dock by its close button, a window of its own
    // by the window manager's close.
    bool close(QWidget *opened);
    bool focusIsOnScreen() const;

    KeyWatch m_watch;
    QElapsedTimer m_lastClose;
    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    std::unique_ptr<EmulatedBoard> m_board;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

const QByteArray SettingsText("[%General]\npython_path=python3\nupdater_path=none\n");

void TestClosedWindowKeys::initTestCase()
{
    // installed before the program's own filters, so it sees what they let through
    qApp->installEventFilter(&m_watch);
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("marovik.ini")), SettingsText));
    m_board = std::make_unique<EmulatedBoard>();
    QVERIFY(m_board->start());
    m_prompter = std::make_unique<ScriptedPrompter>();

    QVERIFY(startProgram(*qApp, false));
    QVERIFY(dropScanLeftovers(m_board->emulator));
    QVERIFY(QTest::qWaitForWindowExposed(window(), WaitMs));
    QVERIFY(mainApp->connectBoard(m_board->emulator.devicePath()));
    // the connection's last command is in, so what a test's keys send is told from it
    QVERIFY(m_board->emulator.waitForCommand("set baudrate=", WaitMs));
}

void TestClosedWindowKeys::cleanupTestCase()
{
    stopProgram();
    qInstallMessageHandler(previousMessageHandler);
    qApp->removeEventFilter(&m_watch);
    QVERIFY(m_prompter->asked.isEmpty());
    qunsetenv("MAROVIK_EXTRA_PORTS");
    m_prompter.reset();
    m_board.reset();
    m_dir.reset();
}

void TestClosedWindowKeys::init()
{
    // every test starts from the main window alone, in front
    for (const char *name : {"Settings", "SpiK847", "SpiK846", "SpiK844", "SpiK841",
                             "ProfileMotion", "Characteristic", "SpiRaw"}) {
        Applet *shown = applet(QLatin1String(name));
        QVERIFY(shown);
        if (QWidget *help = shown->helpWidget())
            help->hide();
        shown->hideWindow();
    }
    window()->findChild<QCheckBox *>(QStringLiteral("logCheck"))->setChecked(false);
    if (mainApp->bootloader())
        mainApp->bootloader()->hide();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window(), WaitMs));
    m_watch.hiddenReceivers.clear();
}

bool TestClosedWindowKeys::waitForReleases(int count)
{
    return QTest::qWaitFor([&] { return m_watch.releases >= count; }, WaitMs);
}

bool TestClosedWindowKeys::press(const QStringList &names)
{
    const int before = m_watch.releases;
    return XSession::keys(names) && waitForReleases(before + int(names.size()));
}

bool TestClosedWindowKeys::type(const QString &text)
{
    const int before = m_watch.releases;
    return XSession::type(text) && waitForReleases(before + int(text.size()));
}

bool TestClosedWindowKeys::choose(const char *menuName, QAction *action)
{
    auto *menu = window()->findChild<QMenu *>(QLatin1String(menuName));
    if (!menu || !action)
        return false;
    QMenuBar *bar = window()->menuBar();
    if (!XSession::clickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center())) ||
        !QTest::qWaitFor([menu] { return menu->isVisible(); }, WaitMs))
        return false;
    return XSession::clickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
}

QWidget *TestClosedWindowKeys::open(const QString &what, bool byMenu)
{
    if (what == QLatin1String("help window")) {
        // F1 in the panel in front
        QWidget *panel = open(QStringLiteral("SpiK847"));
        if (!panel || !press({QStringLiteral("F1")}))
            return nullptr;
        QWidget *help = applet(QStringLiteral("SpiK847"))->helpWidget();
        if (!help || !QTest::qWaitForWindowActive(help, WaitMs))
            return nullptr;
        return clickInto(help->findChild<QLineEdit *>(QStringLiteral("leFind"))) ? help : nullptr;
    }
    if (what == QLatin1String("log dock")) {
        auto *box = window()->findChild<QCheckBox *>(QStringLiteral("logCheck"));
        QWidget *dock = logsApplet->container();
        if (!XSession::click(box) || !QTest::qWaitFor([dock] { return dock->isVisible(); }, WaitMs))
            return nullptr;
        return clickInto(logsApplet->findChild<QLineEdit *>(QStringLiteral("leCommand"))) ? dock
                                                                                          : nullptr;
    }
    if (what == QLatin1String("firmware window")) {
        if (!choose("serviceMenu",
                    window()->findChild<QAction *>(QStringLiteral("updateFirmwareAction"))) ||
            !QTest::qWaitFor([] { return mainApp->bootloader(); }, WaitMs))
            return nullptr;
        Bootloader *firmware = mainApp->bootloader();
        if (!QTest::qWaitForWindowActive(firmware, WaitMs))
            return nullptr;
        return clickInto(firmware->findChild<QPlainTextEdit *>(QStringLiteral("logView")))
                ? firmware
                : nullptr;
    }
    Applet *shown = applet(what);
    if (!shown)
        return nullptr;
    if (shown->shortcutKey() && !byMenu) {
        const QString key = QKeySequence(shown->shortcutKey()).toString().toLower();
        if (!press({QStringLiteral("ctrl+") + key}))
            return nullptr;
    } else if (!choose(shown->shortcutKey() ? "applicationMenu" : "projectMenu",
                       shown->action())) {
        return nullptr;
    }
    // the window opens with the keyboard in it
    QWidget *container = shown->container();
    return QTest::qWaitFor([container] { return holds(container, QApplication::focusWidget()); },
                           WaitMs)
            ? container
            : nullptr;
}

bool TestClosedWindowKeys::close(QWidget *opened)
{
    bool closed = false;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(opened)) {
        // Two windows' close buttons often lie on the same spot; a person's two clicks there are
        // further apart than a double click (which the title bar takes for something else).
        const int pause = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        if (m_lastClose.isValid() && m_lastClose.elapsed() <= pause)
            QTest::qWait(int(pause - m_lastClose.elapsed()) + 50);
        closed = XSession::clickAt(closeButtonOf(sub));
        m_lastClose.start();
    } else if (auto *dock = qobject_cast<QDockWidget *>(opened))
        closed = XSession::click(
                dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton")));
    else
        closed = XSession::closeWindow(opened);
    return closed && QTest::qWaitFor([opened] { return !opened->isVisible(); }, WaitMs);
}

bool TestClosedWindowKeys::focusIsOnScreen() const
{
    const QWidget *focus = QApplication::focusWidget();
    return QApplication::activeWindow() && (!focus || focus->isVisible());
}

void TestClosedWindowKeys::settingsClosed_typedKeysChangeNothing()
{
    const QString path = m_dir->filePath(QStringLiteral("marovik.ini"));
    QVERIFY(writeFile(path, SettingsText));
    QWidget *opened = open(QStringLiteral("Settings"));
    QVERIFY(opened);
    // the user clicks into the first field
    QLineEdit *first = static_cast<Settings *>(applet(QStringLiteral("Settings")))
                               ->lineEdit(QStringLiteral("General/python_path"));
    QVERIFY(clickInto(first));
    QCOMPARE(first->text(), QStringLiteral("python3"));

    // closed with its title bar's button, then Q, Q and Tab
    QVERIFY(close(opened));
    QVERIFY(type(QStringLiteral("QQ")));
    QVERIFY(press({QStringLiteral("Tab")}));
    QCOMPARE(m_watch.hiddenReceivers, QStringList());
    QCOMPARE(first->text(), QStringLiteral("python3"));
    QCOMPARE(readFile(path), SettingsText);
    QVERIFY(focusIsOnScreen());
}

void TestClosedWindowKeys::damagedSettingsOpenedAndClosed_saysNothingMore()
{
    const QString path = m_dir->filePath(QStringLiteral("marovik.ini"));
    const QByteArray damaged = SettingsText + "this is no setting\n";
    QVERIFY(writeFile(path, damaged));
    const int before = logsApplet->errorCount;
    QWidget *opened = open(QStringLiteral("Settings"));
    QVERIFY(opened);
    // the list says once that the file is not written
    QTRY_COMPARE_WITH_TIMEOUT(logsApplet->errorCount, before + 1, WaitMs);
    // the user clicks into a field, then closes the window having typed nothing
    QLineEdit *first = static_cast<Settings *>(applet(QStringLiteral("Settings")))
                               ->lineEdit(QStringLiteral("General/python_path"));
    QVERIFY(clickInto(first));

    QVERIFY(close(opened));
    // a key through the program's event loop: whatever the close set off has run by then
    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(logsApplet->errorCount, before + 1);
    QCOMPARE(readFile(path), damaged);
    QVERIFY(writeFile(path, SettingsText));
}

void TestClosedWindowKeys::panelClosed_spaceSendsNothing()
{
    Applet *panel = applet(QStringLiteral("SpiK847"));
    QWidget *opened = open(QStringLiteral("SpiK847"));
    QVERIFY(opened);
    auto *nop = panel->findChild<QWidget *>(QStringLiteral("lineEdit_5"));
    QVERIFY(nop && XSession::click(nop));
    QTRY_VERIFY_WITH_TIMEOUT(holds(panel, QApplication::focusWidget()), WaitMs);

    const qsizetype sent = m_board->emulator.commands().size();
    QVERIFY(close(opened));
    QVERIFY(press({QStringLiteral("space")}));
    QCOMPARE(m_watch.hiddenReceivers, QStringList());
    // the error pin's poll goes on beside; nothing else reaches the board
    for (const QByteArray &command : m_board->emulator.commands().mid(sent))
        QVERIFY2(command == "get DIO21", command.constData());
    QVERIFY(focusIsOnScreen());
}

void TestClosedWindowKeys::panelOpened_spaceAndReturnSendNothing_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("byMenu");
    for (const char *what : {"SpiK847", "SpiK846", "SpiK844", "SpiK841", "ProfileMotion",
                             "Characteristic", "SpiRaw"}) {
        QTest::addRow("%s by its shortcut", what) << QString::fromLatin1(what) << false;
        QTest::addRow("%s from the menu", what) << QString::fromLatin1(what) << true;
    }
}

// The user's try from the report: a window just opened, then a stray Space and Return. The
// keyboard is in a field that takes typing, where they start nothing.
void TestClosedWindowKeys::panelOpened_spaceAndReturnSendNothing()
{
    QFETCH(QString, what);
    QFETCH(bool, byMenu);
    const qsizetype sent = m_board->emulator.commands().size();
    QVERIFY(open(what, byMenu));
    QWidget *start = QApplication::focusWidget();

    QVERIFY(press({QStringLiteral("space"), QStringLiteral("Return")}));
    // the error pin's poll goes on beside; nothing else reaches the board
    for (const QByteArray &command : m_board->emulator.commands().mid(sent))
        QVERIFY2(command == "get DIO21", command.constData());
    // the window opened with the keyboard in a field that takes typing, and it stays there
    const auto *field = qobject_cast<const QLineEdit *>(start);
    QVERIFY2(field && !field->isReadOnly(), qPrintable(start->objectName()));
    QCOMPARE(QApplication::focusWidget(), start);
}

void TestClosedWindowKeys::windowClosed_keysGoToAVisibleWindow_data()
{
    QTest::addColumn<QString>("what");
    for (const char *what :
         {"Settings", "SpiK847", "SpiK846", "SpiK844", "SpiK841", "ProfileMotion", "Characteristic",
          "SpiRaw", "help window", "log dock", "firmware window"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

void TestClosedWindowKeys::windowClosed_keysGoToAVisibleWindow()
{
    QFETCH(QString, what);
    QWidget *opened = open(what);
    QVERIFY(opened);
    QVERIFY(close(opened));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == window(), WaitMs);
    QVERIFY(focusIsOnScreen());
    QVERIFY(!holds(opened, QApplication::focusWidget()));
    QVERIFY(type(QStringLiteral("q5")));
    QCOMPARE(m_watch.hiddenReceivers, QStringList());
}

void TestClosedWindowKeys::subWindowClosed_theOneBeforeTakesTheKeyboard()
{
    QMdiArea *area = window()->mdiArea();
    QWidget *k847 = open(QStringLiteral("SpiK847"));
    QWidget *k846 = open(QStringLiteral("SpiK846"));
    QVERIFY(k847 && k846);
    // the user's place in the KDM20846 panel: a register's Read button
    auto *read = applet(QStringLiteral("SpiK846"))
                         ->findChild<QWidget *>(QStringLiteral("pushButton_13"));
    QVERIFY(clickInto(read));
    QWidget *k844 = open(QStringLiteral("SpiK844"));
    QVERIFY(k844);

    QVERIFY(close(k844));
    QCOMPARE(area->activeSubWindow(), k846);
    QVERIFY(read->hasFocus());

    QVERIFY(close(k846));
    QCOMPARE(area->activeSubWindow(), k847);
    QVERIFY(holds(k847, QApplication::focusWidget()));
    QVERIFY(QApplication::focusWidget()->isVisible());

    // the last one gives the keyboard to the empty middle area
    QVERIFY(close(k847));
    QVERIFY(!window()->activeSubWindowWidget());
    QCOMPARE(QApplication::focusWidget(), area);
    QCOMPARE(QApplication::activeWindow(), window());
    QVERIFY(type(QStringLiteral("q5")));
    QCOMPARE(m_watch.hiddenReceivers, QStringList());
}

void TestClosedWindowKeys::panelHiddenBehindTheHelpWindow_keyboardComesBackOnScreen()
{
    QWidget *help = open(QStringLiteral("help window"));
    QVERIFY(help);
    Applet *panel = applet(QStringLiteral("SpiK847"));
    QVERIFY(holds(panel->container(), window()->focusWidget()));
    // the panel goes while the user is in its help window, as all do when the board goes away
    panel->hideWindow();
    QVERIFY(close(help));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == window(), WaitMs);
    // with no other window in the middle area, the empty area, not a control of the main window
    // (Disconnect) that a space would press
    QCOMPARE(QApplication::focusWidget(), window()->mdiArea());
    QVERIFY(type(QStringLiteral("q5")));
    QCOMPARE(m_watch.hiddenReceivers, QStringList());
}

void TestClosedWindowKeys::keyLeftOnAHiddenControl_goesToAVisibleOne()
{
    // a panel hidden inside its window that stays: Qt looks for the next control only inside
    // that window and leaves the keyboard where it was
    Applet *panel = applet(QStringLiteral("SpiK847"));
    QWidget *opened = open(QStringLiteral("SpiK847"));
    QVERIFY(opened);
    panel->hide();
    QVERIFY(type(QStringLiteral("q5")));
    panel->show();
    QCOMPARE(m_watch.hiddenReceivers, QStringList());
    QVERIFY(focusIsOnScreen());
}

void TestClosedWindowKeys::panelLeftAndBack_keyboardOnTheControlLeft_data()
{
    // the keys that leave the KDM20847 panel for another window, and those that come back
    QTest::addColumn<QStringList>("away");
    QTest::addColumn<QStringList>("back");
    QTest::newRow("another window closed") << QStringList {"ctrl+7"} << QStringList {"ctrl+w"};
    QTest::newRow("Ctrl+Tab") << QStringList {"ctrl+7"} << QStringList {"ctrl+Tab"};
    QTest::newRow("its shortcut") << QStringList {"ctrl+7"} << QStringList {"ctrl+1"};
    QTest::newRow("help window closed") << QStringList {"F1"} << QStringList();
}

void TestClosedWindowKeys::panelLeftAndBack_keyboardOnTheControlLeft()
{
    QFETCH(QStringList, away);
    QFETCH(QStringList, back);
    QWidget *panel = open(QStringLiteral("SpiK847"));
    QVERIFY(panel);
    const auto leaveAndComeBack = [&] {
        if (!press(away))
            return false;
        if (!back.isEmpty())
            return press(back);
        // the help window opened by F1 goes by the window manager's close
        QWidget *help = applet(QStringLiteral("SpiK847"))->helpWidget();
        return help && QTest::qWaitForWindowActive(help, WaitMs) && close(help) &&
                QTest::qWaitFor([this] { return QApplication::activeWindow() == window(); },
                                WaitMs);
    };
    const auto focusName = [] {
        const QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    };

    // The panel opens in its frequency field. The user goes round the panel once, back to its
    // first control, on to its last and to its first again, and then on to the pulses field.
    QCOMPARE(focusName(), QStringLiteral("lineEdit_NXTfreq"));
    QVERIFY(press({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
                   QStringLiteral("shift+Tab"), QStringLiteral("Tab")}));
    QCOMPARE(focusName(), QStringLiteral("NXTPulse"));
    QVERIFY(press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")}));
    QCOMPARE(focusName(), QStringLiteral("lineEdit_BurstVal"));
    for (int round = 0; round < 2; ++round) {
        QVERIFY(leaveAndComeBack());
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("lineEdit_BurstVal"), WaitMs);
        QVERIFY(holds(panel, QApplication::focusWidget()));
    }
    // and so for the next control the user goes to
    QVERIFY(press({QStringLiteral("Tab")}));
    QCOMPARE(focusName(), QStringLiteral("pushButton_NXTfreq"));
    QVERIFY(leaveAndComeBack());
    QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("pushButton_NXTfreq"), WaitMs);
}

void TestClosedWindowKeys::keyTypedAsItsWindowGoes_reachesNoHiddenControl_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("help window") << QStringLiteral("help window");
    QTest::newRow("firmware window") << QStringLiteral("firmware window");
}

void TestClosedWindowKeys::keyTypedAsItsWindowGoes_reachesNoHiddenControl()
{
    QFETCH(QString, what);
    QWidget *opened = open(what);
    QVERIFY(opened);
    QWidget *typedInto = QApplication::focusWidget();
    QVERIFY(holds(opened, typedInto));
    // The window system sends the key to the window that has the keyboard; the program takes it
    // only after the window has gone as the window manager's close makes it go (the test runs no
    // events in between).
    const int before = m_watch.releases;
    QVERIFY(XSession::keys({QStringLiteral("q")}));
    opened->hide();
    QVERIFY(waitForReleases(before + 1));
    QCOMPARE(m_watch.hiddenReceivers, QStringList());
    if (auto *find = qobject_cast<QLineEdit *>(typedInto))
        QCOMPARE(find->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == window(), WaitMs);
    QVERIFY(focusIsOnScreen());
}

MAROVIK_X11_TEST_MAIN(TestClosedWindowKeys)

#include "tst_closedwindowkeys.moc"
