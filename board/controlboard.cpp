#include "controlboard.h"

#include "boardholds.h"
#include "boardhost.h"
#include "boardlog.h"
#include "logtype.h"
#include "prompter.h"
#include "ringbuffer.h"
#include "serialport.h"
#include "userturn.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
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
// The longest a timed-out transaction waits for the worker to drop the rest of its command.
constexpr int DropWaitMs = 200;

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
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event wake {};
    wake.events = EPOLLIN;
    wake.data.fd = m_wakeRead;
    if (m_epoll < 0 || m_wakeRead < 0 ||
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeRead, &wake) != 0) {
        qCCritical(lcBoard) << "cannot set up the worker's wait:" << strerror(errno);
        if (m_epoll >= 0)
            ::close(m_epoll);
        m_epoll = -1;
    }
    {
        QMutexLocker lock(&boardMutex);
        txRing.clear();
        rxRing.clear();
    }
    restartIdleTimer();
    // from the worker it comes queued; on the GUI thread it runs first of all receivers
    connect(this, &ControlBoard::signal_disconnected, this, &ControlBoard::connectionEnded);
    start(QThread::HighPriority);
}

ControlBoard::~ControlBoard()
{
    // the windows that hold their controls for a hold or an operation get them back
    endHold(HoldDisconnected);
    if (m_operationId != 0) {
        m_baudRatePutOff = false;
        finishOperation();
    }
    m_terminating = true;
    {
        QMutexLocker lock(&boardMutex);
        m_pauseChanged.wakeAll();
        m_rxArrived.wakeAll();
    }
    wakeWorker();
    // The worker may be inside a probe or a reconnection; it notices the flag within one read.
    wait();
    closePort();
    delete m_port;
    m_port = nullptr;
    if (m_epoll >= 0)
        ::close(m_epoll);
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

// ---- worker ----

void ControlBoard::run()
{
    // What the last wait saw. Each pass looks only at what woke it: a drained wake-up pipe and a
    // port read that comes back empty are system calls a transaction waits for.
    WakeEvents seen;
    // The turns transactions had taken on the port when we last let go of it.
    quint64 turns = m_portTurns;
    while (!m_terminating) {
        if (seen.woken) {
            drainWake();
            // The destructor sets the flag and then wakes us: a wake-up drained here may be that
            // one, and a worker that went on to an endless wait would never be woken again.
            if (m_terminating)
                break;
        }
        if (pauseRequested()) {
            // whoever paused us may close the port, which must not stay watched
            watchPort(-1, false);
            acknowledgePause();
            m_portHung = false;
            seen = WakeEvents();
            continue;
        }
        // A port closed while connected belongs to a disconnection under way, unless its reopen
        // failed. Nothing happens then until the GUI thread connects, changes the rate or ends.
        if (linkMode() != LinkSerial || !m_connected || (!m_port->isOpen() && !m_reopenFailed)) {
            watchPort(-1, false);
            if (m_portLock.tryLock()) {
                m_txPending.clear();
                m_txSent = 0;
                m_txDropsSeen = m_txDrops.load();
                {
                    QMutexLocker lock(&boardMutex);
                    m_txDropsDone = m_txDropsSeen;
                }
                m_rxDiscarding = false;
                m_portLock.unlock();
            }
            waitForWake(-1);
            m_portHung = false;
            seen = WakeEvents();
            continue;
        }
        if (seen.polledPort && m_workerStepHook)
            m_workerStepHook(WorkerStep::PortWoke);
        if (!lockPortForWorker(seen)) {
            // A transaction has the port and took it out of our wait; it wakes us when it gives
            // the port back if we asked for it, and what it left unread wakes us too.
            seen = waitForPort(m_idleProbeMs);
            seen.portReadable = true;
            seen.polledPort = false;
            continue;
        }
        // The bytes that woke us may have been a transaction's, read by it meanwhile, up to the
        // moment we took the port: an empty read then says nothing about the port.
        if (m_portTurns != turns)
            seen.polledPort = false;
        const int waitMs = workerPass(seen);
        if (waitMs < 0) {
            m_portLock.unlock();
            seen = WakeEvents();
            continue;
        }
        watchPort(m_portHung ? -1 : m_port->handle(), !m_txPending.isEmpty());
        turns = m_portTurns;
        m_portLock.unlock();
        if (m_workerStepHook)
            m_workerStepHook(WorkerStep::Waiting);
        seen = waitForPort(waitMs);
    }
}

bool ControlBoard::lockPortForWorker(WakeEvents seen)
{
    if (m_portLock.tryLock())
        return true;
    // The transaction reads what the board sends meanwhile and puts the port back in our wait
    // when done, so bytes it leaves unread wake us anyway. A worker that asked to be woken with
    // nothing of its own to do would, on a loaded machine, run only after the next transaction
    // had taken the port again, and so be woken by every transaction of a steady run.
    if (!workerHasOwnWork(seen))
        return false;
    // The transaction that has the port wakes us when it gives it back if it finds the flag
    // set. Flag and port cross under m_watchLock: either the transaction gave the port back
    // before we set the flag, and our second look finds it free, or it sees the flag.
    {
        QMutexLocker lock(&m_watchLock);
        m_portWanted = true;
    }
    if (!m_portLock.tryLock())
        return false;
    QMutexLocker lock(&m_watchLock);
    m_portWanted = false;
    return true;
}

bool ControlBoard::workerHasOwnWork(WakeEvents seen)
{
    // What a transaction does not do for us: a port in trouble, command bytes to move or drop, a
    // probe that has fallen due, a stream. Work that comes later wakes us itself.
    if (seen.portTrouble || m_portHung || !m_txPending.isEmpty() ||
        m_txDrops.load() != m_txDropsSeen)
        return true;
    if (!m_busy && idleElapsed() > m_idleProbeMs)
        return true;
    QMutexLocker lock(&boardMutex);
    return m_streaming || txRing.count() > 0;
}

int ControlBoard::workerPass(WakeEvents seen)
{
    if (seen.portTrouble)
        m_portHung = true;
    bool streaming;
    {
        QMutexLocker lock(&boardMutex);
        streaming = m_streaming;
    }
    if (streaming) {
        streamPhase();
        seen = WakeEvents();
    }

    moveTxToPort();
    if (seen.portReadable || m_portHung) {
        // A device that is gone, or readable with nothing to read, would wake us at once for
        // ever; it is left alone until the next probe.
        if (!readPort() && seen.polledPort)
            m_portHung = true;
    }

    if (!m_busy && idleElapsed() > m_idleProbeMs) {
        restartIdleTimer();
        m_portHung = false;
        // A port that took nothing of a command for a whole probe interval is stuck: what it
        // holds can only reach the board as a stale tail of some later command.
        if (!m_txPending.isEmpty()) {
            qCWarning(lcBoard) << "dropped" << m_txPending.size() - m_txSent
                               << "command bytes the port did not take";
            m_txPending.clear();
            m_txSent = 0;
            m_port->discardOutput();
        }
        if (!probe()) {
            reconnect();
            return -1;
        }
    }

    // A port left out of the wait as hung is looked at while a transaction waits, so its reply
    // is not left unread until the next probe; the first bytes read end the verdict.
    if (m_portHung && m_busy)
        return 1;
    const qint64 idleProbeMs = m_idleProbeMs;
    // A transaction that waits long for its reply holds the probe off; sleep a whole
    // interval then instead of waking every millisecond until it ends.
    const qint64 untilProbe = m_busy ? idleProbeMs : idleProbeMs - idleElapsed() + 1;
    return int(qBound<qint64>(1, untilProbe, idleProbeMs + 1));
}

void ControlBoard::moveTxToPort()
{
    // A transaction that timed out dropped its command: what the port has not taken of it, here
    // or in the driver, must not lead the next one.
    const quint64 drops = m_txDrops.load();
    if (drops != m_txDropsSeen) {
        m_txDropsSeen = drops;
        m_txPending.clear();
        m_txSent = 0;
        m_port->discardOutput();
        QMutexLocker lock(&boardMutex);
        m_txDropsDone = drops;
        m_txTaken.wakeAll();
    }
    // The next command is taken only once the port has all of the last one, so commands go out
    // whole and in order however slowly the port takes them.
    if (m_txPending.isEmpty()) {
        QMutexLocker lock(&boardMutex);
        if (txRing.count() == 0)
            return;
        m_txPending = txRing.takeAll();
        m_txSent = 0;
        m_txDropsSeen = m_txDrops.load();
        m_txTaken.wakeAll();
    }
    const int n = m_port->write(QByteArray::fromRawData(m_txPending.constData() + m_txSent,
                                                        m_txPending.size() - m_txSent));
    // A write that took nothing is no traffic, or commands sent to a dead port would keep the
    // idle probe from ever finding out.
    if (n > 0) {
        m_txSent += n;
        restartIdleTimer();
        if (m_txSent >= m_txPending.size()) {
            m_txPending.clear();
            m_txSent = 0;
        }
    }
    emit signal_tx();
}

bool ControlBoard::readPort()
{
    bool any = false;
    while (!m_terminating) {
        QByteArray data;
        const int n = m_port->readNow(data);
        if (n <= 0)
            break;
        any = true;
        // bytes came: whatever made the port look hung is over
        m_portHung = false;
        restartIdleTimer();
        // the transaction waiting for these bytes is woken before the LED hears of them
        storeReceived(std::move(data));
        emit signal_rx();
        if (n < SerialPort::ReadChunk)
            break;
    }
    return any;
}

void ControlBoard::storeReceived(QByteArray data)
{
    int acks = 0;
    if (m_lateAcks > 0) {
        // ACKs owed for the probe's earlier ENQs come late from a slow board; they belong to no
        // reply.
        qsizetype kept = 0;
        for (qsizetype i = 0; i < data.size(); ++i) {
            if (data.at(i) == Ack && m_lateAcks > 0) {
                --m_lateAcks;
                ++acks;
                continue;
            }
            data[kept++] = data.at(i);
        }
        data.truncate(kept);
    }
    if (m_rxDiscarding) {
        qsizetype end = 0;
        while (end < data.size() && data.at(end) != '\n' && data.at(end) != '\r')
            ++end;
        if (end < data.size()) {
            m_rxDiscarding = false;
            // a CR LF ending leaves its LF, which the transaction takes for the CR's tail
            data.remove(0, end + 1);
        } else {
            data.clear();
        }
    }
    QMutexLocker lock(&boardMutex);
    m_ackCount += quint64(acks);
    if (!data.isEmpty()) {
        const int stored = rxRing.write(data.constData(), int(data.size()));
        if (stored < data.size()) {
            m_rxOverflow = true;
            qsizetype end = stored;
            while (end < data.size() && data.at(end) != '\n' && data.at(end) != '\r')
                ++end;
            m_rxDiscarding = end >= data.size();
            if (!m_rxDiscarding && end + 1 < data.size()) {
                // lines after the long one are kept; the ring holds nothing useful before them
                rxRing.clear();
                const QByteArray rest = data.mid(end + 1);
                rxRing.write(rest.constData(), int(rest.size()));
            }
        }
    }
    lock.unlock();
    // woken after the lock is let go, so the transaction does not wake only to wait for it
    if (acks > 0 || !data.isEmpty())
        m_rxArrived.wakeAll();
}

void ControlBoard::noteProbeAck()
{
    QMutexLocker lock(&boardMutex);
    ++m_ackCount;
    m_rxArrived.wakeAll();
}

void ControlBoard::dropUnsent()
{
    QMutexLocker lock(&boardMutex);
    txRing.clear();
    const quint64 drops = ++m_txDrops;
    lock.unlock();
    wakeWorker();
    // The worker drops its part at its next pass, before it takes another command. Waiting for
    // it keeps the order plain for the caller, who may tell the board to read on at once; a
    // worker away on a reconnection owns no command, so the wait is short either way.
    lock.relock();
    const QDeadlineTimer deadline(DropWaitMs);
    while (m_txDropsDone < drops && m_connected && linkMode() == LinkSerial && !m_terminating) {
        if (!m_txTaken.wait(&boardMutex, deadline))
            break;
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
            m_txPending.clear();
            m_txSent = 0;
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
    closePort();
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
    // a short read has emptied the pipe
    while (m_wakeRead >= 0 && ::read(m_wakeRead, buffer, sizeof buffer) == sizeof buffer) { }
}

ControlBoard::WakeEvents ControlBoard::waitForWake(int ms)
{
    pollfd wake {m_wakeRead, POLLIN, 0};
    const int n = poll(&wake, 1, ms);
    if (n < 0)
        return WakeEvents();
    WakeEvents seen;
    seen.woken = n > 0 && (wake.revents & POLLIN);
    seen.portReadable = false;
    return seen;
}

ControlBoard::WakeEvents ControlBoard::waitForPort(int ms)
{
    if (m_epoll < 0) {
        // without the wait set the port is looked at every millisecond
        WakeEvents seen = waitForWake(qBound(0, ms, 1));
        seen.portReadable = true;
        return seen;
    }
    epoll_event events[2];
    const int n = epoll_wait(m_epoll, events, 2, ms);
    if (n < 0)
        return WakeEvents();
    WakeEvents seen;
    seen.woken = false;
    seen.portReadable = false;
    for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == m_wakeRead) {
            seen.woken = true;
            continue;
        }
        seen.portReadable = seen.portReadable || (events[i].events & EPOLLIN);
        seen.portTrouble = seen.portTrouble || (events[i].events & (EPOLLHUP | EPOLLERR));
    }
    seen.polledPort = seen.portReadable;
    return seen;
}

