#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <deque>

class AutomationHost;
class PipeConnection;
class QSocketNotifier;

// The automation pipe: outside programs connect to a local socket, write TAB-separated set, get
// and run requests with typed values, and read "ok\n", "err\n" or the typed result back. One
// server for the whole run, on the GUI thread; waiting for a client never blocks it. Each
// connection carries a batch of lines, and further batches while the client keeps asking within
// a short pause after each reply. Batches that find the board taken wait in one queue and run in
// the order they came. A batch runs one line a turn of the event loop: the user's clicks and keys,
// and an operation's step that waits for the board, go before its next line.
class LocalServer : public QObject
{
    Q_OBJECT

public:
    // Run requests carry at most this many arguments.
    static constexpr int MaxRunArguments = 5;
    // Nothing more is read on a connection this long after it came.
    static constexpr int RequestWindowMs = 100;
    // After a reply the connection reads on this long for a further batch before it closes, so a
    // client that reads until the end pays it once per connection. A batch too large to come in
    // one piece is taken once its input rests this long after a whole line (or longer).
    static constexpr int InputPauseMs = 1;
    // How often the waiting batches look whether a board transaction is done, in case its notice
    // went astray. A held board is never polled: its end is always told.
    static constexpr int BusyRetryMs = 5;
    // A batch that takes the input of its connection past this is answered "err\n" and none of
    // it runs; the connection then ends.
    static constexpr qsizetype MaxRequestBytes = 1 << 20;
    // Connections served at once; more clients wait in the socket's queue (as long as the system
    // lets a queue grow) until one is done.
    static constexpr int MaxOpenConnections = 64;
    // How long the listener rests when the process has no descriptor left, and how often it
    // tries to listen again after its socket failed.
    static constexpr int AcceptPauseMs = 100;
    static constexpr int ListenRetryMs = 1000;

    static LocalServer *instance();

    // Chooses the pipe for name (asking the user for another one while it is in use) and listens.
    bool start(const QString &name);
    // The socket path for name, or an empty string when the user gives up or it can't be used.
    QString choosePipeName(const QString &name);
    // Listens on the pipe chosen at start; false when already listening or when it fails.
    bool listen();
    // Stops listening and removes the socket file; requests already running still get their
    // replies, requests not yet started never run: each is answered "err\n", also in a batch that
    // waits for the end of a hold one of its lines took (answered when the hold ends), and in one
    // that has come but was not yet read, from a client that waits to be taken too.
    void shutdown();
    // Says in the log where clients find the pipe.
    void logPlace();

    bool isListening() const;
    QString pipeName() const { return m_pipeName; }

    // The window and the bound of the connections taken from now on (RequestWindowMs and
    // MaxRequestBytes unless set): for tests that decide when each of a client's writes arrives,
    // which a window that may end between two of them on a loaded machine, or a bound larger than
    // a socket holds at once, would leave to chance.
    void setConnectionLimits(int windowMs, qsizetype maxRequestBytes);

    // Who answers the requests (not owned); without one, or before it is ready, every request is
    // answered "err\n".
    void setHost(AutomationHost *host) { m_host = host; }
    AutomationHost *host() const { return m_host; }

    // Executes one request line and returns its reply.
    QByteArray process(const QByteArray &line);

    // The value of a typed request field. *ok is false for a number beyond what its type can
    // hold and for a number field that holds no number (i7abc, f, a list part x): the request is
    // then refused. An empty part of a list reads as 0.
    static QVariant parseValue(const QString &field, bool *ok = nullptr);
    static QString formatValue(const QVariant &value);

signals:
    void log(int type, QString text);

public slots:
    // Takes the clients waiting on the socket.
    void processConnection();
    // The board is free again: a transaction or a hold has ended. The batches that wait run from
    // the event loop, so this is safe to call from inside the transaction's end.
    void slot_hostFree();
    // The hold a request took has ended: whole when its time ran out, not whole when the
    // connection to the board ended first, which makes that request's reply "err\n". The request's
    // batch goes on (or is answered); safe to call from inside the board's disconnection.
    void slot_holdEnded(bool whole);

private:
    // A batch of request lines of one connection and how far it has run.
    struct Batch
    {
        QPointer<PipeConnection> connection;
        bool started = false;
        // the whole lines, then what came of them
        QByteArrayList lines;
        qsizetype next = 0;
        QByteArray unfinished;
        QByteArray previous;
        QByteArray reply;
        // waiting for the end of the hold its last line took, whose reply starts at holdReplyAt
        bool suspended = false;
        qsizetype holdReplyAt = 0;
        // its client closed the connection both ways before the rest could run
        bool clientLeft = false;
    };

    LocalServer();
    bool listenOn(bool firstTime);
    QString makeRoomForSocket(const QString &path);
    bool acceptPeer(qintptr socketDescriptor);
    void stopListening();
    void listenerFailed(const QString &reason);
    void retryListen();
    void batchReady(PipeConnection *connection);
    void serveWaiting();
    void serveWaitingLater();
    // How runLines left a batch: answered whole; waiting for the end of the hold its last line
    // took; or paused for the event loop's turn, to go on where it stopped.
    enum class Run { Done, Held, Paused };
    void serve(Batch &batch);
    void startBatch(Batch &batch);
    Run runLines(Batch &batch);
    bool hasLineToRun(const Batch &batch) const;
    void finishBatch(Batch &batch);
    void answerWaiting();
    // "err\n", with one error line in the log naming the request (its fields) and why it was
    // refused.
    QByteArray refuse(const QStringList &fields, const QString &why);
    void connectionClosed();
    void updateAccepting();

    int m_listenFd = -1;
    QSocketNotifier *m_listenNotifier = nullptr;
    // the log file notes every start after a shutdown as a new server
    bool m_created = false;
    // resting while the process has no descriptor to take a client with
    bool m_acceptPaused = false;
    // a shortage is reported once, until a client can be taken again
    bool m_outOfDescriptors = false;
    // the pipe shuts down: every client that waits on the socket is taken, past the limit
    bool m_takingAll = false;
    int m_openConnections = 0;
    QTimer m_listenRetry;
    // Batches in the order they came that wait for the board; a batch whose line took a hold
    // waits at the front until the hold ends.
    std::deque<Batch> m_waiting;
    // a call of serveWaiting is on its way: it comes once the user's input has had its round
    bool m_serveQueued = false;
    QTimer m_busyRetry;
    QString m_pipeName;
    AutomationHost *m_host = nullptr;
    int m_windowMs = RequestWindowMs;
    qsizetype m_maxRequestBytes = MaxRequestBytes;
};
