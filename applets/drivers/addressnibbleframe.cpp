/*
 * Packs and unpacks command words with shifts and masks alone; bits that do not fit are dropped
 * silently.
 */
#include "addressnibbleframe.h"

namespace AddressNibbleFrame {

quint16 readWord(int address)
{
    return quint16((quint32(address) << 8) & 0x0F00);
}

quint16 writeWord(int address, quint32 value)
{
    // Address 3 with value 0x1A5 gives 0x30A5.
    return quint16((quint32(address) << 12) | (value & 0xFF));
}

quint32 registerValue(quint32 reply)
{
    return reply & 0xFF;
}

} // namespace AddressNibbleFrame
