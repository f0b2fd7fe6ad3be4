#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Watches the close and hide events that reach a window, from the window manager or from the
// program, and counts those that came while the job the test names ran (running() is asked on the
// GUI thread as each event comes). Any thread may wait for the first close.
class WindowWatch : public QObject
{
public:
    WindowWatch(QWidget *window, std::function<bool()> running) : m_running(std::move(running))
    {
        window->installEventFilter(this);
    }

    int closesWhileRunning() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closesWhileRunning;
    }
    int hidesWhileRunning() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hidesWhileRunning;
    }
    // True once a close has reached the window, waiting at most timeoutMs for it.
    bool waitForClose(int timeoutMs) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_closed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return m_closes > 0; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool close = event->type() == QEvent::Close;
        if (close || event->type() == QEvent::Hide) {
            const bool running = m_running();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (close)
                ++m_closes;
            if (running)
                ++(close ? m_closesWhileRunning : m_hidesWhileRunning);
        }
        if (close)
            m_closed.notify_all();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_running;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_closed;
    int m_closes = 0;
    int m_closesWhileRunning = 0;
    int m_hidesWhileRunning = 0;
};
