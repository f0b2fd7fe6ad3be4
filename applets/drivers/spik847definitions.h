#pragma once

#include "definitiontext.h"

// The definition texts of the KDM20847 panel.
namespace SpiK847Definitions {

// The thirteen chip registers and InfoRWK847, in the order the panel defines and adds them.
inline constexpr int RegisterCount = 14;
extern const DefinitionText registers[RegisterCount];

// NXTFreqVal, BurstVal, ERRBext, NXTPulse.
inline constexpr int VariableCount = 4;
extern const DefinitionText variables[VariableCount];

} // namespace SpiK847Definitions
