#include "waitinputgate.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

bool isMouse(int type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

// Input that may wait and still mean the same once the command is answered.
bool waitsWhole(int type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// Input that means nothing later: where the pointer was, a stroke half-drawn, a shortcut that is
// asked for again as a key once the command is answered.
bool dropped(int type)
{
    switch (type) {
    case QEvent::NonClientAreaMouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

// What event does, to be done again later. A mouse event is made anew when it is delivered: every
// mouse event shares its point with the pointer's, which the input since then has moved.
std::function<void(QObject *)> replay(const QEvent *event)
{
    if (isMouse(event->type())) {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        return [type = mouse->type(), position = mouse->position(), scene = mouse->scenePosition(),
                global = mouse->globalPosition(), button = mouse->button(),
                buttons = mouse->buttons(), modifiers = mouse->modifiers(),
                device = mouse->pointingDevice()](QObject *receiver) {
            QMouseEvent again(type, position, scene, global, button, buttons, modifiers, device);
            QCoreApplication::sendEvent(receiver, &again);
        };
    }
    std::shared_ptr<QEvent> copy(event->clone());
    return [copy](QObject *receiver) { QCoreApplication::sendEvent(receiver, copy.get()); };
}

} // namespace

WaitInputGate::WaitInputGate(QObject *parent) : QObject(parent) { }

WaitInputGate::~WaitInputGate()
{
    m_shut = false;
    m_waiting.clear();
    filterInput(false);
}

void WaitInputGate::filterInput(bool on)
{
    if (on == m_filtering)
        return;
    m_filtering = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void WaitInputGate::setTaken(QWidget *button, QWidget *window)
{
    m_button = button;
    m_window = window;
}

void WaitInputGate::shut()
{
    if (m_shut)
        return;
    m_shut = true;
    m_buttonPressed = false;
    m_windowClosed = false;
    filterInput(true);
}

void WaitInputGate::open()
{
    if (!m_shut)
        return;
    m_shut = false;
    // Input that comes before what waited has been sent again goes behind it: a release that
    // overtook its press would leave a button held down and the click lost.
    filterInput(!m_waiting.empty());
    // from the event loop, not from inside the wait that is ending
    resume();
}

void WaitInputGate::resume()
{
    if (!m_waiting.empty())
        QMetaObject::invokeMethod(this, &WaitInputGate::deliverWaiting, Qt::QueuedConnection);
}

void WaitInputGate::deliverWaiting()
{
    // The next command may already wait again (Read All sends one after another): what waited
    // goes on waiting, behind it, until the gate opens between commands, or the board is free.
    if (m_shut || (m_heldBack && m_heldBack()))
        return;
    std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    {
        // what is sent again here is not held a second time, unless a command it starts shuts
        // the gate meanwhile
        const QScopedValueRollback<bool> delivering(m_delivering, true);
        for (Waiting &entry : waiting) {
            // an event sent here may start a command of its own; what is left goes after it
            if (entry.receiver)
                entry.again(entry.receiver);
        }
    }
    if (m_shut)
        return;
    // what came while these were sent again waits for its own turn
    filterInput(!m_waiting.empty());
    resume();
}

bool WaitInputGate::onButton(const QWidget *widget) const
{
    return widget && m_button && (widget == m_button || m_button->isAncestorOf(widget));
}

WaitInputGate::Verdict WaitInputGate::mouseVerdict(int type, bool onTakenButton)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (onTakenButton) {
            m_buttonPressed = true;
            return Passes;
        }
        return Waits;
    case QEvent::MouseButtonRelease:
        if (onTakenButton || m_buttonPressed) {
            m_buttonPressed = false;
            return Passes;
        }
        return Waits;
    default:
        // the button follows the pointer while it is held; elsewhere a move is dropped
        return onTakenButton || m_buttonPressed ? Passes : Dropped;
    }
}

WaitInputGate::Verdict WaitInputGate::closeVerdict(bool takenWindow)
{
    // Closing the main window ends the program, which then closes its other windows: were those
    // held, the program could not end.
    if (takenWindow)
        m_windowClosed = true;
    return m_windowClosed ? Passes : Waits;
}

bool WaitInputGate::closeWaits(const QObject *receiver) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [receiver](const Waiting &entry) {
        return entry.type == QEvent::Close && entry.receiver.data() == receiver;
    });
}

