#pragma once

#include "serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Checks the link tests share: the texts of a spied signal_log, and whether a port is free.
namespace LinkChecks {

inline QStringList texts(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &args : spy)
        lines << args.at(1).toString();
    return lines;
}

// The texts of the lines of one LogType.
inline QStringList texts(const QSignalSpy &spy, int type)
{
    QStringList lines;
    for (const QList<QVariant> &args : spy) {
        if (args.at(0).toInt() == type)
            lines << args.at(1).toString();
    }
    return lines;
}

// The link's line for a set the board answered with answer, which acknowledges it not: as the log
// shows it, escaped.
inline QString notTakenLine(const QByteArray &command, const QByteArray &answer)
{
    return QStringLiteral("Board did not take \"%1\": it answered \"%2\"")
            .arg(QString::fromLatin1(command), QString::fromLatin1(answer))
            .toHtmlEscaped();
}

inline bool logged(const QSignalSpy &spy, const QString &text)
{
    for (const QString &line : texts(spy)) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// True when nobody holds the port: our own open is exclusive.
inline bool portIsFree(const QString &path)
{
    SerialPort probe;
    return probe.open(path, 115200);
}

// Who has the device at path open, for the message of a failed portIsFree: each holder as
// "pid (name) fd N", then this process's pid to tell them apart. The emulator keeps one descriptor
// of its own; any other one here is the link's, one in another process is not this test's at all (a
// link there that reconnects by a pseudo-terminal's number may come upon ours).
inline QString portHeldBy(const QString &path)
{
    struct stat device;
    if (::stat(QFile::encodeName(path).constData(), &device) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    QStringList holders;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        const QStringList entries =
                fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : entries) {
            struct stat open;
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &open) != 0 ||
                !S_ISCHR(open.st_mode) || open.st_rdev != device.st_rdev)
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            const QString name = comm.open(QIODevice::ReadOnly)
                    ? QString::fromLocal8Bit(comm.readAll().trimmed())
                    : QString();
            holders << QStringLiteral("%1 (%2) fd %3").arg(pid, name, fd);
        }
    }
    return QStringLiteral("%1 is open in: %2; this is %3")
            .arg(path, holders.join(QStringLiteral(", ")))
            .arg(::getpid());
}

} // namespace LinkChecks

// Checks that nobody holds the port, and names who does when someone does.
#define VERIFY_PORT_FREE(path) \
    do { \
        const QString port_ = (path); \
        QVERIFY2(LinkChecks::portIsFree(port_), qPrintable(LinkChecks::portHeldBy(port_))); \
    } while (false)