void ControlBoard::watchPort(int fd, bool write)
{
    if (m_epoll < 0)
        return;
    const quint32 events = EPOLLIN | (write ? quint32(EPOLLOUT) : 0u);
    QMutexLocker lock(&m_watchLock);
    if (fd == m_watchedFd && (fd < 0 || events == m_watchedEvents))
        return;
    if (m_watchedFd >= 0 && fd != m_watchedFd) {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_watchedFd, nullptr);
        m_watchedFd = -1;
    }
    if (fd < 0)
        return;
    epoll_event event {};
    event.events = events;
    event.data.fd = fd;
    const int op = fd == m_watchedFd ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(m_epoll, op, fd, &event) != 0) {
        qCWarning(lcBoard) << "cannot watch the port:" << strerror(errno);
        return;
    }
    m_watchedFd = fd;
    m_watchedEvents = events;
}

void ControlBoard::closePort()
{
    watchPort(-1, false);
    m_port->close();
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
        if (waitForWake(int(left)).woken)
            drainWake();
    }
}

void ControlBoard::releaseBusy()
{
    m_busy = false;
    UserTurn::instance()->waitEnds();
    // The worker sleeps through a transaction; a probe that fell due meanwhile runs now.
    if (idleElapsed() > m_idleProbeMs)
        wakeWorker();
    announceFree();
}

