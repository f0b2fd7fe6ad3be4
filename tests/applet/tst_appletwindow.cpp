// Covers the applet's window: MDI sub-window and dock containers, the menu action, closing,
// the help key and the message functions.
#include "fakeappletshell.h"
#include "logtype.h"
#include "scriptedprompter.h"
#include "testapplet.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

// A parent that counts the key presses its children pass on.
class KeyCounter : public QWidget
{
public:
    // Number of key presses that reached this widget; a test reads it directly.
    int presses = 0;

protected:
    // QWidget hands a key press that a child ignores on to the parent widget, so a press counted
    // here is one the child did not accept. Not calling the base class leaves the event accepted,
    // and it goes no further up.
    void keyPressEvent(QKeyEvent *) override { ++presses; }
};

// An applet without a form whose size flags are set as a subclass sets them.
class SizedApplet : public Applet
{
public:
    // Both flags are set before createWindow() is called, because the size limits of the
    // sub-window depend on them.
    explicit SizedApplet(bool fixed)
    {
        fixedWidth = fixed;
        fixedHeight = fixed;
    }
};

// Gives the first top-level window with exactly this title, or null. It can't tell whether there
// is a second one; topLevelsTitled() does that.
QWidget *topLevelTitled(const QString &title)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

// QApplication::topLevelWidgets() lists hidden windows too, so a count of 1 also rules out a
// closed duplicate that was never deleted.
int topLevelsTitled(const QString &title)
{
    int count = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        count += window->windowTitle() == title ? 1 : 0;
    return count;
}

} // namespace

// QtTest calls init() and cleanup() around each test function and around each row of its data, so
// no test sees the shell, the scripted answers or the applet of another. A test that needs an
// applet made differently calls dropApplet() first and builds its own.
class TestAppletWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mdi_subWindowFramesTheApplet_data();
    void mdi_subWindowFramesTheApplet();
    void mdi_subWindowFitsTheFormsLayout();
    void createWindow_isMadeOnceAndOnlyForKnownModes();
    void mdi_closeHidesAndActionShowsAgain();
    void dock_usesItsOwnToggleAction();
    void noContainer_showAndHideDoNothing();
    void f1_opensOneHelpWindowPerApplet();
    void f1_anywhereInTheAppletsWindow_opensItsHelp_data();
    void f1_anywhereInTheAppletsWindow_opensItsHelp();
    void otherKeys_stopAtTheApplet();
    void helpWindow_diesWithTheApplet();
    void setName_renamesEverything();
    void messages_boxOrLog_data();
    void messages_boxOrLog();
    void warningIgnored_sendsNextErrorToLog();

private:
    // The sub-window or dock holds the applet once made; whoever holds the container deletes both.
    void dropApplet();

    std::unique_ptr<FakeAppletShell> shell;
    std::unique_ptr<ScriptedPrompter> prompter;
    // Becomes null by itself when the applet is deleted, whether by a test, by its container or by
    // the shell's widgets. dropApplet() relies on that to avoid a second delete.
    QPointer<TestApplet> applet;
};

// The shell and the prompter are in place before the applet is made and initialized. The applet
// starts without a parent and without a container; a test that wants one calls createWindow().
void TestAppletWindow::init()
{
    shell = std::make_unique<FakeAppletShell>();
    prompter = std::make_unique<ScriptedPrompter>();
    applet = new TestApplet;
    applet->initialize();
}

void TestAppletWindow::dropApplet()
{
    // A test may have deleted the applet already, as helpWindow_diesWithTheApplet() does.
    if (!applet)
        return;
    // There are three cases. Without a container the applet is deleted directly. A container
    // without a parent is deleted and takes the applet with it. A container placed in the MDI area
    // or the main window is left alone, since its Qt parent deletes it; deleting the applet here
    // as well would pull it out from under its window.
    QWidget *container = applet->container();
    if (container && !container->parent())
        delete container;
    else if (!container)
        delete applet.data();
}

// Runs in the reverse order of init(): the applet goes while the shell and the prompter still
// exist. An applet whose container has a parent survives dropApplet() and goes with the shell's
// widgets.
void TestAppletWindow::cleanup()
{
    dropApplet();
    prompter.reset();
    shell.reset();
}

void TestAppletWindow::mdi_subWindowFramesTheApplet_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::newRow("free") << false;
    QTest::newRow("fixed") << true;
}

