#pragma once

#include "definitiontext.h"

// The definition texts of the KDM20841 panel.
namespace SpiK841Definitions {

// REG01K841..REG0BK841: four configuration registers, then seven status registers.
inline constexpr int RegisterCount = 11;
extern const DefinitionText registers[RegisterCount];

// NXTFreqVal, BurstVal, ERRBext, NXTPulse.
inline constexpr int VariableCount = 4;
extern const DefinitionText variables[VariableCount];

} // namespace SpiK841Definitions
