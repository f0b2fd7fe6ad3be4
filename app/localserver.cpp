#include "localserver.h"

#include "appletshell.h"
#include "automationhost.h"
#include "logtype.h"
#include "pipeconnection.h"
#include "pipepath.h"
#include "pipeplatform.h"
#include "prompter.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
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

// A client's number is taken only as written: a text that is no number, or one that its type
// cannot hold, is refused rather than read as 0, which would be stored as if it had been asked
// for. The program's own conversions keep reading such a text as 0.
bool isDecimalReal(const QString &text)
{
    static const QRegularExpression number(
            QStringLiteral("\\A\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*\\z"));
    return number.match(text).hasMatch();
}

QVariant integerValue(const QString &text, bool *ok)
{
    bool read = false;
    const qlonglong value = text.toLongLong(&read, 10);
    if (!read) {
        *ok = false;
        return QVariant();
    }
    if (value >= 0 && value <= INT_MAX)
        return QVariant(int(value));
    return QVariant(value);
}

// A real beyond the range of a double reads as an infinity; neither it nor an infinity or NaN
// written as such is a value any item can take. One too small to tell from 0 is 0, the nearest
// value a double has.
QVariant realValue(const QString &text, bool *ok)
{
    bool read = false;
    const double value = text.toDouble(&read);
    if (!qIsFinite(value) || (!read && !isDecimalReal(text))) {
        *ok = false;
        return QVariant();
    }
    return read ? value : 0.0;
}

// An empty part of a list counts as 0; a part that is there must be a number.
QVariant integerList(const QString &text, bool *ok)
{
    QVariantList list;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        bool read = part.isEmpty();
        const int value = read ? 0 : part.toInt(&read, 10);
        if (!read) {
            *ok = false;
            return QVariant();
        }
        list.append(value);
    }
    return list;
}

QVariant realList(const QString &text, bool *ok)
{
    QVariantList list;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const QVariant value = part.isEmpty() ? QVariant(0.0) : realValue(part, ok);
        if (!*ok)
            return QVariant();
        list.append(value);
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

LocalServer::LocalServer()
{
    m_listenRetry.setInterval(ListenRetryMs);
    connect(&m_listenRetry, &QTimer::timeout, this, &LocalServer::retryListen);
}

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
        // the log window does not exist yet at start, so a refused name is explained in the
        // question that asks for the next one
        QString label = tr("Pipename");
        QString refused;
        QString typed;
        while (Prompter::instance()->getText(QString(), label, refused, &typed) &&
               !typed.isEmpty()) {
            const QString candidate = PipePath::socketPath(typed, &error);
            if (!candidate.isEmpty()) {
                path = candidate;
                break;
            }
            emit log(LogType::Warning, error.toHtmlEscaped());
            label = error + QLatin1Char('\n') + tr("Pipename");
            refused = typed;
        }
    }
}

// Clears the way for a new socket at path: the directory must still be the user's and the path
// free, or hold a socket left behind by a run that ended without clean-up. Returns why not, or
// nothing.
QString LocalServer::makeRoomForSocket(const QString &path)
{
    QString error;
    if (!PipePlatform::isOwnDirectory(QFileInfo(path).path(), &error))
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
    return m_listenFd >= 0;
}

bool LocalServer::listenOn(bool firstTime)
{
    if (isListening())
        return false;
    if (!m_created) {
        qCDebug(lcPipe) << "LocalServer:new" << m_pipeName;
        m_created = true;
    }
    if (m_pipeName.isEmpty())
        return false;

    // listening would replace whatever file is at the path, so it only runs on a free one
    QString error = makeRoomForSocket(m_pipeName);
    const int fd = error.isEmpty() ? PipePlatform::listenAt(m_pipeName, &error) : -1;
    if (fd >= 0) {
        m_listenRetry.stop();
        m_listenFd = fd;
        m_listenNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(m_listenNotifier, &QSocketNotifier::activated, this,
                &LocalServer::processConnection);
        m_acceptPaused = false;
        updateAccepting();
        qCDebug(lcPipe).noquote() << "The automation pipe listens on" << m_pipeName;
        return true;
    }
    qCWarning(lcPipe) << "LocalServer: listening failed:" << error;
    if (firstTime)
        Prompter::instance()->critical(tr("Local server failed"),
                                       tr("Unable to start interprocess server: \n%1.").arg(error),
                                       Prompter::Ok, Prompter::Ok);
    else if (!m_listenRetry.isActive())
        emit log(LogType::Warning,
                 tr("The automation pipe could not listen again: %1").arg(error).toHtmlEscaped());
    return false;
}

