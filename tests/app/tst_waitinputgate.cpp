// Covers the gate that user input meets while a script command waits: what the window system
// sends a window is let through (a click on the Disconnect button, closing the main window, all
// that a box gets), held back until the gate opens (and the board is free) and then delivered in
// its order, or dropped; closing the other windows waits once, unless the main window has closed.
#include "waitinputgate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <memory>

class TestWaitInputGate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void verdict_ofWhatTheWindowSystemSends_data();
    void verdict_ofWhatTheWindowSystemSends();
    void disconnectClick_isTakenWhileShut_otherInputComesAfterInItsOrder();
    void pressOnDisconnect_releasedElsewhere_stillReleasesTheButton();
    void waitingInput_gateShutAgainBeforeItIsSent_waitsOn();
    void waitingInput_heldBackWhileTheBoardIsBusy_sentOnceResumed();
    void inputAfterTheGateOpens_beforeWhatWaitedIsSent_comesBehindIt_data();
    void inputAfterTheGateOpens_beforeWhatWaitedIsSent_comesBehindIt();
    void closeAll_whileShut_returns_otherWindowClosesOnceWhenOpen();
    void closeAll_afterTheMainWindowClosed_closesEveryWindow();

private:
    QPoint centre(const QWidget *widget) const
    {
        return widget->mapToGlobal(widget->rect().center());
    }
    void send(QEvent::Type type, const QWidget *at, Qt::MouseButtons buttons = Qt::LeftButton);

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_other;
    QPushButton *m_disconnect = nullptr;
    QPushButton *m_read = nullptr;
    QLineEdit *m_edit = nullptr;
    std::unique_ptr<WaitInputGate> m_gate;
};

void TestWaitInputGate::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_disconnect = new QPushButton(QStringLiteral("Disconnect"));
    m_read = new QPushButton(QStringLiteral("Read"));
    m_edit = new QLineEdit;
    layout->addWidget(m_disconnect);
    layout->addWidget(m_read);
    layout->addWidget(m_edit);
    m_other = std::make_unique<QWidget>();
    m_other->setGeometry(500, 100, 100, 100);
    m_other->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_other.get()));
    m_window->setGeometry(100, 100, 300, 200);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), m_edit);
    m_gate = std::make_unique<WaitInputGate>();
    m_gate->setTaken(m_disconnect, m_window.get());
}

void TestWaitInputGate::cleanup()
{
    m_gate.reset();
    m_other.reset();
    m_window.reset();
}

