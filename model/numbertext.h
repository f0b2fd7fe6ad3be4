#pragma once

#include <QString>

// The significant digits every number field, a pipe get and the help window show a real number
// with.
inline constexpr int ShownDigits = 15;

// A double as a message names it: the fewest significant digits, from fewestDigits on, that read
// back as the same double ('g' form, so 10000000 and 1e+30 stay as the user wrote them with 15).
// Two different values never print alike: 0.99999999999999994 is not shown as 1, nor 4294967296
// as 4.29497e+09.
QString exactNumberText(double value, int fewestDigits = ShownDigits);

// A real number as every number field, a pipe get and the help window show it: 1499.9999999999998
// shows as 1500.
QString shownNumberText(double value);

// The number shownNumberText stands for: what the user and a client see. Whatever the program
// makes of a real number for the board (a whole number, a check against a limit) starts from
// this, so that what is seen is what is sent. NaN and the infinities stay as they are.
double shownNumber(double value);
