#pragma once

#include "spichipmodel.h"

// The KDM20841 or KDM20844 behind SPI0CS0DATA: 8-bit registers, no parity.
//
// A word with a non-zero top nibble writes bits 7..0 to the address in bits 15..12; any other
// word asks for the register at the address in bits 11..8, which the chip sends in the next frame
// (the program's follow-up word). Every frame answers what the frame before it asked for, or 0.
// Writes reach the configuration registers only. On the KDM20844, while AD4 (bit 7 of register 7)
// is 1, nibbles 4, 14 and 15 reach the second bank's registers 20, 30 and 31.
//
// A chip that follows a generator (followGenerator) measures the motor: the KDM20844 in register
// 11 (Bemf, BemfCoil taking X and Y in turn) and register 12 (Sp), at the gain that BemfGain of
// register 7 selects; the KDM20841 in register 7 (Bemf, one coil). These chips have no ID
// register.
class NibbleChipModel : public SpiChipModel
{
public:
    enum class Chip { KDM20841, KDM20844 };

    explicit NibbleChipModel(Chip chip);

    // The register a nibble reaches under the current AD4.
    int mappedAddress(int nibble) const;

protected:
    quint16 clock(quint16 word) override;

private:
    int mapped(int nibble) const;
    bool isWritable(int address) const;
    // A read of the BEMF or speed register takes the motor's new reading first.
    void measure(int address);

    const Chip m_chip;
    quint16 m_nextAnswer = 0;
    int m_bemfReadings = 0;
};
