#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

// One client of the automation pipe, on the GUI thread without ever blocking it: collects the
// client's bytes until a whole line has come (the request, taken in one read), the first-line
// window has passed, the client has said all it will, or the input has grown past its bound; then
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

    // Takes over fd, a connected non-blocking socket.
    PipeConnection(int fd, int firstLineMs, qsizetype maxRequestBytes, QObject *parent = nullptr);
    ~PipeConnection() override;

    State state() const { return m_state; }
    // What came in the one read; empty when no whole line came in time.
    QByteArray request() const { return m_input; }
    // True when the client wrote more than the bound before its request was taken.
    bool isOversized() const { return m_oversized; }

    void setServing() { m_state = State::Serving; }
    // Writes reply and closes once it is out (at once when it is empty).
    void sendReply(const QByteArray &reply);

    // How long a client may take to read its reply before it is given up.
    static constexpr int ReplyWaitMs = 10000;

signals:
    // Emitted once, when the request is complete; state() is then Ready.
    void requestReady();
    // Emitted once, when the connection is closed; it may be deleted then.
    void finished();

private:
    void readInput();
    void endReading();
    void writeOutput();
    void close();

    int m_fd;
    qsizetype m_maxRequestBytes;
    State m_state = State::Reading;
    bool m_oversized = false;
    QByteArray m_input;
    QByteArray m_output;
    qsizetype m_written = 0;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_deadline;
};
