#include "controlboard.h"

#include "boardlog.h"
#include "prompter.h"
#include "ringbuffer.h"
#include "serialport.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutexLocker>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr char Enq = 0x05;
constexpr char Ack = 0x06;
constexpr char Nak = 0x15;
constexpr char Can = 0x18;
constexpr int ProbeCycles = 3;
constexpr int ProbeTries = 10;
constexpr int DisconnectedSleepMs = 500;
constexpr int StreamPollMs = 100;

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

} // namespace

class ControlBoard::PauseScope
{
public:
    explicit PauseScope(ControlBoard *board) : m_board(board) { m_board->pauseWorker(); }
    ~PauseScope() { m_board->releaseWorker(); }
    PauseScope(const PauseScope &) = delete;
    PauseScope &operator=(const PauseScope &) = delete;

private:
    ControlBoard *m_board;
};

ControlBoard::ControlBoard() : QThread(nullptr), m_port(new SerialPort)
{
    int fds[2];
    if (pipe(fds) == 0) {
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
        for (int fd : fds) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        qCCritical(lcBoard) << "cannot create the worker's wake-up pipe:" << strerror(errno);
    }
    {
        QMutexLocker lock(&boardMutex);
        txRing.clear();
        rxRing.clear();
    }
    restartIdleTimer();
    start(QThread::HighPriority);
}

ControlBoard::~ControlBoard()
{
    m_terminating = true;
    {
        QMutexLocker lock(&boardMutex);
        m_pauseChanged.wakeAll();
        m_rxArrived.wakeAll();
    }
    wakeWorker();
    // The worker may be inside a probe or a reconnection; it notices the flag within one read.
    wait();
    m_port->close();
    delete m_port;
    m_port = nullptr;
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

// ---- worker ----

void ControlBoard::run()
{
    bool portHung = false;
    while (!m_terminating) {
        drainWake();
        if (pauseRequested()) {
            acknowledgePause();
            portHung = false;
            continue;
        }
        // A port closed while connected belongs to a disconnection under way, unless its reopen
        // failed.
        if (linkMode() != LinkSerial || !m_connected || (!m_port->isOpen() && !m_reopenFailed)) {
            waitForWake(DisconnectedSleepMs);
            portHung = false;
            continue;
        }

        bool streaming;
        {
            QMutexLocker lock(&boardMutex);
            streaming = m_streaming;
        }
        if (streaming)
            streamPhase();

        QByteArray tx;
        {
            QMutexLocker lock(&boardMutex);
            tx = txRing.takeAll();
        }
        if (!tx.isEmpty()) {
            // Bytes the port does not take are dropped: the transaction then times out. A write
            // that took nothing is no traffic, or commands sent to a dead port would keep the
            // idle probe from ever finding out.
            if (m_port->write(tx) > 0)
                restartIdleTimer();
            emit signal_tx();
        }

        while (!m_terminating && m_port->bytesAvailable() > 0) {
            emit signal_rx();
            QByteArray data;
            const int n = m_port->readAvailable(data);
            if (n < 0)
                break;
            if (n > 0) {
                QMutexLocker lock(&boardMutex);
                rxRing.append(data);
                m_rxArrived.wakeAll();
            }
            restartIdleTimer();
        }

        if (!m_busy && idleElapsed() > m_idleProbeMs) {
            restartIdleTimer();
            portHung = false;
            if (!probe()) {
                reconnect();
                continue;
            }
        }

        const qint64 idleProbeMs = m_idleProbeMs;
        // A transaction that waits long for its reply holds the probe off; sleep a whole
        // interval then instead of waking every millisecond until it ends.
        const qint64 untilProbe = m_busy ? idleProbeMs : idleProbeMs - idleElapsed() + 1;
        waitForWake(int(qBound<qint64>(1, untilProbe, idleProbeMs + 1)),
                    portHung ? -1 : m_port->handle(), &portHung);
    }
}

void ControlBoard::streamPhase()
{
    QString command;
    {
        QMutexLocker lock(&boardMutex);
        command = m_streamCommand;
    }
    m_port->write(command.toLatin1());
    m_port->setRts(true);
    emit signal_stream(true);
    for (;;) {
        {
            QMutexLocker lock(&boardMutex);
            if (!m_streaming)
                break;
        }
        // A pause or the end interrupts the stream; it starts again after a pause.
        if (!sleepWorker(StreamPollMs))
            break;
        if (m_port->bytesAvailable() > 0) {
            QByteArray data;
            if (m_port->readAvailable(data) > 0)
                emit signal_captureData(data);
        }
    }
    m_port->setRts(false);
    m_port->write(QByteArray(3, Nak));
    restartIdleTimer();
    emit signal_stream(false);
    sleepWorker(StreamPollMs);
    QByteArray dropped;
    m_port->readAvailable(dropped);
}

void ControlBoard::reconnect()
{
    disconnectBoard(DisconnectForReconnect);
    logTraffic(TrafficInfo, QStringLiteral("Auto reconnecting..."));
    // The GUI thread changes the name only while the worker is paused, never during this loop.
    const QString name = m_portName;
    const int attempts = m_reconnectAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (m_terminating || pauseRequested())
            return;
        if (openAndProbe(name)) {
            {
                QMutexLocker lock(&boardMutex);
                rxRing.clear();
                txRing.clear();
            }
            m_busy = false;
            restartIdleTimer();
            const quint64 generation = ++m_generation;
            m_connected = true;
            qCDebug(lcBoard) << "reconnected to" << name << "after" << attempt + 1 << "attempts";
            QMetaObject::invokeMethod(
                    this, [this, generation] { finishConnection(generation); },
                    Qt::QueuedConnection);
            return;
        }
        // A user's own connect or disconnect, or the end, abandons the reconnection.
        if (!sleepWorker(m_reconnectIntervalMs))
            return;
    }
    disconnectBoard(DisconnectOnErrors);
}

