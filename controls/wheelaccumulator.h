#pragma once

#include <QtGlobal>

class QWheelEvent;

namespace CustomControls {

// Collects wheel deltas until they make whole notches of 120; the remainder keeps its sign and
// carries over to the next event. Each kind of edit keeps one for all of its instances.
class WheelAccumulator
{
public:
    // Adds the event's delta and returns the whole notches it completed (0 while none).
    qint64 addNotches(const QWheelEvent *event);
    void reset() { m_remainder = 0; }

private:
    int m_remainder = 0;
};

} // namespace CustomControls
