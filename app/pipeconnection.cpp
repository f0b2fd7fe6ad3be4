#include "pipeconnection.h"

#include "pipeplatform.h"

#include <QSocketNotifier>

#include <climits>

PipeConnection::PipeConnection(int fd, int windowMs, int pauseMs, qsizetype maxRequestBytes,
                               QObject *parent)
    : QObject(parent), m_fd(fd), m_pauseMs(pauseMs), m_maxRequestBytes(maxRequestBytes),
      m_window(windowMs, Qt::PreciseTimer)
{
    m_readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PipeConnection::readInput);
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &PipeConnection::inputPaused);
    m_deadline.setSingleShot(true);
    // a coarse timer may end the window a few milliseconds before its deadline
    m_deadline.setTimerType(Qt::PreciseTimer);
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
    if (takeInput() == Input::Grew)
        waitForMore();
}

// Reads all that has come so far; Ended once reading has ended (the input ended or grew too long).
PipeConnection::Input PipeConnection::takeInput()
{
    const qsizetype before = m_input.size();
    // one byte past the bound tells input that is too long from input that just fits; the bound
    // holds for the whole connection, not for each batch
    const bool open =
            PipePlatform::readAvailable(m_fd, &m_input, m_maxRequestBytes - m_consumed + 1);
    if (m_consumed + m_input.size() > m_maxRequestBytes) {
        m_oversized = true;
        endReading();
        return Input::Ended;
    }
    if (!open) {
        m_inputEnded = true;
        // after a reply, the end of the input only ends the connection
        if (m_input.isEmpty() && m_consumed > 0) {
            close();
            return Input::Ended;
        }
        // the client will send nothing more, so its last line is whole even without a line feed
        if (!m_input.isEmpty() && !m_input.endsWith('\n'))
            m_input.append('\n');
        endReading();
        return Input::Ended;
    }
    return m_input.size() != before ? Input::Grew : Input::Unchanged;
}

// Called with nothing more waiting to be read. A line cut short never ends a batch: the rest of
// that line may still be on its way, and running the part would store a wrong value.
void PipeConnection::waitForMore()
{
    if (!m_input.endsWith('\n')) {
        m_pause.stop();
        return;
    }
    // a client that writes a line and waits for its reply gets it without any pause
    if (m_input.size() <= OnePieceBytes) {
        // one more look: a client that closed its sending side right after its line then has its
        // connection closed with the reply, instead of one turn of the event loop later
        switch (takeInput()) {
        case Input::Grew:
            waitForMore();
            break;
        case Input::Unchanged:
            endReading();
            break;
        case Input::Ended:
            break;
        }
        return;
    }
    m_pause.start(qMax(m_pauseMs, LargeBatchPauseMs));
}

void PipeConnection::inputPaused()
{
    if (m_state != State::Reading)
        return;
    // bytes may have come while the notice of them still waits in the event queue
    switch (takeInput()) {
    case Input::Grew:
        waitForMore();
        break;
    case Input::Unchanged:
        if (m_input.isEmpty())
            close(); // the client asked nothing more after its reply
        else
            endReading();
        break;
    case Input::Ended:
        break;
    }
}

void PipeConnection::windowPassed()
{
    // from here on nothing more is read, however the timer and the clock agree
    m_windowPassed = true;
    // what came in time is taken, also when its notice still waits in the event queue
    if (takeInput() == Input::Ended)
        return;
    if (m_consumed > 0) {
        // after a reply, a window that ends with nothing new just ends the connection, and an
        // unfinished line is answered in its place
        if (m_input.isEmpty()) {
            close();
            return;
        }
    } else if (!m_input.contains('\n')) {
        // a client that sends no whole line within the window gets an empty reply, as if it had
        // sent nothing; a line it left unfinished after whole ones is answered in its place
        m_input.clear();
    }
    endReading();
}

void PipeConnection::endReading()
{
    // what comes while the batch runs waits in the socket until its reply is written, so a batch
    // never starts inside another one of the same connection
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
    m_written = 0;
    if (m_output.isEmpty()) {
        replyWritten();
        return;
    }
    m_deadline.stop();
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
            // the rest goes out as the client makes room; most replies never get here
            if (!m_writeNotifier) {
                m_writeNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
                connect(m_writeNotifier, &QSocketNotifier::activated, this,
                        &PipeConnection::writeOutput);
            }
            m_writeNotifier->setEnabled(true);
            if (!m_deadline.isActive())
                m_deadline.start(ReplyWaitMs);
            return;
        }
        m_written += sent;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    replyWritten();
}

// The client that waits for its reply has it; one that has more to ask may do so within the
// pause, on the same connection, unless it has said all it will or its time is up.
void PipeConnection::replyWritten()
{
    m_deadline.stop();
    if (m_inputEnded || m_oversized || m_finishing || m_windowPassed || m_window.hasExpired()) {
        close();
        return;
    }
    m_consumed += m_input.size();
    m_input.clear();
    m_output.clear();
    m_state = State::Reading;
    // the next batch is read from the event loop, never from inside the one just served
    m_readNotifier->setEnabled(true);
    const qint64 windowLeftMs = (m_window.remainingTimeNSecs() + 999999) / 1000000;
    m_deadline.start(int(qMin<qint64>(windowLeftMs, INT_MAX)));
    m_pause.start(m_pauseMs);
}

void PipeConnection::finish()
{
    m_finishing = true;
    if (m_state == State::Reading || m_state == State::Ready)
        close();
}

bool PipeConnection::takeLastBatch()
{
    if (m_state != State::Reading)
        return false;
    const bool open =
            PipePlatform::readAvailable(m_fd, &m_input, m_maxRequestBytes - m_consumed + 1);
    if (m_consumed + m_input.size() > m_maxRequestBytes)
        m_oversized = true;
    // the client will send nothing more, so its last line is whole even without a line feed
    if (!open && !m_input.isEmpty() && !m_input.endsWith('\n'))
        m_input.append('\n');
    if (!m_oversized && !m_input.contains('\n'))
        return false;
    m_readNotifier->setEnabled(false);
    m_deadline.stop();
    m_pause.stop();
    m_state = State::Ready;
    return true;
}

bool PipeConnection::hasClientLeft() const
{
    return m_fd >= 0 && PipePlatform::peerClosed(m_fd);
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