bool ControlBoard::openAndProbe(const QString &name)
{
    if (name.isEmpty() || !m_port->open(name, DefaultBaudRate))
        return false;
    if (probe())
        return true;
    m_port->close();
    return false;
}

void ControlBoard::finishConnection(quint64 generation)
{
    // A user's disconnect or new connection since the worker reconnected makes this hand-off stale.
    if (!m_connected || generation != m_generation)
        return;
    identify();
    logTraffic(TrafficInfo, QStringLiteral("Connected to ") + m_portName);
    emit signal_connected();
}

// ---- pause handshake and waking ----

bool ControlBoard::isWorkerThread() const
{
    return QThread::currentThread() == this;
}

void ControlBoard::pauseWorker()
{
    if (isWorkerThread())
        return;
    QMutexLocker lock(&boardMutex);
    if (m_pauseDepth++ > 0)
        return;
    m_pauseRequested = true;
    lock.unlock();
    wakeWorker();
    lock.relock();
    while (!m_pauseAcknowledged && isRunning() && !m_terminating)
        m_pauseChanged.wait(&boardMutex, 50);
}

void ControlBoard::releaseWorker()
{
    if (isWorkerThread())
        return;
    QMutexLocker lock(&boardMutex);
    if (--m_pauseDepth > 0)
        return;
    m_pauseRequested = false;
    m_pauseChanged.wakeAll();
}

bool ControlBoard::pauseRequested()
{
    QMutexLocker lock(&boardMutex);
    return m_pauseRequested;
}

void ControlBoard::acknowledgePause()
{
    QMutexLocker lock(&boardMutex);
    m_pauseAcknowledged = true;
    m_pauseChanged.wakeAll();
    while (m_pauseRequested && !m_terminating)
        m_pauseChanged.wait(&boardMutex);
    m_pauseAcknowledged = false;
}

void ControlBoard::wakeWorker()
{
    if (m_wakeWrite < 0)
        return;
    const char byte = 1;
    // A full pipe is already a pending wake-up.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
}

void ControlBoard::drainWake()
{
    char buffer[64];
    while (m_wakeRead >= 0 && ::read(m_wakeRead, buffer, sizeof buffer) > 0) { }
}

bool ControlBoard::waitForWake(int ms, int portFd, bool *portHung)
{
    pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {portFd, POLLIN, 0}};
    const int n = poll(fds, portFd >= 0 ? 2 : 1, ms);
    if (n > 0 && portFd >= 0 && portHung) {
        // A device that is gone, or readable with nothing to read, would wake us at once for
        // ever; it is left alone until the next probe.
        const short events = fds[1].revents;
        if ((events & (POLLHUP | POLLERR | POLLNVAL)) ||
            ((events & POLLIN) && m_port->bytesAvailable() == 0))
            *portHung = true;
    }
    return n > 0 && (fds[0].revents & POLLIN);
}

