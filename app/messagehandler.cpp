#include "messagehandler.h"

#include "localclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cstdlib>

QString logFileName;
QtMessageHandler previousMessageHandler = nullptr;

namespace {

const QString logFolder = QStringLiteral("log");

// The log file stays open between messages, each line flushed at once so a crash right after
// loses nothing: opening, appending to and closing it for every line cost the error-pin poll most
// of its time. It is opened anew when the file name changes and when the file or its folder was
// taken away meanwhile, which one look at its path relative to the working directory finds (a
// working directory of another run, as tests have, holds no such file either).
class LogFile
{
public:
    void append(const QString &line)
    {
        // Messages from the link's worker thread and from the GUI thread must not interleave.
        QMutexLocker locker(&m_lock);
        if (logFileName != m_name || !m_file.isOpen() || !QFileInfo::exists(m_relativePath))
            reopen();
        if (!m_file.isOpen())
            return;
        m_file.write(line.toUtf8() + '\n');
        m_file.flush();
    }

private:
    void reopen()
    {
        m_file.close();
        m_name = logFileName;
        m_relativePath = logFolder + QLatin1Char('/') + logFileName;
        QDir current = QDir::current();
        if (!current.exists(logFolder))
            current.mkdir(logFolder);
        m_file.setFileName(logFilePath());
        // tried again with the next line
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            m_name.clear();
    }

    QMutex m_lock;
    QFile m_file;
    QString m_name;
    QString m_relativePath;
};

LogFile &logFile()
{
    // never destroyed: a message written while the process winds down still finds it
    static LogFile *file = new LogFile;
    return *file;
}

} // namespace

namespace {

QString formatLine(QtMsgType type, const QString &time, const QString &text)
{
    QLatin1String kind("Debug");
    switch (type) {
    case QtDebugMsg:
        break;
    case QtInfoMsg:
        kind = QLatin1String("Info");
        break;
    case QtWarningMsg:
        kind = QLatin1String("Warning");
        break;
    case QtCriticalMsg:
        kind = QLatin1String("Critical");
        break;
    case QtFatalMsg:
        kind = QLatin1String("Fatal");
        break;
    }
    return kind + QLatin1Char('[') + time + QLatin1String("]: ") + text;
}

} // namespace

QString formatLogLine(QtMsgType type, const QTime &time, const QString &text)
{
    return formatLine(type, time.toString(QStringLiteral("hh:mm:ss")), text);
}

QString logFilePath()
{
    return QDir::currentPath() + QLatin1Char('/') + logFolder + QLatin1Char('/') + logFileName;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    logFile().append(formatLine(type, LocalClock::timeText(LocalClock::msecsOfDay(), false), text));
    if (type == QtFatalMsg)
        std::abort();
    if (previousMessageHandler)
        previousMessageHandler(type, context, text);
}

void installMessageHandler(const QDate &startDate)
{
    logFileName = startDate.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".log");
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    // installed a second time, the handler must not pass every message on to itself
    if (previous != messageHandler)
        previousMessageHandler = previous;
}
