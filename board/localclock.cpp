/*
 * Computes the local time of day from the UTC clock plus a zone offset kept per thread, and
 * formats such a time as text.
 */
#include "localclock.h"

#include <QDateTime>

#include <cstdio>

namespace LocalClock {

int msecsOfDay()
{
    thread_local qint64 offsetCheckedAt = -1;
    thread_local qint64 offsetMs = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A change of the zone's offset, as at daylight saving, can therefore show up to a minute
    // late.
    if (offsetCheckedAt < 0 || now - offsetCheckedAt > 60000) {
        offsetMs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
        offsetCheckedAt = now;
    }
    constexpr qint64 dayMs = 24 * 3600 * 1000;
    // The second modulo keeps the result from being negative: -1 becomes 86399999.
    return int(((now + offsetMs) % dayMs + dayMs) % dayMs);
}

QString timeText(int ms, bool withMilliseconds)
{
    char text[16];
    const int length = withMilliseconds
            ? std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60,
                            ms / 1000 % 60, ms % 1000)
            : std::snprintf(text, sizeof text, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60,
                            ms / 1000 % 60);
    return QString::fromLatin1(text, length);
}

} // namespace LocalClock