void ControlBoard::announceFree()
{
    queueTurn();
    emit signal_free();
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
    // The link talks to one board at a time: the earlier connection ends first, so a connection
    // that fails leaves nothing half open behind.
    if (m_connected)
        disconnectBoard(DisconnectByUser);

    if (port == QLatin1String("mockup")) {
        {
            PauseScope pause(this);
            // a reconnection the user's choice ended may have left the last port open
            closePort();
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
        // every command would fail: the link is not to look connected
        QString why;
        if (!BoardHost::instance()->canRunScripts(&why)) {
            closeFailedConnection();
            emit signal_log(LogType::Error,
                            tr("Cannot connect to script: %1").arg(why).toHtmlEscaped());
            return false;
        }
        const QString path = Prompter::instance()->openFileName(
                QStringLiteral("Script path"), QDir::currentPath(), QStringLiteral("Files (*.py)"));
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            closeFailedConnection();
            return false;
        }
        {
            PauseScope pause(this);
            closePort();
            m_linkMode = LinkScript;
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
            if (m_port->isOpen() && m_port->portName() != port)
                closePort();
            if (port.isEmpty()) {
                closeFailedConnection();
                return false;
            }
            if (!m_port->open(port, DefaultBaudRate)) {
                emit signal_log(
                        LogType::Error,
                        tr("Cannot open %1: %2").arg(port, m_port->errorString()).toHtmlEscaped());
                closeFailedConnection();
                return false;
            }
            if (!probe()) {
                closeFailedConnection();
                // the port opened, so nothing else would tell the user why Connect failed
                emit signal_log(LogType::Error,
                                tr("No board answered on %1").arg(port).toHtmlEscaped());
                return false;
            }
            m_portName = port;
            {
                QMutexLocker lock(&boardMutex);
                rxRing.clear();
                txRing.clear();
            }
            // the worker is paused here, so what it held of an earlier connection is ours to drop
            m_txPending.clear();
            m_txSent = 0;
            ++m_generation;
            m_reopenFailed = false;
            m_connected = true;
        }
        identify();
        m_busy = false;
        restartIdleTimer();
    }
    wakeWorker();
    logTraffic(TrafficInfo, QStringLiteral("Connected to ") + m_portName);
    emit signal_connected();
    return true;
}

