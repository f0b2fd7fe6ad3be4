#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

class AutomationHost;
class PipeConnection;
class QSocketNotifier;

// The automation pipe: outside programs connect to a local socket, write TAB-separated set, get
// and run requests with typed values, and read "ok\n", "err\n" or the typed result back. One
// server for the whole run, on the GUI thread; waiting for a client never blocks it. Each
// connection carries one batch of lines and is closed after its reply.
class LocalServer : public QObject
{
    Q_OBJECT

public:
    // Run requests carry at most this many arguments.
    static constexpr int MaxRunArguments = 5;
    // How long a new connection may take to deliver its batch of lines.
    static constexpr int RequestWindowMs = 100;
    // The batch is complete once the input rests this long after a whole line. A client that
    // writes one line and waits for the reply pays it on every request, so it is short: lines
    // written together, or right after each other, run together; a client that waits longer
    // between its lines must write them in one go.
    static constexpr int InputPauseMs = 1;
    // How often a connection that came in during a board transaction looks whether it is done.
    static constexpr int BusyRetryMs = 5;
    // A batch that grows past this is answered "err\n" and none of it runs.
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
    // replies, requests not yet started never run.
    void shutdown();
    // Says in the log where clients find the pipe.
    void logPlace();

    bool isListening() const;
    QString pipeName() const { return m_pipeName; }

    // Who answers the requests (not owned); without one, or before it is ready, every request is
    // answered "err\n".
    void setHost(AutomationHost *host) { m_host = host; }
    AutomationHost *host() const { return m_host; }

    // Executes one request line and returns its reply.
    QByteArray process(const QByteArray &line);

    // The value of a typed request field. *ok is false for a number beyond what its type can
    // hold (the request is then refused); a field that is no number at all still reads as 0.
    static QVariant parseValue(const QString &field, bool *ok = nullptr);
    static QString formatValue(const QVariant &value);

signals:
    void log(int type, QString text);

public slots:
    // Takes the clients waiting on the socket.
    void processConnection();

private:
    LocalServer();
    bool listenOn(bool firstTime);
    QString makeRoomForSocket(const QString &path);
    bool acceptPeer(qintptr socketDescriptor);
    void stopListening();
    void listenerFailed(const QString &reason);
    void retryListen();
    void serve(PipeConnection *connection);
    QByteArray replyTo(const QByteArray &request);
    QByteArray refuseValue(const QString &field);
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
    int m_openConnections = 0;
    QTimer m_listenRetry;
    QString m_pipeName;
    AutomationHost *m_host = nullptr;
};