void TestWaitInputGate::send(QEvent::Type type, const QWidget *at, Qt::MouseButtons buttons)
{
    QWindow *window = m_window->windowHandle();
    const QPoint global = centre(at);
    QMouseEvent event(type, window->mapFromGlobal(QPointF(global)), QPointF(global), Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

void TestWaitInputGate::verdict_ofWhatTheWindowSystemSends_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("verdict");
    QTest::newRow("press on Disconnect") << "press disconnect" << int(WaitInputGate::Passes);
    QTest::newRow("double click on Disconnect")
            << "double disconnect" << int(WaitInputGate::Passes);
    QTest::newRow("press elsewhere") << "press read" << int(WaitInputGate::Waits);
    QTest::newRow("release elsewhere") << "release read" << int(WaitInputGate::Waits);
    QTest::newRow("move elsewhere") << "move read" << int(WaitInputGate::Dropped);
    QTest::newRow("move over Disconnect") << "move disconnect" << int(WaitInputGate::Passes);
    QTest::newRow("key") << "key" << int(WaitInputGate::Waits);
    QTest::newRow("wheel") << "wheel" << int(WaitInputGate::Waits);
    QTest::newRow("shortcut asked for") << "shortcut" << int(WaitInputGate::Dropped);
    QTest::newRow("main window closed") << "close main" << int(WaitInputGate::Passes);
    QTest::newRow("another window closed") << "close other" << int(WaitInputGate::Waits);
    QTest::newRow("no input") << "paint" << int(WaitInputGate::Passes);
    // a box holds every other window until it is answered
    QTest::newRow("key to a box") << "key box" << int(WaitInputGate::Passes);
    QTest::newRow("press on a box") << "press box" << int(WaitInputGate::Passes);
    QTest::newRow("box closed") << "close box" << int(WaitInputGate::Passes);
    QTest::newRow("shortcut asked for in a box") << "shortcut box" << int(WaitInputGate::Passes);
    QTest::newRow("key to a window that is no box")
            << "key dialog" << int(WaitInputGate::Waits);
    QTest::newRow("window that is no box closed") << "close dialog" << int(WaitInputGate::Waits);
    // a menu open when the wait began closes at once; what would choose an item waits
    QTest::newRow("Escape in a menu") << "escape menu" << int(WaitInputGate::Passes);
    QTest::newRow("arrow key in a menu") << "down menu" << int(WaitInputGate::Passes);
    QTest::newRow("Return in a menu") << "key menu" << int(WaitInputGate::Waits);
    QTest::newRow("press on a menu's item") << "press menu" << int(WaitInputGate::Waits);
    QTest::newRow("release on a menu's item") << "release menu" << int(WaitInputGate::Waits);
    QTest::newRow("press beside a menu") << "press beside-menu" << int(WaitInputGate::Passes);
    QTest::newRow("move in a menu") << "move menu" << int(WaitInputGate::Passes);
}

void TestWaitInputGate::verdict_ofWhatTheWindowSystemSends()
{
    QFETCH(QString, what);
    QFETCH(int, verdict);
    QWindow *window = m_window->windowHandle();
    const QStringList words = what.split(QLatin1Char(' '));
    const QWidget *at = words.value(1) == QLatin1String("disconnect") ? m_disconnect : m_read;
    QPoint global = centre(at);
    QPointF local = window->mapFromGlobal(QPointF(global));

    std::unique_ptr<QEvent> event;
    QObject *receiver = window;
    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<QMenu> menu;
    if (words.value(1) == QLatin1String("box") || words.value(1) == QLatin1String("dialog")) {
        dialog = std::make_unique<QDialog>();
        dialog->setModal(words.value(1) == QLatin1String("box"));
        dialog->setGeometry(500, 300, 100, 100);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        receiver = dialog->windowHandle();
    } else if (words.value(1).endsWith(QLatin1String("menu"))) {
        menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("About"));
        menu->popup(QPoint(500, 300));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        receiver = menu->windowHandle();
        if (words.value(1) == QLatin1String("menu"))
            global = menu->mapToGlobal(menu->actionGeometry(menu->actions().first()).center());
        local = menu->windowHandle()->mapFromGlobal(QPointF(global));
    }
    const QString kind = words.first();
    if (kind == QLatin1String("press") || kind == QLatin1String("double") ||
        kind == QLatin1String("release") || kind == QLatin1String("move")) {
        const QEvent::Type type = kind == QLatin1String("press") ? QEvent::MouseButtonPress
                : kind == QLatin1String("double")                ? QEvent::MouseButtonDblClick
                : kind == QLatin1String("release")               ? QEvent::MouseButtonRelease
                                                                 : QEvent::MouseMove;
        event = std::make_unique<QMouseEvent>(type, local, QPointF(global), Qt::LeftButton,
                                              Qt::LeftButton, Qt::NoModifier);
    } else if (kind == QLatin1String("key")) {
        if (menu)
            event = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        else
            event = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier,
                                                QStringLiteral("a"));
    } else if (kind == QLatin1String("escape") || kind == QLatin1String("down")) {
        event = std::make_unique<QKeyEvent>(
                QEvent::KeyPress, kind == QLatin1String("escape") ? Qt::Key_Escape : Qt::Key_Down,
                Qt::NoModifier);
    } else if (kind == QLatin1String("wheel")) {
        event = std::make_unique<QWheelEvent>(local, QPointF(global), QPoint(), QPoint(0, 120),
                                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                              false);
    } else if (kind == QLatin1String("shortcut")) {
        event = std::make_unique<QKeyEvent>(QEvent::ShortcutOverride, Qt::Key_1,
                                            Qt::ControlModifier);
    } else if (kind == QLatin1String("close")) {
        event = std::make_unique<QCloseEvent>();
        if (words.value(1) == QLatin1String("other"))
            receiver = m_other->windowHandle();
    } else {
        event = std::make_unique<QEvent>(QEvent::UpdateRequest);
    }
    QCOMPARE(int(m_gate->verdict(receiver, event.get())), verdict);
}

