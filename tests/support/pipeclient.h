#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A client of the automation pipe on plain POSIX sockets, so tests and benchmarks reach the server
// exactly as an outside program does. Every call blocks: run it beside the server's event loop.
namespace PipeClient {

// A connected socket descriptor, or -1.
int connectTo(const QString &path);

// Writes request on fd and collects the answer: waits up to firstByteMs for the first byte, then
// until quietMs pass without more. The server writes a reply in one piece, so a short quietMs is
// enough.
QByteArray readReply(int fd, int firstByteMs, int quietMs = 20);
bool writeAll(int fd, const QByteArray &bytes);

// One connection, one request, one reply; *connected tells whether the connection was made.
QByteArray exchange(const QString &path, const QByteArray &request, int firstByteMs = 10000,
                    bool *connected = nullptr);

// Reads until the server closes the connection or timeoutMs pass; true when it closed.
bool readToEnd(int fd, int timeoutMs, QByteArray *into);

// Writes request, then closes the sending side, as "printf ... | socat" and "nc -N" do, and reads
// until the server closes or timeoutMs pass; *closedByServer tells which.
QByteArray exchangeHalfClosed(const QString &path, const QByteArray &request, int timeoutMs = 10000,
                              bool *closedByServer = nullptr);

// How many of the bytes written on fd the server has not read yet (its pending input), or -1.
int unreadBytes(int fd);

// Waits until the server has read everything written on fd; false after timeoutMs.
bool waitUntilRead(int fd, int timeoutMs = 10000);

// Reads exactly expected bytes, no more, as a client that knows its reply's length does; fewer
// when the server closes first or timeoutMs pass.
QByteArray readExact(int fd, int expected, int timeoutMs = 10000);

// Reads until exactly expected bytes have come (or the server closes, or timeoutMs pass).
QByteArray exchangeExact(const QString &path, const QByteArray &request, int expected,
                         int timeoutMs = 10000);

// Runs work on a thread of its own while the calling thread's event loop keeps running, and
// returns once work has finished.
void runBesideEventLoop(const std::function<void()> &work);

} // namespace PipeClient
