#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>

class QWidget;

namespace CustomControls {

// A window's controls held off while the board is busy with an operation of many commands
// (BoardHolds): the controls that would start another such operation while any runs, and every
// control that would reach the board while the board is reserved for one (a burst goes out, the
// firmware is flashed). Each is given back when that ends, with the enabled state its window gave
// it meanwhile. The window changes the enabled state of those controls through setEnabled(), never
// on the widget itself, so that a hold never turns on what the window turned off.
class HeldControls : public QObject
{
    Q_OBJECT

public:
    // Each list is asked each time a hold starts, so a form built later is covered.
    using Controls = std::function<QList<QWidget *>()>;
    // boardControls: the window's controls that reach the board; operationStarters: those that
    // start an operation of many commands (they may be among the first).
    HeldControls(QObject *parent, Controls boardControls, Controls operationStarters = Controls());

    // Turns widgets on or off; a held widget takes the state when the hold ends.
    void setEnabled(const QList<QWidget *> &widgets, bool enabled);
    // The window built (more of) its form: while held, its new controls are held as well.
    void refresh();

    // window's push buttons bound to a function.
    static QList<QWidget *> functionButtons(const QWidget *window);

private:
    void boardChanged(int state);
    // Holds what the board's state asks for, and gives back what it no longer does.
    void follow();
    // The state a held widget takes when the hold ends, or null when the widget is not held.
    bool *heldStateOf(const QWidget *widget);

    Controls m_boardControls;
    Controls m_operationStarters;
    int m_state = 0;
    // the widgets held off, each with the enabled state it takes when the hold ends
    QList<QPair<QPointer<QWidget>, bool>> m_held;
};

} // namespace CustomControls
