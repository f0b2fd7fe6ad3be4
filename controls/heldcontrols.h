#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>

class QWidget;

namespace CustomControls {

// A window's controls that would reach the board, held off while the board is held (a burst goes
// out, BoardHolds) and given back when the hold ends, each with the enabled state its window gave
// it meanwhile. The window changes the enabled state of those controls through setEnabled(), never
// on the widget itself, so that a hold never turns on what the window turned off.
class HeldControls : public QObject
{
    Q_OBJECT

public:
    // controls lists the window's controls that reach the board; it is asked each time a hold
    // starts, so a form built later is covered.
    using Controls = std::function<QList<QWidget *>()>;
    HeldControls(QObject *parent, Controls controls);

    // Turns widgets on or off; a held widget takes the state when the hold ends.
    void setEnabled(const QList<QWidget *> &widgets, bool enabled);
    // True while the controls are held.
    bool isHolding() const { return m_own || m_boardHeld; }
    // Holds the controls from now on, before the board is held (a burst's own commands go out),
    // until letGo() and the end of any hold of the board.
    void holdNow();
    void letGo();
    // The window built (more of) its form: while held, its new controls are held as well.
    void refresh();

    // window's push buttons bound to a function.
    static QList<QWidget *> functionButtons(const QWidget *window);

private:
    void boardHeld(bool held);
    void take();
    void giveBack();
    // The state a held widget takes when the hold ends, or null when the widget is not held.
    bool *heldStateOf(const QWidget *widget);

    Controls m_controls;
    bool m_own = false;
    bool m_boardHeld = false;
    // the widgets held off, each with the enabled state it takes when the hold ends
    QList<QPair<QPointer<QWidget>, bool>> m_held;
};

} // namespace CustomControls