void TestAppletWindow::mdi_subWindowFramesTheApplet()
{
    // The fixture's applet is not used here, because its form has a layout that would influence
    // the size.
    QFETCH(bool, fixed);
    // an applet without a layout: its size is all there is
    auto *plain = new SizedApplet(fixed);
    plain->resize(400, 300);
    auto *sub = qobject_cast<QMdiSubWindow *>(plain->createWindow(0, nullptr));
    // The sub-window was made without a parent, so the holder must delete it, also when a check
    // below returns early. The applet is its child widget and goes with it.
    std::unique_ptr<QWidget> holder(sub);
    QVERIFY(sub);
    QCOMPARE(sub->widget(), plain);
    // createWindow() only builds the frame; showing it is left to showWindow().
    QVERIFY(sub->isHidden());
    QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
    // A fixed applet gets equal minimum and maximum sizes with a margin of 10 by 35: 400 + 10 =
    // 410 and 300 + 35 = 335. A free one only gets a starting size, with a margin of 20 by 40: 400
    // + 20 = 420 and 300 + 40 = 340.
    if (fixed) {
        QCOMPARE(sub->minimumWidth(), 410);
        QCOMPARE(sub->maximumWidth(), 410);
        QCOMPARE(sub->minimumHeight(), 335);
        QCOMPARE(sub->maximumHeight(), 335);
    } else {
        QCOMPARE(sub->size(), QSize(420, 340));
    }
}

void TestAppletWindow::mdi_subWindowFitsTheFormsLayout()
{
    // the test applet's form is drawn smaller than its layout needs
    applet->resize(200, 100);
    const QSize needed = applet->minimumSizeHint();
    // A precondition of the test: if the layout needed no more than the 100 pixels set above, the
    // next comparison could not show that the layout's need wins.
    QVERIFY(needed.height() > 100);
    auto *sub = qobject_cast<QMdiSubWindow *>(applet->createWindow(0, nullptr));
    // The larger of the drawn and the needed size counts, plus the margin of 20 by 40. With a hint
    // of 150 by 180 the result would be max(200, 150) + 20 = 220 wide and 180 + 40 = 220 high. The
    // height needs no qMax, as the check above has settled it.
    QCOMPARE(sub->size(), QSize(qMax(200, needed.width()) + 20, needed.height() + 40));
}

void TestAppletWindow::createWindow_isMadeOnceAndOnlyForKnownModes()
{
    QWidget *first = applet->createWindow(0, nullptr);
    // A repeated call with the same mode must return the existing sub-window, not wrap the applet
    // in a second one.
    QCOMPARE(applet->createWindow(0, nullptr), first);
    QCOMPARE(applet->container(), first);
    QCOMPARE(applet->windowMode(), 0);
    // another mode leaves the applet without a container, though the sub-window still holds it
    QVERIFY(!applet->createWindow(2, nullptr));
    QVERIFY(!applet->container());
    // The mode is recorded even though no container came of it.
    QCOMPARE(applet->windowMode(), 2);
    // With no current container both calls have nothing to act on, so the old sub-window must stay
    // hidden.
    applet->showWindow();
    applet->hideWindow();
    QVERIFY(first->isHidden());
    // Going back to mode 0 finds the same sub-window again. It also matters for the clean-up:
    // dropApplet() then sees a container and deletes the sub-window together with the applet.
    applet->createWindow(0, nullptr);
    QCOMPARE(applet->container(), first);
}

void TestAppletWindow::mdi_closeHidesAndActionShowsAgain()
{
    auto *sub = qobject_cast<QMdiSubWindow *>(applet->createWindow(0, nullptr));
    // From here on the MDI area is the sub-window's parent, so dropApplet() leaves both to the
    // shell.
    shell->mdiArea()->addSubWindow(sub);
    // isVisible() is true only if all ancestors are shown as well, so the main window has to be up
    // before the checks below.
    shell->mainWindow()->show();
    QAction *toggle = applet->action();
    QCOMPARE(toggle->text(), QStringLiteral("Test Applet"));
    QCOMPARE(toggle->whatsThis(), QStringLiteral("TestApplet"));
    QVERIFY(toggle->isCheckable());
    applet->activate();
    // A marker value: it is read back after closing and reopening, to show that hiding the window
    // does not reset the applet's registers.
    applet->reg01.setFieldValue(QStringLiteral("REG01[MODE]"), 9);

    applet->showWindow();
    QVERIFY(sub->isVisible());
    QVERIFY(toggle->isChecked());

    QSignalSpy hide(applet.data(), &Applet::signal_HideWindow);
    // close() returns false because the close event is refused: the window hides instead of
    // closing. The signal must come once, and the applet must still exist.
    QVERIFY(!sub->close());
    QCOMPARE(hide.count(), 1);
    QVERIFY(applet);
    QVERIFY(sub->isHidden());
    QVERIFY(!toggle->isChecked());

    // trigger() flips the check mark as a click in the menu does, from off to on here and back to
    // off further down. The window has to follow it each time.
    toggle->trigger();
    QVERIFY(sub->isVisible());
    QVERIFY(toggle->isChecked());
    QCOMPARE(applet->reg01.fieldValue(QStringLiteral("REG01[MODE]")), 9u);
    QVERIFY(applet->isWindowVisible());

    toggle->trigger();
    QVERIFY(sub->isHidden());
    // The opposite direction: hiding through the applet itself must also clear the action's check
    // mark.
    applet->showWindow();
    applet->hideWindow();
    QVERIFY(sub->isHidden());
    QVERIFY(!toggle->isChecked());
}

