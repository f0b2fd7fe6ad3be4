/*
 * Passes files from callers to one worker thread through a queue under a mutex. write() queues a
 * job, run() moves it to m_writing and saves it with the lock released, and one condition variable
 * wakes both the worker and whoever waits for it to finish.
 */
#include "filewriter.h"

#include "applog.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

FileWriter::~FileWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void FileWriter::write(const QString &path, const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                          [&path](const Job &job) { return job.path == path; });
        // A replaced job keeps its place: A, B, then A again writes the new A before B. A path
        // already in m_writing is queued afresh, so its newer bytes follow.
        if (waiting != m_waiting.end())
            waiting->bytes = bytes;
        else
            m_waiting.push_back({path, bytes});
        // started with the first file, so a run that writes none has no thread
        if (!m_thread.joinable())
            m_thread = std::thread(&FileWriter::run, this);
    }
    m_changed.notify_all();
}

bool FileWriter::pendingBytes(const QString &path, QByteArray *bytes) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // the last write asked for the path is the one that stays
    for (auto job = m_waiting.crbegin(); job != m_waiting.crend(); ++job) {
        if (job->path == path) {
            *bytes = job->bytes;
            return true;
        }
    }
    if (!m_writing.path.isEmpty() && m_writing.path == path) {
        *bytes = m_writing.bytes;
        return true;
    }
    return false;
}

void FileWriter::waitForDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && m_writing.path.isEmpty(); });
}

void FileWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_waiting.empty(); });
        // Ending counts only once the queue is empty, so the destructor's join returns after the
        // queued files are dealt with.
        if (m_waiting.empty())
            return;
        m_writing = std::move(m_waiting.front());
        m_waiting.pop_front();
        // m_writing can be read without the lock because only this thread changes it.
        lock.unlock();
        QSaveFile file(m_writing.path);
        const bool written = file.open(QIODevice::WriteOnly) &&
                file.write(m_writing.bytes) == m_writing.bytes.size() && file.commit();
        if (!written) {
            qCWarning(lcApp).noquote() << QFileInfo(m_writing.path).fileName()
                                       << "not saved:" << file.errorString();
            if (m_failed)
                m_failed(m_writing.path, file.errorString());
        }
        lock.lock();
        m_writing = Job();
        m_changed.notify_all();
    }
}
