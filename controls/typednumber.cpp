/*
 * Turns typed text into a number: a prefix may replace the caller's base, then the digits are
 * summed in that base. Only base 10 text that fails this is tried as a real number. Failure shows
 * as NaN, with base and prefixEnd still filled in.
 */
#include "typednumber.h"

#include <cmath>
#include <limits>

namespace CustomControls {

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    // No base up to 36 exceeds this, so the caller's single comparison with the base rejects the
    // character.
    return 36;
}

TypedNumber readTypedNumber(const QString &text, int base)
{
    TypedNumber read;
    read.number = std::numeric_limits<double>::quiet_NaN();
    read.base = base;
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    static const struct
    {
        QLatin1String text;
        int base;
    } prefixes[] = {{QLatin1String("0x"), 16}, {QLatin1String("0b"), 2}, {QLatin1String("0d"), 10}};
    // A prefix outranks the base passed in: "0b1" read in base 16 gives 1. It must come before the
    // sign, so "0x-1F" is -31.
    for (const auto &prefix : prefixes) {
        if (QStringView(text).mid(at).startsWith(prefix.text)) {
            read.base = prefix.base;
            at += prefix.text.size();
            read.prefixEnd = at;
            break;
        }
    }
    const QStringView digits = QStringView(text).mid(at).trimmed();
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const QStringView body =
            digits.mid(negative || digits.startsWith(QLatin1Char('+')) ? 1 : 0);
    if (body.isEmpty())
        return read;
    // Digits of the base make a number however many there are: one too wide for every field is
    // still told from a typing slip.
    double whole = 0;
    bool allDigits = true;
    for (const QChar c : body) {
        const int digit = digitValue(c);
        if (digit >= read.base) {
            allDigits = false;
            break;
        }
        // "1F" in base 16 gives 1, then 1 * 16 + 15 = 31.
        whole = whole * read.base + digit;
    }
    if (allDigits) {
        read.number = negative ? -whole : whole;
        return read;
    }
    // "1.5" and "1e1" get here because "." and "e" are no decimal digits; in base 16 "1e1" was
    // already read as 481.
    if (read.base == 10) {
        bool ok = false;
        const double real = digits.toDouble(&ok);
        if (ok && std::isfinite(real))
            read.number = real;
    }
    return read;
}

} // namespace CustomControls
