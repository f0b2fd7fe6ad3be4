// Covers the user's input that comes while a command waits for its reply, on a real X server
// (Xvfb, openbox, clicks through xdotool, Qt's default event dispatcher): the wait leaves it out,
// and it is taken once the reply has come, though nothing else happens afterwards to wake the
// event loop. Exits with 77 (skipped) where Xvfb, openbox or xdotool is not installed.
#include "boardemulator.h"
#include "controlboard.h"
#include "xsession.h"

#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <atomic>

class TestInputAfterWait : public QObject
{
    Q_OBJECT

private slots:
    void clickDuringAWait_isTakenOnceTheReplyHasCome()
    {
        BoardEmulator emulator;
        QVERIFY(emulator.start());
        ControlBoard board;
        // no probe of the idle link wakes the event loop in this test's time
        board.setIdleProbeInterval(600000);
        QVERIFY(board.connectBoard(emulator.devicePath()));

        QPushButton button(QStringLiteral("Press"));
        button.resize(200, 80);
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button, 30000));
        QVERIFY(QTest::qWaitForWindowActive(&button, 30000));
        const QPoint middle = button.mapToGlobal(button.rect().center());

        // The board answers once the click is at the X server, and a little later still, so the
        // program has read the click from the server while it waits for the reply.
        std::atomic<bool> clickSent {false};
        emulator.setCommandHandler([&clickSent, middle](const QByteArray &line, QByteArray *reply) {
            if (line != "get HOLD")
                return false;
            clickSent = XSession::clickAt(middle);
            QThread::msleep(300);
            *reply = "i1";
            return true;
        });

        QByteArray reply;
        QVERIFY(board.transfer("get HOLD\n", &reply, 60000));
        QVERIFY(clickSent);
        QVERIFY(reply.startsWith("i1"));
        // the wait left the click out; the round after it takes it
        QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, 10000);
    }
};

MAROVIK_X11_TEST_MAIN(TestInputAfterWait)

#include "tst_inputafterwait.moc"
