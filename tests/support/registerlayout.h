#pragma once

#include "register.h"
#include "registerbit.h"

#include <QString>
#include <QStringList>

// Every field of the register as "NAME[hi:lo]" (one bit: "NAME[b]"), "ro" marked, low bits first:
// a register map in one line that a test compares with the chip's.
inline QString registerLayout(const Register &reg)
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
