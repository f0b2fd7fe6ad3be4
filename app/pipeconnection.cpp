#include "pipeconnection.h"

#include "pipeplatform.h"

#include <QSocketNotifier>

PipeConnection::PipeConnection(int fd, int windowMs, int pauseMs, qsizetype maxRequestBytes,
                               QObject *parent)
    : QObject(parent), m_fd(fd), m_pauseMs(pauseMs), m_maxRequestBytes(maxRequestBytes)
{
    m_readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PipeConnection::readInput);
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &PipeConnection::inputPaused);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Reading)
            windowPassed();
        else if (m_state == State::Replying)
            close();
    });
    m_deadline.start(windowMs);
}

PipeConnection::~PipeConnection()
{
    // the notifiers go first: the descriptor's number may be handed out again once it is closed
    delete m_readNotifier;
    delete m_writeNotifier;
    if (m_fd >= 0)
        PipePlatform::closeConnection(m_fd);
}

void PipeConnection::readInput()
{
    if (m_state != State::Reading)
        return;
    const qsizetype before = m_input.size();
    if (takeInput() && m_input.size() != before)
        waitForMore();
}

// Reads what has come so far; false once reading has ended (the input ended or grew too long).
bool PipeConnection::takeInput()
{
    // one byte past the bound tells a request that is too long from one that just fits
    const bool open = PipePlatform::readAvailable(m_fd, &m_input, m_maxRequestBytes + 1);
    if (m_input.size() > m_maxRequestBytes) {
        m_oversized = true;
        endReading();
        return false;
    }
    if (!open) {
        // the client will send nothing more, so its last line is whole even without a line feed
        if (!m_input.isEmpty() && !m_input.endsWith('\n'))
            m_input.append('\n');
        endReading();
        return false;
    }
    return true;
}

// A batch is taken once the input rests after a whole line. A line cut short never ends it: the
// rest of that line may still be on its way, and running the part would store a wrong value.
void PipeConnection::waitForMore()
{
    if (!m_input.endsWith('\n')) {
        m_pause.stop();
        return;
    }
    m_pause.start(m_input.size() > OnePieceBytes ? qMax(m_pauseMs, LargeBatchPauseMs) : m_pauseMs);
}

void PipeConnection::inputPaused()
{
    if (m_state != State::Reading)
        return;
    // bytes may have come while the notice of them still waits in the event queue
    const qsizetype before = m_input.size();
    if (!takeInput())
        return;
    if (m_input.size() == before)
        endReading();
    else
        waitForMore();
}

void PipeConnection::windowPassed()
{
    // what came in time is taken, also when its notice still waits in the event queue
    if (!takeInput())
        return;
    // a client that sends no whole line within the window gets an empty reply, as if it had sent
    // nothing; a line it left unfinished after whole ones is answered in its place
    if (!m_input.contains('\n'))
        m_input.clear();
    endReading();
}

void PipeConnection::endReading()
{
    // bytes that come after the batch was taken are never looked at
    m_readNotifier->setEnabled(false);
    m_deadline.stop();
    m_pause.stop();
    m_state = State::Ready;
    emit requestReady();
}

void PipeConnection::sendReply(const QByteArray &reply)
{
    if (m_state == State::Closed || m_state == State::Replying)
        return;
    m_state = State::Replying;
    m_output = reply;
    if (m_output.isEmpty()) {
        close();
        return;
    }
    m_writeNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PipeConnection::writeOutput);
    m_deadline.start(ReplyWaitMs);
    writeOutput();
}

void PipeConnection::writeOutput()
{
    while (m_written < m_output.size()) {
        const qsizetype sent = PipePlatform::sendSome(m_fd, m_output.constData() + m_written,
                                                      m_output.size() - m_written);
        if (sent < 0) {
            // the client has gone: nobody is left to read the reply
            close();
            return;
        }
        if (sent == 0) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        m_written += sent;
    }
    close();
}

void PipeConnection::close()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_deadline.stop();
    m_pause.stop();
    m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    PipePlatform::closeConnection(m_fd);
    m_fd = -1;
    emit finished();
}
