#include "messagehandler.h"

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
// of its time. It is opened anew when its path changes (another name, another working
// directory) or when the file was taken away meanwhile.
class LogFile
{
public:
    void append(const QString &line)
    {
        // Messages from the link's worker thread and from the GUI thread must not interleave.
        QMutexLocker locker(&m_lock);
        const QString path = logFilePath();
        if (path != m_path || !m_file.isOpen() || !QFileInfo::exists(path))
            reopen(path);
        if (!m_file.isOpen())
            return;
        m_file.write(line.toUtf8() + '\n');
        m_file.flush();
    }

private:
    void reopen(const QString &path)
    {
        m_file.close();
        m_path = path;
        QDir current = QDir::current();
        if (!current.exists(logFolder))
            current.mkdir(logFolder);
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            m_path.clear();
    }

    QMutex m_lock;
    QFile m_file;
    QString m_path;
};

LogFile &logFile()
{
    // never destroyed: a message written while the process winds down still finds it
    static LogFile *file = new LogFile;
    return *file;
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
    return QDir::currentPath() + QLatin1Char('/') + logFolder + QLatin1Char('/') + logFileName;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    logFile().append(formatLogLine(type, QTime::currentTime(), text));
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
