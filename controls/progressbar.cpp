/*
 * Adapts the double values and limits of the control interface to the integer QProgressBar, and
 * repaints on mouse movement so the Ctrl highlight can follow.
 */
#include "progressbar.h"

#include "numberconvert.h"
#include "valuelimits.h"

#include <QMouseEvent>

namespace CustomControls {

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent), UniversalControl(this)
{
    setMouseTracking(true);
    setType(ControlType::ProgressBar);
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::setValue(double value)
{
    QProgressBar::setValue(toInt(value));
}

void ProgressBar::setRange(double min, double max)
{
    // The maximum is set last and wins: for 10 and 5, QProgressBar lowers the minimum to 5 as
    // well.
    setMinimum(limitMinimum(min));
    setMaximum(limitMaximum(max));
}

void ProgressBar::mousePressEvent(QMouseEvent *event)
{
    QProgressBar::mousePressEvent(event);
    dragOnCtrlPress(event, ScriptAccess::Get);
}

void ProgressBar::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void ProgressBar::leaveEvent(QEvent *)
{
    update();
}

void ProgressBar::paintEvent(QPaintEvent *event)
{
    QProgressBar::paintEvent(event);
    paintCtrlHighlight();
}

} // namespace CustomControls