void ControlBoard::closeFailedConnection()
{
    PauseScope pause(this);
    closePort();
    m_reopenFailed = false;
    m_connected = false;
    m_linkMode = LinkSerial;
}

quint64 ControlBoard::beginOperation(const QString &running, const QString &name,
                                     bool ownCommandsOnly)
{
    if (m_operationId != 0) {
        logRefusal(tr("Not started while %1: %2"), name);
        return 0;
    }
    m_operationId = ++m_lastOperationId;
    m_operationGeneration = m_connected ? m_generation.load() : 0;
    m_operation = running;
    m_ownCommandsOnly = ownCommandsOnly;
    announceOperation();
    return m_operationId;
}

void ControlBoard::endOperation(quint64 id)
{
    // a hold has taken it over, or it ended with the link's end
    if (id != m_operationId || m_holdActive)
        return;
    finishOperation();
}

void ControlBoard::finishOperation()
{
    m_operationId = 0;
    m_operation.clear();
    m_ownCommandsOnly = false;
    // what waited for the board on the operation's behalf goes with it, once the state above is
    // that of no operation (it may hold the operation itself)
    m_turnId = 0;
    const std::function<void()> dropped = std::exchange(m_turnReady, {});
    // after a disconnection the next connection sets the rate the user chose
    if (std::exchange(m_baudRatePutOff, false) && m_connected && !isDisconnecting())
        setBaudRate(m_baudRate);
    announceOperation();
}

