// Covers the user's turn between the commands the program sends on its own, with the board link's
// waits against the board emulator: what waits for the input's round runs once a round without a
// wait has passed, not inside a wait (a box's rounds included), without anything else having to
// wake the event loop, after MaxInputTurnMs when every round waits, and between the steps of a
// loop that lets events run itself. Run under Qt's glib event dispatcher and its own.
#include "connectedlink.h"
#include "userturn.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

class TestUserTurn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void afterInputRound_runsOnceARoundHasPassedWithoutAWait();
    void afterInputRound_roundsOfABoxOpenInsideAWait_areNotTheInputs();
    void afterInputRound_commandAfterCommand_goesOnWithNothingElseHappening_data();
    void afterInputRound_commandAfterCommand_goesOnWithNothingElseHappening();
    void afterInputRound_everyRoundWaits_runsAfterMaxInputTurnMs();
    void runPendingEvents_withoutAWaitAmongThem_isTheInputsRound();

private:
    std::unique_ptr<ConnectedLink> m_link;
    ControlBoard *m_board = nullptr;
    BoardEmulator *m_emulator = nullptr;
};

void TestUserTurn::init()
{
    m_link = std::make_unique<ConnectedLink>();
    QVERIFY(m_link->start());
    m_board = &m_link->board;
    m_emulator = &m_link->emulator;
}

void TestUserTurn::cleanup()
{
    m_link.reset();
}

// A transaction's wait leaves the user's input out for the rest of the event loop's round: what
// waits for the input's round runs only after a round without such a wait, and at once (from the
// event loop) when there has been none.
void TestUserTurn::afterInputRound_runsOnceARoundHasPassedWithoutAWait()
{
    UserTurn *turn = UserTurn::instance();
    int ran = 0;
    // the link's own waits while it connected are behind a round by now
    turn->afterInputRound(this, [&ran] { ++ran; });
    QTRY_COMPARE(ran, 1);

    QVERIFY(m_board->transfer("get A"));
    turn->afterInputRound(this, [&ran] { ++ran; });
    // the round that follows the wait is the input's, not this
    QCoreApplication::processEvents();
    QCOMPARE(ran, 1);
    QTRY_COMPARE(ran, 2);

    // once the round has passed, nothing more waits
    turn->afterInputRound(this, [&ran] { ++ran; });
    QCOMPARE(ran, 2);
    QTRY_COMPARE(ran, 3);

    // a waiter gone by then is passed over
    QVERIFY(m_board->transfer("get A"));
    auto gone = std::make_unique<QObject>();
    turn->afterInputRound(gone.get(), [&ran] { ++ran; });
    gone.reset();
    turn->afterInputRound(this, [&ran] { ++ran; });
    QTRY_COMPARE(ran, 4);
    QTest::qWait(50);
    QCOMPARE(ran, 4);
}

// A box opened from an event of a wait runs rounds of its own while the board still waits: none
// of them is the round the wait left the input out of, and what waits for that round would only
// find the board busy.
void TestUserTurn::afterInputRound_roundsOfABoxOpenInsideAWait_areNotTheInputs()
{
    QVERIFY(m_board->transfer("get A"));
    QObject waiting;
    int ran = 0;
    bool ranInsideTheWait = false;
    UserTurn::instance()->afterInputRound(&waiting, [&] {
        ++ran;
        ranInsideTheWait = ranInsideTheWait || m_board->isBusy();
    });
    // the box: a nested event loop of a few dozen rounds, opened once the next command waits
    int boxRounds = 0;
    QTimer::singleShot(0, this, [&boxRounds] {
        QEventLoop box;
        const QMetaObject::Connection counted =
                connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                        &box, [&box, &boxRounds] {
                            if (++boxRounds == 40)
                                box.quit();
                        });
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, &box, [] {});
        ticks.start(1);
        box.exec();
        disconnect(counted);
    });
    m_emulator->setReplyDelayMs(300);
    QVERIFY(m_board->transfer("get B"));
    QVERIFY(boxRounds >= 40);
    QCOMPARE(ran, 0);
    QTRY_COMPARE(ran, 1);
    QVERIFY(!ranInsideTheWait);
}

void TestUserTurn::afterInputRound_commandAfterCommand_goesOnWithNothingElseHappening_data()
{
    QTest::addColumn<bool>("roundLater");
    QTest::addColumn<bool>("morePosted");
    QTest::newRow("asked right after the wait") << false << false;
    // as a request that first goes back to the event loop before it asks
    QTest::newRow("asked a round after the wait") << true << false;
    // as the program's log lines and window updates are: that round goes on without a wait
    QTest::newRow("other events posted after the wait") << false << true;
}

