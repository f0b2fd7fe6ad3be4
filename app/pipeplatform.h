#pragma once

#include <QString>
#include <QtGlobal>

// The operating-system side of the automation pipe: the checks on the runtime directory and on the
// socket file, and the user id of the program at the other end of a connection.
namespace PipePlatform {

// True when path is a real directory (not a link) owned by the current user that no one else may
// enter; otherwise false with the reason in *error.
bool isPrivateDirectory(const QString &path, QString *error);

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

// The user id of the peer of a connected local socket, read from the kernel; false when it can't be
// read.
bool peerUserId(qintptr socketDescriptor, uint *userId);

uint currentUserId();

} // namespace PipePlatform