void LocalServer::stopListening()
{
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    if (m_listenFd >= 0)
        PipePlatform::stopListening(m_listenFd, m_pipeName);
    m_listenFd = -1;
}

void LocalServer::shutdown()
{
    m_listenRetry.stop();
    if (!isListening())
        return;
    qCDebug(lcPipe) << "LocalServer:shutdown";
    stopListening();
    m_created = false;
    // requests that have not started would reach a board that is going away; a batch that runs
    // still gets its reply, and then its connection ends instead of waiting for more
    for (PipeConnection *connection : findChildren<PipeConnection *>(Qt::FindDirectChildrenOnly))
        connection->finish();
}

void LocalServer::logPlace()
{
    if (isListening())
        emit log(LogType::Info, tr("Automation pipe: %1").arg(m_pipeName).toHtmlEscaped());
}

// The listening socket stopped working; it is made anew, so clients find the pipe again.
void LocalServer::listenerFailed(const QString &reason)
{
    qCWarning(lcPipe) << "LocalServer: the listener failed:" << reason;
    stopListening();
    emit log(LogType::Error,
             tr("The automation pipe stopped listening (%1); it listens again as soon as it can")
                     .arg(reason)
                     .toHtmlEscaped());
    retryListen();
}

void LocalServer::retryListen()
{
    if (!listenOn(false)) {
        if (!isListening())
            m_listenRetry.start();
        return;
    }
    emit log(LogType::Warning,
             tr("The automation pipe listens again on %1").arg(m_pipeName).toHtmlEscaped());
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

// Past the limit of open connections the listener rests, and the socket's queue holds the rest.
void LocalServer::updateAccepting()
{
    if (m_listenNotifier)
        m_listenNotifier->setEnabled(!m_acceptPaused && m_openConnections < MaxOpenConnections);
}

void LocalServer::processConnection()
{
    // a stream of clients must not keep the event loop here
    for (int taken = 0; taken < MaxOpenConnections; ++taken) {
        if (!isListening() || m_acceptPaused || m_openConnections >= MaxOpenConnections)
            return;
        int fd = -1;
        QString error;
        const PipePlatform::Accept result = PipePlatform::acceptConnection(m_listenFd, &fd, &error);
        if (result == PipePlatform::Accept::None)
            return;
        if (result == PipePlatform::Accept::Failed) {
            listenerFailed(error);
            return;
        }
        if (result != PipePlatform::Accept::Connection) {
            // one line for a whole shortage, not one per client
            if (!m_outOfDescriptors)
                emit log(LogType::Warning,
                         tr("Pipe: the program has no file descriptor left; clients are turned "
                            "away until it has"));
            m_outOfDescriptors = true;
            if (result == PipePlatform::Accept::Refused)
                continue;
            // nothing could be turned away: rest a moment instead of waking up for ever
            m_acceptPaused = true;
            updateAccepting();
            QTimer::singleShot(AcceptPauseMs, this, [this] {
                m_acceptPaused = false;
                updateAccepting();
                processConnection();
            });
            return;
        }
        m_outOfDescriptors = false;
        if (!acceptPeer(fd)) {
            PipePlatform::closeConnection(fd);
            continue;
        }
        auto *connection =
                new PipeConnection(fd, RequestWindowMs, InputPauseMs, MaxRequestBytes, this);
        ++m_openConnections;
        updateAccepting();
        connect(connection, &PipeConnection::requestReady, this,
                [this, connection] { serve(connection); });
        connect(connection, &PipeConnection::finished, this, [this, connection] {
            connection->deleteLater();
            connectionClosed();
        });
    }
}

void LocalServer::connectionClosed()
{
    --m_openConnections;
    updateAccepting();
}

void LocalServer::serve(PipeConnection *connection)
{
    if (connection->state() != PipeConnection::State::Ready)
        return;
    // A board transaction that waits further up the stack lets events in, this request among
    // them; the board link refuses a second transaction meanwhile, so the request would fail for
    // nothing. It waits until the transaction is done.
    if (m_host && m_host->isBusy()) {
        QTimer::singleShot(BusyRetryMs, connection, [this, connection] { serve(connection); });
        return;
    }
    connection->setServing();
    // a request may run events while it waits for the board; the connection stays until its
    // reply is written, whatever happens meanwhile
    QPointer<PipeConnection> guard(connection);
    QByteArray reply;
    if (connection->isOversized()) {
        emit log(LogType::Warning,
                 tr("Pipe: a batch that took its connection past %1 bytes was refused")
                         .arg(MaxRequestBytes));
        reply = errReply;
    } else {
        QByteArray previous = connection->previousLine();
        reply = replyTo(connection->request(), &previous);
        if (guard)
            guard->setPreviousLine(previous);
    }
    emit log(LogType::PipeReply, logText(reply));
    if (guard)
        guard->sendReply(reply);
}

QByteArray LocalServer::replyTo(const QByteArray &request, QByteArray *previous)
{
    QByteArray reply;
    if (request.isEmpty())
        return reply;
    QByteArray lines = request;
    lines.replace('\r', QByteArray());
    // A line the client had not finished when its time was up never runs: cut short it may name
    // another item or carry another value. It is the last thing the client wrote, so its "err\n"
    // comes last, after the replies of the lines before it, and each line still has its reply.
    const qsizetype whole = lines.lastIndexOf('\n') + 1;
    const QByteArray unfinished = lines.mid(whole);
    lines.truncate(whole);
    for (const QByteArray &line : lines.split('\n')) {
        // clients that repeat a line by mistake must not run it twice
        if (line == *previous || line.trimmed().isEmpty())
            continue;
        emit log(LogType::PipeRequest, logText(line));
        reply += process(line);
        *previous = line;
    }
    if (!unfinished.trimmed().isEmpty()) {
        emit log(LogType::Warning,
                 tr("Pipe: a line without its line end was not run: %1")
                         .arg(logText(unfinished.size() > 40 ? unfinished.left(40) + "..."
                                                             : unfinished)));
        reply += errReply;
    }
    return reply;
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
        bool fits = true;
        const QVariant value = parseValue(fields.at(2), &fits);
        if (!fits)
            return refuseValue(fields.at(2));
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
        for (int i = 2; i < fields.size(); ++i) {
            bool fits = true;
            arguments[i - 2] = parseValue(fields.at(i), &fits);
            if (!fits)
                return refuseValue(fields.at(i));
        }
        QVariant result;
        if (!m_host->run(fields.at(1), &result, arguments[0], arguments[1], arguments[2],
                         arguments[3], arguments[4]))
            return errReply;
        return formatValue(result).toLatin1();
    }
    return errReply;
}

QByteArray LocalServer::refuseValue(const QString &field)
{
    emit log(LogType::Warning,
             tr("Pipe: the value %1 is no number its type can hold")
                     .arg(field.size() > 40 ? field.left(40) + QStringLiteral("...") : field)
                     .toHtmlEscaped());
    return errReply;
}

QVariant LocalServer::parseValue(const QString &field, bool *ok)
{
    bool fits = true;
    if (!ok)
        ok = &fits;
    *ok = true;
    if (field.startsWith(QLatin1String("i#")))
        return integerList(field.mid(2), ok);
    if (field.startsWith(QLatin1String("f#")))
        return realList(field.mid(2), ok);
    if (field.isEmpty())
        return QVariant();
    const QString text = field.mid(1);
    switch (field.at(0).unicode()) {
    case 'i':
        return integerValue(text, ok);
    case 'f':
        return realValue(text, ok);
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
