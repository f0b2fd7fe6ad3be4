// Covers the window manager's close of the firmware window during a flash, on a real X server
// (Xvfb, openbox, alt+F4 and clicks through xdotool): the window stays and says so in its log, the
// flash is seen to its end, and then the window closes by itself; and that the alt+F4 never meets
// the window manager taking its key bindings anew. Exits with 77 (skipped) where
// Xvfb, openbox or xdotool is not installed.
#include "boardemulator.h"
#include "boardemulatorflash.h"
#include "bootloader.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "flashblock.h"
#include "hexwriter.h"
#include "scriptedprompter.h"
#include "windowwatch.h"
#include "xsession.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// a failed QTRY waits twice as long again to tell more, all within the test's time-out
constexpr int LongWaitMs = 60000;
// one block's wait for the close while it travels through the server and the window manager, well
// inside the 500 ms the window gives each reply
constexpr int BlockWaitMs = 100;

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

// Counts the window manager's messages to the program (its close, its pings that follow a close)
// as the program takes them, from a given moment on: when a close never reaches the window, it
// tells whether the window manager acted on the user's alt+F4 at all.
class WindowManagerMessages : public QAbstractNativeEventFilter
{
public:
    std::atomic<bool> counting {false};
    int count = 0;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        // an X client message: the event's first byte, the send bit left out
        constexpr unsigned char ClientMessage = 33;
        if (counting && type == "xcb_generic_event_t" &&
            (*static_cast<const unsigned char *>(message) & 0x7f) == ClientMessage)
            ++count;
        return false;
    }
};

// Counts the keyboard map changes the X server announces to the program (XKB's new-keyboard and
// map notices: an extension's event whose second byte, the kind of notice, is 0 or 1).
class KeyboardMapChanges : public QAbstractNativeEventFilter
{
public:
    int count = 0;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        constexpr unsigned char FirstExtensionEvent = 64;
        constexpr unsigned char GenericEvent = 35;
        const auto *event = static_cast<const unsigned char *>(message);
        const unsigned char kind = event[0] & 0x7f;
        if (type == "xcb_generic_event_t" && kind >= FirstExtensionEvent && kind != GenericEvent &&
            event[1] <= 1)
            ++count;
        return false;
    }
};

// Sees the keys that reach a window.
class KeyWatch : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestFlashClose : public QObject
{
    Q_OBJECT

private slots:
    // First, on the session as it starts. The first key sent through XTEST changes the keyboard's
    // map, and the window manager lets go of its key bindings and takes them again: an alt+F4 that
    // meets that moment on a loaded machine reaches the window as keys, and closes nothing. The
    // session has made that change before a test sends its keys.
    void firstKeyOfATest_changesNoKeyboardMap()
    {
        QWidget window;
        KeyWatch keys;
        window.installEventFilter(&keys);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window, 30000));
        KeyboardMapChanges changes;
        qApp->installNativeEventFilter(&changes);
        const auto removeFilter =
                qScopeGuard([&changes] { qApp->removeNativeEventFilter(&changes); });

        QVERIFY(XSession::keys({QStringLiteral("shift")}));
        QTRY_COMPARE_WITH_TIMEOUT(keys.presses, 1, LongWaitMs);
        QCOMPARE(changes.count, 0);
    }

    void windowManagerClose_duringAFlash_windowStaysAndClosesWhenTheFlashHasEnded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        BoardEmulator emulator;
        QVERIFY(emulator.start());
        BoardEmulatorFlash flash(emulator);
        ScriptedPrompter prompter;
        FakeBoardHost host;
        ControlBoard board;
        QVERIFY(board.connectBoard(emulator.devicePath()));
        // the program's own setting: closing a window never ends the run
        QApplication::setQuitOnLastWindowClosed(false);

        Bootloader window(&board);
        // enough blocks that their waits below give the close 25 s to come, on a loaded machine
        // too; once it has come, the rest goes out at once
        const int size = 256 * FlashBlock::BlockBytes;
        const QString path = dir.filePath(QStringLiteral("image.hex"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(HexWriter::imageAt(FlashBlock::ApplicationStart, pattern(size)));
        }
        window.loadHex(path);
        QCOMPARE(window.imageSize(), size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
        QVERIFY(QTest::qWaitForWindowActive(&window, 30000));
        WindowWatch watch(&window, [&window] { return window.isFlashing(); });

        // The board holds each block's reply back a little until the close has reached the window,
        // so the flash cannot end before it however slowly the close travels.
        flash.setOnCommand([&watch](int index) {
            if (index >= 3)
                watch.waitForClose(BlockWaitMs);
        });
        // the user's alt+F4 once the third block has gone out, from a thread of its own while the
        // GUI thread runs the flash
        std::atomic<bool> closeSent {false};
        WindowManagerMessages messages;
        qApp->installNativeEventFilter(&messages);
        const auto removeFilter =
                qScopeGuard([&messages] { qApp->removeNativeEventFilter(&messages); });
        std::unique_ptr<QThread> closer(QThread::create([&] {
            if (flash.waitForCommands(3, LongWaitMs)) {
                messages.counting = true;
                closeSent = XSession::closeWindow(&window);
            }
        }));
        closer->start();
        const auto joinCloser = qScopeGuard([&] {
            closer->wait();
            flash.setOnCommand(nullptr);
        });

        auto *flashButton = window.findChild<QPushButton *>(QStringLiteral("pbFlash"));
        QVERIFY(XSession::click(flashButton));
        auto *log = window.findChild<QPlainTextEdit *>(QStringLiteral("logView"));
        // the flash runs inside this wait, from the click's event to its last line
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QStringLiteral("Finished.")),
                                 LongWaitMs);
        QVERIFY2(!window.isVisible(),
                 qPrintable(QStringLiteral("close sent: %1, closes that reached the window: %2, "
                                           "window manager's messages taken since: %3")
                                    .arg(closeSent.load())
                                    .arg(watch.closesWhileRunning())
                                    .arg(messages.count)));

        QVERIFY(closeSent);
        QCOMPARE(watch.closesWhileRunning(), 1);
        QCOMPARE(watch.hidesWhileRunning(), 0);
        const QString text = log->toPlainText();
        const int said =
                text.indexOf(QStringLiteral("this window closes when the flash has ended"));
        QVERIFY2(said > text.indexOf(QStringLiteral("Flash...")), qPrintable(text));
        QVERIFY(said < text.indexOf(QStringLiteral("Finished.")));
        QCOMPARE(flash.acceptedCount(), size / FlashBlock::BlockBytes + 1);
        QCOMPARE(flash.read(FlashBlock::ApplicationStart, size), pattern(size));
        QVERIFY(prompter.asked.isEmpty());
    }
};

MAROVIK_X11_TEST_MAIN(TestFlashClose)

#include "tst_flashclose.moc"
