#include "pipeconnection.h"

#include "pipeplatform.h"

#include <QSocketNotifier>

PipeConnection::PipeConnection(int fd, int firstLineMs, qsizetype maxRequestBytes, QObject *parent)
    : QObject(parent), m_fd(fd), m_maxRequestBytes(maxRequestBytes)
{
    m_readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PipeConnection::readInput);
    m_deadline.setSingleShot(true);
    // a client that sends no whole line within the window gets an empty reply, as if it had
    // sent nothing
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Reading) {
            m_input.clear();
            endReading();
        } else if (m_state == State::Replying) {
            close();
        }
    });
    m_deadline.start(firstLineMs);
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
    // one byte past the bound tells a request that is too long from one that just fits
    const bool open = PipePlatform::readAvailable(m_fd, &m_input, m_maxRequestBytes + 1);
    if (m_input.size() > m_maxRequestBytes) {
        m_oversized = true;
        endReading();
    } else if (m_input.contains('\n')) {
        endReading();
    } else if (!open) {
        // the client will send nothing more and never finished a line
        m_input.clear();
        endReading();
    }
}

void PipeConnection::endReading()
{
    // bytes that come after this read are never looked at
    m_readNotifier->setEnabled(false);
    m_deadline.stop();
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
    m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    PipePlatform::closeConnection(m_fd);
    m_fd = -1;
    emit finished();
}
