// Covers a box that is open while a script of script mode hangs inside a board command, on a real
// X server with real keys and clicks: the box closes at once (Escape, its close button, its OK
// button) and then Disconnect acts at once; the main window's close then ends the program and the
// script at once, and so does SIGTERM with the box still open. A menu open when the script hangs
// closes at once as well (Escape, a click beside it), and then Disconnect acts at once. A
// Disconnect clicked while the Connect waits on a script that hangs leaves the window showing the
// link closed.
#include "appletshell.h"
#include "controlboard.h"
#include "hangingscript.h"
#include "logtype.h"
#include "mainapp.h"
#include "messageboxprompter.h"
#include "messagehandler.h"
#include "myswitch.h"
#include "programstart.h"
#include "shellfixture.h"
#include "spik847.h"
#include "textfiles.h"
#include "watchedloop.h"
#include "xsession.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Generous for a loaded machine, and still well below the script's own time-out of 30 s.
constexpr int WaitMs = 20000;

// The program's own boxes, with the script's path given as the file dialog's answer.
class BoxPrompter : public MessageBoxPrompter
{
public:
    QString script;

    QString openFileName(const QString &, const QString &, const QString &) override
    {
        return script;
    }
};

QMessageBox *aboutBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->windowTitle() == QLatin1String("About"))
            return box;
    }
    return nullptr;
}

// The script is the program's child, reaped once it has ended.
bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0;
}

} // namespace

class TestBoxDuringWait : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boxClosed_whileTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce_data();
    void boxClosed_whileTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce();
    void menuOpen_whenTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce_data();
    void menuOpen_whenTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce();
    void programEnded_whileTheScriptHangsUnderTheBox_endsAtOnceWithTheScript_data();
    void programEnded_whileTheScriptHangsUnderTheBox_endsAtOnceWithTheScript();
    void disconnect_whileTheConnectWaitsOnTheScript_windowShowsTheLinkClosed();

private:
    // Opens About with clicks on the menu and, once the script hangs under it, runs step inside
    // the script's wait. The clicks are taken as the events run after this returns.
    void openAboutAndHang(const std::function<void()> &step);
    // Once the script hangs (hang() has been called), runs step inside the script's wait: the
    // first event that wait takes.
    void stepInTheHang(const std::function<void()> &step);
    void hang();
    // The step of a test that closes what is open over the hang: close does what the user does,
    // closed tells when it has gone; then Disconnect is clicked. *done once the step is over
    // (*stepped when it went through), with the time each took.
    std::function<void()> closeThenDisconnect(const std::function<void()> &close,
                                              const std::function<bool()> &closed, bool *done,
                                              bool *stepped, qint64 *closedMs,
                                              qint64 *disconnectedMs);
    qint64 scriptPid() const;
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    BoxPrompter m_prompter;
    QMainWindow *m_window = nullptr;
    QPushButton *m_connectButton = nullptr;
    QTimer m_watch;
    QMetaObject::Connection m_trigger;
};

void TestBoxDuringWait::init()
{
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_prompter.script = path("board.sh");
    // the error pin's poll is the command that hangs
    TextFiles::writeFile(m_prompter.script, hangingScript(""));
    runScriptsWithShell();
    QVERIFY(startProgram(*qApp, false));
    Prompter::install(&m_prompter);
    m_window = AppletShell::instance()->mainWindow();
    QVERIFY(m_window);
    m_connectButton = m_window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    QVERIFY(m_connectButton);
    QVERIFY(mainApp->connectBoard(QStringLiteral("script")));
    QVERIFY(mainApp->isConnected());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window, WaitMs));
}

void TestBoxDuringWait::cleanup()
{
    m_watch.stop();
    m_watch.disconnect();
    disconnect(m_trigger);
    QFile::remove(path("hang"));
    // nothing may be left asleep, whatever failed
    const qint64 pid = scriptPid();
    stopProgram();
    if (pid > 0 && !processGone(pid))
        ::kill(pid_t(pid), SIGKILL);
    Prompter::install(nullptr);
    qInstallMessageHandler(previousMessageHandler);
    m_dir.reset();
}

qint64 TestBoxDuringWait::scriptPid() const
{
    if (!m_dir)
        return 0;
    bool ok = false;
    const qint64 pid = TextFiles::readFile(path("pid")).toLongLong(&ok);
    return ok ? pid : 0;
}

void TestBoxDuringWait::hang()
{
    TextFiles::writeFile(path("hang"), "");
}

void TestBoxDuringWait::stepInTheHang(const std::function<void()> &step)
{
    m_trigger = connect(mainApp->board(), &ControlBoard::signal_log, this,
                        [this, step](int type, const QString &) {
                            if (type != LogType::Tx || !QFile::exists(path("hang")))
                                return;
                            disconnect(m_trigger);
                            QTimer::singleShot(0, this, step);
                        });
}

