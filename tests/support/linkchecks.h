#pragma once

#include "serialport.h"

#include <QSignalSpy>
#include <QString>
#include <QStringList>

// Checks the link tests share: the texts of a spied signal_log, and whether a port is free.
namespace LinkChecks {

inline QStringList texts(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &args : spy)
        lines << args.at(1).toString();
    return lines;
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

} // namespace LinkChecks