QWidget *WaitInputGate::widgetOf(QObject *receiver)
{
    if (receiver->isWidgetType())
        return static_cast<QWidget *>(receiver);
    if (!receiver->isWindowType())
        return nullptr;
    const auto *window = static_cast<QWindow *>(receiver);
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](QWidget *w) { return w->windowHandle() == window; });
    return found != windows.end() ? *found : nullptr;
}

bool WaitInputGate::inBox(QObject *receiver)
{
    // a list that drops down from a box's field is a window of its own, held by the field
    for (QWidget *widget = widgetOf(receiver); widget; widget = widget->parentWidget()) {
        if (qobject_cast<QDialog *>(widget) && widget->isModal())
            return true;
    }
    return false;
}

QWidget *WaitInputGate::popupOf(QObject *receiver)
{
    for (QWidget *widget = widgetOf(receiver); widget; widget = widget->parentWidget()) {
        if (widget->windowType() == Qt::Popup)
            return widget;
    }
    return nullptr;
}

// A menu (or a field's list) open when the wait began holds every other window's input: held in
// turn, it would hold the user until the command is over, Disconnect and closing the program
// included. It takes what closes it and moves about in it at once (Escape, the arrow keys, the
// pointer, a click beside it, which may also be a click on Disconnect); what would choose one of
// its items waits, as a click elsewhere does, so nothing chosen starts inside the wait.
WaitInputGate::Verdict WaitInputGate::popupVerdict(const QWidget *popup, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        return Passes;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        return popup->rect().contains(popup->mapFromGlobal(at)) ? Waits : Passes;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return Passes;
        default:
            return Waits;
        }
    default:
        return dropped(event->type()) ? Dropped : Waits;
    }
}

WaitInputGate::Verdict WaitInputGate::verdict(QObject *receiver, QEvent *event)
{
    const int type = event->type();
    const bool mouse = isMouse(type);
    if (!mouse && !waitsWhole(type) && !dropped(type))
        return Passes;
    // A box is answered, or closed, at once: held, it would hold the user until the command is
    // over, Disconnect and closing the program included, since it blocks every other window. What
    // its caller does with the answer comes once the box's exec() returns, after this wait when
    // the box was opened before it.
    if (inBox(receiver))
        return Passes;
    if (const QWidget *popup = popupOf(receiver))
        return popupVerdict(popup, event);

    if (receiver->isWindowType()) {
        // The window system's input reaches a window first; which widget it is for is found
        // from where the pointer is.
        auto *window = static_cast<QWindow *>(receiver);
        if (type == QEvent::Close)
            return closeVerdict(m_window && window == m_window->windowHandle());
        if (mouse) {
            const auto *press = static_cast<QMouseEvent *>(event);
            const QWidget *under = QApplication::widgetAt(press->globalPosition().toPoint());
            return mouseVerdict(type, onButton(under));
        }
        return dropped(type) ? Dropped : Waits;
    }

    // What the program sends itself is no user input; what the window system sent has passed the
    // window already, and a test's input comes here directly.
    if (!event->spontaneous() || !receiver->isWidgetType())
        return Passes;
    auto *widget = static_cast<QWidget *>(receiver);
    if (type == QEvent::Close)
        return closeVerdict(m_window && widget == m_window);
    if (mouse)
        return mouseVerdict(type, onButton(widget));
    return dropped(type) ? Dropped : Waits;
}

bool WaitInputGate::eventFilter(QObject *receiver, QEvent *event)
{
    // Open, the gate only keeps input in its order behind what waits to be sent again; closing a
    // window is not input and is taken as ever.
    if (!m_shut && (m_delivering || event->type() == QEvent::Close))
        return false;
    switch (verdict(receiver, event)) {
    case Passes:
        return false;
    case Waits: {
        if (event->type() == QEvent::Close) {
            // The window stays open for now, and whoever asked is told so: closing all windows
            // asks again for as long as one says it closed and still shows. Asking twice closes
            // it once.
            if (!closeWaits(receiver))
                m_waiting.push_back({receiver, QEvent::Close, replay(event)});
            event->ignore();
            break;
        }
        // a key goes to the widget that had the focus when it was typed: a click taken meanwhile
        // may have moved the focus
        QObject *target = receiver;
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (key && receiver->isWindowType() && QApplication::focusWidget())
            target = QApplication::focusWidget();
        m_waiting.push_back({target, event->type(), replay(event)});
        break;
    }
    case Dropped:
        // a shortcut asked for now is not run: the key waits and comes back as a key
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        break;
    }
    return true;
}
