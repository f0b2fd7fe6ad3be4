#pragma once

#include "register.h"
#include "registerbit.h"

#include <QPair>
#include <QStringList>

// The first bit of the field and how many bits of the same group follow it; -1, 0 when absent.
inline QPair<int, int> fieldPlace(const Register &reg, const QString &field)
{
    const int first = reg.indexOfName(field);
    if (first < 0)
        return {-1, 0};
    int width = 0;
    const int group = reg.bit(first)->group();
    while (first + width < reg.width() && reg.bit(first + width)->group() == group)
        ++width;
    return {first, width};
}

// Every field of the register as "NAME[hi:lo]" (one bit: "NAME[b]"), "ro" marked, low bits first.
inline QString layout(const Register &reg)
{
    QStringList items;
    int bit = 0;
    while (bit < reg.width()) {
        const RegisterBit *first = reg.bit(bit);
        int width = 1;
        while (bit + width < reg.width() && reg.bit(bit + width)->group() == first->group())
            ++width;
        QString item = first->name() + QLatin1Char('[');
        item += width == 1 ? QString::number(bit)
                           : QStringLiteral("%1:%2").arg(bit + width - 1).arg(bit);
        item += QLatin1Char(']');
        if (first->readOnly)
            item += QStringLiteral("ro");
        items << item;
        bit += width;
    }
    return items.join(QLatin1Char(' '));
}
