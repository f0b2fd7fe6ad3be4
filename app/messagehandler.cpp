#include "messagehandler.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <cstdlib>

QString logFileName;
QtMessageHandler previousMessageHandler = nullptr;

namespace {

const QString logFolder = QStringLiteral("log");

// Messages from the link's worker thread and from the GUI thread must not interleave in a line.
QMutex &appendLock()
{
    static QMutex lock;
    return lock;
}

void appendLine(const QString &line)
{
    QMutexLocker locker(&appendLock());
    QDir current = QDir::current();
    if (!current.exists(logFolder))
        current.mkdir(logFolder);
    // opened for every message: a crash right after loses nothing
    QFile file(logFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line.toUtf8() + '\n');
    file.flush();
    file.close();
}

} // namespace

QString formatLogLine(QtMsgType type, const QTime &time, const QString &text)
{
    QString form;
    switch (type) {
    case QtDebugMsg:
        form = QStringLiteral("Debug[%1]: %2");
        break;
    case QtInfoMsg:
        form = QStringLiteral("Info[%1]: %2");
        break;
    case QtWarningMsg:
        form = QStringLiteral("Warning[%1]: %2");
        break;
    case QtCriticalMsg:
        form = QStringLiteral("Critical[%1]: %2");
        break;
    case QtFatalMsg:
        form = QStringLiteral("Fatal[%1]: %2");
        break;
    }
    return form.arg(time.toString(QStringLiteral("hh:mm:ss")), text);
}

QString logFilePath()
{
    return QDir::current().filePath(logFolder + QLatin1Char('/') + logFileName);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    appendLine(formatLogLine(type, QTime::currentTime(), text));
    if (type == QtFatalMsg)
        std::abort();
    if (previousMessageHandler)
        previousMessageHandler(type, context, text);
}

void installMessageHandler(const QDate &startDate)
{
    logFileName = startDate.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".log");
    previousMessageHandler = qInstallMessageHandler(messageHandler);
}
