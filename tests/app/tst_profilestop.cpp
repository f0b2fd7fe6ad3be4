// Covers Disconnect and closing the main window while the motion profile goes out, in the running
// program on the board emulator answering as a slow board, under X11 with real clicks and keys
// (Xvfb, openbox, XTEST through xdotool): the rest of the profile is not sent, its start command
// (PWMSTEPPERPROFILE0) least of all, not even to a board connected again meanwhile, so the motor
// never starts on a board the user has let go of. Any other click made meanwhile (the Log box)
// waits until the profile has gone out, and is taken then. Exits with 77 (skipped) where Xvfb,
// openbox or xdotool is not installed.
#include "applet.h"
#include "controlboard.h"
#include "emulatedprogram.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "watchedloop.h"
#include "xsession.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr int WaitMs = 30000;
// Each reply comes this late: the profile's twelve commands take more than a second.
constexpr int ReplyDelayMs = 100;

// The user acts once the board has the profile's third position, from a thread of their own
// (xdotool), and the board answers that position only once the user has acted: the input is with
// the window system while the program waits for the reply. For as long as this lives; the board
// answers as before afterwards.
class UserAtThirdPosition
{
public:
    UserAtThirdPosition(EmulatedBoard &board, std::function<bool()> act) : m_board(board)
    {
        m_trigger = QObject::connect(mainApp->board(), &ControlBoard::signal_log,
                                     [this, act](int type, const QString &text) {
                                         if (type != LogType::Tx || m_user.joinable() ||
                                             !text.contains(QLatin1String("STEPPERPOS3")))
                                             return;
                                         m_user = std::thread([this, act] {
                                             m_sent = act();
                                             m_acted = true;
                                         });
                                     });
        board.emulator.setCommandHandler([this](const QByteArray &line, QByteArray *reply) {
            if (line.startsWith("set STEPPERPOS3=")) {
                // the emulator's own thread: no event loop to wait in
                const auto until =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
                while (!m_acted && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return m_board.chip.handleCommand(line, reply) ||
                    m_board.generator.handleCommand(line, reply);
        });
        // the reply held back is no time-out
        mainApp->board()->setTimeout(2 * WaitMs);
    }
    ~UserAtThirdPosition()
    {
        join();
        EmulatedBoard &board = m_board;
        board.emulator.setCommandHandler([&board](const QByteArray &line, QByteArray *reply) {
            return board.chip.handleCommand(line, reply) ||
                    board.generator.handleCommand(line, reply);
        });
    }
    UserAtThirdPosition(const UserAtThirdPosition &) = delete;
    UserAtThirdPosition &operator=(const UserAtThirdPosition &) = delete;

    // The user has acted, and whether the input went to the window system.
    bool acted() const { return m_acted; }
    bool sent() const { return m_sent; }
    void join()
    {
        QObject::disconnect(m_trigger);
        if (m_user.joinable())
            m_user.join();
    }

private:
    EmulatedBoard &m_board;
    QMetaObject::Connection m_trigger;
    std::thread m_user;
    std::atomic<bool> m_acted {false};
    std::atomic<bool> m_sent {false};
};

} // namespace

class TestProfileStop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void userLetsGoDuringTheProfile_itsStartIsNeverSent_data();
    void userLetsGoDuringTheProfile_itsStartIsNeverSent();
    void logBoxClickedDuringTheProfile_isTakenOnceItHasGoneOut();

private:
    // The motion profile's window in front; its Send profile button once that can be clicked.
    QPushButton *showProfile();

    EmulatedProgram m_program;
};

void TestProfileStop::init()
{
    QVERIFY(m_program.start(*qApp));
    MainWindow *main = mainApp->mainWindow();
    // room for the profile's window
    const QSize size(1100, 800);
    main->setGeometry(QRect(QPoint(0, 0), size));
    QVERIFY(QTest::qWaitForWindowActive(main, WaitMs));
    // The clicks go to places taken beforehand: the window must have the size asked for, on the X
    // server too, or the status bar's controls move under them.
    QTRY_VERIFY_WITH_TIMEOUT(
            XSession::windowGeometry(main).size() == size && main->size() == size, WaitMs);
    m_program.emulator->setReplyDelayMs(ReplyDelayMs);
}

void TestProfileStop::cleanup()
{
    m_program.stop();
}

