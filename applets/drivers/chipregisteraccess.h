#pragma once

// A driver panel's road to its chip's registers, whatever frame the chip takes: the panel's
// functions and the BEMF sweep call it without knowing the frame.
class ChipRegisterAccess
{
public:
    virtual ~ChipRegisterAccess() = default;

    // On success *value receives the chip's whole answer, status bits included; on failure the
    // panel has logged its read error and *value keeps its value.
    virtual bool readRegister(int address, unsigned int *value) = 0;
    // Writes value to the register at address; only the bits the frame carries travel.
    virtual bool writeRegister(int address, unsigned int value) = 0;
};