bool ControlBoard::sleepWorker(int ms)
{
    const qint64 end = monotonicMs() + ms;
    for (;;) {
        if (m_terminating || pauseRequested())
            return false;
        const qint64 left = end - monotonicMs();
        if (left <= 0)
            return true;
        if (waitForWake(int(left)))
            drainWake();
    }
}

void ControlBoard::releaseBusy()
{
    m_busy = false;
    // The worker sleeps through a transaction; a probe that fell due meanwhile runs now.
    if (idleElapsed() > m_idleProbeMs)
        wakeWorker();
}

void ControlBoard::restartIdleTimer()
{
    m_lastTraffic = monotonicMs();
}

qint64 ControlBoard::idleElapsed() const
{
    return monotonicMs() - m_lastTraffic;
}

// ---- connection ----

bool ControlBoard::connectBoard(const QString &port, bool byUser)
{
    Q_UNUSED(byUser);
    if (port == QLatin1String("mockup")) {
        {
            PauseScope pause(this);
            m_linkMode = LinkMockup;
            m_portName = port;
        }
        reseedMockup();
        Prompter::instance()->information(
                QString(),
                QStringLiteral("Software is in Mock-up mode. \n Communication is simulated!"));
        ++m_generation;
        m_connected = true;
    } else if (port == QLatin1String("script")) {
        {
            PauseScope pause(this);
            m_linkMode = LinkScript;
        }
        const QString path = Prompter::instance()->openFileName(
                QStringLiteral("Script path"), QDir::currentPath(), QStringLiteral("Files (*.py)"));
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return false;
        {
            PauseScope pause(this);
            m_scriptPath = path;
            m_portName = port;
        }
        ++m_generation;
        m_connected = true;
    } else {
        {
            PauseScope pause(this);
            m_linkMode = LinkSerial;
            // The worker's reconnection may have reopened the last port meanwhile, and open()
            // keeps an open port: this connection must talk to the port it names.
            if (m_port->isOpen() && m_port->portName() != port) {
                m_port->close();
                m_connected = false;
            }
            if (port.isEmpty() || !m_port->open(port, DefaultBaudRate))
                return false;
            if (!probe()) {
                m_port->close();
                return false;
            }
            m_portName = port;
            {
                QMutexLocker lock(&boardMutex);
                rxRing.clear();
                txRing.clear();
            }
            ++m_generation;
            m_reopenFailed = false;
            m_connected = true;
        }
        identify();
        m_busy = false;
        restartIdleTimer();
    }
    logTraffic(TrafficInfo, QStringLiteral("Connected to ") + m_portName);
    emit signal_connected();
    return true;
}

void ControlBoard::disconnectBoard(int reason)
{
    bool streaming;
    {
        QMutexLocker lock(&boardMutex);
        streaming = m_streaming;
    }
    if (streaming)
        stopStream();

    switch (reason) {
    case DisconnectByUser:
        logTraffic(TrafficInfo, QStringLiteral("Disconnect by user"));
        break;
    case DisconnectOnErrors:
        logTraffic(TrafficRxTimeout, QStringLiteral("Disconnect due to errors"));
        break;
    case DisconnectForReconnect:
        logTraffic(TrafficInfo, QStringLiteral("Reconnect"));
        break;
    default:
        break;
    }

    if (linkMode() == LinkSerial) {
        PauseScope pause(this);
        setBaudRate(DefaultBaudRate);
        m_port->setRts(false);
        m_port->close();
        m_reopenFailed = false;
    }
    emit signal_disconnected();
    m_connected = false;
}

bool ControlBoard::setBaudRate(int baud)
{
    if (!m_port)
        return false;
    m_baudRate = baud;
    if (!m_connected || linkMode() != LinkSerial)
        return true;
    PauseScope pause(this);
    if (!m_port->isOpen())
        return true;
    m_port->write("set baudrate=" + QByteArray::number(uint(baud)) + '\n');
    // A real port would drop what is still in its output buffer when closed.
    m_port->flush();
    const QString name = m_port->portName();
    m_port->close();
    m_reopenFailed = !m_port->open(name, baud);
    if (m_reopenFailed)
        qCWarning(lcBoard) << "cannot reopen" << name << "at" << baud << "baud";
    return true;
}

