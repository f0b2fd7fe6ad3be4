/*
 * Adapts QSlider to the common control interface, with sliderMoved() as activation signal, a press
 * handler that can start a script drag, and a highlight painted over the slider.
 */
#include "slider.h"

#include "numberconvert.h"
#include "wheelguard.h"

#include <QMouseEvent>

namespace CustomControls {

Slider::Slider(QWidget *parent) : QSlider(parent), UniversalControl(this)
{
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not repaint the highlight.
    setMouseTracking(true);
    setType(ControlType::Slider);
    guardWheel(this);
}

Slider::~Slider() = default;

void Slider::setValue(double value)
{
    const int whole = toInt(value);
    // compared with what the slider shows, since the user may have moved it since the last call
    if (whole != QSlider::value())
        QSlider::setValue(whole);
    // Holds the number asked for, even where QSlider clamps it: 150 on a range of 0 to 99 shows 99
    // but is kept as 150.
    m_lastValue = whole;
}

QMetaMethod Slider::activationSignal() const
{
    return QMetaMethod::fromSignal(&QSlider::sliderMoved);
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (!m_editable)
        return;
    QSlider::mousePressEvent(event);
    dragOnCtrlPress(event, ScriptAccess::GetSet);
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    QSlider::mouseMoveEvent(event);
    update();
}

void Slider::leaveEvent(QEvent *event)
{
    QSlider::leaveEvent(event);
    update();
}

void Slider::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    paintCtrlHighlight();
}

} // namespace CustomControls
