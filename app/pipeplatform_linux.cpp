#include "pipeplatform.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace PipePlatform {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PipePlatform", text);
}

} // namespace

uint currentUserId()
{
    return uint(::geteuid());
}

bool isPrivateDirectory(const QString &path, QString *error)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || ::lstat(native.constData(), &info) != 0) {
        if (error)
            *error = tr("the runtime directory \"%1\" does not exist").arg(path);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (error)
            *error = tr("the runtime directory \"%1\" is not a directory").arg(path);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        if (error)
            *error = tr("the runtime directory \"%1\" belongs to another user").arg(path);
        return false;
    }
    if ((info.st_mode & 0777) != 0700) {
        if (error)
            *error = tr("the runtime directory \"%1\" has mode %2, not 0700")
                             .arg(path)
                             .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

SocketFile socketFileState(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT ? SocketFile::Missing : SocketFile::Unknown;
    if (!S_ISSOCK(info.st_mode))
        return SocketFile::NotSocket;

    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (native.size() >= int(sizeof address.sun_path))
        return SocketFile::Unknown;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return SocketFile::Unknown;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    const int reason = errno;
    ::close(fd);
    if (result == 0)
        return SocketFile::Live;
    // a full backlog also refuses on some systems, but then it answers EAGAIN, not ECONNREFUSED
    return reason == ECONNREFUSED ? SocketFile::Stale : SocketFile::Unknown;
}

bool removeStaleSocket(const QString &path)
{
    const SocketFile state = socketFileState(path);
    if (state == SocketFile::Missing)
        return true;
    if (state != SocketFile::Stale)
        return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

bool peerUserId(qintptr socketDescriptor, uint *userId)
{
    struct ucred credentials;
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 ||
        ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    *userId = uint(credentials.uid);
    return true;
}

} // namespace PipePlatform
