#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

// Every diagnostic message of the process (qDebug, qWarning, qCritical, qFatal) is appended as one
// line to a log file in the folder "log" of the working directory, named after the day the
// program started.

// The log file's name, set once at start ("ddMMyyyy.log"); it keeps the start day past midnight.
extern QString logFileName;
// The handler that was in place before messageHandler was installed; messages go on to it.
extern QtMessageHandler previousMessageHandler;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

// Names the log file after startDate and installs messageHandler.
void installMessageHandler(const QDate &startDate);

// "Debug[hh:mm:ss]: text" and the like, without the line feed.
QString formatLogLine(QtMsgType type, const QTime &time, const QString &text);
// The log file relative to the working directory.
QString logFilePath();