void ControlBoard::announceOperation()
{
    BoardHolds::State state = BoardHolds::Free;
    if (m_operationId != 0)
        state = m_ownCommandsOnly ? BoardHolds::Reserved : BoardHolds::OperationRuns;
    BoardHolds::instance()->announce(this, state);
}

void ControlBoard::awaitTurn(quint64 id, QObject *context, std::function<void()> ready)
{
    if (id == 0 || id != m_operationId)
        return;
    m_turnId = id;
    m_turnContext = context;
    const std::function<void()> replaced = std::exchange(m_turnReady, std::move(ready));
    if (!isBusy())
        queueTurn();
}

void ControlBoard::takeTurn(quint64 id)
{
    if (id == 0 || id != m_turnId)
        return;
    m_turnId = 0;
    const std::function<void()> dropped = std::exchange(m_turnReady, {});
}

void ControlBoard::awaitTurn(QObject *context, std::function<void()> ready)
{
    auto same = std::find_if(m_requestTurns.begin(), m_requestTurns.end(),
                             [context](const auto &turn) { return turn.first == context; });
    if (same != m_requestTurns.end())
        same->second = std::move(ready);
    else
        m_requestTurns.append({context, std::move(ready)});
    if (!isBusy())
        queueTurn();
}

bool ControlBoard::isPromised() const
{
    if (m_operationId != 0 && m_turnId == m_operationId)
        return true;
    return std::any_of(m_requestTurns.cbegin(), m_requestTurns.cend(),
                       [](const auto &turn) { return !turn.first.isNull(); });
}

bool ControlBoard::hasTurnWaiting() const
{
    return m_turnReady || !m_requestTurns.isEmpty();
}

void ControlBoard::queueTurn()
{
    if (m_turnQueued || !hasTurnWaiting())
        return;
    m_turnQueued = true;
    // from the event loop: the board's free notice comes from the end of a transaction, deep in
    // the stack of whoever sent it
    QMetaObject::invokeMethod(this, &ControlBoard::dispatchTurn, Qt::QueuedConnection);
}

void ControlBoard::dispatchTurn()
{
    m_turnQueued = false;
    // taken again meanwhile (a click that sent a command): the next free notice hands it out
    if (isBusy())
        return;
    if (m_turnReady) {
        const std::function<void()> ready = std::exchange(m_turnReady, {});
        if (m_turnContext)
            ready();
        else
            m_turnId = 0;
    } else {
        while (!m_requestTurns.isEmpty()) {
            const auto [context, ready] = m_requestTurns.takeFirst();
            if (context) {
                ready();
                break;
            }
        }
    }
    // what ran may have left the board free (it sent nothing): the next turn goes as well
    if (!isBusy())
        queueTurn();
}

