#include "keyboardhandover.h"

#include "applet.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

bool holds(const QWidget *widget, const QWidget *focus)
{
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Windows the user works in; menus, tool tips and other pop-ups come and go over them.
bool isWorkWindow(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

// The control that has the keyboard while the widget's window is active, or gets it back when the
// window is activated again.
QWidget *keyboardOf(const QWidget *widget)
{
    return widget->window()->focusWidget();
}

bool isKeyEvent(const QEvent *event)
{
    return event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress ||
            event->type() == QEvent::KeyRelease;
}

} // namespace

KeyboardHandover::KeyboardHandover(QMainWindow *mainWindow, QMdiArea *area, QObject *parent)
    : QObject(parent), m_mainWindow(mainWindow), m_area(area)
{
    qApp->installEventFilter(this);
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
    if (event->type() == QEvent::WindowActivate) {
        if (isWorkWindow(widget))
            remember(widget);
    } else if (event->type() == QEvent::Hide) {
        // a minimised window is hidden by the window system, which moves the keyboard itself
        if (!event->spontaneous())
            leaving(widget);
    } else if (isKeyEvent(event) && widget == QApplication::focusWidget() && !widget->isVisible() &&
               widget->window()->isVisible()) {
        // the keyboard was left on a control no one sees: the key goes where it is now
        QWidget *gone = widget;
        while (gone->parentWidget() && !gone->parentWidget()->isVisible())
            gone = gone->parentWidget();
        handOn(gone);
        QWidget *target = QApplication::focusWidget();
        if (!target)
            target = widget->window();
        if (target != widget && target->isVisible())
            QCoreApplication::sendEvent(target, event);
        return true;
    }
    return false;
}

void KeyboardHandover::leaving(QWidget *widget)
{
    if (isWorkWindow(widget)) {
        // the main window goes only as the program ends
        if (widget != m_mainWindow && QApplication::activeWindow() == widget)
            activateAnother(widget);
        return;
    }
    // a control hidden inside a window that stays is Qt's own: the next control of that window
    // takes the keyboard
    if (!qobject_cast<QMdiSubWindow *>(widget) && !qobject_cast<QDockWidget *>(widget))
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
        // the area keeps a hidden sub-window as its active one, and would show it again
        if (m_area->activeSubWindow() && holds(leaving, m_area->activeSubWindow()))
            m_area->setActiveSubWindow(nullptr);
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

void KeyboardHandover::focusInto(QMdiSubWindow *window)
{
    // where the user was in that window, else where it starts when opened
    QWidget *last = window->focusWidget();
    if (last && last != window && window->isAncestorOf(last) && last->isVisible() &&
        last->isEnabled() && last->focusPolicy() != Qt::NoFocus) {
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

void KeyboardHandover::activateAnother(QWidget *leaving)
{
    for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it) {
        QWidget *window = *it;
        if (window && window != leaving && window->isVisible() && !window->isMinimized()) {
            window->activateWindow();
            return;
        }
    }
    if (m_mainWindow && m_mainWindow != leaving && m_mainWindow->isVisible())
        m_mainWindow->activateWindow();
}

void KeyboardHandover::remember(QWidget *window)
{
    m_windows.removeIf(
            [window](const QPointer<QWidget> &known) { return !known || known == window; });
    m_windows.append(window);
}
