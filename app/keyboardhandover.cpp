#include "keyboardhandover.h"

#include "applet.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

bool holds(const QWidget *widget, const QWidget *focus)
{
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// The control that has the keyboard while the widget's window is active, or gets it back when the
// window is activated again.
QWidget *keyboardOf(const QWidget *widget)
{
    return widget->window()->focusWidget();
}

// Whether control, inside window, can have the keyboard now.
bool canTakeKeyboard(const QMdiSubWindow *window, const QWidget *control)
{
    return control && control != window && window->isAncestorOf(control) &&
            control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus;
}

bool isKeyEvent(const QEvent *event)
{
    return event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress ||
            event->type() == QEvent::KeyRelease;
}

} // namespace

KeyboardHandover::KeyboardHandover(QMdiArea *area, QObject *parent)
    : QObject(parent), m_area(area)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &KeyboardHandover::focusMoved);
    // the area tells of an activation before it gives the keyboard to a control
    if (m_area)
        connect(m_area, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow *window) { m_activated = window; });
}

KeyboardHandover::~KeyboardHandover()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyboardHandover::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::FocusIn) {
        // The change of focus that follows comes with neither: why the control got the keyboard,
        // and whether the area had activated its sub-window first (when the area activates one,
        // it then picks a control; when a control is given the keyboard, its sub-window is
        // activated after).
        m_focusReason = static_cast<QFocusEvent *>(event)->reason();
        m_activatedFirst = m_activated;
        m_activated = nullptr;
    } else if (event->type() == QEvent::Hide) {
        // a minimised window is hidden by the window system, which moves the keyboard itself
        if (!event->spontaneous())
            leaving(widget);
    } else if (isKeyEvent(event) && event->spontaneous() && !widget->isVisible()) {
        // A key typed the instant its window went: the window system had sent it to that window,
        // and the window takes it to its control with the keyboard, now off the screen. It goes
        // where the keyboard is now, or nowhere while the keyboard has found no place yet.
        QWidget *target = QApplication::focusWidget();
        if (target && target != widget && target->isVisible())
            QCoreApplication::sendEvent(target, event);
        return true;
    }
    return false;
}

void KeyboardHandover::leaving(QWidget *widget)
{
    // A window of its own: the window system gives the keyboard to the window active before it.
    // A control hidden inside a window that stays is Qt's own: the next control of that window
    // takes the keyboard.
    if (widget->isWindow() ||
        (!qobject_cast<QMdiSubWindow *>(widget) && !qobject_cast<QDockWidget *>(widget)))
        return;
    if (holds(widget, keyboardOf(widget)))
        handOn(widget);
}

void KeyboardHandover::handOn(QWidget *leaving)
{
    if (m_area) {
        const QList<QMdiSubWindow *> windows =
                m_area->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            QMdiSubWindow *window = *it;
            if (holds(leaving, window) || !window->isVisible())
                continue;
            m_area->setActiveSubWindow(window);
            const QWidget *focus = keyboardOf(window);
            if (!holds(window, focus) || !focus->isVisible())
                focusInto(window);
            return;
        }
    }
    // the area's deactivation of the leaving window may have taken the keyboard from it already
    QWidget *focus = keyboardOf(leaving);
    if (focus && !holds(leaving, focus) && focus->isVisible())
        return;
    // The empty middle area takes the keys then, where they do nothing; a window left without a
    // control for the keyboard gives it to its first one (Connect) when it is activated again.
    if (m_area && m_area->isVisible() && !holds(leaving, m_area))
        m_area->setFocus(Qt::OtherFocusReason);
    else if (focus)
        focus->clearFocus();
}

void KeyboardHandover::giveBack(QMdiSubWindow *window)
{
    const QWidget *focus = QApplication::focusWidget();
    if (!window || !window->isVisible() || (focus && focus != window && holds(window, focus)))
        return;
    focusInto(window);
}

void KeyboardHandover::focusInto(QMdiSubWindow *window)
{
    // where the user was in that window, else where it starts when opened
    QWidget *last = controlLeftIn(window);
    if (!last && canTakeKeyboard(window, window->focusWidget()))
        last = window->focusWidget();
    if (last) {
        last->setFocus(Qt::OtherFocusReason);
        if (keyboardOf(window) == last)
            return;
    }
    if (auto *applet = qobject_cast<Applet *>(window->widget())) {
        applet->takeKeyboard();
        if (holds(window, keyboardOf(window)))
            return;
    }
    window->setFocus(Qt::OtherFocusReason);
}

void KeyboardHandover::focusMoved(QWidget *old, QWidget *now)
{
    QMdiSubWindow *window = subWindowOf(now);
    QMdiSubWindow *activated = m_activatedFirst;
    m_activatedFirst = nullptr;
    // the sub-window itself passes the keyboard on to a control of its own at once
    if (!window || now == window)
        return;
    // The area activating the sub-window put the keyboard on a control of its own choice (a
    // click is the user's choice, whatever came before it).
    if (window == activated && !holds(window, old) && m_focusReason != Qt::MouseFocusReason) {
        QWidget *left = controlLeftIn(window);
        if (left && left != now) {
            left->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_left.insert(window, now);
}

QMdiSubWindow *KeyboardHandover::subWindowOf(QWidget *widget) const
{
    for (QWidget *inner = widget; inner && m_area; inner = inner->parentWidget()) {
        auto *window = qobject_cast<QMdiSubWindow *>(inner);
        if (window && window->mdiArea() == m_area)
            return window;
        if (inner->isWindow())
            break;
    }
    return nullptr;
}

QWidget *KeyboardHandover::controlLeftIn(QMdiSubWindow *window) const
{
    QWidget *left = m_left.value(window);
    return canTakeKeyboard(window, left) ? left : nullptr;
}