bool ControlBoard::transferOwn(quint64 id, const QByteArray &command, QByteArray *reply,
                               int timeoutMs, int expectedLines)
{
    // the operation has ended under its scope (the link went): its commands are nobody's
    if (id != m_operationId)
        return transfer(command, reply, timeoutMs, expectedLines);
    ++m_ownCommands;
    const bool done = transfer(command, reply, timeoutMs, expectedLines);
    --m_ownCommands;
    return done;
}

bool ControlBoard::holdOperation(quint64 id, qint64 ms)
{
    if (id != m_operationId || m_holdActive || !m_connected || m_busy ||
        m_endedGeneration >= m_generation)
        return false;
    m_holdActive = true;
    m_holdLengthMs = ms < 0 ? -1 : ms;
    m_heldGeneration = m_generation.load();
    m_holdDeadline =
            ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms, Qt::PreciseTimer);
    if (!m_ownCommandsOnly) {
        m_ownCommandsOnly = true;
        announceOperation();
    }
    if (!m_holdDeadline.isForever())
        armHoldTimer();
    return true;
}

void ControlBoard::armHoldTimer()
{
    if (!m_holdTimer) {
        m_holdTimer = new QTimer(this);
        m_holdTimer->setSingleShot(true);
        m_holdTimer->setTimerType(Qt::PreciseTimer);
        connect(m_holdTimer, &QTimer::timeout, this, &ControlBoard::holdTimerRanOut);
    }
    // Even a hold whose time is already up ends from the event loop: its holder, and every window,
    // hear of its start before its end.
    const qint64 left = std::max<qint64>(0, m_holdDeadline.remainingTime());
    m_holdTimer->start(int(std::min<qint64>(left, std::max(1, m_holdStepMs))));
}

void ControlBoard::holdTimerRanOut()
{
    if (!m_holdActive || m_holdDeadline.isForever())
        return;
    // a timer runs for an int's milliseconds at most: a longer hold is timed piece by piece
    if (m_holdDeadline.remainingTime() > 0)
        armHoldTimer();
    else
        endHold(HoldTimeUp);
}

void ControlBoard::release()
{
    endHold(HoldReleased);
}

void ControlBoard::expireHold()
{
    endHold(HoldTimeUp);
}

void ControlBoard::endHold(HoldEnd how)
{
    if (!m_holdActive)
        return;
    if (m_holdTimer)
        m_holdTimer->stop();
    m_holdActive = false;
    m_heldGeneration = 0;
    finishOperation();
    emit signal_holdEnded(how);
    announceFree();
}

void ControlBoard::connectionEnded()
{
    if (m_holdActive && m_heldGeneration <= m_endedGeneration)
        endHold(HoldDisconnected);
    // nothing waits for a board that has gone
    if (!isBusy())
        queueTurn();
    // A mock-up or script connection identifies nothing and must not show the last board's
    // firmware; a connection made since this one ended keeps what it identified.
    if (m_identityGeneration <= m_endedGeneration)
        clearIdentity();
}

bool ControlBoard::refuseSendWhileReserved(const QString &what)
{
    // the running operation's own commands, and nothing else, reach a reserved board
    if (!isReserved() || m_ownCommands > 0)
        return false;
    logRefusal(tr("Not sent while %1: %2"), what);
    return true;
}

bool ControlBoard::refuseStartWhileReserved(const QString &what)
{
    if (!isReserved())
        return false;
    logRefusal(tr("Not started while %1: %2"), what);
    return true;
}

bool ControlBoard::refuseWhileOperation(const QString &operation)
{
    if (!isOperationRunning())
        return false;
    logRefusal(tr("Not started while %1: %2"), operation);
    return true;
}

bool ControlBoard::refuseWhileBusy(const QString &operation)
{
    // while an operation runs (a hold is one), its own refusal says so
    if (!isBusy() || isOperationRunning())
        return false;
    ++m_failuresInsideWait;
    emit signal_log(LogType::Error,
                    tr("Not started while a command waits for its reply: %1")
                            .arg(operation)
                            .toHtmlEscaped());
    return true;
}

