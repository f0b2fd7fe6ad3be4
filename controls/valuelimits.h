#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace CustomControls {

// Whether v truncated toward zero fits in a 32-bit int (NaN does not).
inline bool fitsInt(double v)
{
    return std::isfinite(v) && std::trunc(v) >= double(std::numeric_limits<int>::min()) &&
            std::trunc(v) <= double(std::numeric_limits<int>::max());
}

// The range that a dial or progress bar takes for a variable's limits: a minimum below 0 or
// beyond an int gives 0, a maximum outside 1 to 60000 gives 60000.
inline int limitMinimum(double min)
{
    if (!fitsInt(min) || min < 0)
        return 0;
    return int(min);
}

inline int limitMaximum(double max)
{
    if (!fitsInt(max))
        return 60000;
    const int whole = int(max);
    return whole >= 1 && whole <= 60000 ? whole : 60000;
}

} // namespace CustomControls
