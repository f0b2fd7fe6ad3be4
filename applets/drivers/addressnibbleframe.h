#pragma once

#include <QtGlobal>

// The 16-bit SPI command word of the KDM20841 and KDM20844: no parity and no read/write flag; a
// read and a write differ by where the address nibble lies. A read's answer comes in the next
// frame, so a read word is always followed by SpiFrames::FollowUpWord.
namespace AddressNibbleFrame {

// Bits 11..8 the low four bits of address, all else 0.
quint16 readWord(int address);
// Bits 15..12 the low four bits of address, bits 7..0 the low eight bits of value.
quint16 writeWord(int address, quint32 value);
// The chip register held in a read's reply: its low eight bits.
quint32 registerValue(quint32 reply);

} // namespace AddressNibbleFrame