std::function<void()> TestBoxDuringWait::closeThenDisconnect(const std::function<void()> &close,
                                                             const std::function<bool()> &closed,
                                                             bool *done, bool *stepped,
                                                             qint64 *closedMs,
                                                             qint64 *disconnectedMs)
{
    return [=] {
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(scriptPid() > 0, WaitMs);
            QElapsedTimer timer;
            timer.start();
            close();
            QTRY_VERIFY_WITH_TIMEOUT(closed(), WaitMs);
            *closedMs = timer.restart();
            // the main window takes clicks again, and Disconnect ends the wait
            QVERIFY(XSession::click(m_connectButton));
            QTRY_VERIFY_WITH_TIMEOUT(!mainApp->isConnected(), WaitMs);
            *disconnectedMs = timer.elapsed();
            *stepped = true;
        }();
        // a failure must not leave the program waiting out the script
        if (!*stepped && mainApp->isConnected())
            mainApp->disconnectBoard();
        *done = true;
    };
}

void TestBoxDuringWait::openAboutAndHang(const std::function<void()> &step)
{
    // once the box shows, the script hangs at the next command: the error pin's poll, from a
    // timer of the box's own event loop
    m_watch.setInterval(20);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (!aboutBox())
            return;
        m_watch.stop();
        hang();
    });
    m_watch.start();
    stepInTheHang(step);

    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("serviceMenu"));
    auto *about = m_window->findChild<QAction *>(QStringLiteral("aboutAction"));
    QVERIFY(menu && about);
    QMenuBar *bar = m_window->menuBar();
    QVERIFY(XSession::clickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center())));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WaitMs);
    QVERIFY(XSession::clickAt(menu->mapToGlobal(menu->actionGeometry(about).center())));
}

void TestBoxDuringWait::boxClosed_whileTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("its close button") << "close";
    QTest::newRow("its OK button") << "ok";
}

void TestBoxDuringWait::boxClosed_whileTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce()
{
    QFETCH(QString, how);
    bool done = false;
    bool stepped = false;
    qint64 boxClosedMs = -1;
    qint64 disconnectedMs = -1;
    QPointer<QMessageBox> box;
    const auto close = [&] {
        box = aboutBox();
        QVERIFY(box);
        if (how == QLatin1String("escape")) {
            QVERIFY(XSession::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                       QString::number(box->winId())}));
            QVERIFY(XSession::keys({QStringLiteral("Escape")}));
        } else if (how == QLatin1String("close")) {
            QVERIFY(XSession::closeWindow(box));
        } else {
            QVERIFY(XSession::click(box->button(QMessageBox::Ok)));
        }
    };
    const auto step = closeThenDisconnect(
            close, [&box] { return !box || !box->isVisible(); }, &done, &stepped, &boxClosedMs,
            &disconnectedMs);
    openAboutAndHang(step);
    QTRY_VERIFY_WITH_TIMEOUT(done, 3 * WaitMs);
    QVERIFY(stepped);
    qInfo("The box closed %lld ms after the user's %s; disconnected %lld ms after the click",
          boxClosedMs, qPrintable(how), disconnectedMs);
    QVERIFY(!mainApp->isConnected());
    QCOMPARE(m_connectButton->text(), QStringLiteral("Connect"));
    // the box's own wait has ended too
    QTRY_VERIFY_WITH_TIMEOUT(!aboutBox(), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(scriptPid()), WaitMs);
}

void TestBoxDuringWait::menuOpen_whenTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape, then Disconnect") << true;
    QTest::newRow("a click beside the menu, then Disconnect") << false;
}

void TestBoxDuringWait::menuOpen_whenTheScriptHangs_closesAtOnce_thenDisconnectActsAtOnce()
{
    QFETCH(bool, escape);
    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("serviceMenu"));
    QVERIFY(menu);
    bool done = false;
    bool stepped = false;
    qint64 menuClosedMs = -1;
    qint64 disconnectedMs = -1;
    // the menu closes at once: by Escape, or by a click beside it, which it takes for its
    // closing (on Disconnect too, as a menu does)
    const auto close = [&] {
        QVERIFY(menu->isVisible());
        if (escape)
            QVERIFY(XSession::keys({QStringLiteral("Escape")}));
        else
            QVERIFY(XSession::click(m_connectButton));
    };
    const auto step = closeThenDisconnect(
            close, [menu] { return !menu->isVisible(); }, &done, &stepped, &menuClosedMs,
            &disconnectedMs);
    // the menu is open when the script begins to hang: at the next command, the error pin's poll
    QMenuBar *bar = m_window->menuBar();
    QVERIFY(XSession::clickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center())));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WaitMs);
    hang();
    stepInTheHang(step);
    QTRY_VERIFY_WITH_TIMEOUT(done, 3 * WaitMs);
    QVERIFY(stepped);
    qInfo("The menu closed %lld ms after the %s; disconnected %lld ms after the click",
          menuClosedMs, escape ? "Escape" : "click", disconnectedMs);
    QVERIFY(!mainApp->isConnected());
    QVERIFY(!menu->isVisible());
    QCOMPARE(m_connectButton->text(), QStringLiteral("Connect"));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(scriptPid()), WaitMs);
}

void TestBoxDuringWait::programEnded_whileTheScriptHangsUnderTheBox_endsAtOnceWithTheScript_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("main window closed after Escape on the box") << 0;
    QTest::newRow("SIGTERM with the box open") << int(SIGTERM);
}

