#include "serialport.h"

#include "boardlog.h"
#include "serialplatform.h"

#include <QSerialPortInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// Closes the descriptor unless released, so every failed step of an open leaves nothing behind.
class FdGuard
{
public:
    explicit FdGuard(int fd) : m_fd(fd) { }
    ~FdGuard()
    {
        if (m_fd >= 0) {
            ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
        }
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

QString describeOpenError(int error)
{
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case EBUSY:
    case EWOULDBLOCK:
        return QStringLiteral("in use by another program (%1)").arg(text);
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied (%1)").arg(text);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("no such device (%1)").arg(text);
    default:
        return text;
    }
}

// Opens the device for our use alone: the lock keeps out other programs (and root, whom TIOCEXCL
// does not stop), TIOCEXCL keeps out programs that don't lock.
int openExclusive(const QString &name, QString *error)
{
    const QByteArray path = name.toLocal8Bit();
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = describeOpenError(errno);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = describeOpenError(errno);
        // the exclusive mode belongs to the holder, so close without clearing it
        ::close(fd);
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

bool applyLineSettings(int fd, int baud)
{
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // Reads never block in the kernel; the 5 ms wait is done with poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    return SerialPlatform::setSpeed(fd, baud);
}

qint64 nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

SerialPort::SerialPort() = default;

SerialPort::SerialPort(const QString &name) : m_name(name) { }

SerialPort::~SerialPort()
{
    close();
}

void SerialPort::setPortName(const QString &name)
{
    if (!m_open)
        m_name = name;
}

bool SerialPort::open(const QString &name, int baud)
{
    if (m_open)
        return true;
    if (!name.isEmpty())
        m_name = name;
    if (m_name.isEmpty())
        return false;

    m_error.clear();
    const int fd = openExclusive(m_name, &m_error);
    if (fd < 0) {
        qCDebug(lcBoard) << "open_port:" << m_name << m_error;
        return false;
    }
    FdGuard guard(fd);
    if (!applyLineSettings(fd, baud)) {
        m_error = QStringLiteral("the port refused %1 baud (%2)")
                          .arg(baud)
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        qCWarning(lcBoard).noquote()
                << "open_port: Unable to open " + m_name << "at" << baud << std::strerror(errno);
        return false;
    }
    // A port opened afresh has nothing to read: what the board sent to the last connection (an
    // answer still owed when it was closed) is no answer to this one.
    tcflush(fd, TCIFLUSH);
    // Pseudo-terminals and some adapters have no such flag; they deliver at once anyway.
    SerialPlatform::setLowLatency(fd);
    // RTS starts cleared; only the link's stream moves it.
    int rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &rts);
    m_fd = guard.release();
    m_open = true;
    return true;
}

bool SerialPort::close()
{
    if (m_fd < 0)
        return false;
    ioctl(m_fd, TIOCNXCL);
    const bool ok = ::close(m_fd) == 0;
    m_fd = -1;
    m_open = false;
    return ok;
}

int SerialPort::write(const QByteArray &data)
{
    if (m_fd < 0)
        return 0;
    const qint64 deadline = nowMs() + TimeoutMs;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;
        const qint64 left = deadline - nowMs();
        if (left <= 0)
            break;
        pollfd pfd {m_fd, POLLOUT, 0};
        if (poll(&pfd, 1, int(left)) <= 0)
            break;
    }
    return int(done);
}

int SerialPort::read(QByteArray &data, int n)
{
    data.clear();
    if (m_fd < 0)
        return -1;
    if (n <= 0)
        return 0;
    n = qMin(n, ReadChunk);
    pollfd pfd {m_fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&pfd, 1, TimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    if (ready == 0)
        return 0;
    char buffer[ReadChunk];
    ssize_t got;
    do {
        got = ::read(m_fd, buffer, size_t(n));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN ? 0 : -1;
    if (got == 0 && (pfd.revents & (POLLHUP | POLLERR)))
        return -1;
    data = QByteArray(buffer, int(got));
    return int(got);
}

int SerialPort::readAvailable(QByteArray &data)
{
    return read(data, qMin(bytesAvailable(), int(ReadChunk)));
}

int SerialPort::readNow(QByteArray &data)
{
    data.clear();
    if (m_fd < 0)
        return -1;
    char buffer[ReadChunk];
    ssize_t got;
    do {
        got = ::read(m_fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got < 0 && errno != EAGAIN ? -1 : 0;
    data = QByteArray(buffer, int(got));
    return int(got);
}

int SerialPort::bytesAvailable() const
{
    int n = 0;
    if (m_fd < 0 || ioctl(m_fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

void SerialPort::setRts(bool on)
{
    if (m_fd < 0)
        return;
    int bits = TIOCM_RTS;
    // Pseudo-terminals have no modem lines; the call fails there and that is fine.
    ioctl(m_fd, on ? TIOCMBIC : TIOCMBIS, &bits);
}

bool SerialPort::flush()
{
    return m_fd >= 0 && tcdrain(m_fd) == 0;
}

void SerialPort::discardOutput()
{
    if (m_fd >= 0)
        tcflush(m_fd, TCOFLUSH);
}

int SerialPort::enumerate(QStringList &ports)
{
    ports.clear();
    QStringList candidates;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        candidates << info.systemLocation();
    const QString extra = qEnvironmentVariable("MAROVIK_EXTRA_PORTS");
    for (const QString &path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!candidates.contains(path))
            candidates << path;
    }
    for (const QString &path : std::as_const(candidates)) {
        QString error;
        const int fd = openExclusive(path, &error);
        if (fd < 0)
            continue;
        FdGuard guard(fd);
        ports << path;
    }
    return int(ports.size());
}
