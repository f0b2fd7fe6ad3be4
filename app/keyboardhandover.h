#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Keeps the keyboard on what is on screen, for the whole application. Qt leaves the focus on a
// control of a sub-window that is hidden (it looks for the next control only inside that
// sub-window), so keys typed after a panel or the settings were closed would go on into them.
// Here, whenever an MDI sub-window or a dock of the main window that holds the keyboard leaves
// the screen, the keyboard goes on to the sub-window of the middle area the user was in last,
// else to the empty middle area. A window of its own (a help window, the firmware window, a box)
// is left to the window system, which gives the keyboard to the window active before it; a key
// typed the instant such a window went, which the window system had sent to it, is handed to
// where the keyboard is then.
//
// Each sub-window of the middle area also keeps the control the user left in it, and gets the
// keyboard back there whenever it is active again. The area's own record of that control falls
// behind (once Tab has gone round a sub-window, the area gives its first control the keyboard on
// every later return), so where the area puts the keyboard as it activates a sub-window, it goes
// on to the control kept here.
class KeyboardHandover : public QObject
{
    Q_OBJECT

public:
    // Watches every widget of the application from now on, until it is destroyed.
    explicit KeyboardHandover(QMdiArea *area, QObject *parent = nullptr);
    ~KeyboardHandover() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Gives the keyboard back to the control the user left in window, an open sub-window of the
    // area, unless it is on a control of that window already.
    void giveBack(QMdiSubWindow *window);

private:
    // A widget is being hidden: when the keyboard is inside it, it goes on.
    void leaving(QWidget *widget);
    // Gives the keyboard to a visible sub-window of the area outside leaving, else to the area
    // itself; leaving lies inside the main window.
    void handOn(QWidget *leaving);
    void focusInto(QMdiSubWindow *window);
    // The keyboard went from old to now: the control is kept for its sub-window, unless the area
    // put it there as it activated the sub-window; then it goes on to the control kept.
    void focusMoved(QWidget *old, QWidget *now);
    // The sub-window of the area that widget is or lies in; null for one outside the area.
    QMdiSubWindow *subWindowOf(QWidget *widget) const;
    // The control the user left in window, while it can have the keyboard; else null.
    QWidget *controlLeftIn(QMdiSubWindow *window) const;

    QPointer<QMdiArea> m_area;
    // the control the user left in each sub-window of the area
    QHash<const QMdiSubWindow *, QPointer<QWidget>> m_left;
    // why the control that took the keyboard last got it
    Qt::FocusReason m_focusReason = Qt::OtherFocusReason;
    // the sub-window the area has just activated, until a control gets the keyboard
    QPointer<QMdiSubWindow> m_activated;
    // the one it had activated before the control that got the keyboard last
    QPointer<QMdiSubWindow> m_activatedFirst;
};
