#include "numbertext.h"

#include <cmath>

QString exactNumberText(double value, int fewestDigits)
{
    // 17 significant digits give back every double
    constexpr int AllDigits = 17;
    if (!std::isfinite(value))
        return QString::number(value, 'g', AllDigits);
    for (int digits = fewestDigits; digits < AllDigits; ++digits) {
        const QString text = QString::number(value, 'g', digits);
        if (text.toDouble() == value)
            return text;
    }
    return QString::number(value, 'g', AllDigits);
}

QString shownNumberText(double value)
{
    return QString::number(value, 'g', ShownDigits);
}

double shownNumber(double value)
{
    if (!std::isfinite(value))
        return value;
    // 15 significant digits always read back as the double nearest them
    return shownNumberText(value).toDouble();
}
