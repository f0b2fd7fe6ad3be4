#include "localserver.h"

#include "appletshell.h"
#include "automationhost.h"
#include "logtype.h"
#include "pipepath.h"
#include "pipeplatform.h"
#include "prompter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcPipe, "marovik.app.pipe")

namespace {

const QByteArray okReply = QByteArrayLiteral("ok\n");
const QByteArray errReply = QByteArrayLiteral("err\n");

// Pipe text may hold anything; the log shows it as rich text.
QString logText(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.toHtmlEscaped();
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Digits pair up from the end, so an odd leading digit is a byte of its own; other characters are
// skipped.
QByteArray bytesFromHex(const QString &text)
{
    QByteArray reversed;
    reversed.reserve(text.size() / 2 + 1);
    int low = -1;
    for (auto it = text.crbegin(); it != text.crend(); ++it) {
        const int digit = hexDigit(*it);
        if (digit < 0)
            continue;
        if (low < 0) {
            low = digit;
        } else {
            reversed.append(char(digit << 4 | low));
            low = -1;
        }
    }
    if (low >= 0)
        reversed.append(char(low));
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

QVariant integerValue(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        return QVariant(int(0));
    if (value >= 0 && value <= INT_MAX)
        return QVariant(int(value));
    return QVariant(value);
}

QVariant integerList(const QString &text)
{
    QVariantList list;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        list.append(ok ? value : 0);
    }
    return list;
}

QVariant realList(const QString &text)
{
    QVariantList list;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        list.append(ok ? value : 0.0);
    }
    return list;
}

QString listText(const QVariantList &list)
{
    if (list.isEmpty())
        return QStringLiteral("None");
    QString text;
    switch (list.first().metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        text = QStringLiteral("i#");
        break;
    case QMetaType::Double:
        text = QStringLiteral("f#");
        break;
    default:
        break;
    }
    QStringList parts;
    parts.reserve(list.size());
    for (const QVariant &element : list)
        parts.append(element.toString());
    return text + parts.join(QLatin1Char(';'));
}

} // namespace

LocalServer::LocalServer() = default;

LocalServer *LocalServer::instance()
{
    // lives for the whole run: the controller and the main window reach it at any time
    static LocalServer *server = new LocalServer;
    return server;
}

bool LocalServer::start(const QString &name)
{
    m_pipeName = choosePipeName(name);
    return listenOn(true);
}

QString LocalServer::choosePipeName(const QString &name)
{
    QString error;
    QString path = PipePath::socketPath(name, &error);
    if (path.isEmpty()) {
        Prompter::instance()->critical(tr("Local server failed"),
                                       tr("Unable to start interprocess server: \n%1.").arg(error),
                                       Prompter::Ok, Prompter::Ok);
        return QString();
    }
    for (;;) {
        // a crashed run leaves its socket file behind, so only a file that answers (or that is no
        // socket of ours to replace) makes the name taken; Close is the default, so a prompter
        // without a person gives up instead of asking for ever
        const PipePlatform::SocketFile state = PipePlatform::socketFileState(path);
        if (state == PipePlatform::SocketFile::Missing || state == PipePlatform::SocketFile::Stale)
            return path;
        const int answer = Prompter::instance()->question(
                QString(),
                tr("Pipe is already used by another software\nUse another pipename?(Yes)"),
                Prompter::Yes | Prompter::Close, Prompter::Close);
        if (answer != Prompter::Yes)
            return QString();
        QString typed;
        if (Prompter::instance()->getText(QString(), tr("Pipename"), QString(), &typed) &&
            !typed.isEmpty()) {
            const QString candidate = PipePath::socketPath(typed, &error);
            if (candidate.isEmpty())
                emit log(LogType::Warning, error.toHtmlEscaped());
            else
                path = candidate;
        }
    }
}

// Clears the way for a new socket at path: the directory must still be private and the path free,
// or hold a socket left behind by a run that ended without clean-up. Returns why not, or nothing.
QString LocalServer::makeRoomForSocket(const QString &path)
{
    QString error;
    if (!PipePlatform::isPrivateDirectory(QFileInfo(path).path(), &error))
        return error;
    switch (PipePlatform::socketFileState(path)) {
    case PipePlatform::SocketFile::Missing:
        return QString();
    case PipePlatform::SocketFile::Stale:
        if (!PipePlatform::removeStaleSocket(path))
            return tr("cannot remove the stale socket \"%1\"").arg(path);
        qCDebug(lcPipe) << "LocalServer: removed the stale socket" << path;
        return QString();
    case PipePlatform::SocketFile::Live:
        return tr("\"%1\" is served by another program").arg(path);
    case PipePlatform::SocketFile::NotSocket:
    case PipePlatform::SocketFile::Unknown:
        break;
    }
    return tr("\"%1\" exists and is no socket that can be replaced").arg(path);
}

bool LocalServer::listen()
{
    return listenOn(false);
}

bool LocalServer::isListening() const
{
    return m_server && m_server->isListening();
}

