#pragma once

#include <QString>

// A double as a message names it: the fewest significant digits, from fewestDigits on, that read
// back as the same double ('g' form, so 10000000 and 1e+30 stay as the user wrote them with 15).
// Two different values never print alike: 0.99999999999999994 is not shown as 1, nor 4294967296
// as 4.29497e+09.
QString exactNumberText(double value, int fewestDigits = 15);