void ControlBoard::logRefusal(const QString &line, const QString &what)
{
    // a refusal fails the request that asked, as a command the board refused would; one asked
    // for while a transaction waits came from an event of that wait
    ++(m_busy ? m_failuresInsideWait : m_failures);
    emit signal_log(LogType::Error, line.arg(m_operation, what).toHtmlEscaped());
}

void ControlBoard::disconnectBoard(int reason)
{
    // What held the board is cut short: no hold is taken on this connection from here on, and one
    // that was ends on the GUI thread once signal_disconnected reaches it, before anything else
    // learns of the disconnection. The disconnection's own rate reset is never put off.
    m_endedGeneration = m_generation.load();
    bool streaming;
    {
        QMutexLocker lock(&boardMutex);
        streaming = m_streaming;
    }
    if (streaming)
        stopStream();
    m_lettingGo = false;
    // a script transaction waits in an event loop that may have brought us here
    cutScriptWait();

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
        m_baudRate = DefaultBaudRate;
        switchBaudRate(DefaultBaudRate);
        m_port->setRts(false);
        closePort();
        m_reopenFailed = false;
    }
    emit signal_disconnected();
    m_connected = false;
}

void ControlBoard::cutScriptWait()
{
    if (linkMode() == LinkScript && m_busy) {
        m_scriptCancelled = true;
        BoardHost::instance()->cancelScript();
    }
}

void ControlBoard::beginLettingGo()
{
    if (!m_connected)
        return;
    m_lettingGo = true;
    cutScriptWait();
}

bool ControlBoard::setBaudRate(int baud)
{
    if (!m_port)
        return false;
    m_baudRate = baud;
    if (!m_connected || linkMode() != LinkSerial)
        return true;
    if (!isWorkerThread() && isReserved()) {
        m_baudRatePutOff = true;
        emit signal_log(LogType::Info,
                        tr("Speed change put off while %1").arg(m_operation).toHtmlEscaped());
        return true;
    }
    return switchBaudRate(baud);
}

bool ControlBoard::switchBaudRate(int baud)
{
    PauseScope pause(this);
    if (!m_port->isOpen())
        return true;
    m_port->write("set baudrate=" + QByteArray::number(uint(baud)) + '\n');
    // A real port would drop what is still in its output buffer when closed.
    m_port->flush();
    const QString name = m_port->portName();
    closePort();
    m_reopenFailed = !m_port->open(name, baud);
    if (m_reopenFailed)
        qCWarning(lcBoard) << "cannot reopen" << name << "at" << baud << "baud";
    return true;
}

bool ControlBoard::resetBoard()
{
    const QString what = QStringLiteral("board reset");
    // An operation's own commands pass the board it reserved; a reset is none of them, even while
    // one of them waits for its reply.
    if (isReserved()) {
        logRefusal(tr("Not sent while %1: %2"), what);
        return false;
    }
    // the board would restart under the command that waits for its reply
    if (m_busy) {
        ++m_failuresInsideWait;
        emit signal_log(LogType::Error, tr("Not sent while a command waits for its reply: %1")
                                                .arg(what)
                                                .toHtmlEscaped());
        return false;
    }
    logTraffic(TrafficInfo, QStringLiteral("Board reset"));
    PauseScope pause(this);
    if (!m_port->isOpen()) {
        logTraffic(TrafficInfo, QStringLiteral("Board reset failed: no port open"));
        return false;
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
    return true;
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
    int enqs = 0;
    if (m_port->isOpen() && m_port->bytesAvailable() == 0) {
        QByteArray byte;
        for (int cycle = 0; cycle < ProbeCycles && !answered && !m_terminating; ++cycle) {
            m_port->write(QByteArray(1, Enq));
            ++enqs;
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
    // A slow board still owes an ACK for each earlier ENQ (an ACK it owed from the probe before
    // may have answered this one); the worker drops them as they come. A board that did not
    // answer at all is closed or reconnected, so it owes nothing.
    m_lateAcks = answered ? qMin(m_lateAcks + enqs - 1, 2 * ProbeCycles) : 0;
    if (answered)
        noteProbeAck();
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
        closePort();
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
