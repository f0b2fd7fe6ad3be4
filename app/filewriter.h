#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes whole files on a thread of its own, each in one step (a temporary file, synced to the
// disk, then renamed over the old one), so a disk that takes its time on a busy machine never holds
// the event loop, nor the user's clicks and the pipe's clients with it. Files are written in the
// order asked; a file still waiting to be written gives way to a later write of the same path.
class FileWriter
{
public:
    FileWriter() = default;
    // Waits for the files asked for.
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Called on the writer's thread for each file that could not be written, with its path and
    // the reason. Set before the first write.
    void setFailureHandler(std::function<void(const QString &path, const QString &reason)> handler)
    {
        m_failed = std::move(handler);
    }

    void write(const QString &path, const QByteArray &bytes);
    // The bytes last asked for path, while the file may not hold them yet: what a reader takes
    // in place of the file. False once the file has been written (or failed to be).
    bool pendingBytes(const QString &path, QByteArray *bytes) const;
    // Returns once every file asked for so far has been written (or failed to be).
    void waitForDone();

private:
    struct Job
    {
        QString path;
        QByteArray bytes;
    };

    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
    // the file being written; its path is empty when none is
    Job m_writing;
    bool m_ending = false;
    std::function<void(const QString &path, const QString &reason)> m_failed;
    std::thread m_thread;
};
