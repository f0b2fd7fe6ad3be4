#pragma once

#include "chipregisteraccess.h"

#include <QString>

#include <functional>

class Applet;
class SpiRaw;

// The register read and write of the KDM20841 and KDM20844 panels: builds the address-nibble
// word and lets the raw SPI panel exchange it; a read goes out with the follow-up frame, as the
// chip answers it in the next frame.
class NibbleRegisterAccess : public ChipRegisterAccess
{
public:
    enum class Chip { KDM20841, KDM20844 };

    // panel: logs the errors; spi: the raw SPI panel, spiRawApplet when null. beforeAccess runs
    // before each word is built (the KDM20844's bank controls), first thing in a read and after the
    // first diagnostic line in a write.
    NibbleRegisterAccess(Applet *panel, Chip chip, SpiRaw *spi = nullptr,
                         std::function<void()> beforeAccess = {});

    // On success *value receives the chip's whole 16-bit answer, unmasked; the caller keeps the
    // register's eight bits (AddressNibbleFrame::registerValue). On failure the panel logs its read
    // error and *value keeps its value.
    bool readRegister(int address, unsigned int *value) override;
    // Writes the low eight bits of value to the register at the low four bits of address.
    bool writeRegister(int address, unsigned int value) override;

private:
    SpiRaw *spi() const;

    Applet *m_panel;
    SpiRaw *m_spi;
    const Chip m_chip;
    std::function<void()> m_beforeAccess;
    QString m_readError;
    QString m_writeError;
};
