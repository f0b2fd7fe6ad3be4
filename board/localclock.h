#pragma once

#include <QString>

// The local time of day, cheap enough for every log line. Asking Qt for the local time looks at
// the zone file on every call, which cost each traffic line and each log file line a file system
// look-up; the zone's offset is asked once a minute per thread instead.
namespace LocalClock {

// Milliseconds since local midnight, 0 to 86399999.
int msecsOfDay();
// "hh:mm:ss", or with milliseconds "hh:mm:ss.zzz".
QString timeText(int msecsOfDay, bool withMilliseconds);

} // namespace LocalClock
