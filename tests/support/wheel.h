#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// Sends one wheel turn of delta (120 per notch) to widget, as a mouse over it would. Returns
// whether the widget kept the turn; one it ignores would go on to its parent (a sent event stops
// here, where the mouse's would travel up).
inline bool turnWheel(QWidget *widget, int delta,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(5, 5);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}
