#pragma once

#include "tone.h"

#include <QList>
#include <QPair>

#include <mutex>

// Stands in for the speaker: records every note instead of sounding it. Notes take no time unless
// holdMs is set, in which case each waits that long (or until its tune is stopped). Installs
// itself for its lifetime.
class ToneRecorder : public ToneOutput
{
public:
    ToneRecorder() { ToneOutput::install(this); }
    ~ToneRecorder() override { ToneOutput::install(nullptr); }

    void tone(int hz, int ms, ToneStop &stop) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notes.append({hz, ms});
        }
        if (holdMs > 0)
            interrupted += stop.wait(holdMs) ? 0 : 1;
    }

    QList<QPair<int, int>> notes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }

    int holdMs = 0;
    std::atomic<int> interrupted {0};

private:
    mutable std::mutex m_mutex;
    QList<QPair<int, int>> m_notes;
};
