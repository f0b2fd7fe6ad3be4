/*
 * Connects to a local stream socket, sends a request and collects the reply with blocking calls.
 * The exchange functions each open a connection, write, read and close it again; they differ in
 * how they decide that the reply is complete: by silence, by the server closing, or by a byte
 * count. The functions that take a descriptor leave it open for the caller to close. A caller
 * whose server lives in its own event loop runs them through runBesideEventLoop, since blocking
 * that loop would keep the server from answering.
 */
#include "pipeclient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace PipeClient {

int connectTo(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that memset has put there: with Linux's
    // 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (native.isEmpty() || native.size() >= int(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed peer
// into an error return; otherwise SIGPIPE would end the whole process.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
                ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

namespace {

// Waits up to timeoutMs for data; appends what came. False on time-out, end or error.
bool readSome(int fd, int timeoutMs, QByteArray *into)
{
    pollfd p {fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    into->append(buffer, n);
    return true;
}

} // namespace

// The two limits differ because a server may think long before it answers but then sends without
// gaps. On a connection that stays open, every reply costs quietMs extra; a close by the server
// ends the wait at once.
QByteArray readReply(int fd, int firstByteMs, int quietMs)
{
    QByteArray reply;
    if (!readSome(fd, firstByteMs, &reply))
        return reply;
    while (readSome(fd, quietMs, &reply)) { }
    return reply;
}

// An empty result alone can't tell a failed connection from a server that did not reply;
// *connected separates the two.
QByteArray exchange(const QString &path, const QByteArray &request, int firstByteMs,
                    bool *connected)
{
    const int fd = connectTo(path);
    if (connected)
        *connected = fd >= 0;
    if (fd < 0)
        return QByteArray();
    QByteArray reply;
    if (writeAll(fd, request))
        reply = readReply(fd, firstByteMs);
    ::close(fd);
    return reply;
}

bool readToEnd(int fd, int timeoutMs, QByteArray *into)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The limit covers the whole call, so each wait gets only what is left: with 10000 ms
        // allowed and 9400 gone, poll waits 600. Data that keeps trickling in can't extend it.
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0)
            return false;
        pollfd p {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // a reset after the reply also means the server has gone
        if (n <= 0)
            return true;
        into->append(buffer, n);
    }
}

QByteArray exchangeHalfClosed(const QString &path, const QByteArray &request, int timeoutMs,
                              bool *closedByServer)
{
    if (closedByServer)
        *closedByServer = false;
    const int fd = connectTo(path);
    if (fd < 0)
        return QByteArray();
    QByteArray reply;
    // Closing only the sending side gives the server an end of input while the reply can still
    // come back. After a failed write or shutdown, *closedByServer stays false.
    if (writeAll(fd, request) && ::shutdown(fd, SHUT_WR) == 0) {
        const bool closed = readToEnd(fd, timeoutMs, &reply);
        if (closedByServer)
            *closedByServer = closed;
    }
    ::close(fd);
    return reply;
}

int unreadBytes(int fd)
{
    // a local socket's output queue holds what the peer has not read yet
    int pending = 0;
    return ::ioctl(fd, SIOCOUTQ, &pending) == 0 ? pending : -1;
}

// Checks the queue every 100 microseconds, as it has no event to wait for here. A failed query
// ends the wait with false, just as a time-out does.
bool waitUntilRead(int fd, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int pending = unreadBytes(fd);
        if (pending == 0)
            return true;
        if (pending < 0 || waited.elapsed() > timeoutMs)
            return false;
        ::usleep(100);
    }
}

QByteArray readExact(int fd, int expected, int timeoutMs)
{
    QByteArray reply;
    QElapsedTimer waited;
    waited.start();
    while (reply.size() < expected) {
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0)
            break;
        pollfd p {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        // Capping the request leaves later bytes in the socket for the next read. For 5000
        // expected bytes, the first call asks for 4096 and, if it gets them all, the second for
        // 904.
        const ssize_t n =
                ::recv(fd, buffer, std::min(sizeof buffer, size_t(expected - reply.size())), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    return reply;
}

QByteArray exchangeExact(const QString &path, const QByteArray &request, int expected,
                         int timeoutMs)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return QByteArray();
    QByteArray reply;
    if (writeAll(fd, request)) {
        // timeoutMs applies to each wait for more data, and the first wait that brings nothing
        // ends the loop with what has come so far.
        while (reply.size() < expected && readSome(fd, timeoutMs, &reply)) { }
    }
    ::close(fd);
    return reply;
}

void runBesideEventLoop(const std::function<void()> &work)
{
    QEventLoop loop;
    std::atomic<bool> done {false};
    std::thread thread([&] {
        work();
        done = true;
        // The quit is queued because a direct call before exec() has started would be lost; as a
        // posted event it waits until the loop runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // When work has already finished, the loop is not entered at all.
    if (!done)
        loop.exec();
    // The thread uses loop, done and work by reference, so it must end before they go out of
    // scope.
    thread.join();
}

} // namespace PipeClient
