#pragma once

#include "definitiontext.h"

// The definition texts of the KDM20846 panel.
namespace SpiK846Definitions {

// The eight chip registers and InfoRWK846, in the order the panel defines and adds them.
inline constexpr int RegisterCount = 9;
extern const DefinitionText registers[RegisterCount];

// NXTFreqVal, BurstVal, ERRBext, NXTPulse.
inline constexpr int VariableCount = 4;
extern const DefinitionText variables[VariableCount];

} // namespace SpiK846Definitions
