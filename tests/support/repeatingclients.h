#pragma once

#include "pipeclient.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Pipe clients that each send one request over and over, each time on a connection of their own,
// as fast as they are answered, until stopped; the replies are counted as they come.
class RepeatingClients
{
public:
    explicit RepeatingClients(QByteArray request) : m_request(std::move(request)) { }
    ~RepeatingClients() { stop(); }
    RepeatingClients(const RepeatingClients &) = delete;
    RepeatingClients &operator=(const RepeatingClients &) = delete;

    void start(int count, const QString &pipe, int timeoutMs = 60000)
    {
        m_stopping = false;
        m_answered.assign(size_t(count), 0);
        for (int c = 0; c < count; ++c) {
            m_threads.emplace_back([this, pipe, c, timeoutMs] {
                while (!m_stopping) {
                    const QByteArray reply =
                            PipeClient::exchangeHalfClosed(pipe, m_request, timeoutMs);
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_replies[reply];
                    ++m_answered[size_t(c)];
                }
            });
        }
    }
    // Each client's last request is answered from the event loop, which runs meanwhile.
    void stop()
    {
        m_stopping = true;
        PipeClient::runBesideEventLoop([this] {
            for (std::thread &thread : m_threads)
                thread.join();
        });
        m_threads.clear();
    }
    // The replies by their text, counted.
    QMap<QByteArray, int> replies() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_replies;
    }
    // How many replies the client with the fewest had.
    int fewestAnswered() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answered.empty() ? 0 : *std::min_element(m_answered.cbegin(), m_answered.cend());
    }

private:
    const QByteArray m_request;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopping {false};
    mutable std::mutex m_mutex;
    QMap<QByteArray, int> m_replies;
    std::vector<int> m_answered;
};
