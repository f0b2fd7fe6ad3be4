#pragma once

#include <QtGlobal>

namespace CustomControls {

// Converting a double to an integer with a plain cast is undefined for NaN and for values out of
// range, and the applet hands controls whatever its data holds; these convert safely instead.

// Truncates toward zero; NaN gives 0, values beyond the range give its nearest end.
qint64 toInt64(double value);
int toInt(double value);
// Truncates toward zero into *result, for values sent on as whole numbers that must not be
// saturated silently. False, and *result untouched, for NaN, infinity or a value whose truncation
// does not fit an int.
bool toIntChecked(double value, int *result);
// The whole number the board is sent for a real value: the value as the program shows it
// (shownNumber, 15 significant digits), times factor where it goes in a smaller unit (kHz as Hz,
// full steps as pulses; the product is taken as shown too, for 1.001 × 1000 comes out as
// 1000.9999999999999), truncated toward zero. So 1499.9999999999998, shown as 1500, is sent as
// 1500 and not 1499. False, and *result untouched, for NaN, infinity or a number no int holds.
bool toShownInt(double value, int *result, double factor = 1);
// The low 32 bits of toInt64(value) as an unsigned number (-1 gives 0xFFFFFFFF).
quint32 toUInt32Bits(double value);

} // namespace CustomControls