void TestBoxDuringWait::programEnded_whileTheScriptHangsUnderTheBox_endsAtOnceWithTheScript()
{
    QFETCH(int, signalNumber);
    QFile::remove(path("options.ini"));
    QFile::remove(path("Marovik.state"));
    QElapsedTimer sinceEnd;
    bool stepped = false;
    const auto step = [&] {
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(scriptPid() > 0, WaitMs);
            const QPointer<QMessageBox> box = aboutBox();
            QVERIFY(box);
            if (signalNumber == 0) {
                QVERIFY(XSession::xdotool({QStringLiteral("windowactivate"),
                                           QStringLiteral("--sync"),
                                           QString::number(box->winId())}));
                QVERIFY(XSession::keys({QStringLiteral("Escape")}));
                QTRY_VERIFY_WITH_TIMEOUT(!box || !box->isVisible(), WaitMs);
                sinceEnd.start();
                QVERIFY(XSession::closeWindow(m_window));
            } else {
                sinceEnd.start();
                ::kill(::getpid(), signalNumber);
            }
            stepped = true;
        }();
        if (!stepped)
            m_window->close();
    };
    QTimer::singleShot(0, this, [&] { openAboutAndHang(step); });

    const int code = execWatched(4 * WaitMs, "the program did not end under its box");
    const qint64 afterEndMs = sinceEnd.elapsed();

    QVERIFY(stepped);
    QCOMPARE(code, 0);
    QVERIFY2(afterEndMs < WaitMs, qPrintable(QString::number(afterEndMs)));
    qInfo("The program ended %lld ms after it was asked to", afterEndMs);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!aboutBox());
    QVERIFY(!mainApp->isConnected());
    // as a close: the window state written on the disconnection, the options at the end
    QTRY_VERIFY(QFile::exists(path("Marovik.state")));
    stopProgram();
    QVERIFY(QFile::exists(path("options.ini")));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(scriptPid()), WaitMs);
}

void TestBoxDuringWait::disconnect_whileTheConnectWaitsOnTheScript_windowShowsTheLinkClosed()
{
    auto *ports = m_window->findChild<QComboBox *>(QStringLiteral("portCombo"));
    auto *rescan = m_window->findChild<QPushButton *>(QStringLiteral("rescanButton"));
    auto *led = m_window->findChild<CustomControls::MySwitch *>(QStringLiteral("connectionLed"));
    auto *application = m_window->findChild<QMenu *>(QStringLiteral("applicationMenu"));
    QVERIFY(ports && rescan && led && application);
    // from a window that is not connected, with the script chosen in the port list
    QVERIFY(XSession::click(m_connectButton));
    QTRY_COMPARE_WITH_TIMEOUT(m_connectButton->text(), QStringLiteral("Connect"), WaitMs);
    QVERIFY(!mainApp->isConnected());
    ports->setCurrentIndex(ports->findText(QStringLiteral("script")));
    QCOMPARE(ports->currentText(), QStringLiteral("script"));

    // the script hangs at the first command of the connection, the panel's board set-up, and the
    // user clicks Disconnect
    bool done = false;
    bool stepped = false;
    qint64 disconnectedMs = -1;
    const auto step = [&] {
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(scriptPid() > 0, WaitMs);
            QCOMPARE(m_connectButton->text(), QStringLiteral("Disconnect"));
            QElapsedTimer timer;
            timer.start();
            QVERIFY(XSession::click(m_connectButton));
            QTRY_VERIFY_WITH_TIMEOUT(!mainApp->isConnected(), WaitMs);
            disconnectedMs = timer.elapsed();
            stepped = true;
        }();
        if (!stepped && mainApp->isConnected())
            mainApp->disconnectBoard();
        done = true;
    };
    hang();
    stepInTheHang(step);
    QVERIFY(XSession::click(m_connectButton));
    QTRY_VERIFY_WITH_TIMEOUT(done, 3 * WaitMs);
    QVERIFY(stepped);
    qInfo("Disconnected %lld ms after the click", disconnectedMs);

    // the Connect has returned by now, and the window shows the link as it is: closed
    QVERIFY(!mainApp->isConnected());
    QCOMPARE(m_connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(!m_connectButton->isChecked());
    QCOMPARE(led->currentState(), 0);
    QVERIFY(ports->isEnabled());
    QVERIFY(rescan->isEnabled());
    QVERIFY(!application->isEnabled());
    // the panel whose set-up hung is suspended with the others, its error-pin poll stopped
    QVERIFY(!spiK847Applet->isActive());
    QVERIFY(!spiK847Applet->isPollingErrorPin());
    QTRY_VERIFY_WITH_TIMEOUT(processGone(scriptPid()), WaitMs);
    // one click connects again
    QFile::remove(path("hang"));
    QVERIFY(XSession::click(m_connectButton));
    QTRY_VERIFY_WITH_TIMEOUT(mainApp->isConnected(), WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_connectButton->text(), QStringLiteral("Disconnect"), WaitMs);
}

MAROVIK_X11_TEST_MAIN(TestBoxDuringWait)
#include "tst_boxduringwait.moc"
