#include "localserver.h"

#include "appletshell.h"
#include "automationhost.h"
#include "logtype.h"
#include "numbertext.h"
#include "pipeconnection.h"
#include "pipepath.h"
#include "pipeplatform.h"
#include "prompter.h"
#include "typednumber.h"
#include "userturn.h"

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

// A blank line has no reply, and neither has a line that repeats the one before it: clients that
// repeat a line by mistake must not run it twice.
bool isAnswered(const QByteArray &line, const QByteArray &previous)
{
    return line != previous && !line.trimmed().isEmpty();
}

// Pipe text may hold anything; the log shows it as rich text.
QString logText(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.toHtmlEscaped();
}

// A connection's replies as one row of the log, with no line end of their own, as a get's value
// has none: "ok\n" is listed as ok, and a line end between two replies as a blank.
QString replyLogText(QByteArray reply)
{
    if (reply.endsWith('\n'))
        reply.chop(1);
    reply.replace('\n', ' ');
    return logText(reply);
}

int hexDigit(QChar c)
{
    const int digit = CustomControls::digitValue(c);
    return digit < 16 ? digit : -1;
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

// A real beyond the range of a double, or too close to 0 for one (1e-400), is no value a double
// holds, and neither is an infinity or NaN written as such: no item can take them. A number
// typed into a field, or sent as text, is refused alike.
QVariant realValue(const QString &text, bool *ok)
{
    bool read = false;
    const double value = text.toDouble(&read);
    if (!read || !qIsFinite(value)) {
        *ok = false;
        return QVariant();
    }
    return value;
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

// A client's text as a refusal shows it: cut where it would make the line long.
QString cut(const QString &text, qsizetype most = 40)
{
    return text.size() > most ? text.left(most) + QStringLiteral("...") : text;
}

// the longest request a refusal names
constexpr qsizetype MaxRequestShown = 120;

// A field in quotes, so that an empty one is seen.
QString quotedField(const QString &field)
{
    return QLatin1Char('"') + cut(field) + QLatin1Char('"');
}

QString notHeldText(const QString &field)
{
    return LocalServer::tr("%1 is no number its type can hold").arg(cut(field));
}

// Why a request of no form the pipe serves is refused.
QString malformedText(const QStringList &fields)
{
    const QString &keyword = fields.first();
    // blanks in place of the TABs between the fields
    if (fields.size() == 1 && keyword.contains(QLatin1Char(' ')))
        return LocalServer::tr(
                "its fields are separated by blanks; the pipe takes TABs between them");
    if (keyword == QLatin1String("set"))
        return LocalServer::tr("set takes a name and a value, a TAB before each");
    if (keyword == QLatin1String("get"))
        return LocalServer::tr("get takes a name, a TAB before it");
    if (keyword == QLatin1String("run"))
        return LocalServer::tr("run takes a name and up to five values, a TAB before each");
    return LocalServer::tr("%1 is no request (set, get or run)").arg(quotedField(keyword));
}

// Why the name of a set, get or run addresses no item, or nothing when it may: a name is an
// applet's and its item's, one dot between them, and no item holds a dot. A run may name none of
// an applet's (the program's own UpdateUi). The help window shows a register's bits as
// REG01K847[7..0]: a set or get of a slice so written is told how the pipe writes it.
QString itemNameRefusal(const QString &keyword, const QString &name)
{
    const bool run = keyword == QLatin1String("run");
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if ((dot < 0 && run) || (dot >= 0 && name.indexOf(QLatin1Char('.'), dot + 1) < 0))
        return QString();
    static const QRegularExpression slice(QRegularExpression::anchoredPattern(
            QStringLiteral(R"(([^.]+\.[^.]+)\[(\d+)\.\.(\d+)\])")));
    const QRegularExpressionMatch match = run ? QRegularExpressionMatch() : slice.match(name);
    if (match.hasMatch())
        return LocalServer::tr("the pipe writes a slice with a colon, %1[%2:%3]")
                .arg(cut(match.captured(1)), match.captured(2), match.captured(3));
    return LocalServer::tr(
            "a name is an applet's and its item's, one dot between them (SpiK847.NXTFreqVal)");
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
    m_busyRetry.setSingleShot(true);
    m_busyRetry.setInterval(BusyRetryMs);
    connect(&m_busyRetry, &QTimer::timeout, this, &LocalServer::serveWaitingLater);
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

void LocalServer::setConnectionLimits(int windowMs, qsizetype maxRequestBytes)
{
    m_windowMs = windowMs;
    m_maxRequestBytes = maxRequestBytes;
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
    if (isListening()) {
        qCDebug(lcPipe) << "LocalServer:shutdown";
        // the clients that have connected are answered, not left to find the socket gone
        m_takingAll = true;
        processConnection();
        m_takingAll = false;
        stopListening();
        m_created = false;
    }
    // requests that have not started would reach a board that is going away; a batch that runs
    // still gets the replies of what ran, and then its connection ends instead of waiting for
    // more (also while the listener is down and waits to listen again)
    answerWaiting();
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
    for (int taken = 0; taken < MaxOpenConnections || m_takingAll; ++taken) {
        if (!isListening() || m_acceptPaused ||
            (m_openConnections >= MaxOpenConnections && !m_takingAll))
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
                new PipeConnection(fd, m_windowMs, InputPauseMs, m_maxRequestBytes, this);
        ++m_openConnections;
        updateAccepting();
        connect(connection, &PipeConnection::requestReady, this,
                [this, connection] { batchReady(connection); });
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

void LocalServer::batchReady(PipeConnection *connection)
{
    if (connection->state() != PipeConnection::State::Ready)
        return;
    Batch batch;
    batch.connection = connection;
    // Every batch waits for its turn, also when the board is free: it runs from the event loop,
    // after the user's input, and behind any batch that came first.
    m_waiting.push_back(std::move(batch));
    serveWaitingLater();
}

void LocalServer::slot_hostFree()
{
    if (!m_waiting.empty())
        serveWaitingLater();
}

// Serves the first batch that waits, and no more: the next one runs from an event of its own. The
// event loop so gets back to its top between two batches, and what a batch leaves to deleteLater
// (its connection, once closed) is deleted there and nowhere deeper; a queue that clients keep
// filling would otherwise keep the event loop from its top, and every closed connection with it.
void LocalServer::serveWaiting()
{
    m_serveQueued = false;
    while (!m_waiting.empty() && !m_waiting.front().suspended && !m_waiting.front().connection)
        m_waiting.pop_front();
    if (m_waiting.empty() || m_waiting.front().suspended) {
        m_busyRetry.stop();
        return;
    }
    if (m_host && m_host->isBusy()) {
        // the end of a transaction is told too, but a notice gone astray must not leave the
        // batches waiting for ever; a hold ends with a notice of its own and is never polled
        if (!m_host->isHeld() && !m_busyRetry.isActive())
            m_busyRetry.start();
        return;
    }
    m_busyRetry.stop();
    Batch batch = std::move(m_waiting.front());
    m_waiting.pop_front();
    serve(batch);
    if (!m_waiting.empty() && !m_waiting.front().suspended)
        serveWaitingLater();
}

// A line that waited for the board left the user's input out; were the next to begin before the
// input is read, and so on while requests come, the user's clicks and keys would wait for as long
// as the clients ask. The next line goes once the input has had its round.
void LocalServer::serveWaitingLater()
{
    if (m_serveQueued)
        return;
    m_serveQueued = true;
    UserTurn::instance()->afterInputRound(this, [this] { serveWaiting(); });
}

void LocalServer::serve(Batch &batch)
{
    if (!batch.started)
        startBatch(batch);
    switch (runLines(batch)) {
    case Run::Done:
        finishBatch(batch);
        return;
    case Run::Held:
        // its reply and the rest of its lines wait for the end of the hold, and so does every
        // batch that came after it
        m_waiting.push_front(std::move(batch));
        m_busyRetry.stop();
        return;
    case Run::Paused:
        // it goes on first, once the event loop has had its turn
        m_waiting.push_front(std::move(batch));
        serveWaitingLater();
        return;
    }
}

void LocalServer::startBatch(Batch &batch)
{
    PipeConnection *connection = batch.connection;
    batch.started = true;
    connection->setServing();
    batch.previous = connection->previousLine();
    if (connection->isOversized()) {
        // the client waits for its reply: the line is listed, never shown as a box
        const NonInteractiveScope scope;
        emit log(LogType::Error,
                 tr("Pipe: a batch that took its connection past %1 bytes was refused")
                         .arg(m_maxRequestBytes));
        batch.reply = errReply;
        return;
    }
    QByteArray lines = connection->request();
    if (lines.isEmpty())
        return;
    lines.replace('\r', QByteArray());
    // A line the client had not finished when its time was up never runs: cut short it may name
    // another item or carry another value. It is the last thing the client wrote, so its "err\n"
    // comes last, after the replies of the lines before it, and each line still has its reply.
    const qsizetype whole = lines.lastIndexOf('\n') + 1;
    batch.unfinished = lines.mid(whole);
    lines.truncate(whole);
    batch.lines = lines.split('\n');
}

// Runs the batch's lines from where it stands, one line a turn of the event loop. A line that
// waits for the board lets events run, but holds the user's input back until it is done; what
// came meanwhile, the user's clicks and keys and an operation's step that waits for its turn, goes
// before the next line, which runs from the event loop once the board is free. Held when a line
// has left the board held (it sent a burst): the rest waits for the hold's end. Once the
// connection is ending no further line runs. A line that runs events while it waits may let
// another batch take the hold: only the first batch found holding it waits for its end.
LocalServer::Run LocalServer::runLines(Batch &batch)
{
    bool ran = false;
    while (batch.next < batch.lines.size()) {
        if (!batch.connection || batch.connection->isFinishing())
            return Run::Done;
        const QByteArray &line = batch.lines.at(batch.next);
        if (!isAnswered(line, batch.previous)) {
            ++batch.next;
            continue;
        }
        if (ran || (m_host && m_host->isBusy()))
            return Run::Paused;
        // A client stopped by its user (Ctrl+C) closes its connection both ways: none of its
        // commands may reach the board after that. One that only closed its sending side waits
        // for its replies.
        if (batch.connection->hasClientLeft()) {
            batch.clientLeft = true;
            return Run::Done;
        }
        ++batch.next;
        ran = true;
        emit log(LogType::PipeRequest, logText(line));
        const qsizetype replyAt = batch.reply.size();
        batch.reply += process(line);
        batch.previous = line;
        if (m_host && m_host->isHeld() && (m_waiting.empty() || !m_waiting.front().suspended)) {
            batch.suspended = true;
            batch.holdReplyAt = replyAt;
            return Run::Held;
        }
    }
    return Run::Done;
}

bool LocalServer::hasLineToRun(const Batch &batch) const
{
    for (qsizetype i = batch.next; i < batch.lines.size(); ++i) {
        if (isAnswered(batch.lines.at(i), batch.previous))
            return true;
    }
    return false;
}

void LocalServer::slot_holdEnded(bool whole)
{
    if (m_waiting.empty() || !m_waiting.front().suspended)
        return;
    Batch &batch = m_waiting.front();
    batch.suspended = false;
    if (!whole) {
        // the pulses were cut short: the request that sent them failed
        batch.reply.truncate(batch.holdReplyAt);
        batch.reply += errReply;
    }
    // this may be the board's disconnection under way: nothing runs from here, the rest of the
    // batch and those after it go on from the event loop
    if (batch.connection && !batch.connection->isFinishing() && hasLineToRun(batch)) {
        serveWaitingLater();
        return;
    }
    Batch done = std::move(batch);
    m_waiting.pop_front();
    finishBatch(done);
    if (!m_waiting.empty())
        serveWaitingLater();
}

// Answers the batch. A line that has not run by now never runs (the pipe was shut down, or the
// client has left): it is answered "err\n" in its place, counted as the lines that run are
// counted. A client that has left gets no reply: its connection just closes.
void LocalServer::finishBatch(Batch &batch)
{
    int notRun = 0;
    for (; batch.next < batch.lines.size(); ++batch.next) {
        const QByteArray &line = batch.lines.at(batch.next);
        if (!isAnswered(line, batch.previous))
            continue;
        if (!batch.clientLeft)
            batch.reply += errReply;
        batch.previous = line;
        ++notRun;
    }
    if (notRun > 0)
        emit log(LogType::Warning,
                 batch.clientLeft
                         ? tr("Pipe: the client closed its connection; %1 of its request(s) did "
                              "not run")
                                   .arg(notRun)
                         : tr("Pipe: %1 waiting request(s) did not run, the pipe was shut down")
                                   .arg(notRun));
    if (!batch.unfinished.trimmed().isEmpty()) {
        const QByteArray &unfinished = batch.unfinished;
        const NonInteractiveScope scope;
        emit log(LogType::Error,
                 tr("Pipe: a line without its line end was not run: %1")
                         .arg(logText(unfinished.size() > 40 ? unfinished.left(40) + "..."
                                                             : unfinished)));
        batch.reply += errReply;
    }
    emit log(LogType::PipeReply, replyLogText(batch.reply));
    if (batch.connection) {
        if (batch.clientLeft)
            batch.connection->finish();
        batch.connection->setPreviousLine(batch.previous);
        batch.connection->sendReply(batch.reply);
    }
}

// The pipe shuts down: every batch that waits is answered now, "err\n" for each of its lines
// that has not run, except one that waits for the end of its hold (it is answered then). The
// connections then end, each once its reply is written.
void LocalServer::answerWaiting()
{
    m_busyRetry.stop();
    std::deque<Batch> waiting;
    waiting.swap(m_waiting);
    if (!waiting.empty() && waiting.front().suspended) {
        m_waiting.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
    const QList<PipeConnection *> connections =
            findChildren<PipeConnection *>(Qt::FindDirectChildrenOnly);
    // requests that have come but were not yet read are answered as those that wait
    for (PipeConnection *connection : connections) {
        if (connection->takeLastBatch()) {
            Batch batch;
            batch.connection = connection;
            waiting.push_back(std::move(batch));
        }
    }
    for (Batch &batch : waiting) {
        if (batch.connection && !batch.started)
            startBatch(batch);
    }
    for (PipeConnection *connection : connections)
        connection->finish();
    for (Batch &batch : waiting) {
        if (batch.connection)
            finishBatch(batch);
    }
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

    // the controller's run takes five arguments, so a longer request is refused, not cut
    const bool served = (keyword == QLatin1String("set") && fields.size() == 3) ||
            (keyword == QLatin1String("get") && fields.size() == 2) ||
            (keyword == QLatin1String("run") && fields.size() >= 2 &&
             fields.size() <= 2 + MaxRunArguments);
    if (!served)
        return refuse(fields, malformedText(fields));
    // the controller finds no item by such a name, and would say nothing
    const QString nameRefusal = itemNameRefusal(keyword, fields.at(1));
    if (!nameRefusal.isEmpty())
        return refuse(fields, nameRefusal);

    if (keyword == QLatin1String("set")) {
        bool fits = true;
        const QVariant value = parseValue(fields.at(2), &fits);
        if (!fits)
            return refuse(fields, notHeldText(fields.at(2)));
        // a field that gives no value would reach the item as nothing to write
        if (!value.isValid())
            return refuse(fields,
                          fields.at(2) == QLatin1String("None")
                                  ? tr("None is no value to write")
                                  : tr("%1 has no type letter before its value (i5, "
                                       "f2.5, sText, x0a0b)")
                                            .arg(quotedField(fields.at(2))));
        return m_host->set(fields.at(1), value) ? okReply : errReply;
    }
    if (keyword == QLatin1String("get")) {
        QVariant result;
        if (!m_host->get(fields.at(1), &result))
            return errReply;
        return formatValue(result).toLatin1();
    }
    QVariant arguments[MaxRunArguments];
    for (int i = 2; i < fields.size(); ++i) {
        bool fits = true;
        arguments[i - 2] = parseValue(fields.at(i), &fits);
        if (!fits)
            return refuse(fields, notHeldText(fields.at(i)));
    }
    QVariant result;
    if (!m_host->run(fields.at(1), &result, arguments[0], arguments[1], arguments[2],
                     arguments[3], arguments[4]))
        return errReply;
    return formatValue(result).toLatin1();
}

QByteArray LocalServer::refuse(const QStringList &fields, const QString &why)
{
    QString request;
    for (const QString &field : fields)
        request += (request.isEmpty() ? QString() : QStringLiteral(" ")) + cut(field);
    // a client's author looks for why in the log, whether or not Log is ticked
    emit log(LogType::Error,
             tr("Pipe: %1 refused: %2").arg(cut(request, MaxRequestShown), why).toHtmlEscaped());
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
        return QLatin1Char('f') + shownNumberText(value.toDouble());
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
