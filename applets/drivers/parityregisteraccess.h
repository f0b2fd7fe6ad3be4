#pragma once

#include "chipregisteraccess.h"

#include <QString>

class Applet;
class SpiRaw;

// The register read and write of the KDM20846 and KDM20847 panels: builds the parity frame, lets
// the raw SPI panel exchange it, and decodes the chip's answer into the panel's InfoRW
// pseudo-register. The decoding of a write's answer depends on the panel's previous access, which
// this object remembers, so each panel keeps one of its own.
class ParityRegisterAccess : public ChipRegisterAccess
{
public:
    enum class Chip { KDM20846, KDM20847 };

    // panel: takes the decoded fields (InfoRWK846 / InfoRWK847) and logs the errors; spi: the
    // raw SPI panel, spiRawApplet when null.
    ParityRegisterAccess(Applet *panel, Chip chip, SpiRaw *spi = nullptr);

    // On success *value receives the chip's whole 16-bit answer (status bits included). On
    // failure "<chip>:Spi register read error" is logged and *value keeps its value; the next
    // write still decodes as one after a read.
    bool readRegister(int address, unsigned int *value) override;
    // Writes the low ten bits of value to the register at the low four bits of address.
    bool writeRegister(int address, unsigned int value) override;

    bool previousWasRead() const { return m_previousWasRead; }

private:
    SpiRaw *spi() const;
    bool exchange(quint16 word, quint32 *reply);
    void setInfo(const char *field, quint32 value, bool flag);

    Applet *m_panel;
    SpiRaw *m_spi;
    QString m_tag;
    QString m_infoRegister;
    bool m_withBemfRes;
    bool m_previousWasRead = false;
};
