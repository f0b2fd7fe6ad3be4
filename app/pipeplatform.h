#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The operating-system side of the automation pipe: the checks on the runtime directory and on the
// socket file, the listening socket and its connections, and the user id of the program at the
// other end of a connection.
namespace PipePlatform {

// True when path is a real directory (not a link) owned by the current user that no one else may
// enter; otherwise false with the reason in *error.
bool isPrivateDirectory(const QString &path, QString *error);

// True when path is a directory owned by the current user that no one else can put files into;
// otherwise false with the reason in *error. Others may look into it: the socket itself is private.
bool isOwnDirectory(const QString &path, QString *error);

// The longest socket path in bytes (as the file system names it) that a local socket can take.
int maxSocketPathBytes();

enum class SocketFile {
    Missing, // nothing at the path
    Live,    // a socket that a running program accepts connections on
    Stale,   // a socket that refuses connections: left behind by a run that ended without clean-up
    NotSocket, // some other kind of file
    Unknown,   // could not be judged (no permission, ...)
};

// Judges what is at path by a connection attempt, not by the file's existence alone.
SocketFile socketFileState(const QString &path);

// Removes path only while it still is a socket that refuses connections; true when it is gone.
bool removeStaleSocket(const QString &path);

// A non-blocking socket listening at path, whose file only the current user may open, with the
// longest queue of waiting clients the system allows; -1 with the reason in *error. The path must
// be free.
int listenAt(const QString &path, QString *error);

// Closes a listening socket and removes its file, unless another socket has taken the path since.
void stopListening(int listenFd, const QString &path);

enum class Accept {
    Connection, // *fd holds a new non-blocking connection
    None,       // nothing waits (or the client left before it was taken)
    Refused,    // the process is out of descriptors: one waiting client was turned away
    Exhausted,  // out of descriptors and nothing could be turned away: try again later
    Failed,     // the listening socket no longer works; reason in *error
};

// Takes the next waiting connection. Keeps one descriptor in reserve, so that when the process
// runs out of them the surplus client can still be taken and closed instead of waiting for ever.
Accept acceptConnection(int listenFd, int *fd, QString *error);

// Appends what the connection has for now to *into, but lets it grow to max bytes at most. False
// once a read finds that the client will send nothing more (it closed its sending side, or left).
bool readAvailable(int fd, QByteArray *into, qsizetype max);

// Sends what the connection takes without waiting; the number of bytes sent, 0 when it takes no
// more for now, -1 when the client is gone.
qsizetype sendSome(int fd, const char *data, qsizetype size);

// True once the client has closed the connection both ways (it closed its socket, or its process
// ended): it reads no reply any more. A client that closed only its sending side is still there.
bool peerClosed(int fd);

// Closes a connection. Input still waiting is read and dropped first (within a bound), so a
// client that wrote more than was read still gets its reply and a clean end rather than a reset.
void closeConnection(int fd);

// The user id of the peer of a connected local socket, read from the kernel; false when it can't be
// read.
bool peerUserId(qintptr socketDescriptor, uint *userId);

uint currentUserId();

} // namespace PipePlatform
