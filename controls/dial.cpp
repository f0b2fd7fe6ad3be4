#include "dial.h"

#include "numberconvert.h"
#include "valuelimits.h"
#include "wheelguard.h"

#include <QMouseEvent>

namespace CustomControls {

Dial::Dial(QWidget *parent) : QDial(parent), UniversalControl(this)
{
    setMouseTracking(true);
    setType(ControlType::Dial);
    setNotchesVisible(true);
    guardWheel(this);
    connect(this, &QDial::valueChanged, this, &Dial::onValueChanged);
}

Dial::~Dial() = default;

void Dial::setValue(double value)
{
    const int whole = toInt(value);
    // compared with what the dial shows, since the user may have turned it since the last call
    if (whole != QDial::value()) {
        m_programChange = true;
        QDial::setValue(whole);
        m_programChange = false;
    }
    m_lastValue = whole;
}

void Dial::setRange(double min, double max)
{
    m_programChange = true;
    setMinimum(limitMinimum(min));
    setMaximum(limitMaximum(max));
    m_programChange = false;
}

QMetaMethod Dial::activationSignal() const
{
    return QMetaMethod::fromSignal(&Dial::signal_activated);
}

void Dial::onValueChanged(int value)
{
    // a change the program made must not be written back into the data it came from
    if (!m_programChange)
        emit signal_activated(value);
}

void Dial::mousePressEvent(QMouseEvent *event)
{
    QDial::mousePressEvent(event);
    dragOnCtrlPress(event, ScriptAccess::GetSet);
}

void Dial::mouseMoveEvent(QMouseEvent *event)
{
    QDial::mouseMoveEvent(event);
    update();
}

void Dial::leaveEvent(QEvent *event)
{
    QDial::leaveEvent(event);
    update();
}

void Dial::paintEvent(QPaintEvent *event)
{
    QDial::paintEvent(event);
    paintCtrlHighlight();
}

} // namespace CustomControls
