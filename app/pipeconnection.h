#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

// One client of the automation pipe, on the GUI thread without ever blocking it: collects the
// client's batch of request lines until the client has said all it will, its input pauses after a
// whole line, the window for the batch has passed, or the input has grown past its bound; then
// writes the reply and closes. A client that closes its sending side after writing still gets its
// reply.
class PipeConnection : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Reading,  // waiting for the request
        Ready,    // the request is complete and waits to be served
        Serving,  // the request runs
        Replying, // the reply is being written
        Closed,
    };

    // Takes over fd, a connected non-blocking socket. The batch is taken once the input has rested
    // pauseMs after a whole line, and at the latest windowMs after the connection came.
    PipeConnection(int fd, int windowMs, int pauseMs, qsizetype maxRequestBytes,
                   QObject *parent = nullptr);
    ~PipeConnection() override;

    State state() const { return m_state; }
    // The batch: whole lines, each ending in a line feed, the last one possibly followed by a line
    // the client had not finished when the window ended. A client that closed its sending side
    // finished its last line, line feed or not. Empty when no whole line came in time.
    QByteArray request() const { return m_input; }
    // True when the client wrote more than the bound before its request was taken.
    bool isOversized() const { return m_oversized; }

    void setServing() { m_state = State::Serving; }
    // Writes reply and closes once it is out (at once when it is empty).
    void sendReply(const QByteArray &reply);

    // How long a client may take to read its reply before it is given up.
    static constexpr int ReplyWaitMs = 10000;
    // A batch larger than this may reach the socket in pieces, as the socket makes room, and on a
    // busy machine the client may not write the next piece at once: such a batch is taken only
    // after a longer pause. A smaller one comes with the client's write in one piece.
    static constexpr qsizetype OnePieceBytes = 4096;
    static constexpr int LargeBatchPauseMs = 20;

signals:
    // Emitted once, when the request is complete; state() is then Ready.
    void requestReady();
    // Emitted once, when the connection is closed; it may be deleted then.
    void finished();

private:
    void readInput();
    bool takeInput();
    void waitForMore();
    void inputPaused();
    void windowPassed();
    void endReading();
    void writeOutput();
    void close();

    int m_fd;
    int m_pauseMs;
    qsizetype m_maxRequestBytes;
    State m_state = State::Reading;
    bool m_oversized = false;
    QByteArray m_input;
    QByteArray m_output;
    qsizetype m_written = 0;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_deadline;
    QTimer m_pause;
};
