#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class AutomationHost;
class QLocalServer;

// The automation pipe: outside programs connect to a local socket, write TAB-separated set, get
// and run requests with typed values, and read "ok\n", "err\n" or the typed result back. One
// server for the whole run, on the GUI thread.
class LocalServer : public QObject
{
    Q_OBJECT

public:
    // Run requests carry at most this many arguments.
    static constexpr int MaxRunArguments = 5;
    // How long a new connection may take to deliver its first line.
    static constexpr int FirstLineWaitMs = 100;
    // How often a connection that came in during a board transaction looks whether it is done.
    static constexpr int BusyRetryMs = 5;

    static LocalServer *instance();

    // Chooses the pipe for name (asking the user for another one while it is in use) and listens.
    bool start(const QString &name);
    // The socket path for name, or an empty string when the user gives up or it can't be used.
    QString choosePipeName(const QString &name);
    // Listens on the pipe chosen at start; false when already listening or when it fails.
    bool listen();
    // Stops listening and removes the socket file; connections still being served finish first.
    void shutdown();

    bool isListening() const;
    QString pipeName() const { return m_pipeName; }

    // Who answers the requests (not owned); without one, or before it is ready, every request is
    // answered "err\n".
    void setHost(AutomationHost *host) { m_host = host; }
    AutomationHost *host() const { return m_host; }

    // Executes one request line and returns its reply.
    QByteArray process(const QByteArray &line);

    static QVariant parseValue(const QString &field);
    static QString formatValue(const QVariant &value);

signals:
    void log(int type, QString text);

public slots:
    void processConnection();

private:
    LocalServer();
    bool listenOn(bool firstTime);
    QString makeRoomForSocket(const QString &path);
    bool acceptPeer(qintptr socketDescriptor);

    QPointer<QLocalServer> m_server;
    QString m_pipeName;
    AutomationHost *m_host = nullptr;
};
