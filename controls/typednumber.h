#pragma once

#include <QString>

namespace CustomControls {

// A number as the user types it into a number field or the help window's value field.
struct TypedNumber
{
    // NaN when the text is no number; an infinity for digits beyond a double's reach
    double number = 0;
    // the base the digits were read in
    int base = 10;
    // where the digits begin after a prefix that named their base; 0 without a prefix
    qsizetype prefixEnd = 0;
};

// The value of c as a digit (0-9, then a-z or A-Z from 10), or 36 for a character that is none in
// any base.
int digitValue(QChar c);

// The one reading of typed numbers. A leading "0x", "0b" or "0d" names the base of the digits
// after it, else they are in base; a sign may lead the digits and blanks around them are passed
// over. In base 10 the number may have a fraction and an exponent (1.5, 1e1); "inf" and "nan" are
// no numbers. Whether the reader of the number takes a fraction, a sign or its size is its own
// check.
TypedNumber readTypedNumber(const QString &text, int base);

} // namespace CustomControls
