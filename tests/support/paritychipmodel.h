#pragma once

#include "spichipmodel.h"

// The KDM20846 or KDM20847 behind SPI0CS0DATA: 10-bit registers, one frame per access with an
// odd-parity bit, the answer in the same frame.
//
// A read frame (bit 15 clear) takes the address from bits 14..10 and answers the status flags in
// bits 15 and 13..10 with the register in bits 9..0. A write frame (bit 15 set) takes the address
// from bits 14..11 and the data from bits 9..0; after a read it answers the flags in bits 15 and
// 4..0, after a write the register's old content in bits 9..0 (bit 15 still SPIERR). Writes reach
// the configuration registers only. A frame with an even number of ones is not carried out: it
// sets SPIERR and is answered 0x8000. SPIERR goes out in bit 15 of the next good frame's answer,
// which clears it; the other flags stay as the test sets them.
//
// Register 8 holds the chip's device and revision IDs from the start. A KDM20847 that follows a
// generator (followGenerator) measures the motor in register 9 (Bemf, BemfCoil taking X and Y in
// turn, BemfRes) and register 10 (Sp), at the gain that BemfGain of register 3 selects.
class ParityChipModel : public SpiChipModel
{
public:
    enum class Chip { KDM20846, KDM20847 };
    enum StatusFlag {
        TW = 0x01,
        TSD = 0x02,
        ELDEF = 0x04,
        UV = 0x08,
        BemfRes = 0x10,
        SPIERR = 0x20
    };

    explicit ParityChipModel(Chip chip);

    // The IDs register 8 answers: DEVID in bits 7..3, REVID in bits 2..0.
    static int deviceId(Chip chip);
    static int revisionId(Chip chip);

    // Sets or clears the given or-ed flags; BemfRes has no effect on the KDM20846.
    void setStatus(int flags, bool on = true);
    int status() const;
    // Frames refused for their parity since the start.
    int parityErrors() const;

protected:
    quint16 clock(quint16 word) override;

private:
    bool isWritable(int address) const;
    quint16 flagsInReadLayout() const;
    quint16 flagsInWriteLayout() const;
    // A read of the BEMF or speed register takes the motor's new reading first.
    void measure(int address);

    const Chip m_chip;
    int m_status = 0;
    int m_parityErrors = 0;
    bool m_lastWasRead = false;
    int m_bemfReadings = 0;
};
