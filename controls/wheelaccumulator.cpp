#include "wheelaccumulator.h"

#include <QWheelEvent>

namespace CustomControls {

qint64 WheelAccumulator::addNotches(const QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // summed wide, so no delta a device reports can overflow the remainder
    const qint64 sum = qint64(m_remainder) + delta;
    m_remainder = int(sum % 120);
    return sum / 120;
}

} // namespace CustomControls