// Whatever sends commands round after round goes on once the input has had its round, which the
// event loop's own rounds give it: nothing else needs to happen, nor the fallback to run out.
void TestUserTurn::afterInputRound_commandAfterCommand_goesOnWithNothingElseHappening()
{
    QFETCH(bool, roundLater);
    QFETCH(bool, morePosted);
    constexpr int Commands = 20;
    // the event loop as the program runs it, which sleeps when it has nothing to do
    QEventLoop loop;
    QTimer cap;
    cap.setSingleShot(true);
    connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    // what is still on its way when the test ends goes with it
    QObject sender;
    int sent = 0;
    std::function<void()> next;
    next = [&] {
        QVERIFY(m_board->transfer(sent % 2 ? "get A" : "get B"));
        if (++sent == Commands) {
            loop.quit();
            return;
        }
        const auto ask = [&] { UserTurn::instance()->afterInputRound(&sender, next); };
        if (morePosted)
            QMetaObject::invokeMethod(
                    &sender, [] {}, Qt::QueuedConnection);
        if (roundLater)
            QMetaObject::invokeMethod(&sender, ask, Qt::QueuedConnection);
        else
            ask();
    };
    QElapsedTimer took;
    took.start();
    QMetaObject::invokeMethod(&sender, next, Qt::QueuedConnection);
    // each waiting out the fallback would take Commands times MaxInputTurnMs
    cap.start(4 * Commands * UserTurn::MaxInputTurnMs);
    loop.exec();
    QCOMPARE(sent, Commands);
    QVERIFY2(
            took.elapsed() < Commands * UserTurn::MaxInputTurnMs / 4,
            qPrintable(QStringLiteral("%1 commands took %2 ms").arg(Commands).arg(took.elapsed())));
}

// A round that takes the input never comes while every round holds a wait; what waits for it
// runs all the same once MaxInputTurnMs has passed.
void TestUserTurn::afterInputRound_everyRoundWaits_runsAfterMaxInputTurnMs()
{
    // what is still on its way when the test ends goes with it
    auto sender = std::make_unique<QObject>();
    int commands = 0;
    std::function<void()> again;
    again = [&] {
        m_board->transfer(commands % 2 ? "get A" : "get B");
        ++commands;
        // a posted event of its own each round, ahead of anything else in it
        QMetaObject::invokeMethod(sender.get(), again, Qt::QueuedConnection);
    };
    QVERIFY(m_board->transfer("get A"));
    QElapsedTimer waited;
    waited.start();
    qint64 ranAfter = -1;
    UserTurn::instance()->afterInputRound(sender.get(), [&] { ranAfter = waited.elapsed(); });
    QMetaObject::invokeMethod(sender.get(), again, Qt::QueuedConnection);
    const bool ran =
            QTest::qWaitFor([&ranAfter] { return ranAfter >= 0; }, 10 * UserTurn::MaxInputTurnMs);
    sender.reset();
    QVERIFY2(ran, "nothing ran while every round waited");
    QVERIFY2(commands > 2, qPrintable(QString::number(commands)));
    // a coarse timer may run out a little early
    QVERIFY2(ranAfter >= UserTurn::MaxInputTurnMs * 9 / 10, qPrintable(QString::number(ranAfter)));
}

// A loop that sends commands from inside itself (a flash) lets the events run between two of them:
// that, with no wait among them, took the user's input, and what waits for it goes on there, not
// inside the next command's wait, nor a MaxInputTurnMs later.
void TestUserTurn::runPendingEvents_withoutAWaitAmongThem_isTheInputsRound()
{
    QVERIFY(m_board->transfer("get A"));
    QObject waiting;
    int ranAtStep = -1;
    int step = 0;
    UserTurn::instance()->afterInputRound(&waiting, [&] { ranAtStep = step; });
    for (step = 1; step <= 5 && ranAtStep < 0; ++step) {
        QVERIFY(m_board->transfer(step % 2 ? "get B" : "get A"));
        UserTurn::instance()->runPendingEvents();
    }
    // handed out by the first step's events, and run there, while nothing waits for the board
    QCOMPARE(ranAtStep, 1);
}

QTEST_MAIN(TestUserTurn)

#include "tst_userturn.moc"