void TestWaitInputGate::disconnectClick_isTakenWhileShut_otherInputComesAfterInItsOrder()
{
    QSignalSpy disconnectClicks(m_disconnect, &QPushButton::clicked);
    QSignalSpy readClicks(m_read, &QPushButton::clicked);
    QStringList order;
    connect(m_read, &QPushButton::clicked, this, [&] { order << QStringLiteral("read"); });
    connect(m_edit, &QLineEdit::textChanged, this, [&] { order << m_edit->text(); });
    m_gate->shut();

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(m_window->windowHandle(), &key);
    send(QEvent::MouseButtonPress, m_read);
    send(QEvent::MouseButtonRelease, m_read, Qt::NoButton);
    QKeyEvent second(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(m_window->windowHandle(), &second);
    send(QEvent::MouseButtonPress, m_disconnect);
    send(QEvent::MouseButtonRelease, m_disconnect, Qt::NoButton);
    QCoreApplication::processEvents();

    // while shut only the Disconnect click was taken
    QCOMPARE(disconnectClicks.count(), 1);
    QCOMPARE(readClicks.count(), 0);
    QCOMPARE(m_edit->text(), QString());

    m_gate->open();
    QTRY_COMPARE(readClicks.count(), 1);
    QTRY_COMPARE(m_edit->text(), QStringLiteral("ab"));
    QCOMPARE(order,
             QStringList({QStringLiteral("a"), QStringLiteral("read"), QStringLiteral("ab")}));
    QCOMPARE(disconnectClicks.count(), 1);
}

void TestWaitInputGate::pressOnDisconnect_releasedElsewhere_stillReleasesTheButton()
{
    m_gate->shut();
    send(QEvent::MouseButtonPress, m_disconnect);
    QVERIFY(m_disconnect->isDown());
    send(QEvent::MouseButtonRelease, m_read, Qt::NoButton);
    QVERIFY(!m_disconnect->isDown());
    // the next press elsewhere waits again
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(centre(m_read)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(int(m_gate->verdict(m_window->windowHandle(), &press)), int(WaitInputGate::Waits));
    m_gate->open();
}

void TestWaitInputGate::waitingInput_gateShutAgainBeforeItIsSent_waitsOn()
{
    // Read All sends its commands one after another: between two of them the gate opens only
    // for a moment, and what waited must not reach the window during the next command's wait
    m_gate->shut();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(m_window->windowHandle(), &key);
    m_gate->open();
    m_gate->shut();
    QCoreApplication::processEvents();
    QCOMPARE(m_edit->text(), QString());
    QKeyEvent second(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(m_window->windowHandle(), &second);
    QCoreApplication::processEvents();
    QCOMPARE(m_edit->text(), QString());
    m_gate->open();
    QTRY_COMPARE(m_edit->text(), QStringLiteral("ab"));
}

void TestWaitInputGate::waitingInput_heldBackWhileTheBoardIsBusy_sentOnceResumed()
{
    // The motion profile opens the gate between two commands for a moment: what waited must not
    // reach the window inside the next command's wait, where a click's command would be refused,
    // nor later while a command waits; it comes once the board is free.
    bool busy = true;
    m_gate->setHeldBack([&busy] { return busy; });
    QSignalSpy readClicks(m_read, &QPushButton::clicked);
    m_gate->shut();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(m_window->windowHandle(), &key);
    send(QEvent::MouseButtonPress, m_read);
    send(QEvent::MouseButtonRelease, m_read, Qt::NoButton);
    m_gate->open();
    QCoreApplication::processEvents();
    m_gate->resume();
    QCoreApplication::processEvents();
    QCOMPARE(m_edit->text(), QString());
    QCOMPARE(readClicks.count(), 0);

    busy = false;
    m_gate->resume();
    QTRY_COMPARE(readClicks.count(), 1);
    QCOMPARE(m_edit->text(), QStringLiteral("a"));
}

void TestWaitInputGate::inputAfterTheGateOpens_beforeWhatWaitedIsSent_comesBehindIt_data()
{
    QTest::addColumn<bool>("heldBack");
    QTest::newRow("board free") << false;
    // the board busy when the gate opens: what waited and what came after wait for it alike
    QTest::newRow("board busy, then free") << true;
}

void TestWaitInputGate::inputAfterTheGateOpens_beforeWhatWaitedIsSent_comesBehindIt()
{
    // A click's press comes while the gate is shut between two of the profile's commands, its
    // release once the gate has opened again but before the press has been sent again: the
    // release must not overtake it, or the button stays down and the click is lost. Keys alike.
    QFETCH(bool, heldBack);
    bool busy = heldBack;
    m_gate->setHeldBack([&busy] { return busy; });
    QSignalSpy readClicks(m_read, &QPushButton::clicked);
    m_gate->shut();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(m_window->windowHandle(), &first);
    send(QEvent::MouseButtonPress, m_read);
    m_gate->open();
    send(QEvent::MouseButtonRelease, m_read, Qt::NoButton);
    QKeyEvent second(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(m_window->windowHandle(), &second);
    if (heldBack) {
        QCoreApplication::processEvents();
        QCOMPARE(readClicks.count(), 0);
        QCOMPARE(m_edit->text(), QString());
        busy = false;
        m_gate->resume();
    }
    QTRY_COMPARE(readClicks.count(), 1);
    QTRY_COMPARE(m_edit->text(), QStringLiteral("ab"));
    QVERIFY(!m_read->isDown());

    // all sent: the gate lets input through again as it comes
    send(QEvent::MouseButtonPress, m_read);
    send(QEvent::MouseButtonRelease, m_read, Qt::NoButton);
    QCOMPARE(readClicks.count(), 2);
}

namespace {

// Counts the close events that reach a widget.
class CloseCounter : public QObject
{
public:
    explicit CloseCounter(QWidget *widget) { widget->installEventFilter(this); }
    int closes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

} // namespace

void TestWaitInputGate::closeAll_whileShut_returns_otherWindowClosesOnceWhenOpen()
{
    CloseCounter counter(m_other.get());
    m_window->hide();
    m_gate->shut();
    // closing all windows asks again for as long as a window says it closed and still shows
    QApplication::closeAllWindows();
    QVERIFY(!m_other->windowHandle()->close());
    QVERIFY(!m_other->windowHandle()->close());
    QVERIFY(m_other->isVisible());
    QCOMPARE(counter.closes, 0);
    m_gate->open();
    QTRY_VERIFY(!m_other->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(counter.closes, 1);
}

void TestWaitInputGate::closeAll_afterTheMainWindowClosed_closesEveryWindow()
{
    m_gate->shut();
    QVERIFY(m_window->windowHandle()->close());
    QVERIFY(!m_window->isVisible());
    // the program ends now and closes its other windows with it
    QApplication::closeAllWindows();
    QVERIFY(!m_other->isVisible());
    m_gate->open();
}

QTEST_MAIN(TestWaitInputGate)
#include "tst_waitinputgate.moc"
