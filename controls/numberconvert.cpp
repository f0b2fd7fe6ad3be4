/*
 * Turns doubles into integers by way of toInt64, which bounds a value before casting it. The
 * narrower conversions then compare or mask a well-defined 64-bit number. Where a number does not
 * fit an int, toInt saturates while toIntChecked and toShownInt report failure.
 */
#include "numberconvert.h"

#include "numbertext.h"

#include <cmath>
#include <limits>

namespace CustomControls {

qint64 toInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; anything at or above it does not fit
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

int toInt(double value)
{
    const qint64 wide = toInt64(value);
    if (wide > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (wide < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(wide);
}

bool toIntChecked(double value, int *result)
{
    // Tested first because toInt64 turns NaN into 0, which would pass the range check below as a
    // real result.
    if (!std::isfinite(value))
        return false;
    const qint64 wide = toInt64(value);
    if (wide > std::numeric_limits<int>::max() || wide < std::numeric_limits<int>::min())
        return false;
    if (result)
        *result = static_cast<int>(wide);
    return true;
}

bool toShownInt(double value, int *result, double factor)
{
    const double shown = shownNumber(value);
    return toIntChecked(factor == 1 ? shown : shownNumber(shown * factor), result);
}

quint32 toUInt32Bits(double value)
{
    // 4294967298 (2^32 + 2) gives 2, while 1e30 saturates first and gives 0xFFFFFFFF.
    return static_cast<quint32>(static_cast<quint64>(toInt64(value)) & 0xFFFFFFFFu);
}

} // namespace CustomControls
