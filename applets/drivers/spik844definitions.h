#pragma once

#include "definitiontext.h"

// The definition texts of the KDM20844 panel.
namespace SpiK844Definitions {

// The eighteen chip registers in the order the panel defines them: the configuration registers
// REG01K844..REG07K844 and REG14K844 (bank A's control register 4), then the status registers
// REG08K844..REG0FK844, REG1EK844 and REG1FK844.
inline constexpr int RegisterCount = 18;
extern const DefinitionText registers[RegisterCount];

// NXTFreqVal, BurstVal, ERRBext, NXTPulse.
inline constexpr int VariableCount = 4;
extern const DefinitionText variables[VariableCount];

} // namespace SpiK844Definitions
