#include "tone.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>

bool ToneStop::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (ms <= 0)
        return !m_stopped;
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopped; });
}

void ToneStop::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

bool ToneStop::isStopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

namespace {

// No sound card is assumed: a note rings the desktop's bell once (the GUI thread does that) and
// then takes its time in silence, so a tune keeps its rhythm. Headless platforms have no bell.
class BellOutput : public ToneOutput
{
public:
    void tone(int hz, int ms, ToneStop &stop) override
    {
        if (hz > 0 && hasBell())
            QMetaObject::invokeMethod(
                    qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
        stop.wait(ms);
    }

private:
    static bool hasBell()
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return false;
        const QString platform = QGuiApplication::platformName();
        return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }
};

BellOutput bellOutput;
std::atomic<ToneOutput *> installedOutput {nullptr};

} // namespace

ToneOutput *ToneOutput::instance()
{
    ToneOutput *output = installedOutput.load();
    return output ? output : &bellOutput;
}

void ToneOutput::install(ToneOutput *output)
{
    installedOutput.store(output);
}

void tone(int hz, int ms, ToneStop &stop)
{
    ToneOutput::instance()->tone(hz, ms, stop);
}
