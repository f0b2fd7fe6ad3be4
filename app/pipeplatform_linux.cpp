#include "pipeplatform.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Held open only to be given up when the process runs out of descriptors: then a waiting client
// can still be taken and closed, instead of staying in the queue and waking the listener for ever.
int reserveFd = -1;

void keepReserve()
{
    if (reserveFd < 0)
        reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool fillAddress(const QByteArray &native, sockaddr_un *address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() > maxSocketPathBytes())
        return false;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

} // namespace

int maxSocketPathBytes()
{
    // the path must leave room for its terminating NUL
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

uint currentUserId()
{
    // asked for every client; the process keeps its user for the whole run
    static const uint user = uint(::geteuid());
    return user;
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

bool isOwnDirectory(const QString &path, QString *error)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    QString reason;
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0)
        reason = tr("the runtime directory \"%1\" does not exist").arg(path);
    else if (!S_ISDIR(info.st_mode))
        reason = tr("the runtime directory \"%1\" is not a directory").arg(path);
    else if (info.st_uid != ::geteuid())
        reason = tr("the runtime directory \"%1\" belongs to another user").arg(path);
    // where others may remove and create files they could put their own socket in place of ours
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        reason = tr("others may write into the runtime directory \"%1\" (mode %2)")
                         .arg(path)
                         .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (error)
        *error = reason;
    return reason.isEmpty();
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
    if (!fillAddress(native, &address))
        return SocketFile::Unknown;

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

int listenAt(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address;
    if (!fillAddress(native, &address)) {
        *error = tr("the socket path \"%1\" is longer than the %2 bytes a socket path can take")
                         .arg(path)
                         .arg(maxSocketPathBytes());
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = systemError(errno);
        return -1;
    }
    // the mode is set before listening starts, so no one can connect while it is still open
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        *error = systemError(errno);
        ::close(fd);
        return -1;
    }
    // a burst of clients waits in the queue rather than being refused; the kernel cuts the
    // length asked for down to its limit (net.core.somaxconn)
    if (::chmod(native.constData(), 0600) != 0 || ::listen(fd, INT_MAX) != 0) {
        *error = systemError(errno);
        ::close(fd);
        ::unlink(native.constData());
        return -1;
    }
    keepReserve();
    return fd;
}

void stopListening(int listenFd, const QString &path)
{
    if (listenFd >= 0)
        ::close(listenFd);
    // once closed our socket refuses connections; a path that still answers is another program's
    removeStaleSocket(path);
}

Accept acceptConnection(int listenFd, int *fd, QString *error)
{
    for (;;) {
        const int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
            keepReserve();
            *fd = connection;
            return Accept::Connection;
        }
        switch (errno) {
        case EINTR:
            continue;
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
        case ECONNABORTED:
        case EPROTO:
            return Accept::None;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM: {
            if (reserveFd < 0) {
                keepReserve();
                return Accept::Exhausted;
            }
            ::close(reserveFd);
            reserveFd = -1;
            const int surplus = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            const int reason = errno;
            if (surplus >= 0)
                ::close(surplus);
            keepReserve();
            if (surplus >= 0)
                return Accept::Refused;
            return reason == EAGAIN || reason == ECONNABORTED ? Accept::None : Accept::Exhausted;
        }
        default:
            *error = systemError(errno);
            return Accept::Failed;
        }
    }
}

bool readAvailable(int fd, QByteArray *into, qsizetype max)
{
    for (;;) {
        const qsizetype room = std::min<qsizetype>(max - into->size(), 65536);
        if (room <= 0)
            return true;
        const qsizetype old = into->size();
        into->resize(old + room);
        const ssize_t n = ::recv(fd, into->data() + old, size_t(room), MSG_DONTWAIT);
        const int reason = errno;
        into->resize(old + qMax<ssize_t>(n, 0));
        // a read that did not fill its room took all there was; asking again would only be told
        // so, and a client that closes meanwhile is seen at the next read
        if (n > 0 && n < room)
            return true;
        if (n > 0)
            continue;
        if (n == 0)
            return false;
        if (reason == EINTR)
            continue;
        // a reset or any other failure also ends the input
        return reason == EAGAIN || reason == EWOULDBLOCK;
    }
}

qsizetype sendSome(int fd, const char *data, qsizetype size)
{
    for (;;) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool peerClosed(int fd)
{
    // A local socket hangs up only once both ways are shut: a client that shut its sending side
    // alone shows the end of its input, and no hang-up. An error comes only with the client's
    // close, when it left something of ours unread.
    pollfd look {fd, 0, 0};
    int n;
    do {
        n = ::poll(&look, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (look.revents & (POLLHUP | POLLERR)) != 0;
}

void closeConnection(int fd)
{
    if (fd < 0)
        return;
    char discard[65536];
    for (int i = 0; i < 16; ++i) {
        const ssize_t n = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
    }
    ::close(fd);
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