void TestAppletWindow::dock_usesItsOwnToggleAction()
{
    // The fixture's applet is already initialized, but this test needs one whose dock exists
    // before initialize() runs, so that the applet takes over the dock's action.
    dropApplet();
    auto *logs = new TestApplet;
    applet = logs;
    auto *dock = qobject_cast<QDockWidget *>(logs->createWindow(1, shell->mainWindow()));
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Test Applet"));
    QCOMPARE(dock->widget(), logs);
    QVERIFY(dock->isHidden());
    logs->initialize();
    // No separate menu action is made for a dock. QDockWidget keeps the check mark of its own
    // toggle action in step with its visibility, which the close() below relies on.
    QCOMPARE(logs->action(), dock->toggleViewAction());
    shell->mainWindow()->addDockWidget(Qt::RightDockWidgetArea, dock);
    shell->mainWindow()->show();

    logs->showWindow();
    QVERIFY(dock->isVisible());
    QVERIFY(logs->action()->isChecked());
    dock->close();
    QVERIFY(dock->isHidden());
    QVERIFY(!logs->action()->isChecked());
    logs->showWindow();
    QVERIFY(logs->action()->isChecked());
    // The action belongs to the dock, so releasing it must neither delete nor replace it.
    logs->releaseAction();
    QCOMPARE(logs->action(), dock->toggleViewAction());
}

void TestAppletWindow::noContainer_showAndHideDoNothing()
{
    QVERIFY(!applet->container());
    QAction *toggle = applet->action();
    QVERIFY(toggle);
    applet->showWindow();
    QVERIFY(!toggle->isChecked());
    // Checked by hand, so that a hideWindow() that touched the action despite the missing
    // container would show up as a cleared mark.
    toggle->setChecked(true);
    applet->hideWindow();
    QVERIFY(toggle->isChecked());
    // Runs the action's handler with no window to show or hide; getting past this line is the
    // test.
    toggle->trigger();
    // the controller hides every active applet when the board goes away
    applet->activate();
    applet->deactivate();
    applet->hideWindow();
    QVERIFY(!applet->isVisible());
}

void TestAppletWindow::f1_opensOneHelpWindowPerApplet()
{
    const QString title = QStringLiteral("HELP:Test Applet");
    // F1 with Shift is not the help key. It also shows that the help window does not exist until
    // it is first asked for.
    QTest::keyClick(applet.data(), Qt::Key_F1, Qt::ShiftModifier);
    QVERIFY(!applet->helpWidget());
    QCOMPARE(topLevelsTitled(title), 0);

    QTest::keyClick(applet.data(), Qt::Key_F1);
    QWidget *help = applet->helpWidget();
    QVERIFY(help);
    QCOMPARE(help->windowTitle(), title);
    QVERIFY(help->isVisible());
    // Without a parent it is a window of its own, so Qt's parent-child clean-up doesn't cover it;
    // see helpWindow_diesWithTheApplet().
    QVERIFY(!help->parent());
    QCOMPARE(topLevelTitled(title), help);
    // all of it on the screen's work area
    const QRect area = help->screen()->availableGeometry();
    QVERIFY(area.contains(help->frameGeometry()));

    // moved half off the bottom left corner and closed, it opens on the work area again
    help->move(area.left() - help->width() / 2, area.bottom() - help->height() / 2);
    help->close();
    QTest::keyClick(applet.data(), Qt::Key_F1);
    // Closing only hid the window: the second F1 reuses the same widget, and the count of 1
    // confirms that no other was made.
    QCOMPARE(applet->helpWidget(), help);
    QCOMPARE(topLevelsTitled(title), 1);
    QVERIFY(area.contains(help->frameGeometry()));
}