bool LocalServer::listenOn(bool firstTime)
{
    if (m_server && m_server->isListening())
        return false;
    if (!m_server) {
        qCDebug(lcPipe) << "LocalServer:new" << m_pipeName;
        m_server = new QLocalServer(this);
        // the socket file gets mode 0700: only this user may connect
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &LocalServer::processConnection);
    }
    if (m_pipeName.isEmpty())
        return false;

    const QString error = makeRoomForSocket(m_pipeName);
    // the local server would replace whatever file is at the path, so it only runs on a free one
    if (error.isEmpty() && m_server->listen(m_pipeName)) {
        m_server->setMaxPendingConnections(1);
        return true;
    }
    const QString reason = error.isEmpty() ? m_server->errorString() : error;
    qCWarning(lcPipe) << "LocalServer: listening failed:" << reason;
    if (firstTime)
        Prompter::instance()->critical(tr("Local server failed"),
                                       tr("Unable to start interprocess server: \n%1.").arg(reason),
                                       Prompter::Ok, Prompter::Ok);
    else
        emit log(LogType::Warning,
                 tr("The automation pipe could not listen again: %1").arg(reason).toHtmlEscaped());
    return false;
}

void LocalServer::shutdown()
{
    if (!m_server)
        return;
    qCDebug(lcPipe) << "LocalServer:shutdown";
    m_server->close();
    disconnect(m_server, nullptr, this, nullptr);
    // a request being served further up the stack may still hold one of its connections
    m_server->deleteLater();
    m_server = nullptr;
}

bool LocalServer::acceptPeer(qintptr socketDescriptor)
{
    uint user = 0;
    if (PipePlatform::peerUserId(socketDescriptor, &user) && user == PipePlatform::currentUserId())
        return true;
    emit log(LogType::Warning,
             tr("Pipe: refused a connection from user %1").arg(user).toHtmlEscaped());
    return false;
}

void LocalServer::processConnection()
{
    if (!m_server)
        return;
    // A board transaction that waits further up the stack lets events in, this connection among
    // them; the board link refuses a second transaction meanwhile, so the request would fail for
    // nothing. The connection stays queued and is looked at again once the transaction is done.
    if (m_host && m_host->isBusy()) {
        QTimer::singleShot(BusyRetryMs, this, &LocalServer::processConnection);
        return;
    }
    // a request may run events while it waits for the board, and a power suspend or a pipe
    // restart may delete the connection meanwhile
    QPointer<QLocalSocket> socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!acceptPeer(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }

    QByteArray request;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (socket->canReadLine()) {
            request = socket->readAll();
            break;
        }
        const qint64 left = FirstLineWaitMs - timer.elapsed();
        if (left <= 0 || socket->state() != QLocalSocket::ConnectedState)
            break;
        socket->waitForReadyRead(int(qMin<qint64>(left, 10)));
    }

    QByteArray reply;
    if (!request.isEmpty()) {
        request.replace('\r', QByteArray());
        QByteArray previous;
        for (const QByteArray &line : request.split('\n')) {
            // clients that repeat a line by mistake must not run it twice
            if (line == previous || line.trimmed().isEmpty())
                continue;
            emit log(LogType::PipeRequest, logText(line));
            reply += process(line);
            previous = line;
        }
    }
    emit log(LogType::PipeReply, logText(reply));

    if (!socket)
        return;
    if (!reply.isEmpty() && socket->state() == QLocalSocket::ConnectedState) {
        socket->write(reply);
        socket->flush();
    }
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

QByteArray LocalServer::process(const QByteArray &line)
{
    if (!m_host || !m_host->isAutomationReady())
        return errReply;

    const int end = line.indexOf('\0');
    const QStringList fields =
            QString::fromLatin1(end < 0 ? line : line.left(end)).split(QLatin1Char('\t'));
    const QString &keyword = fields.first();
    // nobody is there to answer a box while an outside program waits for its reply
    NonInteractiveScope scope;

    if (keyword == QLatin1String("set") && fields.size() == 3) {
        const QVariant value = parseValue(fields.at(2));
        return m_host->set(fields.at(1), value) ? okReply : errReply;
    }
    if (keyword == QLatin1String("get") && fields.size() == 2) {
        QVariant result;
        if (!m_host->get(fields.at(1), &result))
            return errReply;
        return formatValue(result).toLatin1();
    }
    // the controller's run takes five arguments, so a longer request is refused, not cut
    if (keyword == QLatin1String("run") && fields.size() >= 2 &&
        fields.size() <= 2 + MaxRunArguments) {
        QVariant arguments[MaxRunArguments];
        for (int i = 2; i < fields.size(); ++i)
            arguments[i - 2] = parseValue(fields.at(i));
        QVariant result;
        if (!m_host->run(fields.at(1), &result, arguments[0], arguments[1], arguments[2],
                         arguments[3], arguments[4]))
            return errReply;
        return formatValue(result).toLatin1();
    }
    return errReply;
}

QVariant LocalServer::parseValue(const QString &field)
{
    if (field.startsWith(QLatin1String("i#")))
        return integerList(field.mid(2));
    if (field.startsWith(QLatin1String("f#")))
        return realList(field.mid(2));
    if (field.isEmpty())
        return QVariant();
    const QString text = field.mid(1);
    switch (field.at(0).unicode()) {
    case 'i':
        return integerValue(text);
    case 'f': {
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? value : 0.0;
    }
    case 's':
        return text;
    case 'x':
        return bytesFromHex(text);
    default:
        return QVariant();
    }
}

QString LocalServer::formatValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("i1") : QStringLiteral("i0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QLatin1Char('i') + value.toString();
    case QMetaType::Double:
        return QLatin1Char('f') + QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QString: {
        const QString text = value.toString();
        const qsizetype end = text.indexOf(QChar(0));
        return QLatin1Char('s') + (end < 0 ? text : text.left(end));
    }
    case QMetaType::QByteArray:
        return QLatin1Char('x') + QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::QVariantList:
        return listText(value.toList());
    default:
        return QStringLiteral("None");
    }
}
