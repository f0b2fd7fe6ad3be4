/*
 * Writes numbers with a prefix letter and reads them back: format() picks an index by magnitude,
 * parse() by the letters present, and both take letter and multiplier from two parallel tables.
 */
#include "engineering.h"

#include <cmath>

namespace CustomControls {
namespace Engineering {

namespace {
const char kLetters[] = "GMk munp";
const double kMultipliers[PrefixCount] = {1e9, 1e6, 1e3, 1.0, 1e-3, 1e-6, 1e-9, 1e-12};

bool inRange(int index)
{
    return index >= 0 && index < PrefixCount;
}
} // namespace

QChar letter(int index)
{
    return QLatin1Char(kLetters[inRange(index) ? index : NoPrefix]);
}

double multiplier(int index)
{
    return kMultipliers[inRange(index) ? index : NoPrefix];
}

int prefixForValue(double value)
{
    const double magnitude = std::fabs(value);
    for (int i = 0; i < PrefixCount; ++i) {
        // The table descends, so the first multiplier reached is the largest one: 1500 misses 1e6
        // and stops at 1e3, index 2.
        if (magnitude >= kMultipliers[i])
            return i;
    }
    return NoPrefix;
}

int prefixOfText(const QString &text)
{
    for (int i = PrefixCount - 1; i >= 0; --i) {
        if (text.contains(QLatin1Char(kLetters[i])))
            return i;
    }
    return NoPrefix;
}

QString format(double value, int *prefix)
{
    const int index = prefixForValue(value);
    if (prefix)
        *prefix = index;
    // 1500 is divided by 1e3 and gets the letter k: "1.5k".
    return QString::number(value / multiplier(index), 'g', 6) + letter(index);
}

double parse(const QString &text, int *prefix)
{
    const int index = prefixOfText(text);
    if (prefix)
        *prefix = index;
    QString rest = text;
    rest.remove(letter(index));
    bool ok = false;
    const double number = rest.toDouble(&ok);
    // "2.5k" gives index 2 and leaves 2.5, so the result is 2500.
    return ok ? number * multiplier(index) : 0.0;
}

} // namespace Engineering
} // namespace CustomControls
