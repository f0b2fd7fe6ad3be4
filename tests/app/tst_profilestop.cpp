// Covers Disconnect and closing the main window while the motion profile goes out, in the running
// program on the board emulator answering as a slow board, under X11 with real clicks and keys
// (Xvfb, openbox, XTEST through xdotool): the rest of the profile is not sent, its start command
// (PWMSTEPPERPROFILE0) least of all, not even to a board connected again meanwhile, so the motor
// never starts on a board the user has let go of. Exits with 77 (skipped) where Xvfb, openbox or
// xdotool is not installed.
#include "applet.h"
#include "controlboard.h"
#include "emulatedprogram.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "watchedloop.h"
#include "xsession.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int WaitMs = 30000;
// Each reply comes this late: the profile's twelve commands take more than a second.
constexpr int ReplyDelayMs = 100;

} // namespace

class TestProfileStop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void userLetsGoDuringTheProfile_itsStartIsNeverSent_data();
    void userLetsGoDuringTheProfile_itsStartIsNeverSent();

private:
    EmulatedProgram m_program;
};

void TestProfileStop::init()
{
    QVERIFY(m_program.start(*qApp));
    MainWindow *main = mainApp->mainWindow();
    // room for the profile's window
    main->setGeometry(0, 0, 1100, 800);
    QVERIFY(QTest::qWaitForWindowActive(main, WaitMs));
    m_program.emulator->setReplyDelayMs(ReplyDelayMs);
}

void TestProfileStop::cleanup()
{
    m_program.stop();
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
    Applet *profile = MainApp::findApplet(QStringLiteral("ProfileMotion"), MainApp::ByName);
    QVERIFY(profile);
    profile->showWindow();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(profile->container())) {
        sub->move(0, 0);
        main->mdiArea()->setActiveSubWindow(sub);
    }
    auto *send = profile->findChild<QPushButton *>(QStringLiteral("pushButton_25"));
    auto *connectButton = qobject_cast<QAbstractButton *>(main->connectButton());
    QVERIFY(send && connectButton);
    QVERIFY(QTest::qWaitFor([send] { return send->isVisible() && send->isEnabled(); }, WaitMs));

    // The user lets go once the board has the third position: a click on Disconnect (and one on
    // Connect), or alt+F4 on the main window, sent while the program waits for that command's
    // reply. The board answers it only once the window system has the user's input.
    const QPoint disconnectAt = connectButton->mapToGlobal(connectButton->rect().center());
    const QString mainId = QString::number(main->winId());
    std::atomic<bool> letGo {false};
    std::atomic<bool> sentByUser {false};
    std::thread user;
    EmulatedBoard &board = *m_program.board;
    QMetaObject::Connection trigger;
    // the user's input has gone in, and the board answers as it did before
    const auto restore = qScopeGuard([&trigger, &user, &board] {
        disconnect(trigger);
        if (user.joinable())
            user.join();
        board.emulator.setCommandHandler([&board](const QByteArray &line, QByteArray *reply) {
            return board.chip.handleCommand(line, reply) ||
                    board.generator.handleCommand(line, reply);
        });
    });
    trigger = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (type != LogType::Tx || user.joinable() ||
                    !text.contains(QLatin1String("STEPPERPOS3")))
                    return;
                user = std::thread([&, closing, reconnecting, disconnectAt, mainId] {
                    if (closing)
                        sentByUser = XSession::xdotool({QStringLiteral("windowactivate"),
                                                        QStringLiteral("--sync"), mainId}) &&
                                XSession::keys({QStringLiteral("alt+F4")});
                    else
                        sentByUser = XSession::clickAt(disconnectAt) &&
                                (!reconnecting || XSession::clickAt(disconnectAt));
                    letGo = true;
                });
            });
    board.emulator.setCommandHandler([&board, &letGo](const QByteArray &line, QByteArray *reply) {
        if (line.startsWith("set STEPPERPOS3=")) {
            // the emulator's own thread: no event loop to wait in
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
            while (!letGo && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return board.chip.handleCommand(line, reply) || board.generator.handleCommand(line, reply);
    });
    // the reply held back is no time-out
    mainApp->board()->setTimeout(2 * WaitMs);

    bool clicked = false;
    if (closing) {
        // closing ends the program's event loop, which takes the click on Send profile first
        QTimer::singleShot(0, this, [&] { clicked = XSession::click(send); });
        QCOMPARE(execWatched(4 * WaitMs, "the program did not end after its main window closed"),
                 0);
    } else {
        QVERIFY(XSession::click(send));
        clicked = true;
        QTRY_VERIFY_WITH_TIMEOUT(letGo && !mainApp->board()->isOperationRunning(), 2 * WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(mainApp->isConnected(), reconnecting, WaitMs);
    }
    disconnect(trigger);
    if (user.joinable())
        user.join();
    QVERIFY(clicked);
    QVERIFY(letGo);
    QVERIFY(sentByUser);

    QCOMPARE(mainApp->isConnected(), reconnecting);
    const QList<QByteArray> commands = m_program.emulator->commands();
    const QString seen = QString::fromLatin1(commands.join(' '));
    QVERIFY2(commands.contains("set STEPPERPOS3=6720"), qPrintable(seen));
    QVERIFY2(!commands.contains("set PWMSTEPPERPROFILE0"), qPrintable(seen));
}

MAROVIK_X11_TEST_MAIN(TestProfileStop)

#include "tst_profilestop.moc"
