#pragma once

#include <condition_variable>
#include <mutex>

// A flag a sounding note waits on, so that a tune can be cut short from another thread.
class ToneStop
{
public:
    // Waits ms milliseconds; returns false at once when stop() was (or is) called.
    bool wait(int ms);
    void stop();
    bool isStopped() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
};

// Where the alarm notes sound. The program's output rings the desktop's bell for each note where
// there is one and keeps silent otherwise, then lets the note's time pass; tests install a
// recorder instead. tone() runs on the beeper's own thread.
class ToneOutput
{
public:
    virtual ~ToneOutput() = default;

    // Sounds hz hertz for ms milliseconds and returns when the note is over or stop is set.
    virtual void tone(int hz, int ms, ToneStop &stop) = 0;

    // Never null: the installed output, or the program's own.
    static ToneOutput *instance();
    // Installs output (not owned); nullptr returns to the program's own.
    static void install(ToneOutput *output);
};

// Blocks for the note; an interrupted note returns early.
void tone(int hz, int ms, ToneStop &stop);