void TestAppletWindow::f1_anywhereInTheAppletsWindow_opensItsHelp_data()
{
    QTest::addColumn<int>("mode"); // 0 a sub-window of the MDI area, 1 a dock
    QTest::addColumn<QString>("focus");
    // Two modes times four ways to get the focus give eight rows. addRow() builds names such as
    // "dock, an edit clicked".
    for (int mode : {0, 1}) {
        const char *where = mode == 0 ? "sub-window" : "dock";
        QTest::addRow("%s, an edit clicked", where) << mode << "edit";
        // the focus was on a button of the main window, as after Connect
        QTest::addRow("%s, its background clicked", where) << mode << "background";
        QTest::addRow("%s, the applet has the focus", where) << mode << "applet";
        QTest::addRow("%s, the container has the focus", where) << mode << "container";
    }
}

void TestAppletWindow::f1_anywhereInTheAppletsWindow_opensItsHelp()
{
    QFETCH(int, mode);
    QFETCH(QString, focus);
    QMainWindow *main = shell->mainWindow();
    // Lives in the status bar, outside the applet's container, so F1 pressed while it has the
    // focus would not pass through the applet.
    auto *outside = new QPushButton(QStringLiteral("Connect"));
    main->statusBar()->addWidget(outside);
    QWidget *container = applet->createWindow(mode, main);
    if (mode == 0)
        shell->mdiArea()->addSubWindow(container);
    else
        main->addDockWidget(Qt::RightDockWidgetArea, qobject_cast<QDockWidget *>(container));
    main->show();
    applet->showWindow();
    // A widget can only hold the keyboard focus while its window is active, so the focus steps
    // below have to wait for this.
    QApplication::setActiveWindow(main);
    QVERIFY(QTest::qWaitForWindowActive(main));
    // the panel is the one in front already: a click on it activates nothing
    if (mode == 0)
        shell->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(container));
    // Each row starts with the focus outside the applet; otherwise a click that failed to move it
    // would go unnoticed.
    outside->setFocus();
    QTRY_VERIFY(outside->hasFocus());

    if (focus == QLatin1String("edit")) {
        QTest::mouseClick(applet->child<QWidget>("leMode"), Qt::LeftButton);
    } else if (focus == QLatin1String("background")) {
        // the form's margin, where no control is
        QTest::mouseClick(applet.data(), Qt::LeftButton, {}, QPoint(2, 2));
    } else if (focus == QLatin1String("applet")) {
        applet->setFocus();
    } else {
        container->setFocus();
    }
    // It doesn't matter which widget gets the focus, the container or something inside it. What
    // counts is that the focus has left the button before the key is sent.
    QTRY_VERIFY(QApplication::focusWidget() == container ||
                container->isAncestorOf(QApplication::focusWidget()));

    // the key as the window system hands it over, to the focus widget
    QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    QWidget *help = applet->helpWidget();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QStringLiteral("HELP:Test Applet"));
}

void TestAppletWindow::otherKeys_stopAtTheApplet()
{
    // The child applet is deleted by this parent when the function ends. The fixture's pointer is
    // null after dropApplet(), so cleanup() has nothing left to delete.
    KeyCounter parent;
    dropApplet();
    auto *child = new TestApplet(&parent);
    QTest::keyClick(child, Qt::Key_A);
    QTest::keyClick(child, Qt::Key_F2);
    // Zero means that the applet accepted both keys, although it does nothing visible with them
    // here.
    QCOMPARE(parent.presses, 0);
}

void TestAppletWindow::helpWindow_diesWithTheApplet()
{
    QTest::keyClick(applet.data(), Qt::Key_F1);
    QPointer<QWidget> help = applet->helpWidget();
    QVERIFY(help);
    // The help window must be gone as soon as the destructor returns, as no event loop runs before
    // the check. cleanup() copes with the deleted applet because the pointer is null by then.
    delete applet.data();
    QVERIFY(!help);
    QCOMPARE(topLevelsTitled(QStringLiteral("HELP:Test Applet")), 0);
}

void TestAppletWindow::setName_renamesEverything()
{
    applet->createWindow(0, nullptr);
    QAction *toggle = applet->action();
    applet->setName(QStringLiteral("SpiK847"));
    QCOMPARE(applet->objectName(), QStringLiteral("SpiK847"));
    QCOMPARE(applet->title(), QStringLiteral("SpiK847"));
    QCOMPARE(toggle->text(), QStringLiteral("SpiK847"));
    // setTitle() is checked on its own after setName(), with a different text, so a title left
    // over from the rename can't pass.
    applet->setTitle(QStringLiteral("KDM20847"));
    QCOMPARE(applet->windowTitle(), QStringLiteral("KDM20847"));
}

