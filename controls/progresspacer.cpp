/*
 * Throttles bar updates: setValue keeps the newest value, and show is the one path to the bar.
 */
#include "progresspacer.h"

#include <QProgressBar>

namespace CustomControls {

ProgressPacer::ProgressPacer(QProgressBar *bar) : m_bar(bar) { }

void ProgressPacer::setValue(int value)
{
    m_latest = value;
    m_pending = true;
    // The timer is invalid until the first show, so the first value passes at once.
    if (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= IntervalMs)
        show(value);
}

void ProgressPacer::finish()
{
    if (m_pending)
        show(m_latest);
}

void ProgressPacer::show(int value)
{
    m_latest = value;
    m_pending = false;
    m_sinceShown.start();
    if (m_bar)
        m_bar->setValue(value);
}

} // namespace CustomControls
