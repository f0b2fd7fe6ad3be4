#pragma once

#include <QElapsedTimer>
#include <QPointer>

class QProgressBar;

namespace CustomControls {

// Feeds a progress bar from a long job on the GUI thread without repainting it for every step:
// QProgressBar::setValue repaints at once, which costs more than a flash block or a sweep sample.
// A value reaches the bar when the last one shown is IntervalMs old; the one in between waits for
// the next step or for finish(). The bar may go away while the job runs.
class ProgressPacer
{
public:
    // About 30 values a second: as smooth as the eye follows.
    static constexpr int IntervalMs = 33;

    explicit ProgressPacer(QProgressBar *bar);

    // Shows value when it is due, else keeps it for later.
    void setValue(int value);
    // Shows the latest value given, if the bar does not show it yet: the end of a run.
    void finish();
    // Shows value at once (a new start, or where a run stopped).
    void show(int value);

private:
    QPointer<QProgressBar> m_bar;
    QElapsedTimer m_sinceShown;
    int m_latest = 0;
    bool m_pending = false;
};

} // namespace CustomControls