void ControlBoard::resetBoard()
{
    logTraffic(TrafficInfo, QStringLiteral("Board reset"));
    PauseScope pause(this);
    if (!m_port->isOpen()) {
        logTraffic(TrafficInfo, QStringLiteral("Board reset failed: no port open"));
        return;
    }
    m_port->write(QByteArray(6, Can));
    QElapsedTimer timer;
    timer.start();
    QByteArray byte;
    do {
        m_port->write(QByteArray(1, Enq));
        QThread::msleep(10);
        m_port->read(byte, 1);
    } while (byte != QByteArray(1, Ack) && timer.elapsed() <= m_resetTimeoutMs);
    while (m_port->bytesAvailable() > 0 && m_port->readAvailable(byte) > 0) { }
    restartIdleTimer();
}

bool ControlBoard::probe()
{
    if (linkMode() != LinkSerial)
        return true;
    // From the GUI thread the worker is kept off the port, which also ends a reconnection.
    const bool guard = !isWorkerThread();
    if (guard)
        pauseWorker();
    bool answered = false;
    if (m_port->isOpen() && m_port->bytesAvailable() == 0) {
        QByteArray byte;
        for (int cycle = 0; cycle < ProbeCycles && !answered && !m_terminating; ++cycle) {
            m_port->write(QByteArray(1, Enq));
            for (int attempt = 0; attempt < ProbeTries; ++attempt) {
                if (m_port->read(byte, 1) == 1) {
                    if (byte.at(0) == Ack) {
                        answered = true;
                        break;
                    }
                    qCDebug(lcBoard) << "probe: dropped" << byte.toHex() << "instead of ACK";
                }
                QThread::msleep(10);
            }
        }
    }
    if (guard)
        releaseWorker();
    return answered;
}

void ControlBoard::startStream(const QString &command, QObject *receiver)
{
    if (receiver) {
        const int index = receiver->metaObject()->indexOfSlot("slot_capturedData(QByteArray)");
        if (index >= 0)
            connect(this, QMetaMethod::fromSignal(&ControlBoard::signal_captureData), receiver,
                    receiver->metaObject()->method(index));
        else
            qCWarning(lcBoard) << receiver << "has no slot_capturedData(QByteArray)";
    }
    logTraffic(TrafficInfo, QStringLiteral("Start stream"));
    logTraffic(TrafficInfo, QStringLiteral("RTS=1"));
    logTraffic(TrafficInfo, command);
    QMutexLocker lock(&boardMutex);
    m_streamReceiver = receiver;
    m_streamCommand = command.contains(QLatin1Char('\n')) ? command : command + QLatin1Char('\n');
    m_streaming = true;
    lock.unlock();
    wakeWorker();
}

void ControlBoard::stopStream()
{
    QPointer<QObject> receiver;
    {
        QMutexLocker lock(&boardMutex);
        m_streaming = false;
        receiver = m_streamReceiver;
        m_streamReceiver = nullptr;
    }
    if (receiver) {
        const int index = receiver->metaObject()->indexOfSlot("slot_capturedData(QByteArray)");
        if (index >= 0)
            disconnect(this, QMetaMethod::fromSignal(&ControlBoard::signal_captureData), receiver,
                       receiver->metaObject()->method(index));
    }
    logTraffic(TrafficInfo, QStringLiteral("RTS=0"));
    logTraffic(TrafficInfo, QStringLiteral("Stop stream"));
    wakeWorker();
}

void ControlBoard::listPorts(QStringList &ports)
{
    SerialPort::enumerate(ports);
    ports << QStringLiteral("mockup") << QStringLiteral("script");
}

void ControlBoard::scanPorts(const QStringList &candidates, QStringList &found)
{
    if (m_connected)
        return;
    for (const QString &name : candidates) {
        if (name == QLatin1String("script") || name == QLatin1String("mockup")) {
            found << name;
            continue;
        }
        PauseScope pause(this);
        if (!m_port->open(name, DefaultBaudRate))
            continue;
        m_linkMode = LinkSerial;
        if (probe())
            found << name;
        m_port->close();
    }
}

void ControlBoard::clearRings()
{
    QMutexLocker lock(&boardMutex);
    rxRing.clear();
    txRing.clear();
}

void ControlBoard::sendNak()
{
    if (!m_connected || linkMode() != LinkSerial)
        return;
    PauseScope pause(this);
    m_port->write(QByteArray(1, Nak));
}
