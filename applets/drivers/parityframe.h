#pragma once

#include <QList>
#include <QtGlobal>

// The 16-bit SPI frame of the KDM20846 and KDM20847: a read/write flag, the register address, an
// odd-parity bit and, for a write, ten data bits. The reply fields are named as in the chips'
// InfoRW pseudo-registers.
namespace ParityFrame {

// One decoded field of a reply, in the order the panel sets them.
struct Field
{
    const char *name;
    quint32 value;
    bool operator==(const Field &other) const;
};

// The exclusive or of the count lowest bits of word; 0 for count 0.
quint32 parity(quint32 word, int count);

// Bits 14..10 the low five bits of address, bit 9 the parity bit.
quint16 readWord(int address);
// Bit 15 set, bits 14..11 the low four bits of address, bit 10 the parity bit, bits 9..0 the low
// ten bits of value.
quint16 writeWord(int address, quint32 value);

// The reply to a read: SPIERR, UV, ELDEF, TSD, TW from bits 15, 13..10, DATA the low ten bits.
QList<Field> decodeRead(quint16 reply);
// The reply to a write that follows a read: SPIERR from bit 15, BemfRes from bit 4 (withBemfRes,
// the KDM20847 only), UV, ELDEF, TSD, TW from bits 3..0.
QList<Field> decodeWriteAfterRead(quint16 reply, bool withBemfRes);
// The reply to a write that follows a write: DATA, the low ten bits.
QList<Field> decodeWriteAfterWrite(quint16 reply);

} // namespace ParityFrame