QPushButton *TestProfileStop::showProfile()
{
    Applet *profile = MainApp::findApplet(QStringLiteral("ProfileMotion"), MainApp::ByName);
    if (!profile)
        return nullptr;
    profile->showWindow();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(profile->container())) {
        sub->move(0, 0);
        mainApp->mainWindow()->mdiArea()->setActiveSubWindow(sub);
    }
    auto *send = profile->findChild<QPushButton *>(QStringLiteral("pushButton_25"));
    if (!send ||
        !QTest::qWaitFor([send] { return send->isVisible() && send->isEnabled(); }, WaitMs))
        return nullptr;
    return send;
}

void TestProfileStop::userLetsGoDuringTheProfile_itsStartIsNeverSent_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Disconnect clicked") << "disconnect";
    QTest::newRow("main window closed") << "close";
    // the board connected anew is not the one the profile began on
    QTest::newRow("Disconnect, then Connect clicked") << "reconnect";
}

void TestProfileStop::userLetsGoDuringTheProfile_itsStartIsNeverSent()
{
    QFETCH(QString, how);
    const bool closing = how == QLatin1String("close");
    const bool reconnecting = how == QLatin1String("reconnect");
    MainWindow *main = mainApp->mainWindow();
    // Connect takes the board of the port list
    QCOMPARE(main->currentPort(), m_program.emulator->devicePath());
    QPushButton *send = showProfile();
    auto *connectButton = qobject_cast<QAbstractButton *>(main->connectButton());
    QVERIFY(send && connectButton);

    // The user lets go once the board has the third position: a click on Disconnect (and one on
    // Connect), or alt+F4 on the main window.
    const QPoint disconnectAt = connectButton->mapToGlobal(connectButton->rect().center());
    const QString mainId = QString::number(main->winId());
    UserAtThirdPosition user(*m_program.board, [closing, reconnecting, disconnectAt, mainId] {
        if (closing)
            return XSession::xdotool(
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainId}) &&
                    XSession::keys({QStringLiteral("alt+F4")});
        return XSession::clickAt(disconnectAt) &&
                (!reconnecting || XSession::clickAt(disconnectAt));
    });

    bool clicked = false;
    if (closing) {
        // closing ends the program's event loop, which takes the click on Send profile first
        QTimer::singleShot(0, this, [&] { clicked = XSession::click(send); });
        QCOMPARE(execWatched(4 * WaitMs, "the program did not end after its main window closed"),
                 0);
    } else {
        QVERIFY(XSession::click(send));
        clicked = true;
        QTRY_VERIFY_WITH_TIMEOUT(user.acted() && !mainApp->board()->isOperationRunning(),
                                 2 * WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(mainApp->isConnected(), reconnecting, WaitMs);
    }
    user.join();
    QVERIFY(clicked);
    QVERIFY(user.acted());
    QVERIFY(user.sent());

    QCOMPARE(mainApp->isConnected(), reconnecting);
    const QList<QByteArray> commands = m_program.emulator->commands();
    const QString seen = QString::fromLatin1(commands.join(' '));
    QVERIFY2(commands.contains("set STEPPERPOS3=6720"), qPrintable(seen));
    QVERIFY2(!commands.contains("set PWMSTEPPERPROFILE0"), qPrintable(seen));
}

void TestProfileStop::logBoxClickedDuringTheProfile_isTakenOnceItHasGoneOut()
{
    QPushButton *send = showProfile();
    auto *log = mainApp->mainWindow()->findChild<QCheckBox *>(QStringLiteral("logCheck"));
    QVERIFY(send && log);
    const bool wasOn = log->isChecked();

    // a click on the Log box once the board has the third position
    const QPoint logAt = log->mapToGlobal(log->rect().center());
    UserAtThirdPosition user(*m_program.board, [logAt] { return XSession::clickAt(logAt); });
    QVERIFY(XSession::click(send));
    QTRY_VERIFY_WITH_TIMEOUT(
            user.acted() && m_program.emulator->commands().contains("set PWMSTEPPERPROFILE0"),
            2 * WaitMs);
    user.join();
    QVERIFY(user.sent());
    // the click waited for the profile, and came once it had gone out, with nothing else to
    // bring it
    QTRY_COMPARE_WITH_TIMEOUT(log->isChecked(), !wasOn, WaitMs);
    QVERIFY(mainApp->isConnected());
}

MAROVIK_X11_TEST_MAIN(TestProfileStop)

#include "tst_profilestop.moc"