void TestAppletWindow::messages_boxOrLog_data()
{
    QTest::addColumn<QString>("kind"); // which function
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("boxKind"); // empty: logged
    QTest::addColumn<int>("logType");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("lastAnswer");

    // The answer is the button value that the scripted box gives back and the function must
    // return; logged rows expect 0. The last answer is a separate code: for a warning 2 or 1
    // depending on the button, and 0 when logged.
    QTest::newRow("warning box") << "warning" << true << false << "warning" << 0 << 0x00400000 << 2;
    QTest::newRow("warning box aborted")
            << "warning" << true << false << "warning" << 0 << 0x00040000 << 1;
    QTest::newRow("warning during automation")
            << "warning" << false << false << "" << int(LogType::Warning) << 0 << 0;
    QTest::newRow("warning quiet")
            << "warning" << true << true << "" << int(LogType::Warning) << 0 << 0;
    QTest::newRow("error box") << "error" << true << false << "critical" << 0 << 0x400 << 1;
    // An error leaves 1 as the last answer even when it is only logged and the function itself
    // returns 0.
    QTest::newRow("error during automation")
            << "error" << false << false << "" << int(LogType::Error) << 0 << 1;
    QTest::newRow("info box") << "info" << true << false << "information" << 0 << 0x400 << 0;
    QTest::newRow("info during automation")
            << "info" << false << false << "" << int(LogType::Info) << 0 << 0;
}

void TestAppletWindow::messages_boxOrLog()
{
    QFETCH(QString, kind);
    QFETCH(bool, interactive);
    QFETCH(bool, quiet);
    QFETCH(QString, boxKind);
    QFETCH(int, logType);
    QFETCH(int, answer);
    QFETCH(int, lastAnswer);
    applet->setQuiet(quiet);
    prompter->answerButton(answer);
    const QString text = QStringLiteral("Motor stalled");
    int result = -1;
    {
        // The pointer makes the scope object optional. It is destroyed at the end of this block,
        // which must switch interactive mode back on before the checks below.
        std::unique_ptr<NonInteractiveScope> automation;
        if (!interactive)
            automation = std::make_unique<NonInteractiveScope>();
        if (kind == QLatin1String("warning"))
            result = applet->showWarning(text, QMessageBox::Abort | QMessageBox::Cancel);
        else if (kind == QLatin1String("error"))
            result = applet->showError(text);
        else
            result = applet->showInfo(text);
    }
    QVERIFY(interactiveMode);
    QCOMPARE(result, answer);
    QCOMPARE(applet->lastMessageAnswer(), lastAnswer);
    // A message goes to exactly one place: either the log has it once and no box was asked for, or
    // one box was shown and the log is empty.
    if (boxKind.isEmpty()) {
        QVERIFY(prompter->asked.isEmpty());
        QCOMPARE(shell->logTexts(logType), QStringList({text}));
    } else {
        QCOMPARE(prompter->asked.size(), 1);
        QCOMPARE(prompter->asked.first().kind, boxKind);
        QCOMPARE(prompter->asked.first().title, QStringLiteral("Test Applet"));
        QCOMPARE(prompter->asked.first().text, text);
        QVERIFY(shell->logs.isEmpty());
    }
}

void TestAppletWindow::warningIgnored_sendsNextErrorToLog()
{
    prompter->answerButton(QMessageBox::Ignore);
    QCOMPARE(applet->showWarning(QStringLiteral("Check the cable"),
                                 QMessageBox::Abort | QMessageBox::Ignore),
             int(QMessageBox::Ignore));
    // After Ignore the next error skips the box, so the result is 0 and the prompter is not asked.
    QCOMPARE(applet->showError(QStringLiteral("first error")), 0);
    QCOMPARE(shell->logTexts(LogType::Error), QStringList({"first error"}));
    prompter->answerButton(QMessageBox::Ok);
    // Ignoring covers one error only. The two boxes counted below are the warning and this second
    // error.
    QCOMPARE(applet->showError(QStringLiteral("second error")), int(QMessageBox::Ok));
    QCOMPARE(prompter->asked.size(), 2);
    QCOMPARE(prompter->asked.last().kind, QStringLiteral("critical"));
}

QTEST_MAIN(TestAppletWindow)
#include "tst_appletwindow.moc"
