#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

// One client of the automation pipe, on the GUI thread without ever blocking it. It collects the
// client's batch of request lines, hands it over to be served, writes the reply, and then keeps
// reading for a short pause: lines that come meanwhile are a further batch of the same connection.
// A small batch that ends with a whole line is taken at once; a larger one once the input rests.
// The connection closes when the client has said all it will, the pause passes with nothing new,
// the window for the connection has passed, or its input has grown past its bound. A client that
// closes its sending side after writing still gets its reply; one that closes the connection both
// ways has left.
class PipeConnection : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Reading,  // waiting for a batch: the first, or a further one after a reply
        Ready,    // a batch is complete and waits to be served
        Serving,  // the batch runs
        Replying, // its reply is being written
        Closed,
    };

    // Takes over fd, a connected non-blocking socket. After each reply the connection reads on
    // for pauseMs; a batch over OnePieceBytes is taken once the input has rested that long (at
    // least LargeBatchPauseMs) after a whole line. Nothing is read windowMs after it came.
    PipeConnection(int fd, int windowMs, int pauseMs, qsizetype maxRequestBytes,
                   QObject *parent = nullptr);
    ~PipeConnection() override;

    State state() const { return m_state; }
    // The batch: whole lines, each ending in a line feed, the last one possibly followed by a line
    // the client had not finished when the window ended. A client that closed its sending side
    // finished its last line, line feed or not. Empty when no whole line came in time.
    QByteArray request() const { return m_input; }
    // True when the connection's input, all its batches together, grew past the bound before this
    // batch was taken; nothing of the batch may run, and the connection closes after its reply.
    bool isOversized() const { return m_oversized; }

    // The last line that ran on this connection: a line repeated right after it runs only once,
    // also when the repeat comes in the next batch.
    QByteArray previousLine() const { return m_previousLine; }
    void setPreviousLine(const QByteArray &line) { m_previousLine = line; }

    void setServing() { m_state = State::Serving; }
    // Writes reply (nothing when it is empty), then reads on for a further batch or closes.
    void sendReply(const QByteArray &reply);
    // Ends the connection: at once when no batch is running (a batch not yet served never runs),
    // else as soon as its reply is written.
    void finish();
    // The pipe shuts down: what the client has written by now (nothing more is read) becomes the
    // batch, to be answered without running; true when it holds a whole line, and the connection
    // is then Ready (without requestReady). A connection that is not reading a batch, or has no
    // whole line, is left as it is.
    bool takeLastBatch();
    // True once finish() was called: nothing more of the connection may run.
    bool isFinishing() const { return m_finishing; }
    // True once the client has closed its connection both ways: it reads no reply, and what it
    // asked for that has not run yet is no longer wanted. Shutting only its sending side is the
    // usual way to send a batch and wait for the replies, and keeps the client.
    bool hasClientLeft() const;

    // How long a client may take to read its reply before it is given up.
    static constexpr int ReplyWaitMs = 10000;
    // A write this small lands in the socket in one piece, so once it is read and nothing more
    // waits, the batch is whole. A larger one may reach the socket in pieces, as the socket makes
    // room, and on a busy machine the client may not write the next piece at once: such a batch
    // is taken only after a longer pause.
    static constexpr qsizetype OnePieceBytes = 4096;
    static constexpr int LargeBatchPauseMs = 20;

signals:
    // Emitted when a batch is complete; state() is then Ready.
    void requestReady();
    // Emitted once, when the connection is closed; it may be deleted then.
    void finished();

private:
    // What a look at the socket found: reading has ended, or the input is as it was or grew.
    enum class Input { Ended, Unchanged, Grew };
    void readInput();
    Input takeInput();
    void waitForMore();
    void inputPaused();
    void windowPassed();
    void endReading();
    void writeOutput();
    void replyWritten();
    void close();

    int m_fd;
    int m_pauseMs;
    qsizetype m_maxRequestBytes;
    State m_state = State::Reading;
    bool m_oversized = false;
    // the client will send nothing more
    bool m_inputEnded = false;
    bool m_finishing = false;
    bool m_windowPassed = false;
    // the current batch, and the bytes of the batches taken before it
    QByteArray m_input;
    qsizetype m_consumed = 0;
    QByteArray m_previousLine;
    QByteArray m_output;
    qsizetype m_written = 0;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QDeadlineTimer m_window;
    // the end of the window while reading, the client's time to read its reply while replying
    QTimer m_deadline;
    QTimer m_pause;
};
