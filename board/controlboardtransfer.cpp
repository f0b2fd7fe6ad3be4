#include "controlboard.h"

#include "boardhost.h"
#include "boardlog.h"
#include "localclock.h"
#include "logtype.h"
#include "ringbuffer.h"
#include "serialport.h"
#include "userturn.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTime>

#include <chrono>
#include <limits>
#include <poll.h>
#include <utility>

namespace {

constexpr int RxLogBytes = 200;

// The board variable that carries the SPI frames. The mock-up answers it as a board with nothing
// on its SPI bus: a read-back of zero words, one for each frame set since the last read.
constexpr char MockupSpiData[] = "SPI0CS0DATA";
constexpr int MockupSpiFramesKept = 16;

QByteArray upToNul(const QByteArray &text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

// The local time of day as "hh:mm:ss.zzz".
QString timeOfDay()
{
    return LocalClock::timeText(LocalClock::msecsOfDay(), true);
}

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

} // namespace

int ControlBoard::maxCommandBytes()
{
    return txRing.capacity();
}

int ControlBoard::maxReplyLineBytes()
{
    return rxRing.capacity();
}

bool ControlBoard::transfer(const QByteArray &command, QByteArray *reply, int timeoutMs,
                            int expectedLines)
{
    // A transaction started from an event processed while another waits must not touch the rings
    // nor start a second script.
    if (m_busy) {
        ++m_failuresInsideWait;
        return false;
    }
    if (runTransaction(command, reply, timeoutMs, expectedLines))
        return true;
    ++m_failures;
    return false;
}

ControlBoard::FailureMark ControlBoard::failureMark() const
{
    return FailureMark {m_failures, m_failuresInsideWait, m_busy.load()};
}

bool ControlBoard::failedSince(const FailureMark &mark) const
{
    return m_failures != mark.failures ||
            (mark.insideWait && m_failuresInsideWait != mark.failuresInsideWait);
}

bool ControlBoard::runTransaction(const QByteArray &command, QByteArray *reply, int timeoutMs,
                                  int expectedLines)
{
    if (!m_connected)
        return false;
    // the board is being let go: only what switches off what an operation switched on goes first
    if (m_lettingGo && m_closingWork == 0)
        return false;
    {
        QMutexLocker lock(&boardMutex);
        if (m_streaming)
            return false;
    }
    if (isReserved()) {
        const QByteArray text = upToNul(command).trimmed();
        if (refuseSendWhileReserved(
                    QString::fromUtf8(text.size() > 40 ? text.left(40) + "..." : text)))
            return false;
    }
    if (linkMode() != LinkSerial)
        return transferScript(command, reply, timeoutMs);

    if (command.isEmpty()) {
        {
            QMutexLocker lock(&boardMutex);
            rxRing.clear();
        }
        logTraffic(TrafficRxTimeout, QString());
        return false;
    }

    QByteArray sent = command;
    if (!sent.endsWith('\n'))
        sent += '\n';
    if (sent.size() > maxCommandBytes()) {
        emit signal_log(LogType::Error,
                        tr("Command of %1 bytes not sent: the transmit buffer holds at most %2")
                                .arg(sent.size())
                                .arg(maxCommandBytes()));
        return false;
    }
    if (expectedLines < 0)
        expectedLines = int(sent.count('\n'));
    if (timeoutMs < 0)
        timeoutMs = m_defaultTimeoutMs;

    // Busy before the bytes are queued, so the worker starts no idle probe in between.
    m_busy = true;
    UserTurn::instance()->waitBegins();
    quint64 acksSeen = 0;
    // A free port is written and read right here: handing each command and reply to the worker
    // costs two thread wake-ups, more than the exchange itself.
    bool ownsPort = takePort();
    bool direct = ownsPort && sendDirect(sent, &acksSeen);
    if (ownsPort && !direct) {
        // The port took only part of the command; the worker sends the rest as it makes room,
        // woken once the port is its own again.
        givePortBack();
        wakeWorker();
        ownsPort = false;
    } else if (!ownsPort && !queueCommand(sent, timeoutMs, &acksSeen)) {
        releaseBusy();
        dropUnsent();
        logTraffic(TrafficRxTimeout, QString());
        return false;
    }
    if (timeoutMs == 0) {
        endTransaction(ownsPort);
        return true;
    }

    logTraffic(TrafficTx, QString::fromUtf8(upToNul(sent)), timeoutMs);
    UserTurn::instance()->runWaitEvents();

    QElapsedTimer timer;
    timer.start();
    int lines = 0;
    bool overflow = false;
    for (;;) {
        QByteArray line;
        bool found = false;
        {
            QMutexLocker lock(&boardMutex);
            for (;;) {
                line = rxRing.takeLine(&found);
                if (found)
                    break;
                if (m_rxOverflow) {
                    m_rxOverflow = false;
                    rxRing.clear();
                    overflow = true;
                    break;
                }
                // the board answering a probe that ran just before this command is alive
                if (m_ackCount != acksSeen) {
                    acksSeen = m_ackCount;
                    timer.restart();
                }
                const qint64 left = timeoutMs - timer.elapsed();
                if (left <= 0)
                    break;
                if (direct) {
                    lock.unlock();
                    direct = awaitReplyBytes(left);
                    lock.relock();
                } else {
                    // The worker wakes us when it appends; the wait releases the lock.
                    m_rxArrived.wait(&boardMutex, QDeadlineTimer(left));
                }
            }
        }
        if (!found)
            break;
        // CR LF ends one line, not two: the LF after a CR-ended line is its terminator's tail.
        if (m_afterCr && line.size() == 1 && line.at(0) == '\n') {
            m_afterCr = false;
            if (reply && lines > 0)
                reply->append(line);
            continue;
        }
        m_afterCr = line.endsWith('\r');

        ++lines;
        timer.restart();
        logTraffic(TrafficRx, QString::fromUtf8(upToNul(line.left(RxLogBytes))));
        UserTurn::instance()->runWaitEvents();
        if (line.contains(":err")) {
            qCDebug(lcBoard).noquote()
                    << "Error read Serial:" << '"' + QString::fromUtf8(sent) + '"';
            m_errorSeen = true;
            // the board refused the command, though the transaction went through
            ++m_failures;
        }
        if (reply)
            reply->append(line);
        if (lines >= expectedLines) {
            endTransaction(ownsPort);
            return true;
        }
    }

    if (overflow) {
        endTransaction(ownsPort);
        emit signal_log(LogType::Error,
                        tr("Reply line longer than the receive buffer (%1 bytes) dropped")
                                .arg(maxReplyLineBytes()));
        return false;
    }
    if (lines >= expectedLines) {
        endTransaction(ownsPort);
        return true;
    }
    // what the port did not take of the command must not lead the next one
    if (ownsPort) {
        m_port->discardOutput();
        endTransaction(ownsPort);
    } else {
        releaseBusy();
        dropUnsent();
    }
    logTraffic(TrafficRxTimeout, QString());
    return false;
}

bool ControlBoard::takePort()
{
    if (!m_portLock.tryLock())
        return false;
    // Commands still on their way through the worker go first, and a port that hung or whose
    // reopen failed is the worker's to find out about.
    bool free = m_port->isOpen() && !m_portHung && m_txPending.isEmpty() &&
            m_txDrops.load() == m_txDropsSeen;
    if (free) {
        QMutexLocker lock(&boardMutex);
        free = txRing.count() == 0;
    }
    if (!free) {
        m_portLock.unlock();
        return false;
    }
    ++m_portTurns;
    // out of the worker's wait, so the reply does not wake it
    watchPort(-1, false);
    return true;
}

void ControlBoard::givePortBack()
{
    if (m_connected && m_port->isOpen() && !m_portHung)
        watchPort(m_port->handle(), false);
    m_portLock.unlock();
    // A worker that found the port taken sleeps until it is woken; what woke it then (the rest
    // of a command, a stream, a probe due) is still to be done.
    bool wanted;
    {
        QMutexLocker lock(&m_watchLock);
        wanted = std::exchange(m_portWanted, false);
    }
    if (wanted)
        wakeWorker();
}

void ControlBoard::endTransaction(bool ownsPort)
{
    if (ownsPort)
        givePortBack();
    releaseBusy();
}

bool ControlBoard::sendDirect(const QByteArray &sent, quint64 *acksSeen)
{
    // What came since the last transaction is read as the worker would have read it, and dropped
    // with the rest of the receive ring.
    readPort();
    {
        QMutexLocker lock(&boardMutex);
        rxRing.clear();
        m_rxOverflow = false;
        *acksSeen = m_ackCount;
    }
    const int written = m_port->write(sent);
    // a write that took nothing is no traffic, as for the worker
    if (written > 0)
        restartIdleTimer();
    emit signal_tx();
    if (written >= sent.size())
        return true;
    QMutexLocker lock(&boardMutex);
    txRing.write(sent.constData() + written, int(sent.size() - written));
    return false;
}

bool ControlBoard::awaitReplyBytes(qint64 ms)
{
    const int fd = m_port->handle();
    if (fd < 0)
        return false;
    pollfd port {fd, POLLIN, 0};
    const int n = poll(&port, 1, int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
    if (n <= 0)
        return true;
    if ((port.revents & POLLIN) && readPort())
        return true;
    // Readable with nothing to read, or hung up: it would wake us at once for ever. The rest of
    // the time-out is waited out, and the worker's next probe finds out about the port.
    m_portHung = true;
    return false;
}

bool ControlBoard::queueCommand(const QByteArray &sent, int timeoutMs, quint64 *acksSeen)
{
    QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : m_defaultTimeoutMs);
    QMutexLocker lock(&boardMutex);
    rxRing.clear();
    m_rxOverflow = false;
    *acksSeen = m_ackCount;
    // Earlier commands still on their way (sent without waiting for a reply) go first; the
    // worker makes room as the port takes them.
    while (txRing.capacity() - txRing.count() < sent.size()) {
        lock.unlock();
        wakeWorker();
        lock.relock();
        if (txRing.capacity() - txRing.count() >= sent.size())
            break;
        if (deadline.hasExpired() || !m_txTaken.wait(&boardMutex, deadline))
            return false;
    }
    txRing.write(sent.constData(), int(sent.size()));
    lock.unlock();
    wakeWorker();
    return true;
}

bool ControlBoard::transferScript(const QByteArray &command, QByteArray *reply, int timeoutMs)
{
    logTraffic(TrafficTx, QString::fromUtf8(upToNul(command)), timeoutMs);
    QByteArray answer;
    bool ok = true;
    if (linkMode() == LinkMockup) {
        mockupReply(command, answer);
    } else {
        // the script runs while events are processed; nothing else may start one meanwhile
        m_busy = true;
        UserTurn::instance()->waitBegins();
        m_scriptCancelled = false;
        ok = runScriptCommand(command, answer);
        m_busy = false;
        UserTurn::instance()->waitEnds();
        announceFree();
    }
    if (!ok) {
        // a wait the user ended by closing the link is no failure; the runner says why it stopped
        if (!std::exchange(m_scriptCancelled, false))
            logTraffic(TrafficRxTimeout, QStringLiteral("Script failed"));
        return false;
    }
    logTraffic(TrafficRx, QString::fromUtf8(answer.left(RxLogBytes)));
    if (answer.contains(":err"))
        ++m_failures;
    if (reply)
        reply->append(answer);
    return true;
}

bool ControlBoard::takeErrorFlag()
{
    const bool seen = m_errorSeen;
    m_errorSeen = false;
    return seen;
}

void ControlBoard::logTraffic(int kind, const QString &text, int timeoutMs)
{
    const qint64 now = monotonicMs();
    // both threads log; the first line of the run counts from itself
    const qint64 last = m_lastTrafficLine.exchange(now);
    qint64 delta = last < 0 ? 0 : now - last;
    QString unit = QStringLiteral("ms");
    if (delta > 1000) {
        delta /= 1000;
        unit = QStringLiteral("s");
    }
    const QString since = QString::number(delta) + unit;
    static const QString lineEnd = QStringLiteral("&lt;cr&gt; ");

    // Board text and typed commands are escaped before any markup of our own is added; every line
    // is filled in one pass, so a '%' in the text is never taken for a placeholder.
    QString escaped = text.toHtmlEscaped();
    QString line;
    int code = LogType::LinkInfo;
    int errors = 0;
    switch (kind) {
    case TrafficTx:
        escaped.replace(QLatin1Char('\n'), lineEnd);
        line = QStringLiteral("<font color=blue> TX(%1,to=%3):%2 </font>")
                       .arg(timeOfDay(), escaped, QString::number(timeoutMs));
        code = LogType::Tx;
        break;
    case TrafficRx: {
        static const QRegularExpression errWord(QStringLiteral("(\\w+\\:err)"));
        // most lines hold no error word; the expression runs only for those that may
        if (escaped.contains(QLatin1String(":err"))) {
            for (auto it = errWord.globalMatch(escaped); it.hasNext(); it.next())
                ++errors;
            escaped.replace(errWord, QStringLiteral("<font color=red>\\1</font>"));
        }
        escaped.replace(QLatin1Char('\n'), lineEnd);
        line = QStringLiteral("<p style=\"color:green\">RX(+%1):%2</p>").arg(since, escaped);
        code = LogType::Rx;
        break;
    }
    case TrafficInfo:
        line = QStringLiteral("<font color=black>INF(%1):%2</font>").arg(timeOfDay(), escaped);
        code = LogType::LinkInfo;
        break;
    case TrafficRxTimeout:
        line = QStringLiteral("<font color=red>RX_TIMEOUT(+%1):%2</font>").arg(since, escaped);
        code = LogType::RxTimeout;
        errors = 1;
        break;
    default:
        return;
    }
    // the count goes up before the line is listed, so the label the line updates already holds it
    if (errors > 0)
        raiseErrorCount(errors);
    emit signal_log(code, line);
}

void ControlBoard::raiseErrorCount(int count)
{
    if (QThread::currentThread() == thread()) {
        BoardHost::instance()->addErrors(count);
        return;
    }
    // The log applet's counter lives on the GUI thread; the queued call goes ahead of the queued
    // line, as both are delivered in the order they were posted.
    QMetaObject::invokeMethod(
            this, [this, count] { raiseErrorCount(count); }, Qt::QueuedConnection);
}

void ControlBoard::reseedMockup()
{
    m_mockupSeed = 100;
    m_mockupSpiFrames = 0;
}

int ControlBoard::mockupRandom()
{
    m_mockupSeed = m_mockupSeed * 1103515245u + 12345u;
    return int((m_mockupSeed / 65536u) % 32768u);
}

void ControlBoard::mockupReply(const QByteArray &command, QByteArray &reply)
{
    QList<QByteArray> words;
    splitWords(command.simplified(), &words);
    // The leading word decides: a get of a name that merely holds "set" is still a get.
    const bool isSet = !words.isEmpty() && words.first() == "set";

    QByteArray text = command;
    // Line feeds become blanks, so the names of a two-line command don't run together.
    text.replace('\n', ' ');
    text.replace(isSet ? "set " : "get ", "");
    words.clear();
    splitWords(text.trimmed(), &words);

    QByteArray answer;
    for (const QByteArray &word : std::as_const(words)) {
        if (isSet) {
            const qsizetype eq = word.indexOf('=');
            const QByteArray name = eq < 0 ? word : word.left(eq);
            if (name == MockupSpiData && eq > 0)
                m_mockupSpiFrames = qMin(m_mockupSpiFrames + 1, MockupSpiFramesKept);
            answer += name + ":ok ";
        } else {
            // drawn for every name, so the other names' values stay the same sequence
            const int number = mockupRandom();
            QByteArray value = QByteArray::number(number);
            if (word.contains("DIO")) {
                value = "0";
            } else if (word.contains("AIN")) {
                value = QByteArray::number(number % 1023);
            } else if (word == MockupSpiData) {
                // the frames' byte count, then a zero word for each frame
                value = "02" + QByteArray(4 * qMax(1, m_mockupSpiFrames), '0');
                m_mockupSpiFrames = 0;
            }
            answer += ' ' + word + '=' + value;
        }
    }
    reply.append(isSet ? answer : answer.trimmed());
}

bool ControlBoard::runScriptCommand(const QByteArray &command, QByteArray &reply)
{
    QByteArray text = command;
    text.replace('\n', "");
    QByteArray output;
    const bool ok = BoardHost::instance()->runScript(m_scriptPath, text, &output);
    output.replace('\n', "");
    output.replace('\r', "");
    reply.append(output);
    return ok;
}

int ControlBoard::splitWords(const QByteArray &text, QList<QByteArray> *words)
{
    int count = 0;
    for (const QByteArray &word : text.split(' ')) {
        if (word.isEmpty())
            continue;
        ++count;
        if (words)
            words->append(word);
    }
    return count;
}

bool ControlBoard::findValue(const QByteArray &reply, const QString &name, QByteArray *value)
{
    if (!value || reply.isEmpty())
        return false;
    const QByteArray key = name.toUtf8();
    QList<QByteArray> words;
    splitWords(reply, &words);
    for (const QByteArray &word : std::as_const(words)) {
        const QList<QByteArray> parts = word.split('=');
        // A word without '=' carries no value, even when it is the name.
        if (parts.size() < 2 || parts.first() != key)
            continue;
        *value = parts.at(1);
        return true;
    }
    return false;
}

bool ControlBoard::findHexValue(const QByteArray &reply, const QString &name, QByteArray *out)
{
    QByteArray value;
    const bool found = findValue(reply, name, &value);
    if (out)
        *out = QByteArray::fromHex(value);
    return found;
}
